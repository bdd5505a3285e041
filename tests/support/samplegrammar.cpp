/*
 * Reads the sample ECO files into one set of vocabularies and builds the top-level grammar over
 * it; build() calls readVocabularies() first, and both steps report a failure through the caller's
 * `why`.
 */
#include "samplegrammar.h"

namespace SampleGrammar {

bool readVocabularies(NuanceSim::Real::Vocabularies* vocabularies, std::string* why, const std::string& without)
{
    // Contacts and media carry their kind in their columns; the pick lists are named.
    const std::pair<const char*, const char*> files[] = {{"contacts.eco", ""},
                                                         {"media.eco", ""},
                                                         {"stations.eco", "station"},
                                                         {"cities.eco", "city"},
                                                         {"streets.eco", "street"}};
    const std::string dir = KOV_SAMPLE_VOCABULARIES;
    for (const auto& file : files) {
        // Leaves out a pick list by its class: `without` = "street" skips streets.eco and still
        // reads the other four files.
        if (!without.empty() && without == file.second)
            continue;
        // The files share *vocabularies and the first failure ends the loop, so after false it may
        // hold the files read before.
        if (!NuanceSim::Real::readEcoVocabulary(dir + "/" + file.first, file.second, vocabularies, why))
            return false;
    }
    return true;
}

std::shared_ptr<const NuanceSim::Real::Grammar> build(NuanceSim::Real::Pronouncer& pronouncer, std::string* why)
{
    NuanceSim::Real::Vocabularies vocabularies;
    if (!readVocabularies(&vocabularies, why))
        return nullptr;
    return NuanceSim::Real::Grammar::build(NuanceSim::Real::Patterns::builtIn(), {TopLevel}, vocabularies, pronouncer,
                                           why);
}

} // namespace SampleGrammar
