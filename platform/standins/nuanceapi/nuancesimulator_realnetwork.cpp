#include "nuanceapi/private/nuancesimulator_real_p.h"

#include <algorithm>
#include <functional>
#include <set>

// The real mode's grammar as the decoder takes it: every entry's pronunciations, and the sentence
// patterns laid out as a network of words whose size grows with the vocabularies, not faster.

namespace NuanceSim {
namespace Real {

namespace {

// The longest pronunciation an entry may have. PocketSphinx refuses the whole grammar when an
// entry's pronunciations run to some 500 phones (a contact of 50 names did); no name one says
// takes a quarter of that.
constexpr std::size_t MaxPronunciationPhones = 120;

// Every word of every entry and of the patterns looked up in the dictionary in one pass, and the
// entries' words read by the synthesiser at once (one change of voice); false when cancelled.
bool prepareEntryWords(const Patterns& patterns, const Vocabularies& vocabularies, Pronouncer& pronouncer,
                       const std::atomic<bool>* cancel)
{
    std::set<std::string> entryWords;
    for (const auto& vocab : vocabularies) {
        for (const Entry& entry : vocab.second) {
            for (const std::string& phrase : entry.phrases) {
                const std::vector<std::string> list = splitWords(phrase);
                entryWords.insert(list.begin(), list.end());
            }
        }
    }
    if (cancel && cancel->load())
        return false;
    // The patterns' words with the entries': one pass over the dictionary for all of them.
    std::set<std::string> wanted = Grammar::patternWords(patterns);
    wanted.insert(entryWords.begin(), entryWords.end());
    pronouncer.lookUp(wanted);
    return pronouncer.prepare(entryWords, cancel);
}

std::string leftOutLine(const std::string& vocabClass, const Entry& entry)
{
    return "the " + vocabClass + " \"" + entry.ortho + "\" (id " + entry.id
        + ") is left out: it takes longer to say than a name can be (" + std::to_string(MaxPronunciationPhones)
        + " sounds)";
}

// Words of a bucket of a vocabulary class: PocketSphinx looks for a duplicate among all arcs
// between the same two states, so a class of 20,000 entries as one fan would cost it some 10^8
// comparisons; buckets keep that linear. The words leaving one state share the first sounds of
// their pronunciations in the decoder's tree of them, so few large buckets make a far smaller
// tree than many small ones: with 20,000 contacts of their own surnames, buckets of 1,024 words in
// place of 64 made each recognition two to three times faster (of 64, 512, 1,024, 2,048 and 4,096,
// the last three alike), and the tree's load a fifth cheaper.
constexpr std::size_t WordsPerBucket = 1024;
// The largest vocabulary class (in dictionary words: an entry's pronunciations) laid out at every
// place a pattern names it; the decoder takes some 10,000 words a second into its search, and
// the contacts are named in four places.
constexpr std::size_t MaxCopiedClassWords = 2500;

std::atomic<int> grammarsBuilt{0};

// Lays the patterns out as a network of states and arcs, each arc one word or nothing.
class NetworkBuilder {
public:
    NetworkBuilder(Grammar& grammar, const Patterns& patterns) : m_grammar(grammar), m_patterns(patterns) {}

    // The word's pronunciations, each its own dictionary word ("the", "the~2").
    void addWord(const std::string& word, const std::vector<std::string>& pronunciations)
    {
        std::vector<int>& ids = m_variants[word];
        if (!ids.empty())
            return;
        for (std::size_t i = 0; i < pronunciations.size(); ++i) {
            const std::string name = i ? word + Grammar::VariantMark + std::to_string(i + 1) : word;
            ids.push_back(dictionaryWord(name, pronunciations[i]));
        }
    }
    void setClassTokens(const std::string& name, std::vector<std::string> tokens) { m_classTokens[name] = std::move(tokens); }

