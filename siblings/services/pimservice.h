#pragma once

/// \file
/// The address book of the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"
#include "services/pimcontact.h"
#include "services/queryservice.h"

#include <QHash>
#include <QList>
#include <QPointer>

class Phonetizer;

/// The phone's address book, in our stand-in for libKovServices. Include as
/// "services/pimservice.h". Built on QueryService (threading, journal, delivery, lifetime).
///
/// Queries may come from any thread and are journalled under their own names ("contactById",
/// "validateId", "phoneType") with their arguments. Default answers: no contacts; contactById()
/// of an unknown id is a contact with id 0; validateId() gives the id itself when a contact has
/// it, else 0, unless the test mapped the recognised id to another with setValidatedId();
/// phoneType() of a number no contact has is -1.
///
/// setContacts() replaces the address book and then delivers deviceDataLoaded(device), as the
/// phone's service does once it has loaded a phone's book. It also indexes the book (by id, and by
/// each number's dialled characters), so that every query answers in constant time however large
/// the book is: a harvest asks once or twice per call of the phone's list.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT PimService : public QueryService
{
    Q_OBJECT

public:
    /// An empty address book.
    explicit PimService(QObject* parent = nullptr);
    ~PimService() override;

    /// The contact with that id; a contact with id 0 when none has it.
    PimContact contactById(quint16 id) const;
    /// The id itself when a contact has it (or the id a test mapped it to with setValidatedId()); 0 else.
    quint16 validateId(quint16 id) const;
    /// The type of the number in the first contact (in the book's order) that has it; -1 when
    /// none has.
    int phoneType(const QString& number) const;

    /// \name Test side
    /// What a test or a demo host sets; each setter takes effect for the calls that follow it.
    ///@{
    /// Replaces the address book and delivers deviceDataLoaded(device).
    void setContacts(const QList<PimContact>& contacts, quint64 device = 0);
    /// The address book as set.
    QList<PimContact> contacts() const;
    /// validateId(recognised) answers `id` from now on (0 makes it unknown).
    void setValidatedId(quint16 recognised, quint16 id);
    /// Whether the address book is handed to the speech server, as the head unit's platform
    /// does with a phone's book (off by default). On: the book as set now, and each one
    /// setContacts() sets later, is written as the phone's ECO address book ("phone_1.eco" for
    /// device 0, "phone_2.eco" for device 1, ... up to 4, under "/dev/shmem" below the platform
    /// root) and queued with a Phonetizer of the stand-in's own, so that the speech server's
    /// recognitions know its names ("call Hanna Kurz on mobile") without any code of the host. The
    /// phonetizer waits for the speech service to be ready and skips a book the server holds
    /// already. Call it in the thread that owns the speech objects (the application's main
    /// thread); a book set from another thread is handed to that thread. Off stops further
    /// uploads; what the server holds stays.
    void setPhonetizing(bool enabled);
    /// Whether the address book is handed to the speech server (setPhonetizing()).
    bool isPhonetizing() const;
    /// The stand-in's phonetizer while setPhonetizing() is on (owned by the service); null else.
    Phonetizer* phonetizer() const;

    ///@}
Q_SIGNALS:
    /// The phone `device`'s address book was loaded (setContacts()).
    void deviceDataLoaded(quint64 device);

private:
    // All guarded by dataMutex().
    QList<PimContact> m_contacts;
    QHash<quint16, int> m_indexById;           // id -> first contact with it, in the book's order
    QHash<QString, int> m_typeByNumber;        // PimPhoneNumber::normalized() -> the first type
    QHash<quint16, quint16> m_validatedIds;
    quint64 m_device = 0;
    bool m_phonetizing = false;
    // Of the service's own thread only.
    QPointer<Phonetizer> m_phonetizer;

    // Writes the book and queues it with the phonetizer; in the service's thread.
    void uploadToSpeech();
};
