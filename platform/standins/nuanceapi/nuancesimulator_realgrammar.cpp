/*
 * Reads the sentence pattern text into tables and turns each bracketed pattern into a tree of
 * nodes. Patterns::parse() splits a line at its first colon, picks the table by the keyword before
 * it, and hands the text of intent and refuse lines to PatternParser. Classes named inside
 * patterns are checked after the last line, so they may be declared below their use, while a class
 * after "without" must be declared above. Grammar::build() then selects patterns through
 * intentsFor() and walks their trees to lay out the decoder's network.
 */
#include "nuanceapi/private/nuancesimulator_real_p.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>

// The real mode's sentence patterns: the data file parsed. The network the decoder takes is laid
// out in nuancesimulator_realnetwork.cpp; the way back from decoded words to the JSON result is in
// nuancesimulator_realdecision.cpp.

namespace NuanceSim {
namespace Real {

extern const char* const builtInPatterns; // the data file, compiled in

namespace {

// Bounds the recursion of choice() and sequence(). The whole pattern is depth 0 and each bracket
// adds one, so 16 nested brackets pass and the 17th is refused.
constexpr std::size_t MaxPatternDepth = 16;

// Strips '\r' as well, so a file with Windows line endings parses the same. Text of blanks alone
// gives an empty string.
std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The cast matters because isalnum() is undefined for a negative char. A hyphen is no word
// character, so "wi-fi" in a pattern stops with an error at the '-'.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '\'' || c == '_'; }

// Recursive descent over "( | )", "[ ]", words and $classes.
class PatternParser {
public:
    explicit PatternParser(const std::string& text) : m_text(text) {}

    // Good for one call, as m_pos is not rewound. The top-level choice stops at a closing bracket
    // it did not open, so text left over here means a stray one: "play ]" fails with "unexpected
    // ']'".
    NodePtr parse(std::string* error)
    {
        NodePtr node = choice(0);
        skipSpace();
        if (node && m_pos != m_text.size()) {
            m_error = "unexpected '" + std::string(1, m_text[m_pos]) + "'";
            node = nullptr;
        }
        if (!node && error)
            *error = m_error;
        return node;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
    }

    // Reads alternatives up to a closing bracket or the end, and leaves the bracket for the caller
    // to check. A lone alternative is returned without a Choice around it: "call | ring" gives a
    // Choice of two words, "call" just the word.
    NodePtr choice(std::size_t depth)
    {
        if (depth > MaxPatternDepth) {
            m_error = "brackets nested too deeply";
            return nullptr;
        }
        auto node = std::make_shared<Node>();
        node->kind = Node::Choice;
        for (;;) {
            NodePtr alternative = sequence(depth);
            if (!alternative)
                return nullptr;
            node->children.push_back(alternative);
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == '|') {
                ++m_pos;
                continue;
            }
            break;
        }
        if (node->children.size() == 1)
            return node->children.front();
        return node;
    }