    void add(const Node& node, int from, int to)
    {
        switch (node.kind) {
        case Node::Word: say(node.text, from, to); break;
        case Node::Optional:
            add(*node.children.front(), from, to);
            arc(from, to, -1);
            break;
        case Node::Choice:
            for (const NodePtr& child : node.children)
                add(*child, from, to);
            break;
        case Node::Sequence: {
            int at = from;
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                const int next = i + 1 == node.children.size() ? to : newState();
                add(*node.children[i], at, next);
                at = next;
            }
            break;
        }
        case Node::Class: {
            auto enumClass = m_patterns.enums().find(node.text);
            if (enumClass != m_patterns.enums().end()) {
                for (const EnumItem& item : enumClass->second.items)
                    sayAll(item.words, from, to);
                break;
            }
            // A small vocabulary class is laid out at every place that names it: the decoder then
            // knows the words around each entry. A large one is laid out once and entered from
            // every such place, so that its size counts once, not once per pattern; the network
            // then also takes a sentence that ends as another pattern does, which the match of the
            // decoded words refuses, and each entry's first and last sound may take a neighbour of
            // any of those places.
            if (wordsOf(node.text) <= MaxCopiedClassWords) {
                fan(node.text, from, to);
            } else {
                const std::pair<int, int> shared = sharedFan(node.text);
                arc(from, shared.first, -1);
                arc(shared.second, to, -1);
            }
            break;
        }
        }
    }
    std::string takeDictionary() { return std::move(m_dictionary); }

private:
    int dictionaryWord(const std::string& name, const std::string& pronunciation)
    {
        m_pronunciations.push_back(pronunciation);
        m_grammar.words.push_back(name);
        m_dictionary += name + " " + pronunciation + "\n";
        return int(m_grammar.words.size()) - 1;
    }
    int newState() { return m_grammar.states++; }
    void arc(int from, int to, int word) { m_grammar.arcs.push_back(Grammar::Arc{from, to, word}); }
    void say(const std::string& word, int from, int to)
    {
        for (int id : m_variants[word])
            arc(from, to, id);
    }
    void sayAll(const std::vector<std::string>& words, int from, int to)
    {
        int at = from;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const int next = i + 1 == words.size() ? to : newState();
            say(words[i], at, next);
            at = next;
        }
    }
    std::size_t wordsOf(const std::string& name)
    {
        std::size_t count = 0;
        for (const std::string& token : m_classTokens[name])
            count += m_variants[token].size();
        return count;
    }
    // The class's entries between the two states, in buckets; split (see splitSay()) or whole.
    void fan(const std::string& name, int from, int to, bool split = false)
    {
        const std::vector<std::string>& tokens = m_classTokens[name];
        std::map<std::string, int> endings;
        const auto sayToken = [&](const std::string& token, int at) {
            if (split)
                splitSay(token, at, to, &endings);
            else
                say(token, at, to);
        };
        if (tokens.size() <= WordsPerBucket) {
            for (const std::string& token : tokens)
                sayToken(token, from);
            return;
        }
        for (std::size_t first = 0; first < tokens.size(); first += WordsPerBucket) {
            const int bucket = newState();
            arc(from, bucket, -1);
            for (std::size_t i = first; i < std::min(tokens.size(), first + WordsPerBucket); ++i)
                sayToken(tokens[i], bucket);
        }
    }
    // A word of a large shared class said as two dictionary words: all of its sounds but the last
    // ("contact_7^"), then the last alone ("^N"), through a state for each last sound. A whole
    // word's last sound is laid out once for every sound that can follow the class, and the class
    // is followed by dozens of words; split, that fan-out is paid once per sound of the language,
    // not once per name: the decoder's tree of 20,000 names is a quarter the size. The decoder
    // joins the two back into the word (Grammar::PartMark).
    void splitSay(const std::string& word, int from, int to, std::map<std::string, int>* endings)
    {
        for (int id : m_variants[word]) {
            const std::string& pronunciation = m_pronunciations[std::size_t(id)];
            const auto last = pronunciation.rfind(' ');
            if (last == std::string::npos) {
                arc(from, to, id); // one sound: nothing to split
                continue;
            }
            const std::string lastSound = pronunciation.substr(last + 1);
            auto ending = endings->find(lastSound);
            if (ending == endings->end()) {
                ending = endings->emplace(lastSound, newState()).first;
                arc(ending->second, to, endingWord(lastSound));
            }
            arc(from, ending->second,
                dictionaryWord(m_grammar.words[std::size_t(id)] + Grammar::PartMark, pronunciation.substr(0, last)));
        }
    }
    int endingWord(const std::string& sound)
    {
        auto made = m_endings.find(sound);
        if (made == m_endings.end())
            made = m_endings.emplace(sound, dictionaryWord(Grammar::PartMark + sound, sound)).first;
        return made->second;
    }
    std::pair<int, int> sharedFan(const std::string& name)
    {
        auto made = m_fans.find(name);
        if (made != m_fans.end())
            return made->second;
        const std::pair<int, int> states{newState(), newState()};
        fan(name, states.first, states.second, true);
        m_fans[name] = states;
        return states;
    }

