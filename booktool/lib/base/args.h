// A command's arguments: its options, each of a kind its row of the
// command table declares, and its operands.
#ifndef BOOKTOOL_ARGS_H
#define BOOKTOOL_ARGS_H

#include <cstddef>
#include <string>
#include <vector>

// How an option is taken.
enum class option_kind {
    flag,     // given or not
    count,    // a whole number from its `low` to count_max
    percent,  // a whole number from 0 to 100
    value,    // any text
    choice,   // one of the words of its value's name: "pgn|tree|epd|html"
    repeated, // any text but none, each one given kept
};

// An option a command takes: "--max-ply" with the value "N", or a flag
// (no value), and its help.
struct KnownOption {
    const char *name;
    const char *value; // what the value is called in help; nullptr for a flag
    const char *help;  // lines joined by line feeds
    option_kind kind = option_kind::flag;
    long low = 0;          // the least a count takes
    bool required = false; // the command needs it, with a value that is not empty
    bool program = false;  // its value names a program (for the completion)
};

// How many operands a command takes, as its usage shows them.
struct OperandCount {
    const char *shown; // "[BOOK]", "GAMES.pgn...", "" for none
    std::size_t least = 0;
    std::size_t most = 0;
    const char *too_few = ""; // the message for fewer than `least`
};
constexpr std::size_t any_number = static_cast<std::size_t>(-1);

struct Option {
    std::string name;
    std::string value;
    std::size_t known = 0; // its option in the list it was parsed by
};

struct Arguments {
    std::vector<Option> options; // in the order given
    std::vector<std::string> operands;
};

// Splits `args` into the options of `known` and operands. A value follows
// its option as the next argument or after '=' (--max-ply=8); "--" ends
// the options; "-" is an operand. False with *error for anything else.
bool parse_arguments(const std::vector<std::string> &args, const std::vector<KnownOption> &known,
                     Arguments *parsed, std::string *error);

// The largest whole number an option takes: nine digits.
constexpr long count_max = 999999999;
// The value of an option given, as its kind takes it: a count or a
// percentage in *number. False with *error naming the option and what it
// needs.
bool take_option(const KnownOption &known, const Option &given, long *number, std::string *error);
// What is wrong with the options of `known` once all are taken, checked
// after every one given is: a required option missing (or empty), a
// choice not among its words ("needs --engine NAME", "unknown format
// 'x'"). Empty when nothing is.
std::string missing_or_unknown(const std::vector<KnownOption> &known, const Arguments &arguments);
// What is wrong with the number of operands, or "".
std::string operand_fault(const OperandCount &count, std::size_t given);

#endif