    // Reads items until '|', ')', ']' or the end, consuming none of these, since only the caller
    // knows which of them is allowed there.
    NodePtr sequence(std::size_t depth)
    {
        auto node = std::make_shared<Node>();
        node->kind = Node::Sequence;
        for (;;) {
            skipSpace();
            if (m_pos >= m_text.size())
                break;
            const char c = m_text[m_pos];
            if (c == '|' || c == ')' || c == ']')
                break;
            if (c == '(' || c == '[') {
                ++m_pos;
                NodePtr inner = choice(depth + 1);
                if (!inner)
                    return nullptr;
                skipSpace();
                // The closing bracket must be of the opening one's kind: "(a]" fails with "missing
                // ')'".
                const char close = c == '(' ? ')' : ']';
                if (m_pos >= m_text.size() || m_text[m_pos] != close) {
                    m_error = std::string("missing '") + close + "'";
                    return nullptr;
                }
                ++m_pos;
                // Only square brackets leave a node of their own, an Optional with exactly one
                // child, which is the child NetworkBuilder::add() takes. Round brackets merely
                // group.
                if (c == '[') {
                    auto optional = std::make_shared<Node>();
                    optional->kind = Node::Optional;
                    optional->children.push_back(inner);
                    inner = optional;
                }
                node->children.push_back(inner);
                continue;
            }
            // "~$artist": the class is said but gives no slot its value ("play <album> by <artist>").
            const bool silent = c == '~' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '$';
            // A '~' without a '$' behind it is not skipped, so it fails below as an unexpected
            // character.
            if (silent)
                ++m_pos;
            const bool isClass = m_text[m_pos] == '$';
            if (isClass)
                ++m_pos;
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && isWordChar(m_text[m_pos]))
                ++m_pos;
            // Without this check a character that starts no word would leave m_pos where it is,
            // and the loop would never end.
            if (m_pos == start) {
                m_error = "unexpected '" + std::string(1, m_text[m_pos]) + "'";
                return nullptr;
            }
            auto leaf = std::make_shared<Node>();
            leaf->kind = isClass ? Node::Class : Node::Word;
            leaf->text = m_text.substr(start, m_pos - start);
            leaf->fills = !silent;
            // Words are lowered to match the keys of the sounds lines, which are lowered too.
            // Class names keep their case, because they are looked up exactly as declared.
            if (!isClass)
                std::transform(leaf->text.begin(), leaf->text.end(), leaf->text.begin(),
                               [](unsigned char ch) { return char(std::tolower(ch)); });
            node->children.push_back(leaf);
        }
        // Catches "a |", "()", "[]" and a pattern with no text at all. Every Choice, Sequence and
        // Optional therefore has a child, which the calls of front() depend on.
        if (node->children.empty()) {
            m_error = "empty alternative";
            return nullptr;
        }
        if (node->children.size() == 1)
            return node->children.front();
        return node;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

std::string join(const std::vector<std::string>& words, const char* separator = " ")
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : separator) + word;
    return text;
}

} // namespace

