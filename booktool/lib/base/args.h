// A command's arguments: its options, as its row of the command table
// names them, and its operands.
#ifndef BOOKTOOL_ARGS_H
#define BOOKTOOL_ARGS_H

#include <string>
#include <vector>

// An option a command takes: "--max-ply" with the value "N", or a flag
// (no value), and its help.
struct KnownOption {
    const char *name;
    const char *value; // what the value is called in help; nullptr for a flag
    const char *help;  // lines joined by line feeds
    bool required = false;
};

struct Option {
    std::string name;
    std::string value;
};

struct Arguments {
    std::vector<Option> options; // in the order given
    std::vector<std::string> operands;

    // Whether the option was given; its last value (or `fallback`).
    bool has(const char *name) const;
    std::string value(const char *name, const std::string &fallback = "") const;
};

// Splits `args` into the options of `known` and operands. A value follows
// its option as the next argument or after '=' (--max-ply=8); "--" ends
// the options; "-" is an operand. False with *error for anything else.
bool parse_arguments(const std::vector<std::string> &args, const std::vector<KnownOption> &known,
                     Arguments *parsed, std::string *error);

// The largest whole number an option takes: nine digits.
constexpr long count_max = 999999999;
// A whole number option value from `low` to count_max: false with *error
// naming the option and what it needs if it is not one.
bool count_option(const Option &option, long low, long *value, std::string *error);
// The same for a percentage, a whole number from 0 to 100.
bool percent_option(const Option &option, long *value, std::string *error);

#endif
