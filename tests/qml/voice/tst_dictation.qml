import QtQuick 2.15
import QtTest 1.2
import Kov.Speech 1.0
import Kov.Standins 1.0

// A dictation from QML alone: the screen offers the languages the server dictates in, chooses one
// by its code, dictates and reads the text; a language the server lacks is refused with a sentence
// and the one before stays. Runs against the scripted engine, which answers what the screen gave.
TestCase {
    id: testCase
    name: "Dictation"

    Recognizer { id: recognizer }
    Prompter { id: prompter }

    SignalSpy { id: finished; target: recognizer; signalName: "finished" }
    SignalSpy { id: errors; target: recognizer; signalName: "error" }
    SignalSpy { id: dictationLanguageChanges; target: recognizer; signalName: "dictationLanguageChanged" }

    // The code and errorString when their signals came, as a screen's handlers read them.
    property string codeInHandler
    property string errorStringInHandler
    Connections {
        target: recognizer
        function onDictationLanguageChanged() { testCase.codeInHandler = recognizer.dictationLanguageCode }
        function onError(error) { testCase.errorStringInHandler = recognizer.errorString }
    }

    property int engineBefore
    readonly property int timeout: 60000

    function initTestCase() {
        engineBefore = SpeechServer.engine
        SpeechServer.engine = SpeechServer.Scripted
        recognizer.languageCode = "en_US"
        prompter.languageCode = "en_US"
        tryCompare(recognizer, "ready", true, timeout)
    }

    function cleanupTestCase() {
        SpeechServer.engine = engineBefore
    }

    function init() {
        verify(recognizer.setRules(["INTENTGROUP_COM_OFFICE_DICTATION_RECORDING"]))
        recognizer.dictationLanguageCode = "en_US"
        tryCompare(recognizer, "ready", true, timeout)
        finished.clear()
        errors.clear()
        dictationLanguageChanges.clear()
    }

    // A picker's list: the server's languages that dictate, never the placeholder.
    function test_languagesOffered() {
        const codes = SpeechService.dictationLanguageCodes
        verify(codes.length > 0)
        verify(codes.indexOf("en_US") >= 0, codes)
        verify(codes.indexOf("00_00") < 0, codes)
        compare(codes, SpeechService.recognizerLanguageCodes)
    }

    function test_dictation_data() {
        return [
            { tag: "US English", code: "en_US", text: "i will be there at six" },
            { tag: "British English", code: "en_GB", text: "see you at the station" },
            { tag: "German", code: "de_DE", text: "ich bin gleich da" }
        ]
    }

    // The language chosen by code is the one dictated in, and the text comes with the result.
    function test_dictation(data) {
        recognizer.dictationLanguageCode = data.code
        compare(recognizer.dictationLanguageCode, data.code)
        compare(recognizer.dictationLanguage, Catalogue.language(data.code))
        if (data.code !== "en_US")
            compare(testCase.codeInHandler, data.code)
        verify(SpeechServer.setDictationAnswer({ results: [{
            intent: "INTENT_Mes_DictateMessageTextSlot", tconf: "700", intent_ortho: data.text,
            entrylist: [{ origin: "onboard", slot_conf: 700, RECOG_SLOT_Com_MessageBody: data.text }] }] }),
            SpeechServer.requestError)
        recognizer.start()
        tryCompare(finished, "count", 1, timeout)
        compare(finished.signalArguments[0][0], RecognizerResult.Recognized)
        compare(recognizer.result.intents[0].orthography, data.text)
        compare(errors.count, 0, recognizer.errorString)
        compare(recognizer.errorString, "")
        tryCompare(recognizer, "ready", true, timeout)
    }

    function test_refusedLanguage_data() {
        return [
            { tag: "a language the server lacks", code: "sv_SE" },
            { tag: "no language", code: "xx_XX" },
            { tag: "the placeholder", code: "00_00" },
            { tag: "empty", code: "" }
        ]
    }

    // A refused language is an error with a sentence that names it; the language stays, and the
    // next dictation is in it.
    function test_refusedLanguage(data) {
        recognizer.dictationLanguageCode = data.code
        compare(errors.count, 1)
        compare(errors.signalArguments[0][0], Recognizer.LanguageChangeFailed)
        compare(testCase.errorStringInHandler, recognizer.errorString)
        verify(/^[A-Z][^]*\.$/.test(recognizer.errorString), recognizer.errorString)
        verify(recognizer.errorString.indexOf("\"" + data.code + "\"") >= 0
               || recognizer.errorString.indexOf(" " + data.code + " ") >= 0, recognizer.errorString)
        verify(recognizer.errorString.indexOf("  ") < 0, recognizer.errorString)
        compare(recognizer.dictationLanguageCode, "en_US")
        compare(dictationLanguageChanges.count, 0)

        verify(SpeechServer.setDictationAnswer({ results: [{ intent: "INTENT_Mes_DictateMessageTextSlot",
                                                            tconf: "700", intent_ortho: "still here" }] }))
        recognizer.start()
        tryCompare(finished, "count", 1, timeout)
        compare(recognizer.result.intents[0].orthography, "still here")
        // A request that starts empties the text of the refusal before.
        compare(recognizer.errorString, "")
    }
}
