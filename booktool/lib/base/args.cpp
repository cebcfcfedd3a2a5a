#include "booktool/lib/base/args.h"

#include <cstdlib>
#include <cstring>

namespace {

const KnownOption *find_known(const std::vector<KnownOption> &known, const std::string &name)
{
    for (const KnownOption &option : known)
        if (name == option.name)
            return &option;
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

} // namespace

bool Arguments::has(const char *name) const
{
    for (const Option &option : options)
        if (option.name == name)
            return true;
    return false;
}

std::string Arguments::value(const char *name, const std::string &fallback) const
{
    std::string found = fallback;
    for (const Option &option : options)
        if (option.name == name)
            found = option.value;
    return found;
}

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
        const KnownOption *taken = find_known(known, name);
        if (taken == nullptr) {
            *error = "unknown option '" + name + "'";
            return false;
        }
        Option option{name, ""};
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

bool percent_option(const Option &option, long *value, std::string *error)
{
    if (parse_count(option.value, 0, value) && *value <= 100)
        return true;
    *error = option.name + " needs a percentage from 0 to 100, not '" + option.value + "'";
    return false;
}

bool count_option(const Option &option, long low, long *value, std::string *error)
{
    if (parse_count(option.value, low, value))
        return true;
    *error = option.name + " needs a whole number from " + std::to_string(low) + " to " +
             std::to_string(count_max) + ", not '" + option.value + "'";
    return false;
}
