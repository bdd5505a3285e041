import QtQuick 2.15
import QtTest 1.2
import Kov.Speech 1.0
import Kov.Standins 1.0

// A speaker's own voice from QML alone: a screen starts an enrolment, shows the sentence to read,
// hands over each recording, sees a refusal with its reason, waits for the adaptation's progress
// and then recognises with the speaker chosen.
TestCase {
    id: testCase
    name: "Enrolment"

    Recognizer { id: recognizer }
    Prompter { id: prompter }

    SignalSpy { id: recognized; target: recognizer; signalName: "finished" }
    SignalSpy { id: sentences; target: SpeakerEnrolment; signalName: "nextSentenceChanged" }
    SignalSpy { id: progressed; target: SpeakerEnrolment; signalName: "progressChanged" }

    // What errorString said when the error's change signal came.
    property string errorStringInHandler
    Connections {
        target: SpeakerEnrolment
        function onErrorChanged() { testCase.errorStringInHandler = SpeakerEnrolment.errorString }
    }

    readonly property int timeout: 300000

    function initTestCase() {
        if (!SpeechServer.realEngineAvailable)
            skip("the real engine is not available: " + SpeechServer.realEngineMissing)
        SpeechServer.engine = SpeechServer.Real
        recognizer.languageCode = "en_US"
        prompter.languageCode = "en_US"
        tryCompare(recognizer, "ready", true, timeout)
    }

    function cleanupTestCase() {
        SpeakerEnrolment.cancel()
        for (const speaker of SpeakerEnrolment.speakers)
            SpeakerEnrolment.forget(speaker)
    }

    // Refusals reach QML with their kind and reason; what was read stays.
    function test_refusals() {
        ignoreWarning(/SpeakerEnrolment:/)
        verify(!SpeakerEnrolment.start("a/b", 10))
        compare(SpeakerEnrolment.error, SpeakerEnrolment.BadName)
        verify(SpeakerEnrolment.errorString !== "")
        compare(testCase.errorStringInHandler, SpeakerEnrolment.errorString)

        verify(SpeakerEnrolment.start("refused", 10))
        compare(SpeakerEnrolment.state, SpeakerEnrolment.Reading)
        compare(SpeakerEnrolment.sentencesWanted, 10)
        compare(SpeakerEnrolment.error, SpeakerEnrolment.NoError)
        const first = SpeakerEnrolment.nextSentence
        verify(first !== "")
        ignoreWarning(/SpeakerEnrolment:/)
        verify(!SpeakerEnrolment.addRecording("file:"))
        compare(SpeakerEnrolment.error, SpeakerEnrolment.Unreadable)
        compare(SpeakerEnrolment.sentencesRead, 0)
        compare(SpeakerEnrolment.nextSentence, first)
        ignoreWarning(/SpeakerEnrolment:/)
        verify(!SpeakerEnrolment.finish())
        compare(SpeakerEnrolment.error, SpeakerEnrolment.TooFew)
        SpeakerEnrolment.cancel()
        compare(SpeakerEnrolment.state, SpeakerEnrolment.Idle)
        compare(SpeakerEnrolment.nextSentence, "")
        ignoreWarning(/SpeakerEnrolment:/)
        verify(!SpeakerEnrolment.choose("nobody"))
        compare(SpeakerEnrolment.speaker, "")
    }

    // The whole road: ten sentences read, the adaptation's progress, the speaker chosen, and a
    // command recognised with it.
    function test_enrolThenRecognise() {
        verify(SpeakerEnrolment.start("screen", 10))
        sentences.clear()
        progressed.clear()
        for (let i = 0; i < 10; ++i) {
            const spoken = fixtures.speak(SpeakerEnrolment.nextSentence)
            verify(spoken !== "")
            verify(SpeakerEnrolment.addRecording(spoken), SpeakerEnrolment.errorString)
            compare(SpeakerEnrolment.sentencesRead, i + 1)
        }
        compare(sentences.count, 10)
        compare(SpeakerEnrolment.nextSentence, "")
        verify(SpeakerEnrolment.finish(), SpeakerEnrolment.errorString)
        compare(SpeakerEnrolment.state, SpeakerEnrolment.Adapting)
        tryVerify(function() { return SpeakerEnrolment.state !== SpeakerEnrolment.Adapting }, timeout)
        compare(SpeakerEnrolment.state, SpeakerEnrolment.Done, SpeakerEnrolment.errorString)
        compare(SpeakerEnrolment.progress, 100)
        verify(progressed.count >= 2)
        compare(SpeakerEnrolment.speaker, "screen")
        compare(SpeakerEnrolment.speakers, ["screen"])

        verify(recognizer.setRules(["INTENTGROUP_TOPLEVEL"]))
        tryCompare(recognizer, "ready", true, timeout)
        SpeechServer.listenToFile(fixtures.speak("turn on the radio"))
        recognized.clear()
        recognizer.start()
        tryCompare(recognized, "count", 1, timeout)
        compare(recognized.signalArguments[0][0], RecognizerResult.Recognized, SpeechServer.lastHeard())
        compare(recognizer.result.intents[0].name, "INTENT_Radio_PlayRadio")

        verify(SpeakerEnrolment.forget("screen"))
        compare(SpeakerEnrolment.speaker, "")
        compare(SpeakerEnrolment.speakers, [])
    }
}
