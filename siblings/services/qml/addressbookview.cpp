// The address book of Kov.Standins: a screen changes the registered PimService's book.

#include "addressbookview_p.h"

#include "core/private/neverdestroyed_p.h"
#include "core/private/sentence_p.h"
#include "services/pimservice.h"
#include "services/servicefactory.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {

// The stand-ins log as "kov.platform", so that one rule quiets them all.
const QLoggingCategory& lcKovAddressBookQml()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.platform", QtInfoMsg);
    return *category;
}

PimService* registeredBook()
{
    // The service is looked up on each call, not cached, because a host may register its book late
    // or register another. The cast gives null when nothing fits, and callers read null as "no
    // book".
    return qobject_cast<PimService*>(ServiceFactory::instanceOf(PimService::staticMetaObject.className()));
}

// The number types by the names a screen gives them.
int phoneType(const QString& name)
{
    // A name's place in this table is the type number stored in the contact, so the order matters:
    // "mobile" gives 4. The comparison is exact, so "Mobile" gives -1, which contactOf() refuses.
    static const char* const names[] = {"unknown", "other", "work", "home", "mobile", "fax", "pager"};
    for (int type = 0; type < int(sizeof(names) / sizeof(names[0])); ++type) {
        if (name == QLatin1String(names[type]))
            return type;
    }
    return -1;
}

// The contact the object describes; *why says what is wrong when it describes none.
PimContact contactOf(const QVariant& value, int place, QString* why)
{
    const QVariantMap contact = value.toMap();
    // Each failed check fills *why and returns an empty contact. The caller must therefore test
    // *why, not the contact.
    const auto fail = [&](const QString& what) {
        *why = QStringLiteral("Contact %1 %2; the address book stays as it was").arg(place).arg(what);
        return PimContact();
    };
    // Tested before the id, so that a value that is no object is reported as that and not as
    // lacking an id.
    if (value.userType() != QMetaType::QVariantMap)
        return fail(QStringLiteral("is no object"));
    bool isNumber = false;
    const int id = contact.value(QStringLiteral("id")).toInt(&isNumber);
    // The range must hold before the cast to quint16 below: 65536 would wrap to 0. A missing id
    // leaves isNumber false.
    if (!isNumber || id < 1 || id > 65535)
        return fail(QStringLiteral("has no id from 1 to 65535"));
    const QString first = contact.value(QStringLiteral("firstName")).toString();
    const QString last = contact.value(QStringLiteral("lastName")).toString();
    // One of the two names is enough. Blanks alone count as no name, but an accepted name is
    // stored untrimmed.
    if (first.trimmed().isEmpty() && last.trimmed().isEmpty())
        return fail(QStringLiteral("has no name"));
    QList<PimPhoneNumber> numbers;
    for (const QVariant& entry : contact.value(QStringLiteral("numbers")).toList()) {
        const QVariantMap number = entry.toMap();
        const QString text = number.value(QStringLiteral("number")).toString();
        // A number without a type counts as "other"; a type with an unknown name refuses the whole
        // contact.
        const int type = phoneType(number.value(QStringLiteral("type"), QStringLiteral("other")).toString());
        if (text.isEmpty() || type < 0)
            return fail(QStringLiteral("has a number that is no {number, type} (types: mobile, home, work, other, "
                                       "fax, pager)"));
        numbers.append(PimPhoneNumber(text, type));
    }
    return PimContact(quint16(id), first, last, numbers);
}

} // namespace

AddressBookView* AddressBookView::instance()
{
    // Lives as long as the process, as the services stand-in.
    static Kov::NeverDestroyed<AddressBookView> view;
    return &view.get();
}

AddressBookView::AddressBookView()
{
    refresh();
    // A book registered later (or again) is followed: its loads change the count.
    ServiceFactory::watch<PimService>(this, [this] {
        // The callback can run again for the same book; UniqueConnection then keeps refresh() from
        // being connected twice.
        if (PimService* book = registeredBook())
            connect(book, &PimService::deviceDataLoaded, this, &AddressBookView::refresh, Qt::UniqueConnection);
        refresh();
    });
}

void AddressBookView::refresh()
{
    PimService* book = registeredBook();
    const bool available = book != nullptr;
    const int count = book ? book->contacts().size() : 0;
    // Both comparisons come before the assignments, and both assignments before the signals, so a
    // handler of availableChanged already reads the new count.
    const bool availableChanges = available != m_available;
    const bool countChanges = count != m_count;
    m_available = available;
    m_count = count;
    if (availableChanges)
        Q_EMIT availableChanged();
    if (countChanges)
        Q_EMIT countChanged();
}

bool AddressBookView::refuse(const QString& reason, RequestError kind)
{
    const QString why = Kov::sentence(reason);
    // A refusal repeated with the same text and kind emits no signal, but it is still logged
    // below.
    if (m_requestError != why || m_requestErrorKind != kind) {
        m_requestError = why;
        m_requestErrorKind = kind;
        Q_EMIT requestErrorChanged();
    }
    qCWarning(lcKovAddressBookQml).noquote() << "AddressBook.setContacts():" << why;
    return false;
}

bool AddressBookView::setContacts(const QVariantList& contacts)
{
    // Far above a phone's book.
    constexpr int MaxContacts = 100000;
    PimService* book = registeredBook();
    if (!book)
        return refuse(QStringLiteral("No address book is registered with the services stand-in (the host's "
                                     "PimService::registerService()); nothing changed"),
                      NoAddressBook);
    if (contacts.size() > MaxContacts)
        return refuse(QStringLiteral("%1 contacts are more than %2; the address book stays as it was")
                          .arg(contacts.size())
                          .arg(MaxContacts));
    // The new list is built completely before the book is touched. If the second of three contacts
    // has id 0, the call ends with "Contact 2 has no id from 1 to 65535" and the book keeps its
    // contacts.
    QList<PimContact> replacement;
    replacement.reserve(contacts.size());
    for (int i = 0; i < contacts.size(); ++i) {
        QString why;
        const PimContact contact = contactOf(contacts.at(i), i + 1, &why);
        if (!why.isEmpty())
            return refuse(why);
        replacement.append(contact);
    }
    // The old refusal is cleared before the book changes, so handlers of countChanged find no
    // stale error.
    if (!m_requestError.isEmpty()) {
        m_requestError.clear();
        m_requestErrorKind = NoError;
        Q_EMIT requestErrorChanged();
    }
    book->setContacts(replacement);
    // Makes count current when the call returns. If the book's own signal has already led to a
    // refresh, this one finds no difference and emits nothing.
    refresh();
    return true;
}
