import QtQuick 2.15
import QtTest 1.2
import Kov.Standins 1.0

// What a screen asks of the simulated server and the address book: what they cannot take is
// refused, saying why in requestError and a warning, and nothing else changes. Needs no engine.
TestCase {
    id: testCase
    name: "StandinsRequests"

    SignalSpy { id: requestErrors; target: SpeechServer; signalName: "requestErrorChanged" }

    function init() {
        verify(SpeechServer.setVocabulary("city", ["Springfield"]))
        compare(SpeechServer.requestError, "")
        requestErrors.clear()
    }

    function test_vocabularyRefused_data() {
        return [
            { tag: "unknown kind", kind: "town", entries: ["Springfield"], why: /"town" is no vocabulary the server hears/, errorKind: SpeechServer.InvalidArgument },
            { tag: "empty entry", kind: "street", entries: ["Main Street", ""], why: /Entry 2 of the street list is empty/, errorKind: SpeechServer.InvalidArgument },
            { tag: "blank entry", kind: "city", entries: ["  "], why: /Entry 1 of the city list is empty/, errorKind: SpeechServer.InvalidArgument },
            { tag: "entry too long", kind: "city", entries: ["x".repeat(257)], why: /Entry 1 of the city list is longer than 256 characters/, errorKind: SpeechServer.InvalidArgument },
            { tag: "missing file", kind: "city", file: "/nonexistent/kov-test/cities.eco", why: /cities\.eco: cannot read the vocabulary file/, errorKind: SpeechServer.FileError },
            { tag: "URL of no file", kind: "city", file: "file:", why: /"file:" names no vocabulary file/, errorKind: SpeechServer.InvalidArgument },
            { tag: "file, unknown kind", kind: "village", file: "/nonexistent/kov-test/cities.eco", why: /"village" is no vocabulary/, errorKind: SpeechServer.InvalidArgument }
        ]
    }

    function test_vocabularyRefused(data) {
        ignoreWarning(data.why)
        const accepted = data.file !== undefined ? SpeechServer.loadVocabulary(data.kind, data.file)
                                                 : SpeechServer.setVocabulary(data.kind, data.entries)
        verify(!accepted)
        compare(SpeechServer.requestErrorKind, data.errorKind)
        verify(SpeechServer.requestError !== "")
        compare(requestErrors.count, 1)
        // The next accepted request empties it.
        verify(SpeechServer.setVocabulary("street", ["Main Street"]))
        compare(SpeechServer.requestError, "")
        compare(SpeechServer.requestErrorKind, SpeechServer.NoError)
        compare(requestErrors.count, 2)
        verify(SpeechServer.setVocabulary("street", []))
    }

    function test_answerRefused_data() {
        return [
            { tag: "no JSON", answer: "{results: [", why: /The answer is no JSON object/ },
            { tag: "JSON list", answer: "[1, 2]", why: /The answer is no JSON object/ },
            { tag: "object without results", answer: { intent: "INTENT_Phone_DialByContact" }, why: /no "results" list/ },
            { tag: "JSON without results", answer: "{\"result\": []}", why: /no "results" list/ },
            { tag: "results no list", answer: { results: 3 }, why: /no "results" list/ },
            { tag: "number", answer: 5, why: /neither an object nor its JSON text/ },
            { tag: "list", answer: [1], why: /neither an object nor its JSON text/ },
            { tag: "too large", answer: "{\"results\": [], \"pad\": \"" + "x".repeat(1024 * 1024) + "\"}", why: /larger than 1048576 bytes/ }
        ]
    }

    // A scripted answer a screen gives that the server could not send is refused, for
    // recognitions and dictations alike; an accepted one empties requestError.
    function test_answerRefused(data) {
        ignoreWarning(data.why)
        verify(!SpeechServer.setRecognitionAnswer(data.answer))
        compare(SpeechServer.requestErrorKind, SpeechServer.InvalidArgument)
        verify(SpeechServer.requestError !== "")
        verify(SpeechServer.setRecognitionAnswer({ results: [] }))
        compare(SpeechServer.requestError, "")
        compare(SpeechServer.requestErrorKind, SpeechServer.NoError)
        ignoreWarning(data.why)
        verify(!SpeechServer.setDictationAnswer(data.answer))
        compare(SpeechServer.requestErrorKind, SpeechServer.InvalidArgument)
        verify(SpeechServer.setDictationAnswer("{\"results\": []}"))
        compare(SpeechServer.requestErrorKind, SpeechServer.NoError)
    }

    readonly property var book: [
        { id: 1, firstName: "Anna", lastName: "Berg", numbers: [{ number: "+49 170 1111111", type: "mobile" }] },
        { id: 2, firstName: "Hanna", lastName: "Kurz", numbers: [{ number: "+49 171 2222222", type: "mobile" }] }]

    SignalSpy { id: counts; target: AddressBook; signalName: "countChanged" }

    // The screen changes the book the set-up registered: the count follows, each change signalled.
    function test_addressBook() {
        verify(AddressBook.available)
        compare(AddressBook.count, 2)
        counts.clear()
        verify(AddressBook.setContacts(book.concat([{ id: 3, firstName: "Lena", lastName: "Roth",
                                                      numbers: [{ number: "+49 160 3333333", type: "home" }] }])))
        compare(AddressBook.count, 3)
        compare(counts.count, 1)
        compare(AddressBook.requestError, "")
        verify(AddressBook.setContacts(book))
        compare(AddressBook.count, 2)
    }

    function test_addressBookRefused_data() {
        return [
            { tag: "no object", contact: 5, why: /Contact 3 is no object/ },
            { tag: "id 0", contact: { id: 0, firstName: "Lena" }, why: /Contact 3 has no id from 1 to 65535/ },
            { tag: "id too large", contact: { id: 65536, firstName: "Lena" }, why: /Contact 3 has no id from 1 to 65535/ },
            { tag: "no id", contact: { firstName: "Lena" }, why: /Contact 3 has no id/ },
            { tag: "no name", contact: { id: 3, firstName: " ", lastName: "" }, why: /Contact 3 has no name/ },
            { tag: "unknown number type", contact: { id: 3, firstName: "Lena", numbers: [{ number: "1", type: "car" }] },
              why: /Contact 3 has a number that is no/ },
            { tag: "number without digits", contact: { id: 3, firstName: "Lena", numbers: [{ type: "home" }] },
              why: /Contact 3 has a number that is no/ }
        ]
    }

    // A list with one contact that is none is refused whole: the book stays as it was.
    function test_addressBookRefused(data) {
        counts.clear()
        ignoreWarning(data.why)
        verify(!AddressBook.setContacts(book.concat([data.contact])))
        compare(AddressBook.requestErrorKind, AddressBook.InvalidArgument)
        verify(AddressBook.requestError !== "")
        compare(AddressBook.count, 2)
        compare(counts.count, 0)
        verify(AddressBook.setContacts(book))
        compare(AddressBook.requestErrorKind, AddressBook.NoError)
    }

    function test_promptFolderRefused_data() {
        return [
            { tag: "URL of no folder", folder: "file:", why: /"file:" names no local folder/, errorKind: SpeechServer.InvalidArgument },
            { tag: "folder that cannot be made", folder: "/proc/kov-test/prompts", why: /cannot be made/, errorKind: SpeechServer.FileError }
        ]
    }

    function test_promptFolderRefused(data) {
        compare(SpeechServer.promptFolder, "")
        ignoreWarning(data.why)
        SpeechServer.promptFolder = data.folder
        compare(SpeechServer.promptFolder, "")
        compare(SpeechServer.requestErrorKind, data.errorKind)
        verify(SpeechServer.requestError !== "")
    }
}
