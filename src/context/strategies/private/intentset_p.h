#pragma once

#include "speech/dialogspecgen.h"

#include <algorithm>
#include <iterator>

namespace Kov {

// Whether the intent id is one of the set's; the strategies' sets are a handful of intents each.
template <std::size_t N>
inline bool isIntentIn(const gen::NluIntent (&intents)[N], int id)
{
    return std::any_of(std::begin(intents), std::end(intents), [id](gen::NluIntent intent) { return intent == id; });
}

// The phone and message intents that name contacts: the intents whose contacts are resolved in
// the address book, and whose contact prefix or suffix is matched.
constexpr gen::NluIntent ContactIntents[] = {
    gen::INTENT_Mes_AnswerMessage,       gen::INTENT_Mes_ReadOutMessages,
    gen::INTENT_Mes_ReadOutMessageSubject, gen::INTENT_Mes_SendMessageToContact,
    gen::INTENT_Nav_SetDestinationByContact, gen::INTENT_Phone_DialByContact,
    gen::INTENT_Phone_ShowContactSlot,
};

} // namespace Kov
