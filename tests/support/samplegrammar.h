#pragma once
// The demo host's sample vocabularies (contacts, media, stations, cities, streets) and the real
// mode's top-level grammar over them: what the suites that decode spoken audio straight through
// the grammar start from.
#include "nuanceapi/private/nuancesimulator_real_p.h"

#include <memory>
#include <string>

namespace SampleGrammar {

// The top-level intent group, the one the sample grammar is built for.
constexpr long long TopLevel = 105;

// Reads the sample vocabularies into *vocabularies, leaving out the pick-list class `without`
// ("street": a navigation that has handed over no street list). False with *why on failure.
bool readVocabularies(NuanceSim::Real::Vocabularies* vocabularies, std::string* why, const std::string& without = {});

// The top-level grammar over the sample vocabularies; null with *why on failure.
std::shared_ptr<const NuanceSim::Real::Grammar> build(NuanceSim::Real::Pronouncer& pronouncer, std::string* why);

} // namespace SampleGrammar
