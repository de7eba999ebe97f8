// tavril-cli debug: the debugger in a terminal. The machine is set up with
// run's options, then commands are read from standard input, one a line, and
// answered on standard output (frontend/debugger_console.h).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "frontend/debugger_console.h"
#include "frontend/headless_runner.h"

namespace {

constexpr std::array<ExitStatusDef, 2> debug_statuses = {{
    {1, "a command was refused (its answer began with \"error:\")"},
    {2, "the machine could not start, or media could not be written back"},
}};

void say(const std::string& line) { std::fprintf(stderr, "tavril-cli: %s\n", line.c_str()); }

// Whether the options ask for a run before the first command.
bool timed(const ParsedArgs& args) {
    for (const GivenOption& g : args.options) {
        const std::string_view name = g.option->name;
        if (name == "--seconds" || name == "--frames" || name == "--until") return true;
    }
    return false;
}

} // namespace

const CommandDef debug_command = {
    .name = "debug",
    .summary = "The debugger in a terminal: run's options set the machine up (its output "
               "options are not used: the commands read the machine), then commands come one a "
               "line on standard input (\"help\" lists them).",
    .options = run_option_list(),
    .other_statuses = debug_statuses,
    .error_prefix = "tavril-cli debug",
};

int cli_debug(std::span<const std::string_view> args) {
    ParsedArgs parsed;
    if (!parse_command_line(debug_command, args, parsed)) return 2;
    if (parsed.help) {
        const int status = print_help(debug_command);
        std::fputs(DebugConsole::help_text().c_str(), stdout);
        return status;
    }
    HeadlessSetup setup;
    HeadlessRun run;
    std::vector<std::string> texts;
    if (!read_run_options(parsed, setup, run, texts)) return 2;

    HeadlessRunner runner(say);
    std::string error;
    if (!runner.boot(setup, error)) return command_error(debug_command, error);
    if (runner.type_texts(texts) == TypingOutcome::stopped)
        command_error(debug_command, "the machine stopped taking the typed text");
    if (timed(parsed)) runner.run(run);

    DebugEngine engine(runner.machine());
    add_basic_rom_symbols(engine.symbols, runner.machine());
    DebugConsole console(engine, [&runner](const std::string& text) {
        const std::vector<std::string> one = {text};
        return runner.type_texts(one) == TypingOutcome::typed;
    });
    int status = 0;
    for (std::string line; !console.quit_asked() && std::getline(std::cin, line);) {
        const std::string answer = console.execute(line);
        if (answer.starts_with("error:")) status = 1;
        std::fputs(answer.c_str(), stdout);
        std::fflush(stdout);
    }
    const HeadlessShutDown shut = runner.shut_down();
    for (const std::string& line : shut.errors) status = command_error(debug_command, line);
    return status;
}
