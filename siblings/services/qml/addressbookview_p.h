#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// What a QML screen changes of the phone's address book on a PC: the module's singleton
// AddressBook. It forwards to the address book the host registered with the services stand-in
// (PimService), so that a screen tried on a PC changes the book while it runs, as a phone does.
class AddressBookView : public QObject
{
    Q_OBJECT
    /// Whether an address book (PimService) is registered with the services stand-in.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    /// How many contacts the registered address book holds.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// Why the screen's last request was refused; emptied by the next accepted one.
    Q_PROPERTY(QString requestError READ requestError NOTIFY requestErrorChanged)
    /// What kind of refusal requestError tells (AddressBook.NoAddressBook, ...); NoError while it
    /// is empty. Set with requestError, before requestErrorChanged.
    Q_PROPERTY(AddressBookView::RequestError requestErrorKind READ requestErrorKind NOTIFY requestErrorChanged)

public:
    /// The kinds of refusal of a screen's request (requestErrorKind).
    enum RequestError {
        NoError = 0, ///< The last request was accepted, or none was refused.
        NoAddressBook = 1, ///< No address book (PimService) is registered with the services stand-in.
        InvalidArgument = 2 ///< A list that is too long, or a contact that is none.
    };
    Q_ENUM(RequestError)

    static AddressBookView* instance();
    AddressBookView();

    bool available() const { return m_available; }
    int count() const { return m_count; }
    QString requestError() const { return m_requestError; }
    RequestError requestErrorKind() const { return m_requestErrorKind; }

    /// Replaces the registered address book, as a phone that loaded another book does: each
    /// contact an object {id: 3, firstName: "Lena", lastName: "Roth", numbers: [{number: "+49 160
    /// 3333333", type: "mobile"}]} (id 1 to 65535, a name, types "mobile", "home", "work",
    /// "other", "fax", "pager"). The speech server gets the new book as the set-up asked
    /// (PimService::setPhonetizing()). False, with requestError and a warning, when no address
    /// book is registered or a contact is not one; the book stays as it was.
    Q_INVOKABLE bool setContacts(const QVariantList& contacts);

Q_SIGNALS:
    /// available changed.
    void availableChanged();
    /// count changed.
    void countChanged();
    /// requestError changed.
    void requestErrorChanged();

private:
    // Reads the registered book's state into the properties, each set before its signal.
    void refresh();
    bool refuse(const QString& why, RequestError kind = InvalidArgument);

    bool m_available = false;
    int m_count = 0;
    QString m_requestError;
    RequestError m_requestErrorKind = NoError;
};