std::vector<std::string> splitWords(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Adds to the set without clearing it. Silent classes count too: they fill no slot, but must still
// be known and have something to say.
void collectClasses(const Node& node, std::set<std::string>* classes)
{
    if (node.kind == Node::Class)
        classes->insert(node.text);
    for (const NodePtr& child : node.children)
        collectClasses(*child, classes);
}

// Finds only words written in the pattern itself. The words behind a class come from its items,
// which Grammar::patternWords() and Grammar::build() add separately.
void collectWords(const Node& node, std::set<std::string>* words)
{
    if (node.kind == Node::Word)
        words->insert(node.text);
    for (const NodePtr& child : node.children)
        collectWords(*child, words);
}

// ---- the data file -----------------------------------------------------------------------------

bool Patterns::parse(const std::string& text, std::string* error)
{
    // Adds to the tables already held and stops at the first bad line, keeping what was read
    // before it. A repeated vocab, enum, words or sounds name replaces the earlier one, while
    // group lines of the same value add up.
    std::istringstream stream(text);
    int lineNumber = 0;
    // Returns false so that a caller can report and leave in one statement. Blank and comment
    // lines are counted too, so the number matches the file as an editor shows it.
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    for (std::string line; std::getline(stream, line);) {
        ++lineNumber;
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // Later colons stay in the rest. Without any colon the whole line is the head, which is
        // the form a vocab line must have.
        const auto colon = line.find(':');
        const std::vector<std::string> head = splitWords(line.substr(0, colon));
        const std::string rest = colon == std::string::npos ? std::string() : trim(line.substr(colon + 1));
        if (head.empty())
            return fail("no keyword");
        if (head[0] == "group" && head.size() == 3 && colon != std::string::npos) {
            char* end = nullptr;
            const long long value = std::strtoll(head[1].c_str(), &end, 10);
            // strtoll() stops at the first character it cannot use, so anything but the terminator
            // there refuses the value: "12x" leaves end at the 'x'.
            if (!end || *end)
                return fail("the engine value " + head[1] + " is not a number");
            for (const std::string& intent : splitWords(rest))
                m_groups[value].push_back(intent);
        } else if (head[0] == "vocab" && head.size() == 4 && head[1].size() > 1 && head[1][0] == '$'
                   && colon == std::string::npos) {
            // The '$' is dropped from the key because PatternParser stores class names without it.
            m_vocab[head[1].substr(1)] = VocabClass{head[2], head[3]};
        } else if (head[0] == "enum" && head.size() == 3 && head[1].size() > 1 && head[1][0] == '$'
                   && colon != std::string::npos) {
            EnumClass enumClass;
            enumClass.slot = head[2];
            std::istringstream items(rest);
            for (std::string item; std::getline(items, item, '|');) {
                // "jazz music = JAZZ | rock = ROCK" gives the words {jazz, music} with the value
                // JAZZ, then {rock} with ROCK. Only the first '=' divides, so a value may contain
                // another.
                const auto equals = item.find('=');
                if (equals == std::string::npos)
                    return fail("an item without '=': " + trim(item));
                EnumItem entry{splitWords(item.substr(0, equals)), trim(item.substr(equals + 1))};
                if (entry.words.empty() || entry.value.empty())
                    return fail("an empty item in " + head[1]);
                enumClass.items.push_back(entry);
            }
            m_enums[head[1].substr(1)] = enumClass;
        } else if (head[0] == "words" && head.size() == 2 && head[1].size() > 1 && head[1][0] == '$'
                   && colon != std::string::npos) {
            // Said, but filling no slot.
            EnumClass wordsClass;
            std::istringstream items(rest);
            for (std::string item; std::getline(items, item, '|');) {
                if (item.find('=') != std::string::npos)
                    return fail("a words item with '=': " + trim(item));
                EnumItem entry{splitWords(item), std::string()};
                if (entry.words.empty())
                    return fail("an empty item in " + head[1]);
                wordsClass.items.push_back(entry);
            }
            // Kept among the enums, so the network lays it out like one. Its slot stays unset, and
            // slotsOf() passes over a class with an empty slot.
            m_enums[head[1].substr(1)] = wordsClass;
        } else if (head[0] == "sounds" && head.size() == 2 && colon != std::string::npos) {
            std::vector<std::string> pronunciations;
            std::istringstream items(rest);
            for (std::string item; std::getline(items, item, '|');) {
                const std::vector<std::string> phones = splitWords(item);
                if (phones.empty())
                    return fail("an empty pronunciation of " + head[1]);
                // Checks only the characters, not whether the model has such a phone.
                for (const std::string& phone : phones) {
                    if (!std::all_of(phone.begin(), phone.end(),
                                     [](unsigned char c) { return std::isupper(c) || std::isdigit(c); }))
                        return fail("\"" + phone + "\" is not a phone of the model (upper-case letters)");
                }
                pronunciations.push_back(join(phones));
            }
            std::string word = head[1];
            std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            // Grammar::build() uses these in place of the pronouncer's reading of a pattern word,
            // not in addition to it.
            m_sounds[word] = pronunciations;
        } else if ((head[0] == "intent" && head.size() == 2 && colon != std::string::npos)
                   || (head[0] == "intent" && head.size() == 4 && head[2] == "without" && head[3].size() > 1
                       && head[3][0] == '$' && colon != std::string::npos)
                   || (head[0] == "refuse" && head.size() == 1 && colon != std::string::npos)
                   || (head[0] == "refuse" && head.size() == 3 && head[1] == "without" && head[2].size() > 1
                       && head[2][0] == '$' && colon != std::string::npos)) {
            std::string why;
            NodePtr pattern = PatternParser(rest).parse(&why);
            if (!pattern)
                return fail(why);
            // The class must come from a vocab line, since Grammar::build() collects entries only
            // for those. An unknown name would never have entries, and the pattern would never be
            // dropped.
            if (head[0] == "refuse" && head.size() == 3 && !m_vocab.count(head[2].substr(1)))
                return fail("refuse without " + head[2] + ": not a vocabulary class");
            // "intent NAME without $class:": a sentence heard only while that vocabulary is empty.
            if (head[0] == "intent" && head.size() == 4 && !m_vocab.count(head[3].substr(1)))
                return fail(head[1] + " without " + head[3] + ": not a vocabulary class");
            // Refusals share one name and carry the flag by which Grammar::build() sorts them from
            // commands. Several lines may give the same intent name; each becomes an Intent of its
            // own.
            if (head[0] == "refuse")
                m_refusals.push_back(Intent{"refused", pattern, true, head.size() == 3 ? head[2].substr(1) : std::string()});
            else
                m_intents.push_back(Intent{head[1], pattern, false, head.size() == 4 ? head[3].substr(1) : std::string()});
        } else {
            return fail("not a group, vocab, enum, words, sounds, intent or refuse line");
        }
    }
    // Every class a pattern names must be known.
    std::vector<const Intent*> all;
    // The pointers stay valid because neither vector grows from here on.
    for (const Intent& intent : m_intents)
        all.push_back(&intent);
    for (const Intent& refusal : m_refusals)
        all.push_back(&refusal);
    for (const Intent* patternOf : all) {
        const Intent& intent = *patternOf;
        std::set<std::string> classes;
        collectClasses(*intent.pattern, &classes);
        for (const std::string& name : classes) {
            // Either table will do. If a name is in both, NetworkBuilder::add() takes the enum.
            if (!m_enums.count(name) && !m_vocab.count(name)) {
                if (error)
                    *error = intent.name + " names the unknown class $" + name;
                return false;
            }
        }
    }
    return true;
}

const Patterns& Patterns::builtIn()
{
    // Parsed on the first call, once even if threads race for it. The object is never deleted, so
    // grammars can keep a pointer to it until the program ends.
    static const Patterns* const patterns = [] {
        auto* parsed = new Patterns;
        std::string error;
        // A failure is only printed: callers still get the object, holding whatever was read
        // before it.
        if (!parsed->parse(builtInPatterns, &error))
            std::fprintf(stderr, "NuanceSim: the built-in sentence patterns do not parse: %s\n", error.c_str());
        return parsed;
    }();
    return *patterns;
}

// Maps each slot the intent can fill to its possible values. An empty string stands for a
// vocabulary slot, whose values depend on the loaded entries; an enum slot lists its items'
// values, and classes sharing a slot are merged.
std::map<std::string, std::set<std::string>> Patterns::slotsOf(const Intent& intent) const
{
    std::map<std::string, std::set<std::string>> slots;
    std::set<std::string> classes;
    // Only the classes that give a slot its value ("~$artist" is said alone).
    const std::function<void(const Node&)> collect = [&](const Node& node) {
        if (node.kind == Node::Class && node.fills)
            classes.insert(node.text);
        // The lambda calls itself through the std::function, which is why that is not declared
        // auto.
        for (const NodePtr& child : node.children)
            collect(*child);
    };
    collect(*intent.pattern);
    for (const std::string& name : classes) {
        auto vocab = m_vocab.find(name);
        if (vocab != m_vocab.end()) {
            slots[vocab->second.idSlot].insert(std::string());
            slots[vocab->second.nameSlot].insert(std::string());
        }
        auto enumClass = m_enums.find(name);
        if (enumClass != m_enums.end() && !enumClass->second.slot.empty()) {
            for (const EnumItem& item : enumClass->second.items)
                slots[enumClass->second.slot].insert(item.value);
        }
    }
    return slots;
}

// Returns the patterns in file order, each once even when several groups name its intent. Unknown
// groups add nothing, and refusals are left to the caller. The pointers lead into this object, so
// they last only while it lives and parses nothing more.
std::vector<const Intent*> Patterns::intentsFor(const std::vector<long long>& groups) const
{
    std::set<std::string> names;
    for (long long group : groups) {
        auto found = m_groups.find(group);
        if (found != m_groups.end())
            names.insert(found->second.begin(), found->second.end());
    }
    std::vector<const Intent*> intents;
    for (const Intent& intent : m_intents) {
        if (names.count(intent.name))
            intents.push_back(&intent);
    }
    return intents;
}

} // namespace Real
} // namespace NuanceSim
