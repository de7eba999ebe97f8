// Sub-commands of the headless runner. Each returns the process exit status;
// each is declared once (its options, arguments and exit statuses), which
// gives both its parsing and its --help.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

extern const CommandDef disasm_command;
extern const CommandDef cpm_command;
extern const CommandDef run_command;
extern const CommandDef bench_command;
extern const CommandDef tape_command;
extern const CommandDef debug_command;

int cli_disasm(std::span<const std::string_view> args);
int cli_cpm(std::span<const std::string_view> args);
int cli_run(std::span<const std::string_view> args);
int cli_bench(std::span<const std::string_view> args);
int cli_tape(std::span<const std::string_view> args);
int cli_debug(std::span<const std::string_view> args);

// The options of run, which debug takes as well, and their reading into the
// runner's setup, its run and the texts to type.
struct HeadlessSetup;
struct HeadlessRun;
std::span<const OptionDef* const> run_option_list();
bool read_run_options(const ParsedArgs& args, HeadlessSetup& setup, HeadlessRun& run,
                      std::vector<std::string>& texts);
