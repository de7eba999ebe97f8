// The command line of every tavril-cli command: its options declared once,
// with their kind and range, from which both the parser and the --help text
// are made.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The forms a number is written in.
enum class NumberBase {
    decimal,
    hex, // with or without 0x
};

// A whole number of text in base between min and max: nothing when the text
// is not one (no sign, no spaces, nothing after it) or is out of range.
std::optional<uint64_t> parse_number(std::string_view text, NumberBase base, uint64_t min,
                                     uint64_t max);
// A decimal fraction ("2", "0.5", "1e3") within [min, max], or above min only
// when min_excluded.
std::optional<double> parse_real(std::string_view text, double min, double max,
                                 bool min_excluded = false);
// The range as an error message or a help line gives it: "0, 1 or 2",
// "400 to 40000", "hexadecimal, 0 to FFFF".
std::string range_text(NumberBase base, uint64_t min, uint64_t max);

enum class OptionKind {
    flag,   // no value
    text,   // any value (a file, a text)
    number, // a whole number in a range
    real,   // a decimal fraction in a range
    pair,   // two fields around a separator ("SLOT:FRAMES", "FILE@ADDR")
};

// One field of a pair: a whole number in a range, or any text.
struct PairField {
    std::string_view name; // "SLOT", "FILE"
    bool is_number = true;
    NumberBase base = NumberBase::decimal;
    uint64_t min = 0;
    uint64_t max = 0;
    // The second field may be left out with its separator; it is then this.
    std::optional<uint64_t> default_number{};

    static constexpr PairField number(std::string_view name, uint64_t min, uint64_t max,
                                      NumberBase base = NumberBase::decimal) {
        return {name, true, base, min, max};
    }
    static constexpr PairField text(std::string_view name) { return {name, false}; }
    constexpr PairField or_else(uint64_t value) const {
        PairField p = *this;
        p.default_number = value;
        return p;
    }
};

// Whether an option may be given again: every value counts (--key), or the
// last one wins (every other option, as they always have).
enum class Repeat { last_wins, each_counts };

struct OptionDef {
    std::string_view name;       // "--khz", "-o"
    std::string_view value_name; // "N", "FILE"; empty for a flag and a pair
    std::string_view help;       // one line, without the range
    OptionKind kind = OptionKind::flag;
    NumberBase base = NumberBase::decimal;
    uint64_t min = 0;
    uint64_t max = 0;
    double real_min = 0;
    double real_max = 0;
    bool real_min_excluded = false;
    // Values allowed within [min, max]; empty: all of them.
    std::span<const uint64_t> only{};
    Repeat repeat = Repeat::last_wins;
    std::string_view default_value{}; // for the help; empty: none to tell
    // A pair's fields, split at the last separator.
    PairField first{};
    PairField second{};
    char separator = 0;

    constexpr OptionDef with_default(std::string_view value) const {
        OptionDef o = *this;
        o.default_value = value;
        return o;
    }

    static constexpr OptionDef flag(std::string_view name, std::string_view help) {
        return {name, {}, help};
    }
    static constexpr OptionDef text(std::string_view name, std::string_view value_name,
                                    std::string_view help, Repeat repeat = Repeat::last_wins) {
        OptionDef o{name, value_name, help, OptionKind::text};
        o.repeat = repeat;
        return o;
    }
    static constexpr OptionDef number(std::string_view name, std::string_view value_name,
                                      std::string_view help, uint64_t min, uint64_t max,
                                      NumberBase base = NumberBase::decimal) {
        OptionDef o{name, value_name, help, OptionKind::number, base, min, max};
        return o;
    }
    static constexpr OptionDef choice(std::string_view name, std::string_view value_name,
                                      std::string_view help, std::span<const uint64_t> values) {
        OptionDef o{name, value_name, help, OptionKind::number};
        o.min = values.front();
        o.max = values.back();
        o.only = values;
        return o;
    }
    static constexpr OptionDef pair(std::string_view name, std::string_view help, PairField first,
                                    char separator, PairField second,
                                    Repeat repeat = Repeat::last_wins) {
        OptionDef o{name, {}, help, OptionKind::pair};
        o.first = first;
        o.second = second;
        o.separator = separator;
        o.repeat = repeat;
        return o;
    }
    static constexpr OptionDef real(std::string_view name, std::string_view value_name,
                                    std::string_view help, double min, double max,
                                    bool min_excluded = false) {
        OptionDef o{name, value_name, help, OptionKind::real};
        o.real_min = min;
        o.real_max = max;
        o.real_min_excluded = min_excluded;
        return o;
    }
};

// A plain argument of a command, for its usage line and help.
struct PositionalDef {
    std::string_view name; // "FILE.k7"
    std::string_view help;
    bool optional = false; // only the last ones may be
};

// What an exit status means for a command.
struct ExitStatusDef {
    int status = 0;
    std::string_view meaning;
};

struct CommandDef {
    std::string_view name{};    // "run", "tape to-wav"
    std::string_view summary{}; // one line
    std::span<const PositionalDef> positionals{};
    std::span<const OptionDef* const> options{};
    // Besides 0 (done) and 2 (bad input), which every command has; an entry
    // for 2 tells what else gives it.
    std::span<const ExitStatusDef> other_statuses{};
    // The error messages' prefix: "tavril-cli tape" for the tape commands.
    std::string_view error_prefix{};
    // When set, the command's sub-commands, each listed in the help.
    std::span<const CommandDef* const> subcommands{};
};

// An option given, with its value as given and as a number when it is one.
struct GivenOption {
    const OptionDef* option = nullptr;
    std::string_view value;
    uint64_t number = 0;
    double real = 0;
    // A pair's fields: as given, and as numbers for the fields that are.
    std::array<std::string_view, 2> field_texts{};
    std::array<uint64_t, 2> field_numbers{};
};

struct ParsedArgs {
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string_view> positionals;
    bool help = false; // --help or -h was given: nothing else was looked at after it

    bool has(const OptionDef& option) const;
    // The last value of the option, if given.
    const GivenOption* last(const OptionDef& option) const;
    // Every value of the option, in order.
    std::vector<const GivenOption*> all(const OptionDef& option) const;
};

// Parses args against the command's options. "--" ends the options; a word
// that starts with '-' (but '-' alone) is an option, any other a positional.
// False after one line on standard error ("PREFIX: MESSAGE") for an unknown
// option, a missing or bad value, or too few or too many positionals.
bool parse_command_line(const CommandDef& command, std::span<const std::string_view> args,
                        ParsedArgs& out);

// The usage line: "usage: tavril-cli run [OPTIONS]".
std::string usage_line(const CommandDef& command);
// The whole help of the command: usage, summary, arguments, options, exit
// statuses.
std::string help_text(const CommandDef& command);
// A sub-command's own name ("to-wav" of "tape to-wav"), and the one so named.
std::string_view subcommand_name(const CommandDef& parent, const CommandDef& sub);
const CommandDef* find_subcommand(const CommandDef& parent, std::string_view name);

// Prints the help on standard output; the exit status 0.
int print_help(const CommandDef& command);

// "PREFIX: MESSAGE" on standard error; returns 2, the status of bad input.
int command_error(const CommandDef& command, const std::string& message);
