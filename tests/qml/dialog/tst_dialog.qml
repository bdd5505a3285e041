import QtQuick 2.15
import QtTest 1.2
import Kov.Speech 1.0
import Kov.Context 1.0

// The whole dialog from QML: connect, prompt, recognise, rewrite, show.
TestCase {
    id: testCase
    name: "Dialog"

    Recognizer { id: recognizer }
    Prompter { id: prompter }
    ContextManager { id: manager }

    // What a screen does with a result: hand it to the context manager.
    Connections {
        target: recognizer
        function onFinished(type, result) { manager.analyze(type, result) }
    }

    // What a screen's own handlers find: the property set before finished() and error() come,
    // and the handler's result argument readable.
    property var resultInHandler
    property var intentsOfArgument
    property string errorStringInHandler
    Connections {
        target: recognizer
        function onFinished(type, result) {
            testCase.resultInHandler = recognizer.result
            testCase.intentsOfArgument = result.intents
        }
        function onError(error) { testCase.errorStringInHandler = recognizer.errorString }
    }

    SignalSpy { id: recognized; target: recognizer; signalName: "finished" }
    SignalSpy { id: recognizerErrors; target: recognizer; signalName: "error" }
    SignalSpy { id: recognitionAborted; target: recognizer; signalName: "aborted" }
    SignalSpy { id: rewritten; target: manager; signalName: "resultChanged" }
    SignalSpy { id: promptFinished; target: prompter; signalName: "finished" }
    SignalSpy { id: promptAborted; target: prompter; signalName: "aborted" }

    readonly property int timeout: 60000

    function initTestCase() {
        verify(!recognizer.ready)
        recognizer.setLanguage(Catalogue.language("en_US"))
        prompter.setLanguage(Catalogue.language("en_US"))
        manager.setLanguage(Catalogue.language("en_US"))
        tryCompare(recognizer, "ready", true, timeout)
        compare(SpeechService.state, SpeechService.Available)
        compare(recognizer.state, Recognizer.Idle)
        compare(prompter.state, Prompter.Idle)
        compare(recognizer.language, Catalogue.language("en_US"))
        compare(Catalogue.languageCode(prompter.language), "en_US")
        compare(manager.language, Catalogue.language("en_US"))
    }

    function init() {
        recognized.clear()
        recognizerErrors.clear()
        recognitionAborted.clear()
        rewritten.clear()
        promptFinished.clear()
        promptAborted.clear()
        server.holdRecognitions(false)
        server.holdPrompts(false)
        server.refuseSaving(false)
        server.failNavigationUploads(false)
        tryCompare(recognizer, "ready", true, timeout)
    }

    // What the server refuses away from a recognition reaches the screen by the error's name, with
    // its text set before the handler runs, and nothing reported as done.
    function test_serverRefusal_data() {
        return [
            {tag: "persistent data refused", error: Recognizer.PersistentDataFailed,
             text: /^The speech server did not save its persistent data; .+\.$/},
            {tag: "navigation vocabulary not loaded", error: Recognizer.VocabularyLoadFailed,
             text: /^The speech server did not load the navigation vocabulary files .+states\.eco; their words are not heard\.$/}
        ]
    }

    function test_serverRefusal(data) {
        verify(data.error !== undefined, "the error has a name in QML")
        if (data.tag === "persistent data refused") {
            server.refuseSaving(true)
            recognizer.writePersistentData()
        } else {
            server.failNavigationUploads(true)
            verify(server.uploadNavigationFile(recognizer) !== "")
        }
        tryCompare(recognizerErrors, "count", 1, timeout)
        compare(recognizerErrors.signalArguments[0][0], data.error)
        verify(data.text.test(recognizer.errorString), recognizer.errorString)
        compare(testCase.errorStringInHandler, recognizer.errorString)
        compare(recognized.count, 0)
        compare(recognitionAborted.count, 0)
    }

    function test_rules_data() {
        return [
            { tag: "ids", rules: [Catalogue.intentGroup("INTENTGROUP_TOPLEVEL"), Catalogue.intentGroup("INTENTGROUP_PHONE")] },
            { tag: "names", rules: ["INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"] },
            { tag: "mixed", rules: ["INTENTGROUP_TOPLEVEL", Catalogue.intentGroup("INTENTGROUP_PHONE")] }
        ]
    }

    // A list from QML becomes those intent groups, whether named or numbered; never rule 0.
    function test_rules(data) {
        verify(recognizer.setRules([]))
        compare(recognizer.setRules(data.rules), true)
        compare(recognizer.ruleNames, ["INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"])
        compare(recognizerErrors.count, 0)
    }

    function test_unknownRule_data() {
        return [
            { tag: "unknown name", rule: "INTENTGROUP_NOSUCH" },
            { tag: "unknown id", rule: 12288 },
            { tag: "zero", rule: 0 }
        ]
    }

    // An unknown rule is refused with the recognizer's error; the rules stay as they were.
    function test_unknownRule(data) {
        verify(recognizer.setRules(["INTENTGROUP_PHONE"]))
        ignoreWarning(new RegExp("Not an intent group of the dialog catalogue"))
        compare(recognizer.setRules(["INTENTGROUP_TOPLEVEL", data.rule]), false)
        compare(recognizerErrors.count, 1)
        compare(recognizerErrors.signalArguments[0][0], Recognizer.InvalidRule)
        compare(recognizer.ruleNames, ["INTENTGROUP_PHONE"])
    }

    function test_rulesNotAList_data() {
        return [
            { tag: "one name", rules: "INTENTGROUP_PHONE", said: "\"INTENTGROUP_PHONE\"" },
            { tag: "one id", rules: Catalogue.intentGroup("INTENTGROUP_PHONE"), said: "the number " + Catalogue.intentGroup("INTENTGROUP_PHONE") + " - " },
            { tag: "object", rules: {}, said: "an object" },
            { tag: "null", rules: null, said: "null" },
            { tag: "undefined", rules: undefined, said: "nothing (undefined)" }
        ]
    }

    // Anything but a list is refused with the recognizer's error and a text; the rules stay.
    function test_rulesNotAList(data) {
        verify(recognizer.setRules(["INTENTGROUP_PHONE"]))
        ignoreWarning(new RegExp("Not a list of intent groups"))
        compare(recognizer.setRules(data.rules), false)
        compare(recognizerErrors.count, 1)
        compare(recognizerErrors.signalArguments[0][0], Recognizer.InvalidRule)
        compare(recognizer.ruleNames, ["INTENTGROUP_PHONE"])
        verify(recognizer.errorString.indexOf("Not a list of intent groups: " + data.said) === 0, recognizer.errorString)
        compare(testCase.errorStringInHandler, recognizer.errorString)
    }

    // An enumeration argument out of its range is refused with a text; nothing changes.
    function test_enumOutOfRange() {
        ignoreWarning(new RegExp("Not a recognition mode: 7"))
        recognizer.recognitionMode = 7
        compare(recognizer.recognitionMode, Recognizer.DefaultMode)
        compare(recognizerErrors.count, 1)
        compare(recognizerErrors.signalArguments[0][0], Recognizer.InvalidArgument)
        compare(testCase.errorStringInHandler, recognizer.errorString)
    }

    // A screen's handler of finished() reads the new result, from the property and the argument.
    function test_resultInFinishedHandler() {
        testCase.resultInHandler = undefined
        testCase.intentsOfArgument = undefined
        verify(recognizer.setRules(["INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"]))
        recognizer.start()
        recognized.wait(timeout)
        verify(testCase.resultInHandler !== undefined)
        compare(testCase.resultInHandler.intents.length, 1)
        compare(testCase.resultInHandler.intents[0].name, "INTENT_Phone_DialByContact")
        compare(testCase.intentsOfArgument.length, 1)
        compare(testCase.intentsOfArgument[0].name, "INTENT_Phone_DialByContact")
        compare(testCase.intentsOfArgument[0].readings[0].slots.RECOG_SLOT_Com_ContactName, "anna")
        compare(JSON.stringify(testCase.intentsOfArgument), JSON.stringify(recognizer.result.intents))
    }

    // A prompt plays and ends with finished(); the prompter takes the next one at once.
    function test_prompt() {
        prompter.playText("Which contact? Say the name.")
        compare(prompter.text, "Which contact? Say the name.")
        promptFinished.wait(timeout)
        compare(promptFinished.count, 1)
        compare(promptAborted.count, 0)
        compare(prompter.state, Prompter.Idle)
        tryCompare(recognizer, "ready", true, timeout)
    }

    // What was heard, readable in QML, and the context manager's rewrite of it.
    function test_recognitionAndRewrite() {
        tryCompare(manager, "harvested", true, timeout)
        verify(recognizer.setRules(["INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"]))
        recognizer.start()
        recognized.wait(timeout)
        var heard = recognizer.result
        compare(heard.intents.length, 1)
        compare(heard.intents[0].name, "INTENT_Phone_DialByContact")
        compare(heard.intents[0].confidence, 650)
        compare(heard.intents[0].orthography, "call anna on mobile")
        compare(heard.intents[0].readings[0].slots.RECOG_SLOT_Com_ContactName, "anna")
        compare(heard.intents[0].readings[0].slots.RECOG_SLOT_Com_Phonetype, "SpeechPhoneType_Mobile")

        rewritten.wait(timeout)
        var readings = manager.result.intents[0].readings
        // The call history puts the more often called Hanna first.
        compare(readings[0].slots.RECOG_SLOT_Com_Contact_FirstName, "Hanna")
        compare(readings[0].slots.RECOG_SLOT_Com_Contact_LastName, "Kurz")
    }

    // An aborted recognition ends with aborted(), and the recognizer is ready again.
    function test_abort() {
        server.holdRecognitions(true)
        verify(recognizer.setRules(["INTENTGROUP_TOPLEVEL"]))
        recognizer.start()
        tryCompare(recognizer, "ready", false, timeout)
        recognizer.abort()
        recognitionAborted.wait(timeout)
        compare(recognized.count, 0)
        tryCompare(recognizer, "ready", true, timeout)
    }

    // A stopped prompt says so with aborted(), then ends with finished().
    function test_stoppedPrompt() {
        server.holdPrompts(true)
        prompter.playText("A long text. With sentences. Many of them.")
        tryCompare(prompter, "state", Prompter.Playing, timeout)
        prompter.stop()
        promptFinished.wait(timeout)
        compare(promptAborted.count, 1)
    }

    // A Stop button bound to the state: the stop from the change to Playing ends the prompt.
    function test_stopOnPlaying() {
        var stopper = Qt.createQmlObject('import QtQml 2.15; import Kov.Speech 1.0; Connections { function onStateChanged(state) { if (state === Prompter.Playing) target.stop() } }',
                                         testCase)
        stopper.target = prompter
        prompter.playTextInContext("One. Two. Three.", Prompter.DefaultContext)
        promptFinished.wait(timeout)
        stopper.destroy()
        compare(promptAborted.count, 1)
        compare(prompter.state, Prompter.Idle)
    }

    // What a screen needs, by name and with values: enumerations, language codes, progress and the
    // reason of an error; the service's requests are not there.
    function test_surface() {
        compare(prompter.languageCode, "en_US")
        compare(recognizer.languageCode, "en_US")
        compare(SpeechService.prompterLanguageCode, "en_US")
        compare(SpeechService.stateName(SpeechService.state), "Available")
        compare(SpeechService.Available, 42)
        verify(SpeechService.isAvailable(SpeechService.Prompting))
        compare(Prompter.TextMode, 2)
        compare(Prompter.BrandSoundContext, 10)
        compare(RecognizerResult.Recognized, 1)
        for (var name of ["recognize", "promptPlay", "abort", "abortPromptPlay", "writePersistentData",
                          "setPrompterLanguage", "connectToServer"])
            compare(typeof SpeechService[name], "undefined", name)

        prompter.stop()
        compare(prompter.errorString, "No prompt is playing; nothing to stop.")
        ignoreWarning(/Prompt context 20 is out of range/)
        prompter.context = 20
        compare(prompter.context, Prompter.DefaultContext)

        prompter.playText("One. Two.")
        tryCompare(prompter, "progressTotal", 2, timeout)
        promptFinished.wait(timeout)
        compare(prompter.progressCurrent, 1)
    }
}
