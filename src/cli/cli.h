// Sub-commands of the headless runner. Each returns the process exit status.
#pragma once

#include <span>
#include <string_view>

int cli_disasm(std::span<const std::string_view> args);
int cli_cpm(std::span<const std::string_view> args);
int cli_run(std::span<const std::string_view> args);
int cli_bench(std::span<const std::string_view> args);
int cli_tape(std::span<const std::string_view> args);
