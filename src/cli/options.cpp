/*
 * Turns the tables that describe a command into a parsed command line, error messages and help
 * text. parse_command_line matches each word against the command's options, checks values with
 * parse_number, parse_real or parse_pair, and collects the results in a ParsedArgs, which the
 * caller then queries by the address of an option's definition. The range shown in a bad-value
 * message and in the help comes from the same option_range, so the two agree. Errors go to
 * standard error with status 2, help to standard output with status 0.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace {

constexpr std::string_view help_long = "--help";
constexpr std::string_view help_short = "-h";
constexpr std::string_view end_of_options = "--";
// The column where the descriptions of the help begin.
constexpr std::size_t help_column = 28;
// The same for the list of commands and of exit statuses.
constexpr std::size_t command_column = 14;
// The width the help is wrapped to.
constexpr std::size_t help_width = 79;
// Ranges of at most this many values are given as a list.
constexpr uint64_t listed_values = 3;

// Sixteen digits and the terminator are the most a 64-bit value needs, so the buffer has room to
// spare.
std::string hex_text(uint64_t value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
    return buf;
}

std::string value_text(NumberBase base, uint64_t value) {
    return base == NumberBase::hex ? hex_text(value) : std::to_string(value);
}

// Joins with commas and a final "or": 1, 2, 3 gives "1, 2 or 3", and a single value stands alone.
std::string listed(std::span<const uint64_t> values, NumberBase base) {
    std::string out;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k > 0) out += k + 1 == values.size() ? " or " : ", ";
        out += value_text(base, values[k]);
    }
    return out;
}

// %g drops trailing zeros, so 0.5 reads "0.5" and 2.0 reads "2".
std::string real_text(double value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.10g", value);
    return buf;
}

std::string field_range(const PairField& field) {
    std::string out(field.name);
    if (field.is_number) out += " " + range_text(field.base, field.min, field.max);
    if (field.default_number) out += ", default " + value_text(field.base, *field.default_number);
    return out;
}

// The range of an option's value, for its error message and help line; empty
// for an option without one.
std::string option_range(const OptionDef& o) {
    switch (o.kind) {
    case OptionKind::pair: {
        std::string out;
        // A text field has no range and is passed over, so a pair of two text fields gives an
        // empty string.
        for (const PairField* field : {&o.first, &o.second})
            if (field->is_number) out += (out.empty() ? "" : "; ") + field_range(*field);
        return out;
    }
    case OptionKind::number:
        if (!o.only.empty()) return listed(o.only, o.base);
        return range_text(o.base, o.min, o.max);
    case OptionKind::real:
        // An excluded minimum must be told apart in words: 0 to 10 without the 0 reads "above 0,
        // up to 10", with it "0 to 10".
        return (o.real_min_excluded ? "above " + real_text(o.real_min) + ", up to "
                                    : real_text(o.real_min) + " to ") +
               real_text(o.real_max);
    case OptionKind::flag:
    case OptionKind::text: break;
    }
    return {};
}

// "SLOT[:FRAMES]", "FILE@ADDR".
std::string value_name(const OptionDef& o) {
    if (o.kind != OptionKind::pair) return std::string(o.value_name);
    // The brackets take in the separator, since it is left out together with the second field.
    // Only a default number makes that field optional.
    const std::string second = std::string(1, o.separator) + std::string(o.second.name);
    return std::string(o.first.name) + (o.second.default_number ? "[" + second + "]" : second);
}

// Leaves number untouched when the field is text or the value is bad.
bool parse_field(std::string_view text, const PairField& field, uint64_t& number) {
    if (!field.is_number) return !text.empty(); // an empty name names nothing
    const std::optional<uint64_t> n = parse_number(text, field.base, field.min, field.max);
    if (n) number = *n;
    return n.has_value();
}

// Splits and reads a pair's value into given; false when it is bad.
bool parse_pair(const OptionDef& option, GivenOption& given) {
    // The last separator splits the value, so the first field may contain the character itself:
    // with '@', "a@b@4000" gives "a@b" and "4000".
    const std::size_t at = given.value.rfind(option.separator);
    if (at == std::string_view::npos) {
        // Without a separator the whole value is the first field, which is allowed only if the
        // second has a default. A separator with nothing after it does not reach this default: the
        // empty number is refused by parse_number.
        if (!option.second.default_number) return false;
        given.field_texts = {given.value, {}};
        given.field_numbers[1] = *option.second.default_number;
        return parse_field(given.value, option.first, given.field_numbers[0]);
    }
    given.field_texts = {given.value.substr(0, at), given.value.substr(at + 1)};
    return parse_field(given.field_texts[0], option.first, given.field_numbers[0]) &&
           parse_field(given.field_texts[1], option.second, given.field_numbers[1]);
}

// A lone "-" counts as a positional, while "-5" counts as an option word and needs "--" before it
// to be taken as a positional.
bool is_option_word(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

std::string command_path(const CommandDef& command) {
    return command.name.empty() ? "tavril-cli" : "tavril-cli " + std::string(command.name);
}

} // namespace

std::optional<uint64_t> parse_number(std::string_view text, NumberBase base, uint64_t min,
                                     uint64_t max) {
    // from_chars does not accept a 0x prefix, so it is removed first. A bare "0x" keeps it and is
    // refused, because reading stops at the x.
    if (base == NumberBase::hex && text.size() > 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    uint64_t value = 0;
    const int radix = base == NumberBase::hex ? 16 : 10;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
    // The error code catches a value beyond 64 bits and text without digits; the end check catches
    // leftovers, as in "12k".
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::optional<double> parse_real(std::string_view text, double min, double max, bool min_excluded) {
    // from_chars for floating point is missing from older libraries: strtod.
    const std::string copy(text);
    // strtod needs a terminated string, which a view does not promise, hence the copy. It reports
    // where it stopped, and anything short of the end is refused.
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
    const bool above_min = min_excluded ? value > min : value >= min;
    if (!(above_min && value <= max)) return std::nullopt; // NaN fails here too
    return value;
}

std::string range_text(NumberBase base, uint64_t min, uint64_t max) {
    // The first test keeps the unsigned subtraction from wrapping. From 1 to 3 the difference is
    // 2, so the values are listed as "1, 2 or 3"; from 1 to 4 it is 3, and the text is "1 to 4".
    if (max >= min && max - min < listed_values) {
        std::vector<uint64_t> values;
        for (uint64_t v = min; v <= max; ++v) values.push_back(v);
        return listed(values, base);
    }
    const std::string prefix = base == NumberBase::hex ? "hexadecimal, " : "";
    // The largest 64-bit value as maximum means no upper limit worth printing.
    if (max == std::numeric_limits<uint64_t>::max())
        return prefix + value_text(base, min) + " or more";
    return prefix + value_text(base, min) + " to " + value_text(base, max);
}

bool ParsedArgs::has(const OptionDef& option) const { return last(option) != nullptr; }

// Searches from the back, so the last use of a repeated option wins. Options are compared by
// address, so the caller must pass the same definition object the command's table points to, not a
// copy. The pointer returned refers into the options vector and lasts only while that is
// unchanged.
const GivenOption* ParsedArgs::last(const OptionDef& option) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->option == &option) return &*it;
    return nullptr;
}

// Keeps the order of the command line; the pointers have the same lifetime as the one from last.
std::vector<const GivenOption*> ParsedArgs::all(const OptionDef& option) const {
    std::vector<const GivenOption*> found;
    for (const GivenOption& given : options)
        if (given.option == &option) found.push_back(&given);
    return found;
}

// Returns the exit status for bad input, so that a caller can print and leave in one statement.
// The prefix is printed with an explicit length because a string_view need not be terminated.
int command_error(const CommandDef& command, const std::string& message) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(command.error_prefix.size()),
                 command.error_prefix.data(), message.c_str());
    return 2;
}

// False means the error has already been printed, and out may then be partly filled. True with
// out.help set means the rest was not read and the positionals were not counted, so callers must
// test help before using them. The stored words are views into the text behind args.
bool parse_command_line(const CommandDef& command, std::span<const std::string_view> args,
                        ParsedArgs& out) {
    // Clears results of an earlier parse, so that a reused object does not gather them up.
    out = {};
    const auto refuse = [&](const std::string& message) {
        command_error(command, message);
        return false;
    };
    bool options_ended = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string_view word = args[k];
        if (options_ended || !is_option_word(word)) {
            out.positionals.push_back(word);
            continue;
        }
        // Only the first "--" is dropped; a later one is kept as a positional.
        if (word == end_of_options) {
            options_ended = true;
            continue;
        }
        // Takes effect when reached: a bad option before it is still refused, while one after it
        // goes unnoticed.
        if (word == help_long || word == help_short) {
            out.help = true;
            return true;
        }
        // The whole word must equal the name, so neither an abbreviation nor the form
        // "--name=value" matches.
        const auto found = std::find_if(command.options.begin(), command.options.end(),
                                        [&](const OptionDef* o) { return o->name == word; });
        if (found == command.options.end()) return refuse("unknown option " + std::string(word));
        const OptionDef& option = **found;
        GivenOption given;
        given.option = &option;
        if (option.kind != OptionKind::flag) {
            if (k + 1 >= args.size()) return refuse(std::string(word) + " needs a value");
            // The next word is taken as the value whatever it looks like, even "--help" or "--".
            // Advancing k keeps the loop from reading it again.
            given.value = args[++k];
            const auto bad_value = [&] {
                const std::string range = option.kind == OptionKind::pair
                                              ? value_name(option) + ", " + option_range(option)
                                              : option_range(option);
                return refuse("bad value for " + std::string(word) + ": " +
                              std::string(given.value) + " (" + range + ")");
            };
            // An empty file name or text is a mistake, not a way to leave
            // the option out.
            if (option.kind == OptionKind::text && given.value.empty())
                return refuse(std::string(word) + " needs a value, not an empty one");
            if (option.kind == OptionKind::number) {
                const std::optional<uint64_t> n =
                    parse_number(given.value, option.base, option.min, option.max);
                // When the option has a list of allowed values, the number must be in it as well
                // as within min and max: with 16, 32 and 64 allowed, 48 is refused though it lies
                // between them.
                if (!n || (!option.only.empty() && std::find(option.only.begin(), option.only.end(),
                                                             *n) == option.only.end()))
                    return bad_value();
                given.number = *n;
            } else if (option.kind == OptionKind::pair) {
                if (!parse_pair(option, given)) return bad_value();
            } else if (option.kind == OptionKind::real) {
                const std::optional<double> x = parse_real(
                    given.value, option.real_min, option.real_max, option.real_min_excluded);
                if (!x) return bad_value();
                given.real = *x;
            }
        }
        // Every use is stored, a repeated one too; last and all decide later which of them count.
        out.options.push_back(given);
    }
    const auto required = static_cast<std::size_t>(
        std::count_if(command.positionals.begin(), command.positionals.end(),
                      [](const PositionalDef& p) { return !p.optional; }));
    // Too few and too many are tested together and told apart below. The required positionals are
    // expected to come first in the table, as words are matched to it by place.
    if (out.positionals.size() < required || out.positionals.size() > command.positionals.size()) {
        // Nothing is required here, so the count can only be too high and front() has a word to
        // name.
        if (command.positionals.empty())
            return refuse("unknown option " + std::string(out.positionals.front()));
        const std::string usage = " (" + usage_line(command) + ")";
        if (out.positionals.size() > command.positionals.size())
            return refuse("too many arguments" + usage);
        // The number of words given is the index of the first one lacking: with two required and
        // one given, index 1 names the second.
        return refuse(std::string(command.positionals[out.positionals.size()].name) +
                      " is missing" + usage);
    }
    return true;
}

std::string usage_line(const CommandDef& command) {
    // A command with sub-commands shows only COMMAND [ARGS]. Otherwise optional positionals are
    // bracketed, as in "[OPTIONS] FILE [OUT]".
    std::string line = "usage: " + command_path(command);
    if (!command.subcommands.empty()) return line + " COMMAND [ARGS]";
    if (!command.options.empty()) line += " [OPTIONS]";
    for (const PositionalDef& p : command.positionals)
        line += p.optional ? " [" + std::string(p.name) + "]" : " " + std::string(p.name);
    return line;
}

namespace {

// A row of two columns, the right one wrapped at spaces to the help's width.
void add_row(std::string& out, const std::string& left, const std::string& right,
             std::size_t column = help_column) {
    std::string row = "  " + left;
    // Keeps at least two spaces between the columns. With the column at 28, a left part of up to
    // 26 characters, indent included, stays on the line; a longer one sends the description to the
    // next line.
    row += row.size() + 1 < column ? std::string(column - row.size(), ' ')
                                   : "\n" + std::string(column, ' ');
    std::size_t line_start = row.rfind('\n') + 1; // 0 when there is none
    std::string_view rest = right;
    while (!rest.empty()) {
        // At this point the current line holds exactly column characters, so the room is the width
        // less the column: 79 - 28 = 51 for options. A column must therefore stay below
        // help_width, or the subtraction would wrap.
        const std::size_t room = help_width - (row.size() - line_start);
        std::size_t cut = rest.size();
        if (cut > room) {
            // The search includes position room itself, since a space there leaves a line that
            // fits exactly. A word longer than the room is not split but runs past the width up to
            // the next space.
            const std::size_t space = rest.rfind(' ', room);
            cut = space == std::string_view::npos || space == 0 ? rest.find(' ') : space;
            if (cut == std::string_view::npos) cut = rest.size();
        }
        row += rest.substr(0, cut);
        rest.remove_prefix(cut);
        if (!rest.empty()) {
            rest.remove_prefix(1); // the space wrapped
            row += "\n";
            line_start = row.size();
            row += std::string(column, ' ');
        }
    }
    out += row + "\n";
}

} // namespace

// Builds the whole text from the definition's tables, leaving out the sections for commands and
// arguments when they are empty. The options section is always there, because the help option is
// added by hand and is in no table.
std::string help_text(const CommandDef& command) {
    std::string out = usage_line(command) + "\n" + std::string(command.summary) + "\n";
    if (!command.subcommands.empty()) {
        out += "\ncommands:\n";
        for (const CommandDef* sub : command.subcommands)
            add_row(out, std::string(subcommand_name(command, *sub)), std::string(sub->summary),
                    command_column);
        out += "\nEach command's own options: " + command_path(command) + " COMMAND --help\n";
    }
    if (!command.positionals.empty()) {
        out += "\narguments:\n";
        for (const PositionalDef& p : command.positionals)
            add_row(out, std::string(p.name), std::string(p.help));
    }
    out += "\noptions:\n";
    for (const OptionDef* o : command.options) {
        std::string left(o->name);
        if (o->kind != OptionKind::flag) left += " " + value_name(*o);
        std::string right(o->help);
        std::string range = option_range(*o);
        // Range and default share one pair of brackets, as in "(1 to 100; default 50)", and the
        // brackets go away when both are empty.
        if (!o->default_value.empty())
            range += (range.empty() ? "default " : "; default ") + std::string(o->default_value);
        if (!range.empty()) right += " (" + range + ")";
        if (o->repeat == Repeat::each_counts) right += "; may be given again";
        add_row(out, left, right);
    }
    add_row(out, std::string(help_short) + ", " + std::string(help_long), "this help");
    out += "\nexit status:\n";
    add_row(out, "0", "done", command_column);
    std::string bad_input = "bad input: an unknown option, a bad value, a file that cannot be used";
    for (const ExitStatusDef& s : command.other_statuses) {
        // A command's own meaning for status 2 is joined to the general one, so that the status
        // gets a single row, printed after the others.
        if (s.status == 2)
            bad_input += "; " + std::string(s.meaning);
        else
            add_row(out, std::to_string(s.status), std::string(s.meaning), command_column);
    }
    add_row(out, "2", bad_input, command_column);
    return out;
}

// A sub-command's name holds its parent's name too, so the parent's name and the space after it
// are cut off: under "tape", "tape list" becomes "list". A parent with an empty name cuts nothing.
std::string_view subcommand_name(const CommandDef& parent, const CommandDef& sub) {
    std::string_view name = sub.name;
    if (!parent.name.empty() && name.starts_with(parent.name) && name.size() > parent.name.size())
        name.remove_prefix(parent.name.size() + 1);
    return name;
}

// Compares the shortened names, the ones a user types and the help lists. Gives null when nothing
// matches, which includes a parent without sub-commands.
const CommandDef* find_subcommand(const CommandDef& parent, std::string_view name) {
    for (const CommandDef* sub : parent.subcommands)
        if (subcommand_name(parent, *sub) == name) return sub;
    return nullptr;
}

// Returns success, so that asking for help can be a command's whole result.
int print_help(const CommandDef& command) {
    std::fputs(help_text(command).c_str(), stdout);
    return 0;
}
