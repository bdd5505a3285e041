import QtQml 2.15
import QtQuick 2.15
import QtQuick.Window 2.15
import Kov.Speech 1.0
import Kov.Context 1.0

// A speech screen: the states, a Talk button, what was heard and the readings the context manager
// made of it. With --talk it runs one dialog by itself, prints what it shows and quits.
//
// One dialog is one walk through `step`: waiting (for the service and the call history), prompting,
// listening, analyzing, done. Each step is entered once, from the signal that ends the step before,
// so a flag that flips again later (ready, harvested) starts nothing twice.
Window {
    id: hmi
    width: 480
    height: 320
    visible: true
    title: "Speech"

    readonly property bool talkByItself: hasArgument("--talk")
    property string heard: ""
    // One line per reading of the rewritten result.
    property var readingLines: []

    // The dialog's step: "waiting", "prompting", "listening", "analyzing" or "done".
    property string step: "waiting"

    Recognizer {
        id: recognizer
        languageCode: "en_US"
        onReadyChanged: hmi.advance()
        onFinished: function(type, result) {
            if (hmi.step !== "listening")
                return
            hmi.step = "analyzing"
            manager.analyze(type, result)
        }
        onResultChanged: {
            var intents = recognizer.result.intents
            hmi.heard = intents !== undefined && intents.length > 0 ? intents[0].orthography : ""
        }
        onError: function(error) { hmi.fail("the recognizer failed: " + error) }
    }
    Prompter {
        id: prompter
        languageCode: "en_US"
        onFinished: hmi.advance()
        onError: function(error) { hmi.fail("the prompter failed: " + prompter.errorString) }
    }
    ContextManager {
        id: manager
        languageCode: "en_US"
        onHarvestedChanged: hmi.advance()
        onResultChanged: {
            if (hmi.step !== "analyzing")
                return
            var intents = manager.result.intents
            var lines = []
            var readings = intents !== undefined && intents.length > 0 ? intents[0].readings : []
            for (var i = 0; i < readings.length; ++i)
                lines.push("Reading " + (i + 1) + ": " + hmi.readingText(readings[i]))
            hmi.readingLines = lines
            hmi.step = "done"
            hmi.report()
        }
    }

    // Moves the dialog on when what its step waits for is there.
    function advance() {
        if (hmi.step === "waiting" && hmi.talkByItself && recognizer.ready && manager.harvested) {
            hmi.step = "prompting"
            prompter.playTextInContext("Whom shall I call?", Prompter.DefaultContext)
        } else if (hmi.step === "prompting" && prompter.state === Prompter.Idle && recognizer.ready) {
            hmi.step = "listening"
            hmi.listen()
        }
    }

    function hasArgument(name) {
        var args = Qt.application.arguments
        for (var i = 0; i < args.length; ++i) {
            if (args[i] === name)
                return true
        }
        return false
    }

    function listen() {
        if (!recognizer.setRules(["INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"])) {
            hmi.fail("the rules were refused")
            return
        }
        recognizer.start()
    }

    // The Talk button: a dialog without the prompt.
    function talk() {
        if (hmi.step !== "waiting" && hmi.step !== "done")
            return
        hmi.heard = ""
        hmi.readingLines = []
        hmi.step = "listening"
        hmi.listen()
    }

    function readingText(reading) {
        var slotNames = Object.keys(reading.slots).sort()
        var parts = []
        for (var i = 0; i < slotNames.length; ++i)
            parts.push(slotNames[i] + "=" + reading.slots[slotNames[i]])
        return parts.join(" ")
    }

    function report() {
        console.log("Heard: " + hmi.heard)
        for (var i = 0; i < hmi.readingLines.length; ++i)
            console.log(hmi.readingLines[i])
        if (hmi.talkByItself) {
            console.log("Done.")
            Qt.quit()
        }
    }

    function fail(why) {
        console.log("Failed: " + why)
        if (hmi.talkByItself)
            Qt.exit(1)
    }

    Component.onCompleted: {
        hmi.advance()
    }

    Timer {
        running: hmi.talkByItself
        interval: 60000
        onTriggered: hmi.fail("no rewritten result within a minute")
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Text {
            text: "Service " + SpeechService.stateName(SpeechService.state)
                  + ", prompter " + prompter.languageCode + " " + (prompter.state === Prompter.Idle ? "idle" : "busy")
                  + (prompter.progressTotal > 0 ? " (sentence " + (prompter.progressCurrent + 1) + " of "
                                                  + prompter.progressTotal + ")" : "")
        }
        Rectangle {
            readonly property bool canTalk: recognizer.ready
                                            && (hmi.step === "waiting" || hmi.step === "done")
            width: 120
            height: 48
            radius: 8
            color: canTalk ? "seagreen" : "gray"
            Text { anchors.centerIn: parent; text: "Talk"; color: "white" }
            MouseArea { anchors.fill: parent; enabled: parent.canTalk; onClicked: hmi.talk() }
        }
        Text { text: "Heard: " + hmi.heard }
        Repeater {
            model: hmi.readingLines
            Text {
                required property string modelData
                text: modelData
            }
        }
    }
}
