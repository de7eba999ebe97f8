// Sub-commands of the headless runner. Each returns the process exit status;
// each is declared once (its options, arguments and exit statuses), which
// gives both its parsing and its --help.
#pragma once

#include <span>
#include <string_view>

#include "cli/options.h"

extern const CommandDef disasm_command;
extern const CommandDef cpm_command;
extern const CommandDef run_command;
extern const CommandDef bench_command;
extern const CommandDef tape_command;

int cli_disasm(std::span<const std::string_view> args);
int cli_cpm(std::span<const std::string_view> args);
int cli_run(std::span<const std::string_view> args);
int cli_bench(std::span<const std::string_view> args);
int cli_tape(std::span<const std::string_view> args);
