#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>

// The real mode's vocabularies: the ECO files the client uploads, read as the vendor's server
// reads them, and pronunciations for what the model's dictionary lacks.

namespace NuanceSim {
namespace Real {

namespace {

// Far above any head unit's address book or media library; a bigger file is refused, not read.
constexpr long long MaxEcoFileSize = 64LL * 1024 * 1024;
constexpr std::size_t MaxEcoLineLength = 64 * 1024;
constexpr std::size_t MaxEcoColumns = 64;

// The fields of a data line: ';'-separated, a field may be double-quoted with backslash escapes.
std::vector<std::string> splitEcoLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size()) {
                const char escaped = line[++i];
                fields.back() += escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c < 0x80 ? char(std::tolower(c)) : char(c);
    });
    return text;
}

// What makes an entry the same as another: its id and its text.
using EntryKeys = std::set<std::pair<std::string, std::string>>;

// Looked up in a set: a file of 20,000 contacts would otherwise compare every row with all before it.
void addEntry(Vocabularies* into, std::map<std::string, EntryKeys>* keys, const std::string& vocabClass, Entry entry)
{
    if (entry.ortho.empty())
        return;
    if (!(*keys)[vocabClass].insert({entry.id, entry.ortho}).second)
        return;
    std::vector<Entry>& entries = (*into)[vocabClass];
    if (entry.phrases.empty())
        entry.phrases.push_back(lower(entry.ortho));
    entries.push_back(std::move(entry));
}

} // namespace

bool readEcoVocabulary(const std::string& path, const std::string& pickListClass, Vocabularies* into,
                       std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = path + ": " + why;
        return false;
    };
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return fail("cannot read the vocabulary file (it does not exist)");
    if (!S_ISREG(info.st_mode))
        return fail("not a regular file");
    if (info.st_size > MaxEcoFileSize)
        return fail("larger than the vocabulary limit of " + std::to_string(MaxEcoFileSize) + " bytes");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return fail("cannot open the vocabulary file");

    std::vector<std::string> columns;
    std::map<std::string, std::size_t> columnIndex;
    bool sawHeader = false;
    Vocabularies read;
    std::map<std::string, EntryKeys> readKeys;
    int lineNumber = 0;
    for (std::string line; std::getline(file, line);) {
        ++lineNumber;
        if (line.size() > MaxEcoLineLength)
            return fail("line " + std::to_string(lineNumber) + " is longer than " + std::to_string(MaxEcoLineLength)
                        + " bytes");
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '#') {
            if (line.compare(0, 4, "#ECO") == 0)
                sawHeader = true;
            if (line.compare(0, 7, "#Column") == 0) {
                const auto space = line.find(' ');
                if (space != std::string::npos && columns.size() < MaxEcoColumns) {
                    columnIndex[line.substr(space + 1)] = columns.size();
                    columns.push_back(line.substr(space + 1));
                }
            }
            continue;
        }
        if (!sawHeader || columns.empty())
            return fail("no ECO header before the first row");
        const std::vector<std::string> fields = splitEcoLine(line);
        // A row may end in one extra empty field (a separator at its end).
        if (fields.size() != columns.size() && !(fields.size() == columns.size() + 1 && fields.back().empty()))
            continue;
        const auto field = [&](const char* column) -> std::string {
            auto found = columnIndex.find(column);
            return found == columnIndex.end() ? std::string() : fields[found->second];
        };
        if (columnIndex.count("Firstname_Ortho")) {
            Entry contact;
            contact.id = field("Entry_ID");
            const std::string first = field("Firstname_Ortho");
            const std::string last = field("Lastname_Ortho");
            contact.ortho = first.empty() ? last : last.empty() ? first : first + " " + last;
            if (!first.empty() && !last.empty()) {
                contact.phrases.push_back(lower(contact.ortho));
                contact.phrases.push_back(lower(first));
            }
            addEntry(&read, &readKeys, "contact", contact);
        } else if (columnIndex.count("Title_Ortho")) {
            const std::pair<const char*, const char*> kinds[] = {
                {"title", "Title"}, {"artist", "Artist"}, {"album", "Album"}};
            for (const auto& kind : kinds) {
                Entry entry;
                entry.id = field((std::string(kind.second) + "_ID").c_str());
                entry.ortho = field((std::string(kind.second) + "_Ortho").c_str());
                if (entry.id.empty() || entry.id == "0")
                    continue;
                addEntry(&read, &readKeys, kind.first, entry);
            }
        } else if (columnIndex.count("Entry_Ortho")) {
            if (pickListClass.empty())
                return fail("a pick list, but nothing says what it lists");
            Entry entry;
            entry.id = field("Entry_ID");
            entry.ortho = field("Entry_Ortho");
            const std::string phonetic = field("Entry_Pho");
            if (!phonetic.empty())
                entry.phonetics.push_back(phonetic);
            addEntry(&read, &readKeys, pickListClass, entry);
        } else {
            return fail("columns of no vocabulary the server knows");
        }
    }
    if (!sawHeader)
        return fail("no ECO header");
    for (auto& kind : read) {
        std::vector<Entry>& entries = (*into)[kind.first];
        EntryKeys known;
        for (const Entry& entry : entries)
            known.insert({entry.id, entry.ortho});
        for (Entry& entry : kind.second) {
            if (known.insert({entry.id, entry.ortho}).second)
                entries.push_back(std::move(entry));
        }
    }
    return true;
}

