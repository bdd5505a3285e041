import QtQml 2.15
import QtQuick 2.15
import QtQuick.Window 2.15
import Kov.Speech 1.0
import Kov.Context 1.0

// A speech screen: the states, a Talk button, what was heard and the readings the context manager
// made of it. With --talk it runs one dialog by itself, prints what it shows and quits.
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

    Recognizer {
        id: recognizer
        onFinished: function(type, result) {
            hmi.heard = recognizer.result.intents.length > 0 ? recognizer.result.intents[0].orthography : ""
            manager.analyze(type, result)
        }
        onError: function(error) { hmi.fail("the recognizer reported error " + error) }
    }
    Prompter {
        id: prompter
        onFinished: if (hmi.talkByItself) hmi.talk()
    }
    ContextManager {
        id: manager
        onResultChanged: {
            var intents = manager.result.intents
            var lines = []
            var readings = intents.length > 0 ? intents[0].readings : []
            for (var i = 0; i < readings.length; ++i)
                lines.push("Reading " + (i + 1) + ": " + hmi.readingText(readings[i]))
            hmi.readingLines = lines
            hmi.report()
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

    function talk() {
        if (!recognizer.setRules(["INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"]))
            return
        recognizer.start()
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
        var language = Catalogue.language("en_US")
        recognizer.setLanguage(language)
        prompter.setLanguage(language)
        manager.setLanguage(language)
    }

    // Ready: the speech service is available and neither the recognizer nor the prompter is busy.
    // The call history ranks the contacts once it is in.
    readonly property bool canTalk: recognizer.ready && manager.harvested
    onCanTalkChanged: if (canTalk && talkByItself && heard === "") prompter.playText("Whom shall I call?")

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
            text: "Service " + (SpeechService.state === SpeechService.Available ? "available" : "not available")
                  + ", recognizer " + (recognizer.state === Recognizer.Idle ? "idle" : "busy")
                  + ", prompter " + (prompter.state === Prompter.Idle ? "idle" : "busy")
        }
        Rectangle {
            width: 120
            height: 48
            radius: 8
            color: hmi.canTalk ? "seagreen" : "gray"
            Text { anchors.centerIn: parent; text: "Talk"; color: "white" }
            MouseArea { anchors.fill: parent; enabled: hmi.canTalk; onClicked: hmi.talk() }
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