    Grammar& m_grammar;
    const Patterns& m_patterns;
    std::map<std::string, std::vector<int>> m_variants; // a word → its dictionary words
    std::map<std::string, std::vector<std::string>> m_classTokens;
    std::map<std::string, std::pair<int, int>> m_fans;
    std::map<std::string, int> m_endings; // a last sound → its dictionary word
    std::vector<std::string> m_pronunciations; // by dictionary word
    std::string m_dictionary;
};

std::vector<std::string> entryPronunciations(const Entry& entry, Pronouncer& pronouncer, bool* tooLong)
{
    std::vector<std::string> pronunciations;
    for (const std::string& phonetic : entry.phonetics) {
        const std::string mapped = Pronouncer::mapSampa(phonetic);
        if (!mapped.empty())
            pronunciations.push_back(mapped);
    }
    for (const std::string& phrase : entry.phrases) {
        for (const std::string& p : pronouncer.pronounce(phrase, true))
            pronunciations.push_back(p);
    }
    std::vector<std::string> unique;
    *tooLong = false;
    for (const std::string& p : pronunciations) {
        if (splitWords(p).size() > MaxPronunciationPhones)
            *tooLong = true;
        else if (std::find(unique.begin(), unique.end(), p) == unique.end())
            unique.push_back(p);
    }
    return unique;
}

// The entries of a vocabulary class as words of the network, each a token of its own ("contact_7")
// in *tokens; an entry nobody can pronounce is left out. False when *cancel became true.
bool addClassEntries(Grammar& grammar, NetworkBuilder& network, const std::string& vocabClass,
                     const std::vector<Entry>& entries, Pronouncer& pronouncer, const std::atomic<bool>* cancel,
                     std::vector<std::string>* tokens)
{
    int index = 0;
    // A name the book holds many times (a phone's and a SIM's copies) is one word of the
    // network, the first entry's: copies that sound alike only crowd the search, and no sound
    // could tell them apart.
    std::set<std::string> seen;
    // A pronunciation an earlier entry of the class has already (a first name said alone, which
    // a book of 20,000 contacts holds a hundred times) is no word of its own either: the
    // decoder could not tell the copies apart, and each one costs the decoder's load and search.
    std::set<std::string> heard;
    for (const Entry& entry : entries) {
        if (cancel && cancel->load())
            return false;
        const std::string token = vocabClass + "_" + std::to_string(++index);
        bool tooLong = false;
        std::vector<std::string> unique = entryPronunciations(entry, pronouncer, &tooLong);
        if (tooLong && unique.empty())
            grammar.leftOut.push_back(leftOutLine(vocabClass, entry));
        if (unique.empty())
            continue;
        std::string key = entry.ortho;
        for (const std::string& pronunciation : unique)
            key += "|" + pronunciation;
        if (!seen.insert(key).second)
            continue;
        unique.erase(std::remove_if(unique.begin(), unique.end(),
                                    [&heard](const std::string& p) { return !heard.insert(p).second; }),
                     unique.end());
        if (unique.empty())
            continue;
        network.addWord(token, unique);
        tokens->push_back(token);
        grammar.tokens[token] = &entry;
        grammar.tokenClass[token] = vocabClass;
    }
    return true;
}

} // namespace

