import QtQuick 2.15
import QtTest 1.2
import Kov.Speech 1.0
import Kov.Context 1.0

// The context manager as a screen uses it: what a handler reads, result types by name, languages
// by code, and what it refuses.
TestCase {
    id: testCase
    name: "Context"

    Recognizer { id: recognizer }
    Prompter { id: prompter }
    ContextManager { id: manager }

    property var heard: null
    property var resultInFinished: null
    property var readyResult: null
    property int readyType: 0

    Connections {
        target: recognizer
        function onFinished(type, result) { testCase.heard = { type: type, result: result } }
    }
    Connections {
        target: manager
        function onFinished(type, result) { testCase.resultInFinished = manager.result }
        function onResultReady(type, result) {
            testCase.readyType = type
            testCase.readyResult = result
        }
    }

    SignalSpy { id: recognized; target: recognizer; signalName: "finished" }
    SignalSpy { id: finished; target: manager; signalName: "finished" }
    SignalSpy { id: errorChanged; target: manager; signalName: "errorStringChanged" }

    readonly property int timeout: 60000

    // One recognition of the simulated server's answer, kept in `heard` as the recognizer gave it.
    function recognize() {
        tryCompare(recognizer, "ready", true, timeout)
        verify(recognizer.setRules(["INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"]))
        recognized.clear()
        recognizer.start()
        recognized.wait(timeout)
        verify(heard !== null)
    }

    function initTestCase() {
        recognizer.setLanguage(Catalogue.language("en_US"))
        prompter.setLanguage(Catalogue.language("en_US"))
        manager.languageCode = "en_US"
        compare(manager.language, Catalogue.language("en_US"))
        tryCompare(recognizer, "ready", true, timeout)
        tryCompare(manager, "harvested", true, timeout)
    }

    function init() {
        heard = null
        resultInFinished = null
        readyResult = null
        readyType = 0
        finished.clear()
        errorChanged.clear()
    }

    // The handler of finished() reads the new result; resultReady() hands the same over readable,
    // each reading with its rank in the context's order (not by confidence).
    function test_resultBeforeFinished() {
        recognize()
        manager.analyze(heard.type, heard.result)
        finished.wait(timeout)
        verify(resultInFinished !== null)
        compare(resultInFinished, manager.result)
        var readings = resultInFinished.intents[0].readings
        compare(readings.length, 2)
        compare(readings[0].slots.RECOG_SLOT_Com_Contact_FirstName, "Hanna")
        compare(readings[0].confidence, 310)
        compare(readings[0].rank, 1)
        compare(readings[1].slots.RECOG_SLOT_Com_Contact_FirstName, "Anna")
        compare(readings[1].confidence, 520)
        compare(readings[1].rank, 2)
        compare(readyType, ContextManager.Recognized)
        compare(readyResult, manager.result)
        compare(readyResult.intents[0].readings[0].rank, 1)
        compare(manager.errorString, "")
    }

    function test_unknownResultType_data() {
        return [
            { tag: "negative", type: -7 },
            { tag: "zero", type: 0 },
            { tag: "far out", type: 99 }
        ]
    }

    // A number that is no result type is refused with a warning and the error text; a type by
    // name is taken, and clears it.
    function test_unknownResultType(data) {
        recognize()
        ignoreWarning(new RegExp(data.type + " is no result type"))
        manager.analyze(data.type, heard.result)
        compare(finished.count, 0)
        compare(errorChanged.count, 1)
        compare(manager.errorKind, ContextManager.InvalidArgument)
        verify(manager.errorString.length > 0)

        manager.analyze(ContextManager.TimedOut, heard.result)
        compare(finished.count, 1)
        compare(readyType, ContextManager.TimedOut)
        compare(manager.errorString, "")
        compare(manager.errorKind, ContextManager.NoError)
    }

    // The language by its code; a code of no language is refused and the language stays.
    function test_languageCode() {
        compare(manager.languageCode, "en_US")
        ignoreWarning(new RegExp("\"xx_XX\" names no language"))
        manager.languageCode = "xx_XX"
        compare(manager.languageCode, "en_US")
        compare(manager.language, Catalogue.language("en_US"))
        compare(manager.errorKind, ContextManager.InvalidArgument)
        verify(manager.errorString.length > 0)
        manager.languageCode = "de_DE"
        compare(manager.language, Catalogue.language("de_DE"))
        compare(manager.errorKind, ContextManager.NoError)
        manager.languageCode = "en_US"
    }
}
