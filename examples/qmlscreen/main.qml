import QtQml 2.15
import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import Kov.Speech 1.0
import Kov.Context 1.0
import Kov.Standins 1.0

// A voice screen in QML alone: a language picker, push-to-talk for a call and for a destination
// (both rewritten by the context manager), a dictation, a three-sentence prompt with pause, resume,
// stop and its progress, an address book changed while the screen runs, a voice training (the
// driver's own voice: an enrolment read sentence by sentence, then recognised with), and every
// failure shown as text. Kov.Standins stands in for the head unit on a PC: what the simulated server answers, the
// cities and streets it hears, where prompts are spoken, the phone's address book.
//
// With --talk it runs one call dialog by itself (a prompt, a recognition, the rewrite), prints what
// it shows and quits; with --walk it goes through every part of the screen once, in order. The
// walk's voice training takes its recordings from WAV files (--voice <folder>: "sentence-1.wav",
// ... for the sentences asked for, "command.wav" for a command said after it), the fewest
// sentences an enrolment takes, where the real engine runs.
//
// A dialog is one walk through `step`; each step is entered once, from the signal that ends the
// step before, so that a flag that flips again later (ready, harvested) starts nothing twice.
Window {
    id: hmi
    width: 640
    height: 720
    visible: true
    title: "Speech"

    readonly property bool talkByItself: hasArgument("--talk")
    readonly property bool walkByItself: hasArgument("--walk")

    // What the screen shows.
    property string heard: ""
    property var readingLines: []
    property string dictated: ""
    property string problem: ""
    property string promptNote: ""
    // Whether the walk has paused its prompt.
    property bool promptPaused: false
    // The voice training's speaker, and the folder of the walk's recordings.
    property string trainee: "driver"
    readonly property string voiceFolder: argumentAfter("--voice")
    // The fewest sentences an enrolment takes (a driver reads more for a better fit).
    readonly property int fewestSentences: 10

    // The step of the dialog running by itself: "waiting", then for --talk "prompting",
    // "analyzing", "done"; for --walk "language", "call", "destination", "dictation",
    // "prompt", "prompt ended", "addressBook", "enrolment", "adapting", "enrolled", "command",
    // "command heard", "done". "idle" when the user drives the screen.
    property string step: "waiting"
    // What the running push-to-talk asks for: "call", "destination", "dictation" or "command".
    property string request: ""

    // The languages the picker offers: the server's own list where the library gives it, else the
    // languages this screen was made for.
    readonly property var languageCodes: {
        var offered = hmi.optional(recognizer, "availableLanguageCodes", [])
        return offered.length > 0 ? offered : ["en_US", "en_GB", "de_DE", "fr_FR"]
    }
    // The state of the recognizer and the prompter by name, where the library names them.
    readonly property string recognizerStateName: hmi.optional(recognizer, "stateName", "state " + recognizer.state)
    readonly property string prompterStateName: hmi.optional(prompter, "stateName", "state " + prompter.state)

    // Whether the speech service is handing an address book to the server (why it is not ready).
    readonly property bool loadingAddressBook: (SpeechService.activityFlags & SpeechService.PhonetizingAddressBook) !== 0

    // What the simulated server answers in its scripted mode; in its real mode it hears a file or
    // the microphone instead (SpeechServer.listenToFile(), SpeechServer.microphone).
    readonly property var callAnswer: ({ results: [{
        intent: "INTENT_Phone_DialByContact", tconf: "650", intent_ortho: "call anna on mobile",
        entrylist: [
            { origin: "onboard", slot_conf: 520, RECOG_SLOT_Com_ContactID: "1", RECOG_SLOT_Com_ContactName: "anna",
              RECOG_SLOT_Com_Phonetype: "SpeechPhoneType_Mobile" },
            { origin: "onboard", slot_conf: 310, RECOG_SLOT_Com_ContactID: "2", RECOG_SLOT_Com_ContactName: "hanna",
              RECOG_SLOT_Com_Phonetype: "SpeechPhoneType_Mobile" }] }] })
    readonly property var destinationAnswer: ({ results: [{
        intent: "INTENT_Nav_SetDestinationByAddress", tconf: "610", intent_ortho: "navigate to oak street in boston",
        entrylist: [
            { origin: "onboard", slot_conf: 610, RECOG_SLOT_Nav_StreetID: "2", RECOG_SLOT_Nav_StreetName: "oak street",
              RECOG_SLOT_Nav_CityID: "2", RECOG_SLOT_Nav_CityName: "boston" }] }] })
    readonly property var dictationAnswer: ({ results: [{
        intent: "INTENT_Mes_DictateMessageTextSlot", tconf: "700", intent_ortho: "i will be there at six",
        entrylist: [{ origin: "onboard", slot_conf: 700, RECOG_SLOT_Com_MessageBody: "i will be there at six" }] }] })

    Recognizer {
        id: recognizer
        languageCode: "en_US"
        onReadyChanged: hmi.advance()
        onLanguageChanged: hmi.advance()
        onFinished: function(type, result) {
            if (hmi.request === "dictation") {
                var intents = recognizer.result.intents
                hmi.dictated = intents !== undefined && intents.length > 0 ? intents[0].orthography : ""
                hmi.request = ""
                hmi.report("Dictated: " + hmi.dictated)
                hmi.advance()
                return
            }
            if (hmi.request === "command") {
                hmi.request = ""
                var heardIntents = recognizer.result.intents
                hmi.report("Training: heard " + SpeechServer.heard + " as "
                           + (heardIntents !== undefined && heardIntents.length > 0 ? heardIntents[0].name : "nothing")
                           + " with the voice of " + SpeakerEnrolment.speaker)
                hmi.step = "command heard"
                hmi.advance()
                return
            }
            if (hmi.request === "")
                return
            manager.analyze(type, result)
        }
        onResultChanged: {
            var intents = recognizer.result.intents
            hmi.heard = intents !== undefined && intents.length > 0 ? intents[0].orthography : ""
        }
        onError: hmi.fail(recognizer.errorString)
    }
    Prompter {
        id: prompter
        languageCode: "en_US"
        onLanguageChanged: hmi.advance()
        onProgressChanged: {
            if (prompter.progressTotal > 0)
                hmi.promptNote = "sentence " + (prompter.progressCurrent + 1) + " of " + prompter.progressTotal
            // The walk pauses the sentences once the first one plays.
            if (hmi.step === "prompt" && !hmi.promptPaused) {
                hmi.promptPaused = true
                prompter.pause()
            }
        }
        onPaused: {
            hmi.report("Prompt: paused, " + prompter.progressTotal + " sentences")
            if (hmi.step === "prompt")
                prompter.resume()
        }
        onResumed: {
            hmi.report("Prompt: resumed")
            if (hmi.step === "prompt")
                prompter.stop()
        }
        onAborted: hmi.report("Prompt: stopped")
        onFinished: {
            if (hmi.step === "prompt") {
                hmi.report("Prompt: ended")
                hmi.step = "prompt ended"
            }
            hmi.advance()
        }
        onError: hmi.fail(prompter.errorString)
    }
    ContextManager {
        id: manager
        languageCode: "en_US"
        onHarvestedChanged: hmi.advance()
        onResultChanged: {
            if (hmi.request === "")
                return
            var intents = manager.result.intents
            var lines = []
            var readings = intents !== undefined && intents.length > 0 ? intents[0].readings : []
            for (var i = 0; i < readings.length; ++i)
                lines.push("Reading " + (i + 1) + ": " + hmi.readingText(readings[i]))
            hmi.readingLines = lines
            var what = hmi.request
            hmi.request = ""
            hmi.report("Heard: " + hmi.heard)
            for (var k = 0; k < lines.length; ++k)
                hmi.report((what === "destination" ? "Destination " : "") + lines[k])
            if (hmi.step === "analyzing") {
                hmi.step = "done"
                console.log("Done.")
                Qt.quit()
                return
            }
            hmi.advance()
        }
        onErrorStringChanged: if (manager.errorString !== "") hmi.fail(manager.errorString)
    }
    Connections {
        target: SpeechServer
        function onRequestErrorChanged() { if (SpeechServer.requestError !== "") hmi.fail(SpeechServer.requestError) }
    }
    Connections {
        target: AddressBook
        function onRequestErrorChanged() { if (AddressBook.requestError !== "") hmi.fail(AddressBook.requestError) }
    }
    Connections {
        target: SpeakerEnrolment
        function onStateChanged() {
            if (hmi.step !== "adapting" || SpeakerEnrolment.state === SpeakerEnrolment.Adapting)
                return
            if (SpeakerEnrolment.state !== SpeakerEnrolment.Done) {
                hmi.fail(SpeakerEnrolment.errorString)
                return
            }
            hmi.report("Training: done, progress " + SpeakerEnrolment.progress + "%, speaker " + SpeakerEnrolment.speaker)
            hmi.step = "enrolled"
            hmi.advance()
        }
        function onErrorChanged() {
            // A refused recording or name leaves the training where it was: the screen says why.
            if (SpeakerEnrolment.errorString !== "")
                hmi.problem = SpeakerEnrolment.errorString
        }
    }

    // The language picker: the recognizer, the prompter and the context manager change together.
    function chooseLanguage(code) {
        hmi.problem = ""
        recognizer.languageCode = code
        prompter.languageCode = code
        manager.languageCode = code
    }

    // Push-to-talk: a call, a destination or a dictation.
    function pushToTalk(what) {
        hmi.problem = ""
        hmi.heard = ""
        hmi.readingLines = []
        var rules = ["INTENTGROUP_TOPLEVEL", "INTENTGROUP_PHONE"]
        if (what === "destination") {
            rules = ["INTENTGROUP_TOPLEVEL"]
            SpeechServer.setRecognitionAnswer(hmi.destinationAnswer)
        } else if (what === "dictation") {
            rules = ["INTENTGROUP_COM_OFFICE_DICTATION_RECORDING"]
            SpeechServer.setDictationAnswer(hmi.dictationAnswer)
        } else if (what === "command") {
            // The real engine hears the command: no scripted answer.
            rules = ["INTENTGROUP_TOPLEVEL"]
        } else {
            SpeechServer.setRecognitionAnswer(hmi.callAnswer)
        }
        if (!recognizer.setRules(rules))
            return
        hmi.request = what
        recognizer.start()
    }

    // The voice training: the driver reads each sentence the enrolment asks for (from the
    // microphone on a PC with one; the walk speaks them into files), then the adaptation runs.
    function startTraining(speaker, sentences) {
        hmi.problem = ""
        if (!SpeakerEnrolment.start(speaker, sentences))
            return false
        hmi.report("Training: " + SpeakerEnrolment.sentencesWanted + " sentences for " + speaker)
        return true
    }

    // The walk hands over the recording of the next sentence, one per turn of the event loop so
    // that the screen shows each; the last one starts the adaptation.
    function takeRecording() {
        if (hmi.step !== "enrolment")
            return
        if (!SpeakerEnrolment.addRecording(hmi.voiceFolder + "/sentence-" + (SpeakerEnrolment.sentencesRead + 1) + ".wav")) {
            hmi.fail(SpeakerEnrolment.errorString)
            return
        }
        if (SpeakerEnrolment.nextSentence !== "") {
            Qt.callLater(hmi.takeRecording)
            return
        }
        hmi.report("Training: " + SpeakerEnrolment.sentencesRead + " of " + SpeakerEnrolment.sentencesWanted + " sentences read")
        hmi.step = "adapting"
        if (!SpeakerEnrolment.finish())
            hmi.fail(SpeakerEnrolment.errorString)
    }

    function playDirections() {
        hmi.problem = ""
        hmi.promptNote = ""
        prompter.playText("Turn left at the next crossing. Then keep straight on for two kilometres. "
                          + "You have reached your destination.")
    }

    // The phone loads another book while the screen runs: the recognizer is not ready until the
    // server has it, and the service's activity flags say why.
    function changeAddressBook() {
        AddressBook.setContacts([
            { id: 1, firstName: "Anna", lastName: "Berg", numbers: [{ number: "+49 170 1111111", type: "mobile" }] },
            { id: 2, firstName: "Hanna", lastName: "Kurz", numbers: [{ number: "+49 171 2222222", type: "mobile" }] },
            { id: 3, firstName: "Lena", lastName: "Roth", numbers: [{ number: "+49 160 3333333", type: "home" }] }])
    }

    // Moves the dialog that runs by itself on when what its step waits for is there.
    function advance() {
        if (hmi.step === "waiting" && recognizer.ready && manager.harvested) {
            if (hmi.talkByItself) {
                hmi.step = "prompting"
                prompter.playTextInContext("Whom shall I call?", Prompter.DefaultContext)
            } else if (hmi.walkByItself) {
                hmi.step = "language"
                hmi.chooseLanguage("en_GB")
            } else {
                hmi.step = "idle"
            }
        } else if (hmi.step === "prompting" && prompter.state === Prompter.Idle && recognizer.ready) {
            hmi.step = "analyzing"
            hmi.pushToTalk("call")
        } else if (hmi.step === "language" && recognizer.ready && recognizer.languageCode === "en_GB"
                   && prompter.languageCode === "en_GB") {
            hmi.report("Language: " + recognizer.languageCode)
            hmi.step = "language back"
            hmi.chooseLanguage("en_US")
        } else if (hmi.step === "language back" && recognizer.ready && recognizer.languageCode === "en_US"
                   && prompter.languageCode === "en_US") {
            hmi.report("Language: " + recognizer.languageCode)
            hmi.step = "call"
            hmi.pushToTalk("call")
        } else if (hmi.step === "call" && hmi.request === "" && recognizer.ready) {
            hmi.step = "destination"
            hmi.pushToTalk("destination")
        } else if (hmi.step === "destination" && hmi.request === "" && recognizer.ready) {
            hmi.step = "dictation"
            hmi.pushToTalk("dictation")
        } else if (hmi.step === "dictation" && hmi.request === "" && recognizer.ready) {
            hmi.step = "prompt"
            hmi.playDirections()
        } else if (hmi.step === "prompt ended" && prompter.state === Prompter.Idle && recognizer.ready) {
            hmi.step = "addressBook"
            hmi.changeAddressBook()
            // At once: the server does not hold the new book yet.
            hmi.report("Address book: " + AddressBook.count + " contacts, ready " + recognizer.ready + ", loading "
                       + hmi.loadingAddressBook)
        } else if (hmi.step === "addressBook" && recognizer.ready) {
            hmi.report("Address book: ready again")
            if (!SpeechServer.realEngineAvailable || hmi.voiceFolder === "") {
                // The training needs the real engine's model and recordings; the rest does not.
                hmi.report("Training: not here, " + (hmi.voiceFolder === "" ? "no recordings (--voice <folder>)"
                                                                             : SpeechServer.realEngineMissing))
                hmi.finishWalk()
                return
            }
            hmi.step = "enrolment"
            // The destination part is over: its lists go with it, and the trained voice is heard
            // over the commands alone.
            SpeechServer.setVocabulary("street", [])
            SpeechServer.setVocabulary("city", [])
            SpeechServer.engine = SpeechServer.Real
            if (hmi.startTraining(hmi.trainee, hmi.fewestSentences))
                hmi.takeRecording()
            else
                hmi.fail(SpeakerEnrolment.errorString)
        } else if (hmi.step === "enrolled" && recognizer.ready) {
            // The trained speaker says a command.
            hmi.step = "command"
            SpeechServer.listenToFile(hmi.voiceFolder + "/command.wav")
            hmi.pushToTalk("command")
        } else if (hmi.step === "command heard") {
            // The walk leaves no speaker behind for its next run.
            if (!SpeakerEnrolment.forget(hmi.trainee)) {
                hmi.fail(SpeakerEnrolment.errorString)
                return
            }
            hmi.report("Training: forgot " + hmi.trainee + ", speakers "
                       + (SpeakerEnrolment.speakers.length > 0 ? SpeakerEnrolment.speakers.join(", ") : "none"))
            SpeechServer.engine = SpeechServer.Scripted
            hmi.finishWalk()
        }
    }

    function finishWalk() {
        hmi.step = "done"
        hmi.report("Done.")
        Qt.quit()
    }

    // A property that a library of an earlier build lacks, read by its name; `fallback` there.
    function optional(object, name, fallback) {
        var value = object[name]
        return value !== undefined ? value : fallback
    }

    // The argument after `name` ("--voice /tmp/voice"); empty without one.
    function argumentAfter(name) {
        var args = Qt.application.arguments
        for (var i = 0; i + 1 < args.length; ++i) {
            if (args[i] === name)
                return args[i + 1]
        }
        return ""
    }

    function hasArgument(name) {
        var args = Qt.application.arguments
        for (var i = 0; i < args.length; ++i) {
            if (args[i] === name)
                return true
        }
        return false
    }

    function readingText(reading) {
        var slotNames = Object.keys(reading.slots).sort()
        var parts = []
        for (var i = 0; i < slotNames.length; ++i)
            parts.push(slotNames[i] + "=" + reading.slots[slotNames[i]])
        return parts.join(" ")
    }

    function report(line) {
        console.log(line)
    }

    // A failure is shown as its text; a dialog running by itself stops with it.
    function fail(why) {
        hmi.problem = why
        hmi.request = ""
        if (hmi.talkByItself || hmi.walkByItself) {
            console.log("Failed: " + why)
            Qt.exit(1)
        }
    }

    Component.onCompleted: {
        // Where the simulated server's real mode looks for destinations; each entry's id is its
        // place in the list, from 1.
        SpeechServer.setVocabulary("city", ["Springfield", "Boston"])
        SpeechServer.setVocabulary("street", ["Main Street", "Oak Street"])
        // The dictation languages offered, by their codes: a dictation is in the recognizer's
        // language when it is one of them.
        recognizer.setAvailableDictationLanguages(["en_US", "en_GB"])
        // Prompts are spoken into WAV files where no sound server runs.
        if (hmi.walkByItself)
            SpeechServer.promptFolder = SpeechServer.platformRoot + "/tmp/kov-example-prompts"
        hmi.advance()
    }

    Timer {
        running: hmi.talkByItself || hmi.walkByItself
        // The walk's voice training decodes and adapts: it is given longer.
        interval: hmi.walkByItself ? 420000 : 120000
        onTriggered: hmi.fail("The dialog did not end within " + interval / 60000 + " minutes, at step " + hmi.step + ".")
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Text {
            text: "Service " + SpeechService.stateName(SpeechService.state) + ", recognizer "
                  + hmi.recognizerStateName + (recognizer.ready ? " (ready)" : "") + ", prompter "
                  + hmi.prompterStateName
        }
        Row {
            spacing: 8
            Text { anchors.verticalCenter: parent.verticalCenter; text: "Language" }
            ComboBox {
                id: picker
                model: hmi.languageCodes
                currentIndex: hmi.languageCodes.indexOf(recognizer.languageCode)
                onActivated: function(index) { hmi.chooseLanguage(hmi.languageCodes[index]) }
            }
        }
        Row {
            spacing: 8
            Button { text: "Call"; enabled: recognizer.ready; onClicked: hmi.pushToTalk("call") }
            Button { text: "Destination"; enabled: recognizer.ready; onClicked: hmi.pushToTalk("destination") }
            Button { text: "Dictate"; enabled: recognizer.ready; onClicked: hmi.pushToTalk("dictation") }
            Button { text: "Stop listening"; enabled: hmi.request !== ""; onClicked: recognizer.abort() }
        }
        Row {
            spacing: 8
            Button { text: "Directions"; enabled: prompter.state === Prompter.Idle; onClicked: hmi.playDirections() }
            Button { text: "Pause"; enabled: prompter.state === Prompter.Playing; onClicked: prompter.pause() }
            Button { text: "Resume"; enabled: prompter.state === Prompter.Paused; onClicked: prompter.resume() }
            Button {
                text: "Stop"
                enabled: prompter.state === Prompter.Playing || prompter.state === Prompter.Paused
                onClicked: prompter.stop()
            }
            Text { anchors.verticalCenter: parent.verticalCenter; text: hmi.promptNote }
        }
        Row {
            spacing: 8
            Button { text: "New address book"; enabled: AddressBook.available; onClicked: hmi.changeAddressBook() }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: AddressBook.count + " contacts"
                      + (hmi.loadingAddressBook ? ", loading" : "")
            }
        }
        // The voice training: a speaker's own voice, read sentence by sentence from the microphone.
        Row {
            spacing: 8
            readonly property bool busy: SpeakerEnrolment.state === SpeakerEnrolment.Reading
                                         || SpeakerEnrolment.state === SpeakerEnrolment.Recording
                                         || SpeakerEnrolment.state === SpeakerEnrolment.Adapting
            Text { anchors.verticalCenter: parent.verticalCenter; text: "Voice training" }
            TextField { id: traineeName; width: 110; text: hmi.trainee }
            Button {
                text: "Start"
                enabled: !parent.busy && SpeechServer.realEngineAvailable
                onClicked: {
                    SpeechServer.engine = SpeechServer.Real
                    hmi.startTraining(traineeName.text, hmi.fewestSentences)
                }
            }
            Button {
                text: "Record sentence"
                enabled: SpeakerEnrolment.state === SpeakerEnrolment.Reading && SpeakerEnrolment.nextSentence !== ""
                onClicked: SpeakerEnrolment.record()
            }
            Button {
                text: "Finish"
                enabled: SpeakerEnrolment.state === SpeakerEnrolment.Reading
                         && SpeakerEnrolment.sentencesRead >= hmi.fewestSentences
                onClicked: SpeakerEnrolment.finish()
            }
            Button { text: "Cancel"; enabled: parent.busy; onClicked: SpeakerEnrolment.cancel() }
        }
        Text {
            text: SpeakerEnrolment.nextSentence !== ""
                  ? "Read (" + (SpeakerEnrolment.sentencesRead + 1) + " of " + SpeakerEnrolment.sentencesWanted + "): "
                    + SpeakerEnrolment.nextSentence
                  : SpeakerEnrolment.state === SpeakerEnrolment.Adapting ? "Adapting to the voice"
                  : SpeakerEnrolment.state === SpeakerEnrolment.Done ? "Trained" : ""
        }
        ProgressBar {
            from: 0
            to: 100
            value: SpeakerEnrolment.progress
            visible: SpeakerEnrolment.state === SpeakerEnrolment.Adapting
        }
        Row {
            spacing: 8
            Text { anchors.verticalCenter: parent.verticalCenter; text: "Voice" }
            // The general model, or a trained speaker's voice.
            ComboBox {
                id: speakerPicker
                model: ["(general)"].concat(SpeakerEnrolment.speakers)
                currentIndex: SpeakerEnrolment.speaker === "" ? 0 : SpeakerEnrolment.speakers.indexOf(SpeakerEnrolment.speaker) + 1
                onActivated: function(index) { SpeakerEnrolment.choose(index === 0 ? "" : SpeakerEnrolment.speakers[index - 1]) }
            }
            Button {
                text: "Forget"
                enabled: SpeakerEnrolment.speaker !== ""
                onClicked: SpeakerEnrolment.forget(SpeakerEnrolment.speaker)
            }
        }
        Text { text: "Heard: " + hmi.heard }
        Repeater {
            model: hmi.readingLines
            Text {
                required property string modelData
                text: modelData
            }
        }
        Text { text: "Dictated: " + hmi.dictated }
        Text { color: "firebrick"; wrapMode: Text.Wrap; width: parent.width; text: hmi.problem }
    }
}