bool Grammar::pronounceEntries(const Vocabularies& vocabularies, Pronouncer& pronouncer,
                               const std::atomic<bool>* cancel)
{
    if (!prepareEntryWords(Patterns::builtIn(), vocabularies, pronouncer, cancel))
        return false;
    for (const auto& vocab : vocabularies) {
        for (const Entry& entry : vocab.second) {
            if (cancel && cancel->load())
                return false;
            bool tooLong = false;
            entryPronunciations(entry, pronouncer, &tooLong);
        }
    }
    return true;
}

std::set<std::string> Grammar::patternWords(const Patterns& patterns)
{
    std::set<std::string> words;
    for (const Intent& intent : patterns.intents())
        collectWords(*intent.pattern, &words);
    for (const Intent& refusal : patterns.refusals())
        collectWords(*refusal.pattern, &words);
    for (const auto& enumClass : patterns.enums()) {
        for (const EnumItem& item : enumClass.second.items)
            words.insert(item.words.begin(), item.words.end());
    }
    return words;
}

std::shared_ptr<const Grammar> Grammar::build(const Patterns& patterns, const std::vector<long long>& groups,
                                              const Vocabularies& vocabularies, Pronouncer& pronouncer,
                                              std::string* error, const std::atomic<bool>* cancel)
{
    if (cancel && cancel->load()) {
        if (error)
            *error = "the grammar's build was cancelled";
        return nullptr;
    }
    auto grammar = std::make_shared<Grammar>();
    grammar->patterns = &patterns;
    grammar->vocabularies = vocabularies;
    if (!prepareEntryWords(patterns, grammar->vocabularies, pronouncer, cancel)) {
        if (error)
            *error = "the grammar's build was cancelled";
        return nullptr;
    }
    NetworkBuilder network(*grammar, patterns);

    // The vocabulary classes with their tokens; an entry nobody can pronounce is left out.
    std::map<std::string, std::vector<std::string>> classTokens;
    for (const auto& vocab : patterns.vocabClasses()) {
        auto found = grammar->vocabularies.find(vocab.first);
        if (found == grammar->vocabularies.end())
            continue;
        if (!addClassEntries(*grammar, network, vocab.first, found->second, pronouncer, cancel,
                             &classTokens[vocab.first])) {
            if (error)
                *error = "the grammar's build was cancelled";
            return nullptr;
        }
    }

    // The intents whose classes all have entries, and the sentences that only hold a command's
    // words (whatever the groups: "do not call ..." is no command in any of them).
    std::set<std::string> usedClasses;
    std::set<std::string> wordsNeeded;
    std::vector<const Intent*> candidates = patterns.intentsFor(groups);
    for (const Intent& refusal : patterns.refusals())
        candidates.push_back(&refusal);
    for (const Intent* intent : candidates) {
        std::set<std::string> classes;
        collectClasses(*intent->pattern, &classes);
        bool usable = true;
        for (const std::string& name : classes) {
            if (patterns.vocabClasses().count(name) && classTokens[name].empty())
                usable = false;
        }
        if (!intent->unlessClass.empty() && !classTokens[intent->unlessClass].empty())
            usable = false;
        if (!usable)
            continue;
        usedClasses.insert(classes.begin(), classes.end());
        collectWords(*intent->pattern, &wordsNeeded);
        (intent->refused ? grammar->refusals : grammar->intents).push_back(intent);
    }
    if (grammar->intents.empty()) {
        if (error)
            *error = "no sentence pattern of the active intent groups can be spoken with the loaded vocabularies";
        return nullptr;
    }
    for (const std::string& name : usedClasses) {
        auto enumClass = patterns.enums().find(name);
        if (enumClass != patterns.enums().end()) {
            for (const EnumItem& item : enumClass->second.items)
                wordsNeeded.insert(item.words.begin(), item.words.end());
        } else {
            network.setClassTokens(name, classTokens[name]);
        }
    }
    pronouncer.lookUp(wordsNeeded);
    for (const std::string& word : wordsNeeded) {
        auto given = patterns.sounds().find(word);
        const std::vector<std::string> pronunciations =
            given != patterns.sounds().end() ? given->second : pronouncer.pronounceWord(word);
        if (pronunciations.empty()) {
            if (error)
                *error = "the pattern word \"" + word + "\" has no pronunciation";
            return nullptr;
        }
        network.addWord(word, pronunciations);
    }
    grammar->states = 2; // the start and the final state
    for (const Intent* intent : grammar->intents)
        network.add(*intent->pattern, StartState, FinalState);
    grammar->commandArcs = grammar->arcs.size();
    for (const Intent* refusal : grammar->refusals)
        network.add(*refusal->pattern, StartState, FinalState);
    grammar->dictionary = network.takeDictionary();
    const std::string text = grammar->fsgText();
    grammar->key = std::to_string(std::hash<std::string>()(text)) + ":" + std::to_string(text.size()) + ":"
        + std::to_string(std::hash<std::string>()(grammar->dictionary));
    ++grammarsBuilt;
    return grammar;
}