// ---- pronunciations ----------------------------------------------------------------------------

namespace {

// espeak-ng's ASCII phoneme mnemonics (English and German voices) and the SAMPA that vocabulary
// files carry, onto the US English model's phones. Longest symbol first.
const std::pair<const char*, const char*> phoneTable[] = {
    {"aI@", "AY ER"}, {"aU@", "AW ER"}, {"i@3", "IH R"},
    {"tS", "CH"}, {"dZ", "JH"}, {"ts", "T S"}, {"pf", "P F"},
    {"aI", "AY"}, {"aU", "AW"}, {"OI", "OY"}, {"OY", "OY"}, {"oU", "OW"}, {"eI", "EY"}, {"e@", "EH R"},
    {"i@", "IH R"}, {"U@", "UH R"}, {"O@", "AO R"}, {"A@", "AA R"}, {"o@", "AO R"}, {"E6", "EH R"},
    {"a:", "AA"}, {"A:", "AA"}, {"O:", "AO"}, {"o:", "OW"}, {"u:", "UW"}, {"i:", "IY"}, {"e:", "EY"},
    {"E:", "EH"}, {"3:", "ER"}, {"y:", "UW"}, {"2:", "ER"}, {"@2", "AH"}, {"@5", "AH"}, {"I2", "IH"},
    {"I#", "IH"}, {"a#", "AE"}, {"O2", "AO"}, {"aa", "AA"}, {"@L", "AH L"}, {"3", "ER"},
    {"a", "AE"}, {"A", "AA"}, {"O", "AO"}, {"o", "OW"}, {"u", "UW"}, {"U", "UH"}, {"V", "AH"}, {"@", "AH"},
    {"e", "EH"}, {"E", "EH"}, {"i", "IY"}, {"I", "IH"}, {"0", "AA"}, {"y", "UW"}, {"Y", "UH"}, {"W", "ER"},
    {"9", "ER"}, {"2", "ER"}, {"6", "ER"},
    {"p", "P"}, {"b", "B"}, {"t", "T"}, {"d", "D"}, {"k", "K"}, {"g", "G"}, {"f", "F"}, {"v", "V"},
    {"T", "TH"}, {"D", "DH"}, {"s", "S"}, {"z", "Z"}, {"S", "SH"}, {"Z", "ZH"}, {"h", "HH"}, {"x", "HH"},
    {"C", "HH"}, {"m", "M"}, {"n", "N"}, {"N", "NG"}, {"l", "L"}, {"r", "R"}, {"R", "R"}, {"w", "W"},
    {"j", "Y"}, {"J", "Y"},
};

// The table's entries by their symbol's first character, longest symbol first as in the table:
// a name's reading is matched a character at a time, not against the whole table.
struct PhoneIndex {
    struct Symbol {
        std::string_view text;
        std::string_view phones;
    };
    std::vector<Symbol> byFirst[128];
    PhoneIndex()
    {
        for (const auto& entry : phoneTable)
            byFirst[static_cast<unsigned char>(entry.first[0]) & 0x7f].push_back(Symbol{entry.first, entry.second});
    }
};

std::string mapPhones(const std::string& text)
{
    static const PhoneIndex index;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A language switch "(en)" and every mark of stress, length or syllables carries no phone.
        if (text[i] == '(') {
            const auto close = text.find(')', i);
            i = close == std::string::npos ? text.size() : close + 1;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        bool matched = false;
        if (c < 0x80) {
            for (const PhoneIndex::Symbol& symbol : index.byFirst[c]) {
                if (text.compare(i, symbol.text.size(), symbol.text) == 0) {
                    if (!out.empty())
                        out += ' ';
                    out += symbol.phones;
                    i += symbol.text.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            ++i;
    }
    return out;
}

std::vector<std::string> phraseWords(const std::string& phrase)
{
    std::istringstream stream(phrase);
    std::vector<std::string> list;
    for (std::string word; stream >> word;)
        list.push_back(word);
    return list;
}

} // namespace

// The readings' cache key of espeak-ng's US English with the vowels of "not" and "caught" merged.
constexpr const char* MergedVowels = "en-us, merged";

std::string Pronouncer::mapEspeak(const std::string& mnemonics) { return mapPhones(mnemonics); }

std::string Pronouncer::mapSampa(const std::string& sampa) { return mapPhones(sampa); }

Pronouncer::Pronouncer(std::string dictionaryPath)
    : m_path(std::move(dictionaryPath))
{
}

// Reads the dictionary's lines for the words not yet looked up: one pass over the file.
void Pronouncer::load(const std::set<std::string>& needed)
{
    std::set<std::string, std::less<>> missing;
    for (const std::string& word : needed) {
        if (!m_cache.count(word))
            missing.insert(word);
    }
    if (missing.empty())
        return;
    // Bounded as the synthesiser's readings are; the words asked for now are looked up again.
    if (m_cache.size() + missing.size() > MaxCachedPhonemes) {
        m_cache.clear();
        missing.clear();
        missing.insert(needed.begin(), needed.end());
    }
    for (const std::string& word : missing)
        m_cache[word];
    ++m_passes;
    std::ifstream file(m_path);
    for (std::string line; std::getline(file, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos)
            continue;
        // Looked up in place: most of the dictionary's 130,000 lines are no word wanted.
        std::string_view word(line.data(), space);
        const auto variant = word.find('(');
        if (variant != std::string_view::npos)
            word = word.substr(0, variant);
        if (!missing.count(word))
            continue;
        std::string phones = line.substr(space + 1);
        const auto comment = phones.find('#');
        if (comment != std::string::npos)
            phones.resize(comment);
        while (!phones.empty() && phones.back() == ' ')
            phones.pop_back();
        if (!phones.empty())
            m_cache[std::string(word)].push_back(phones);
    }
}

void Pronouncer::lookUp(const std::set<std::string>& words) { load(words); }

bool Pronouncer::prepare(const std::set<std::string>& needed, const std::atomic<bool>* cancel)
{
    if (cancel && cancel->load())
        return false;
    load(needed);
    for (const char* voice : {"en-us", "de"}) {
        for (const std::string& word : needed) {
            if (cancel && cancel->load())
                return false;
            // Names have the synthesiser's English reading beside the dictionary's.
            phonemes(word, voice);
        }
    }
    return true;
}

std::vector<std::string> Pronouncer::dictionary(const std::string& word)
{
    load({word});
    return m_cache[word];
}

std::string Pronouncer::phonemes(const std::string& word, const char* voice)
{
    std::unordered_map<std::string, std::string>& readings = m_phonemes[voice];
    auto known = readings.find(word);
    if (known != readings.end())
        return known->second;
    // Far more words than any address book and media library say; past it the cache starts anew.
    if (m_phonemeCount >= MaxCachedPhonemes) {
        for (auto& kept : m_phonemes)
            kept.second.clear();
        m_phonemeCount = 0;
    }
    std::string said = Espeak::phonemes(word, voice);
    const std::string mapped = mapEspeak(said);
    readings.emplace(word, mapped);
    ++m_phonemeCount;
    // The vowel of "not" ("0") as most US speakers say it in a name, merged with that of "caught".
    if (std::strcmp(voice, "en-us") == 0 && said.find('0') != std::string::npos) {
        std::replace(said.begin(), said.end(), '0', 'O');
        m_phonemes[MergedVowels][word] = mapEspeak(said);
    }
    return mapped;
}

std::vector<std::string> Pronouncer::pronounce(const std::string& phrase, bool secondReading)
{
    const std::vector<std::string> list = phraseWords(phrase);
    if (list.empty())
        return {};
    load(std::set<std::string>(list.begin(), list.end()));
    // One reading from the dictionary (or espeak-ng's English where it lacks a word); names get
    // espeak-ng's German reading too, and its English one where the dictionary's differs. All
    // word by word, so that a new entry costs the synthesiser only its new words.
    std::string first;
    std::string german;
    std::string english; // espeak-ng's US English reading, where the dictionary has another
    std::string merged;  // the first, with the vowel of "not" said as that of "caught"
    bool englishOwn = secondReading;
    for (const std::string& word : list) {
        std::string phones;
        const std::vector<std::string>& known = m_cache[word];
        const std::string synthesised = known.empty() || secondReading ? phonemes(word, "en-us") : std::string();
        if (!known.empty())
            phones = known.front();
        else
            phones = synthesised;
        if (phones.empty())
            return {};
        first += (first.empty() ? "" : " ") + phones;
        if (secondReading) {
            const std::string reading = phonemes(word, "de");
            secondReading = !reading.empty();
            german += (german.empty() ? "" : " ") + reading;
            englishOwn = englishOwn && !synthesised.empty();
            english += (english.empty() ? "" : " ") + synthesised;
            const auto& mergedReadings = m_phonemes[MergedVowels];
            const auto own = mergedReadings.find(word);
            merged += (merged.empty() ? "" : " ") + (own != mergedReadings.end() ? own->second : phones);
        }
    }
    std::vector<std::string> readings{first};
    if (secondReading && german != first)
        readings.push_back(german);
    // A name the dictionary says otherwise than most speakers do ("Noel" in one syllable).
    if (englishOwn && english != first && english != german)
        readings.push_back(english);
    if (secondReading && std::find(readings.begin(), readings.end(), merged) == readings.end())
        readings.push_back(merged);
    return readings;
}

std::vector<std::string> Pronouncer::pronounceWord(const std::string& word)
{
    // Every one the dictionary has: a fast speaker's "dial" is its second, in one syllable.
    std::vector<std::string> readings = dictionary(word);
    return readings.empty() ? pronounce(word, false) : readings;
}

} // namespace Real
} // namespace NuanceSim
