import QtQuick 2.15
import QtTest 1.2
import Kov.Speech 1.0
import Kov.Standins 1.0

// Voice from QML alone: the screen chooses what the simulated server hears (a file, the
// microphone), sees why it could not hear, and is understood when it says a contact's name.
TestCase {
    id: testCase
    name: "Voice"

    Recognizer { id: recognizer }
    Prompter { id: prompter }

    // The order in which a request ends, and what errorString said when error() came.
    property var endings: []
    property string errorStringInHandler
    Connections {
        target: recognizer
        function onFinished(type, result) { testCase.endings.push("finished " + type) }
        function onError(error) {
            testCase.endings.push("error " + error)
            testCase.errorStringInHandler = recognizer.errorString
        }
    }

    // What the server heard, bound as a screen binds it, and read in its change signal's handler.
    property string boundHeard: SpeechServer.heard
    property string heardInHandler
    Connections {
        target: SpeechServer
        function onHeardChanged() { testCase.heardInHandler = SpeechServer.heard }
    }

    SignalSpy { id: recognized; target: recognizer; signalName: "finished" }
    SignalSpy { id: recognizerErrors; target: recognizer; signalName: "error" }
    SignalSpy { id: levels; target: recognizer; signalName: "soundLevelChanged" }

    // Generous: a sanitizer build on a loaded machine decodes slowly.
    readonly property int timeout: 180000

    function initTestCase() {
        if (!SpeechServer.realEngineAvailable)
            skip("the real engine is not available: " + SpeechServer.realEngineMissing)
        SpeechServer.engine = SpeechServer.Real
        compare(SpeechServer.engine, SpeechServer.Real)
        recognizer.languageCode = "en_US"
        prompter.languageCode = "en_US"
        tryCompare(recognizer, "ready", true, timeout)
        // The first `ready` comes once the address book the set-up handed over is at the server,
        // so that a contact's name said at once is heard.
        verify(fixtures.addressBookLoaded(), "ready before the address book was at the server")
    }

    function init() {
        SpeechServer.microphone = false
        verify(recognizer.setRules(["INTENTGROUP_TOPLEVEL"]))
        tryCompare(recognizer, "ready", true, timeout)
        recognized.clear()
        recognizerErrors.clear()
        levels.clear()
        testCase.endings = []
        testCase.errorStringInHandler = ""
    }

    // A file chosen from QML is heard and understood; the level meter moves while it is heard.
    function test_file() {
        const spoken = fixtures.speak("turn on the radio")
        verify(spoken !== "")
        SpeechServer.listenToFile(spoken)
        recognizer.start()
        tryCompare(recognized, "count", 1, timeout)
        compare(recognized.signalArguments[0][0], RecognizerResult.Recognized)
        compare(recognizer.result.intents[0].name, "INTENT_Radio_PlayRadio")
        compare(recognizerErrors.count, 0)
        verify(levels.count > 0)
        compare(recognizer.soundLevel, levels.signalArguments[levels.count - 1][0])
        // A binding follows what was heard; the change signal comes with the value set.
        tryCompare(testCase, "boundHeard", "turn on the radio", timeout)
        compare(testCase.heardInHandler, "turn on the radio")
        compare(SpeechServer.lastHeard(), SpeechServer.heard)
    }

    function test_cannotHear_data() {
        return [
            { tag: "missing file", file: "/nonexistent/kov-test/call.wav", microphone: false,
              why: "Cannot read /nonexistent/kov-test/call.wav: cannot be opened: No such file or directory" },
            // The test runs with PULSE_SERVER naming a socket that does not exist.
            { tag: "microphone", file: "", microphone: true, why: "Cannot open the microphone: " },
            { tag: "nothing chosen", file: "", microphone: false, why: "No audio to listen to" },
            // What an empty file chooser gives is no file, and never the microphone, switched on or not.
            { tag: "empty path", file: "", listen: true, microphone: true,
              why: "No audio file to listen to: \"\" was refused" },
            { tag: "file: URL without a path", file: "file:", listen: true, microphone: true,
              why: "No audio file to listen to: \"file:\" was refused: the URL names no local file" },
            { tag: "empty path, microphone off", file: "", listen: true, microphone: false,
              why: "No audio file to listen to: \"\" was refused" }
        ]
    }

    // What could not be heard ends as not recognised, then says why: an error with the server's
    // reason, in errorString before the handler runs.
    function test_cannotHear(data) {
        SpeechServer.microphone = data.microphone
        if (data.file !== "" || data.listen)
            SpeechServer.listenToFile(data.file)
        compare(SpeechServer.audioInput, data.file !== "" || data.listen ? SpeechServer.AudioFile
                : data.microphone ? SpeechServer.Microphone : SpeechServer.NoAudio)
        recognizer.start()
        tryCompare(recognizerErrors, "count", 1, timeout)
        compare(testCase.endings, ["finished " + RecognizerResult.NotRecognized, "error " + Recognizer.RecognitionFailed])
        verify(testCase.errorStringInHandler.startsWith(data.why), testCase.errorStringInHandler)
        // The server's reason, as a sentence a screen shows.
        verify(/^[A-Z].*\.$/.test(recognizer.errorString), recognizer.errorString)
        compare(recognizer.errorString, testCase.errorStringInHandler)
        compare(SpeechServer.lastError(), recognizer.errorString)
        tryCompare(SpeechServer, "engineError", recognizer.errorString, timeout)
        tryCompare(recognizer, "ready", true, timeout)
    }

    // A path handed to start() cannot reach the server: the request starts as start() does, a
    // warning names the path, and what the server could not hear says why.
    function test_pathToStart() {
        SpeechServer.microphone = false
        ignoreWarning(new RegExp("The path \"?/tmp/call\\.wav\"? is not used"))
        recognizer.start("/tmp/call.wav")
        tryCompare(recognizerErrors, "count", 1, timeout)
        compare(recognizerErrors.signalArguments[0][0], Recognizer.RecognitionFailed)
        verify(recognizer.errorString.startsWith("No audio to listen to"), recognizer.errorString)
        compare(recognized.count, 1)
        tryCompare(recognizer, "ready", true, timeout)
    }

    // Destinations given from QML alone: a street said in a city is heard as that address, with
    // the ids of the lists' places; a refused list leaves the one before.
    function test_destination() {
        verify(SpeechServer.setVocabulary("city", ["Springfield", "Boston"]))
        verify(SpeechServer.setVocabulary("street", ["Main Street", "Oak Street"]))
        compare(SpeechServer.requestError, "")
        ignoreWarning(/Entry 2 of the city list is empty; nothing changed/)
        verify(!SpeechServer.setVocabulary("city", ["Springfield", ""]))
        const spoken = fixtures.speak("navigate to Oak Street in Boston")
        verify(spoken !== "")
        SpeechServer.listenToFile(spoken)
        recognizer.start()
        tryCompare(recognized, "count", 1, timeout)
        compare(recognized.signalArguments[0][0], RecognizerResult.Recognized, SpeechServer.lastHeard())
        const intent = recognizer.result.intents[0]
        compare(intent.name, "INTENT_Nav_SetDestinationByAddress", SpeechServer.lastHeard())
        compare(intent.readings[0].slots.RECOG_SLOT_Nav_CityID, "2")
        compare(intent.readings[0].slots.RECOG_SLOT_Nav_StreetID, "2")
        compare(recognizerErrors.count, 0)
        verify(SpeechServer.setVocabulary("street", []))
        verify(SpeechServer.setVocabulary("city", []))
    }

    // A street list without a city list: a street said alone is one in the current city, heard as
    // the address with the street's id and no city (not as a contact that sounds like it).
    function test_streetAlone() {
        verify(SpeechServer.setVocabulary("city", []))
        verify(SpeechServer.setVocabulary("street", ["Main Street", "Oak Street"]))
        const spoken = fixtures.speak("navigate to Main Street")
        verify(spoken !== "")
        SpeechServer.listenToFile(spoken)
        recognizer.start()
        tryCompare(recognized, "count", 1, timeout)
        compare(recognized.signalArguments[0][0], RecognizerResult.Recognized, SpeechServer.lastHeard())
        const intent = recognizer.result.intents[0]
        compare(intent.name, "INTENT_Nav_SetDestinationByAddress", SpeechServer.lastHeard())
        compare(intent.readings[0].slots.RECOG_SLOT_Nav_StreetID, "1")
        compare(intent.readings[0].slots.RECOG_SLOT_Nav_CityID, undefined)
        compare(recognizerErrors.count, 0)
        verify(SpeechServer.setVocabulary("street", []))
        verify(SpeechServer.setVocabulary("city", []))
    }

    SignalSpy { id: promptsFinished; target: prompter; signalName: "finished" }
    SignalSpy { id: promptErrors; target: prompter; signalName: "error" }

    // Prompts spoken into a folder from QML, where no sound server runs (the test's PULSE_SERVER
    // names none): one WAV file for a three-sentence prompt, with its progress; the folder is made.
    function test_promptFolder() {
        const folder = fixtures.path("prompts/spoken")
        SpeechServer.promptFolder = "file://" + folder
        compare(SpeechServer.promptFolder, folder)
        compare(SpeechServer.requestError, "")
        promptsFinished.clear()
        promptErrors.clear()
        prompter.playText("Turn left. Then go straight on. You have arrived.")
        tryCompare(promptsFinished, "count", 1, timeout)
        compare(promptErrors.count, 0, prompter.errorString)
        compare(prompter.progressTotal, 3)
        const files = SpeechServer.promptFiles()
        compare(files.length, 1)
        compare(files[0], folder + "/prompt-1.wav")
        verify(fixtures.fileSize(files[0]) > 44, "the prompt's file holds no audio")
        SpeechServer.promptFolder = ""
        compare(SpeechServer.promptFolder, "")
    }

    // A name of the address book the set-up registered with the services stand-in is understood.
    function test_contact() {
        tryVerify(function() { return fixtures.addressBookLoaded() }, timeout, "the address book was not loaded")
        verify(recognizer.setRules(["INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"]))
        const spoken = fixtures.speak("call Hanna Kurz on mobile")
        verify(spoken !== "")
        SpeechServer.listenToFile(spoken)
        tryCompare(recognizer, "ready", true, timeout)
        recognizer.start()
        tryCompare(recognized, "count", 1, timeout)
        compare(recognized.signalArguments[0][0], RecognizerResult.Recognized, SpeechServer.lastHeard())
        const intent = recognizer.result.intents[0]
        compare(intent.name, "INTENT_Phone_DialByContact")
        compare(intent.readings[0].slots.RECOG_SLOT_Com_ContactID, "2")
        compare(recognizerErrors.count, 0)
    }

    SignalSpy { id: recognizerLanguageChanges; target: recognizer; signalName: "languageChanged" }
    SignalSpy { id: prompterErrors; target: prompter; signalName: "error" }

    // A picker reads the languages on offer: the recognizer's, the prompter's, the server's, the
    // catalogue's; the placeholder is never offered. The states read by name.
    function test_languagesForAPicker() {
        verify(recognizer.availableLanguageCodes.indexOf("en_US") >= 0, recognizer.availableLanguageCodes)
        verify(prompter.availableLanguageCodes.indexOf("en_US") >= 0, prompter.availableLanguageCodes)
        compare(SpeechService.recognizerLanguageCodes, recognizer.availableLanguageCodes)
        compare(SpeechService.prompterLanguageCodes, prompter.availableLanguageCodes)
        const catalogue = Catalogue.languageCodes()
        verify(catalogue.length > recognizer.availableLanguageCodes.length, catalogue)
        for (const list of [recognizer.availableLanguageCodes, prompter.availableLanguageCodes, catalogue])
            compare(list.indexOf("00_00"), -1)
        compare(recognizer.stateName, "Idle")
        compare(prompter.stateName, "Idle")
        compare(SpeechService.stateText, "Available")
    }

    // A language the server cannot run (the real mode recognises US English only) is refused:
    // the language stays, an error says why in a sentence, no languageChanged comes.
    function test_refusedLanguage() {
        recognizerLanguageChanges.clear()
        recognizer.languageCode = "de_DE"
        tryCompare(recognizerErrors, "count", 1, timeout)
        compare(recognizerErrors.signalArguments[0][0], Recognizer.LanguageChangeFailed)
        verify(recognizer.errorString.indexOf("de_DE") >= 0, recognizer.errorString)
        verify(recognizer.errorString.indexOf("  ") < 0, recognizer.errorString)
        compare(recognizer.languageCode, "en_US")
        compare(SpeechService.recognizerLanguageCode, "en_US")
        compare(recognizerLanguageChanges.count, 0)
        tryCompare(recognizer, "ready", true, timeout)
        // The next recognition is heard as before.
        const spoken = fixtures.speak("turn on the radio")
        verify(spoken !== "")
        SpeechServer.listenToFile(spoken)
        recognizer.start()
        tryCompare(recognized, "count", 1, timeout)
        compare(recognizer.result.intents[0].name, "INTENT_Radio_PlayRadio")
    }

    // Dictation from QML alone: the dictation languages named by code choose the language.
    function test_dictationLanguageByCode() {
        recognizer.setAvailableDictationLanguages(["en_US", "xx_XX"])
        compare(recognizer.availableDictationLanguageCodes, ["en_US"])
        compare(recognizer.dictationLanguage, Catalogue.language("en_US"))
    }
}