int Grammar::builds() { return grammarsBuilt.load(); }

void CommandNetwork::keep(const Grammar& grammar, const std::function<bool(const std::string&)>& givesValue)
{
    m_arcs.assign(grammar.arcs.begin(), grammar.arcs.begin() + long(std::min(grammar.commandArcs, grammar.arcs.size())));
    m_words = grammar.words;
    m_states = grammar.states;
    m_arcValue.clear();
    m_values.clear();
    m_refusalWords.clear();
    // A word's value, a part of a large class's word ("contact_7^") standing for the word.
    const auto valueOf = [&](const Grammar::Arc& arc) {
        std::string name = grammar.words[std::size_t(arc.word)];
        if (name.size() > 1 && name.back() == Grammar::PartMark)
            name.pop_back();
        return givesValue(name) ? Grammar::baseWord(name) : std::string();
    };
    std::set<std::string> commandWords;
    m_arcValue.reserve(m_arcs.size());
    for (const Grammar::Arc& arc : m_arcs) {
        int value = -1;
        if (arc.word >= 0) {
            const std::string word = valueOf(arc);
            if (!word.empty())
                value = m_values.emplace(word, int(m_values.size())).first->second;
            else
                commandWords.insert(Grammar::baseWord(grammar.words[std::size_t(arc.word)]));
        }
        m_arcValue.push_back(value);
    }
    for (std::size_t i = m_arcs.size(); i < grammar.arcs.size(); ++i) {
        const Grammar::Arc& arc = grammar.arcs[i];
        if (arc.word < 0 || !valueOf(arc).empty())
            continue;
        const std::string word = Grammar::baseWord(grammar.words[std::size_t(arc.word)]);
        if (word.front() != Grammar::PartMark && !commandWords.count(word))
            m_refusalWords.insert(word);
    }
}

bool CommandNetwork::saysRefusal(const std::vector<std::string>& words) const
{
    return std::any_of(words.begin(), words.end(), [this](const std::string& w) { return m_refusalWords.count(w) > 0; });
}

std::vector<Grammar::Arc> CommandNetwork::around(const std::vector<std::string>& named) const
{
    std::vector<bool> kept(m_values.size(), false);
    bool any = false;
    for (const std::string& word : named) {
        const auto value = m_values.find(Grammar::baseWord(word));
        if (value != m_values.end()) {
            kept[std::size_t(value->second)] = true;
            any = true;
        }
    }
    std::vector<Grammar::Arc> arcs;
    if (!any)
        return arcs;
    for (std::size_t i = 0; i < m_arcs.size(); ++i) {
        if (m_arcValue[i] < 0 || kept[std::size_t(m_arcValue[i])])
            arcs.push_back(m_arcs[i]);
    }
    return arcs;
}

std::string Grammar::fsgText() const
{
    std::string text = "FSG_BEGIN commands\nNUM_STATES " + std::to_string(states) + "\nSTART_STATE "
        + std::to_string(StartState) + "\nFINAL_STATE " + std::to_string(FinalState) + "\n";
    for (const Arc& arc : arcs) {
        text += "TRANSITION " + std::to_string(arc.from) + " " + std::to_string(arc.to) + " 1.0";
        if (arc.word >= 0)
            text += " " + words[std::size_t(arc.word)];
        text += "\n";
    }
    return text + "FSG_END\n";
}

} // namespace Real
} // namespace NuanceSim
