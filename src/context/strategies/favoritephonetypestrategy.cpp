/*
 * Fills the phone-type slot of dial-by-contact hints, going by how often each stored number was
 * called. run() hands each hint to processValue(), which drops hints that already name a type or
 * part of a number and finds the contact in the address book. processContact() then looks up the
 * numbers stored under the contact's names, compares their call counts where there is a choice,
 * and proposePhoneType() writes the result into the hint. The service pointer is shared with the
 * service subscription and read under a mutex; the database belongs to the current run, so lookups
 * need one.
 */
#include "context/strategies/favoritephonetypestrategy.h"

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include "context/private/servicesubscription_p.h"

#include "context/private/contactlookup_p.h"
#include "context/strategies/private/favoritephonetypestrategy_p.h"
#include "context/strategies/private/hintslot_p.h"

#include "services/pimcontact.h"
#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "context/private/hostneeds_p.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"
#include "context/strategies/private/standalonerun_p.h"

#include <QtDebug>

namespace {

// Stored phone type (table PhoneTypes) -> the phone-type slot's value.
struct SpeechPhoneTypeOfStored
{
    int storedType;
    gen::SpeechPhoneTypes speechType;
};

// Several stored types share one speech type: 1, 5 and 6 all become Other, so the mapping cannot
// be reversed.
constexpr SpeechPhoneTypeOfStored s_speechPhoneTypes[] = {
    {0, gen::SpeechPhoneType_NotSet}, {1, gen::SpeechPhoneType_Other},  {2, gen::SpeechPhoneType_Work},
    {3, gen::SpeechPhoneType_Home},   {4, gen::SpeechPhoneType_Mobile}, {5, gen::SpeechPhoneType_Other},
    {6, gen::SpeechPhoneType_Other}};

// The phone's "no type" is stored as Other, as the call-history harvester does.
int storedPhoneType(int pimType)
{
    return pimType == 0 ? 1 : pimType;
}

} // namespace

// A stored type that the table does not list gives NotSet, the same as stored type 0.
int FavoritePhoneTypeStrategyPrivate::speechPhoneType(int storedType)
{
    for (const SpeechPhoneTypeOfStored& entry : s_speechPhoneTypes) {
        if (entry.storedType == storedType)
            return entry.speechType;
    }
    return gen::SpeechPhoneType_NotSet;
}

PimService* FavoritePhoneTypeStrategyPrivate::service() const
{
    // The lock covers the reading of the pointer and ends on return; the calls made on the service
    // afterwards run without it.
    QMutexLocker locker(&mutex);
    return pim;
}

// Returns false with the hint untouched when a check fails. The cheap slot checks on prefix and
// suffix come before the service is asked for, so such hints cause no warning about a missing
// address book.
bool FavoritePhoneTypeStrategyPrivate::processValue(RecognizerHint& hint) const
{
    if (hint.values.contains(gen::RECOG_SLOT_Com_Number_Prefix)
        || hint.values.contains(gen::RECOG_SLOT_Com_Number_Suffix)) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Skip" << hint << "as it contains prefix/suffix.";
        return false;
    }
    PimService* book = service();
    if (!book) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "PimService is not initialized: no phone type is proposed.";
        Kov::warnMissing(Kov::HostNeed::AddressBook, Q_FUNC_INFO);
        return false;
    }
    // A type other than 0 is already chosen and must not be overwritten by a proposal.
    if (Kov::slotNumber(hint, gen::RECOG_SLOT_Com_Phonetype) != 0)
        return false;
    const int contactId = Kov::slotNumber(hint, gen::RECOG_SLOT_Com_ContactID);
    if (contactId == 0)
        return false;
    const PimContact contact = ContextRun::addressBookContact(AbstractStrategyPrivate::runOf(q), book, quint16(contactId));
    if (contact.id() == 0 || contact.phoneNumbers().isEmpty())
        return false;
    return processContact(contact, hint);
}

