#include "booktool/lib/base/args.h"

#include <cctype>
#include <cstdlib>

namespace {

const KnownOption *find_known(const std::vector<KnownOption> &known, const std::string &name,
                              std::size_t *index)
{
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (name == known[i].name) {
            *index = i;
            return &known[i];
        }
    }
    return nullptr;
}

// A whole number from `low` to count_max; false if the text is not one.
bool parse_count(const std::string &text, long low, long *value)
{
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::strtol(text.c_str(), nullptr, 10);
    return *value >= low;
}

// The words of a choice's value name: "pgn|tree" is pgn and tree.
std::vector<std::string> choice_words(const char *value)
{
    std::vector<std::string> words;
    std::string all = value;
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t bar = all.find('|', start);
        std::size_t end = bar == std::string::npos ? all.size() : bar;
        words.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// "pgn, tree, epd or html".
std::string listed(const std::vector<std::string> &words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}

std::string lower_case(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The last value given for `name`, and whether it was given.
bool last_value(const Arguments &arguments, const char *name, std::string *value)
{
    bool given = false;
    for (const Option &option : arguments.options) {
        if (option.name == name) {
            *value = option.value;
            given = true;
        }
    }
    return given;
}

} // namespace

bool parse_arguments(const std::vector<std::string> &args, const std::vector<KnownOption> &known,
                     Arguments *parsed, std::string *error)
{
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            parsed->operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        Option option{name, "", 0};
        const KnownOption *taken = find_known(known, name, &option.known);
        if (taken == nullptr) {
            *error = "unknown option '" + name + "'";
            return false;
        }
        if (taken->value != nullptr) {
            if (equals != std::string::npos) {
                option.value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                option.value = args[++i];
            } else {
                *error = "option '" + name + "' needs a value";
                return false;
            }
        } else if (equals != std::string::npos) {
            *error = "option '" + name + "' takes no value";
            return false;
        }
        parsed->options.push_back(option);
    }
    return true;
}

bool take_option(const KnownOption &known, const Option &given, long *number, std::string *error)
{
    switch (known.kind) {
    case option_kind::count:
        if (parse_count(given.value, known.low, number))
            return true;
        *error = given.name + " needs a whole number from " + std::to_string(known.low) + " to " +
                 std::to_string(count_max) + ", not '" + given.value + "'";
        return false;
    case option_kind::percent:
        if (parse_count(given.value, 0, number) && *number <= 100)
            return true;
        *error = given.name + " needs a percentage from 0 to 100, not '" + given.value + "'";
        return false;
    case option_kind::repeated:
        // An empty value would match what has none (a game without a
        // player's tag).
        if (!given.value.empty())
            return true;
        *error = given.name + " needs a " + lower_case(known.value);
        return false;
    case option_kind::flag:
    case option_kind::value:
    case option_kind::choice: return true;
    }
    return true;
}

std::string missing_or_unknown(const std::vector<KnownOption> &known, const Arguments &arguments)
{
    for (const KnownOption &option : known) {
        if (!option.required && option.kind != option_kind::choice)
            continue;
        std::string value;
        bool given = last_value(arguments, option.name, &value);
        bool choice = option.kind == option_kind::choice;
        if (option.required && value.empty())
            return std::string("needs ") + option.name + " " +
                   (choice ? listed(choice_words(option.value)) : option.value);
        if (!given || !choice)
            continue;
        std::vector<std::string> words = choice_words(option.value);
        bool known_word = false;
        for (const std::string &word : words)
            known_word = known_word || word == value;
        if (!known_word)
            return "unknown " + std::string(option.name).substr(2) + " '" + value + "'";
    }
    return "";
}

std::string operand_fault(const OperandCount &count, std::size_t given)
{
    if (given < count.least)
        return count.too_few;
    if (given > count.most)
        return "too many arguments";
    return "";
}
