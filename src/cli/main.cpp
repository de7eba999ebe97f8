// tavril-cli: the headless front end.
#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace {

using CommandRun = int (*)(std::span<const std::string_view>);

// Ties a command's definition, which gives the name to compare, to the function that runs it.
struct Entry {
    const CommandDef* command;
    CommandRun run;
};

// This order is the order of the help's list. A command added here also needs a row in
// run_command_named, or the help would list it while running it ends in "unknown command".
constexpr auto commands = std::to_array<const CommandDef*>({
    &run_command,
    &bench_command,
    &disasm_command,
    &cpm_command,
    &tape_command,
    &debug_command,
});

constexpr std::array<ExitStatusDef, 1> program_statuses = {{
    {1, "as each command says: --until's text never showed, a damaged recording..."},
}};

// The empty name matters: the usage line then starts with plain "tavril-cli", and subcommand_name
// returns the commands' names uncut.
const CommandDef program = {
    .name = "",
    .summary = "TAVRIL's VG5000 without a window: runs, measures, disassembles, tape tools.",
    .other_statuses = program_statuses,
    .error_prefix = "tavril-cli",
    .subcommands = commands,
};

// The command's own return value becomes the exit status, and a name that matches no row gives 2
// through command_error.
int run_command_named(std::string_view name, std::span<const std::string_view> args) {
    const std::array<Entry, 6> entries = {{
        {&run_command, cli_run},
        {&bench_command, cli_bench},
        {&disasm_command, cli_disasm},
        {&cpm_command, cli_cpm},
        {&tape_command, cli_tape},
        {&debug_command, cli_debug},
    }};
    for (const Entry& entry : entries)
        if (entry.command->name == name) return entry.run(args);
    return command_error(program, "unknown command '" + std::string(name) +
                                      "' (tavril-cli --help lists them)");
}

// tavril-cli help [COMMAND [SUB-COMMAND]]
int help(std::span<const std::string_view> args) {
    if (args.empty()) return print_help(program);
    const CommandDef* command = find_subcommand(program, args[0]);
    // A second word is looked up among the first command's sub-commands. After a command that has
    // none, it makes the whole request unknown instead of being ignored.
    if (command && args.size() > 1 && !command->subcommands.empty())
        command = find_subcommand(*command, args[1]);
    else if (args.size() > 1)
        command = nullptr;
    // Three or more words are refused even when the first two name a real sub-command.
    if (!command || args.size() > 2) {
        std::string asked;
        for (const std::string_view a : args) asked += (asked.empty() ? "" : " ") + std::string(a);
        return command_error(program, "no help for '" + asked +
                                          "' (tavril-cli --help lists the "
                                          "commands)");
    }
    return print_help(*command);
}

} // namespace

int main(int argc, char** argv) {
    // The views point into argv, which lasts as long as the program, so args and what is parsed
    // from them can keep views without copying.
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    if (words.empty())
        return command_error(program, "a command is needed (tavril-cli --help lists them)");
    const std::string_view command = words[0];
    const auto args = std::span<const std::string_view>(words).subspan(1);
    if (command == "--help" || command == "-h") return print_help(program);
    if (command == "help") return help(args);
    // A file whose content asks for more memory than there is ends the
    // command with one line: every output is written whole or not at all.
    try {
        // Exceptions other than bad_alloc are not caught here.
        return run_command_named(command, args);
    } catch (const std::bad_alloc&) {
        return command_error(program, "out of memory: the input needs more memory than there is");
    }
}