// Writes at most one proposal. A single number is taken without counting calls or comparing it
// with the address book; with several, the number must also be found in the contact's own entry.
bool FavoritePhoneTypeStrategyPrivate::processContact(PimContact const& contact, RecognizerHint& hint) const
{
    ContextRun* run = AbstractStrategyPrivate::runOf(q);
    if (!run)
        return false;
    ContextDatabase* database = run->database();
    // The usual case in one find: when all stored contacts of the name have one number between
    // them, it is the only number of the first of them that has any. The find is made only for
    // names the database matches exactly (it finds nothing for others, which go the long way).
    const QList<PhoneNumber> all = ContactLookup::phoneNumbersOfContactsNamed(
        database, contact.firstName(), contact.lastName(), run->numbersByNames());
    if (all.size() == 1) {
        proposePhoneType(all.constFirst(), hint);
        return true;
    }
    const QVector<qint64> stored = ContactLookup::contactIdsNamed(database, contact.firstName(), contact.lastName());
    if (stored.isEmpty()) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Could not find contact in context database!";
        return false;
    }
    QList<PhoneNumber> numbers;
    // The first stored contact that has numbers supplies all candidates; numbers of later contacts
    // with the same names are not mixed in.
    for (qint64 storedContact : stored) {
        numbers = ContactLookup::phoneNumbersOf(database, storedContact);
        if (!numbers.isEmpty())
            break;
    }
    if (numbers.isEmpty()) {
        qCDebug(lcKovContext) << Q_FUNC_INFO << "Could not find any phone numbers!";
        return false;
    }
    if (numbers.size() == 1) {
        proposePhoneType(numbers.constFirst(), hint);
        return true;
    }

    const QList<PimPhoneNumber> own = contact.phoneNumbers();
    // Type and number must both match. The address book's type goes through storedPhoneType()
    // first, since an untyped number (0) is stored as 1 and would otherwise not be recognised.
    auto inAddressBook = [&own](const PhoneNumber& number) {
        for (const PimPhoneNumber& candidate : own) {
            if (storedPhoneType(candidate.type()) == number.phoneType()
                && PimPhoneNumber::comparePhoneNumbers(candidate.number(), number.phoneNumber()))
                return true;
        }
        return false;
    };
    // Starting at -1 lets a number with no calls win. A score counts only once its number is found
    // in the address book: with counts 9, 4, 4 and the first number missing there, the second is
    // chosen, as an equal score does not replace an earlier one.
    int bestScore = -1;
    int best = -1;
    for (int i = 0; i < numbers.size(); ++i) {
        const int score = calculateScore(numbers.at(i));
        if (score > bestScore && inAddressBook(numbers.at(i))) {
            bestScore = score;
            best = i;
        }
    }
    if (best >= 0)
        proposePhoneType(numbers.at(best), hint);
    return true;
}

// Without a run the result is -1, which cannot beat the starting score in processContact().
int FavoritePhoneTypeStrategyPrivate::calculateScore(PhoneNumber const& number) const
{
    ContextRun* run = AbstractStrategyPrivate::runOf(q);
    if (!run)
        return -1;
    return ContactLookup::callCount(run->database(), number.id());
}

void FavoritePhoneTypeStrategyPrivate::proposePhoneType(PhoneNumber const& number, RecognizerHint& hint) const
{
    hint.values.insert(gen::RECOG_SLOT_Com_Phonetype, QString::number(speechPhoneType(number.phoneType())));
    hint.values.insert(gen::RECOG_SLOT_Main_Context_Confidence, QStringLiteral("1"));
}

FavoritePhoneTypeStrategy::FavoritePhoneTypeStrategy()
    : QObject(nullptr)
    , AbstractStrategy(*new FavoritePhoneTypeStrategyPrivate(this))
    , d(static_cast<FavoritePhoneTypeStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    Kov::followService(this, d->mutex, d->pim);
}

FavoritePhoneTypeStrategy::~FavoritePhoneTypeStrategy()
{
    Kov::unsubscribeService(d->mutex, d->pim, this);
}

ContextManager::StrategyType FavoritePhoneTypeStrategy::id() const
{
    return ContextManager::StrategyFavoritePhoneType;
}

bool FavoritePhoneTypeStrategy::run(RecognizerIntent& intent)
{
    const StandaloneRun standalone(this);
    if (intent.id != gen::INTENT_Phone_DialByContact || intent.hints.isEmpty())
        return false;
    // Every candidate is looked up in the same state of the database: the run's.
    bool all = true;
    // processValue() stands before the && so that it runs for each hint even after an earlier one
    // returned false; the other way round, the first failure would leave the remaining hints
    // without a proposal.
    for (int i = 0; i < intent.hints.size(); ++i)
        all = d->processValue(intent.hints[i]) && all;
    return all;
}
