// tavril-cli cpm FILE.com: a CP/M program on a flat 64 KB machine.
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/file_util.h"
#include "tools/cpm.h"

namespace {

// Where a CP/M program is loaded, and the first byte above the room it has.
constexpr std::size_t tpa_start = 0x100;
constexpr std::size_t tpa_end = 0xFE00;
constexpr uint64_t tstates_max = 200'000'000'000ull;

constexpr std::array<PositionalDef, 1> cpm_positionals = {{
    {"FILE.com", "the program, loaded at 0100"},
}};
constexpr std::array<ExitStatusDef, 1> cpm_statuses = {{
    {1, "the program did not end within 200 000 000 000 T-states"},
}};

} // namespace

const CommandDef cpm_command = {
    .name = "cpm",
    .summary = "Runs a CP/M program (BDOS console output) and counts its T-states.",
    .positionals = cpm_positionals,
    .other_statuses = cpm_statuses,
    .error_prefix = "tavril-cli cpm",
};

int cli_cpm(std::span<const std::string_view> args) {
    ParsedArgs parsed;
    if (!parse_command_line(cpm_command, args, parsed)) return 2;
    if (parsed.help) return print_help(cpm_command);
    std::vector<uint8_t> program;
    if (!cli_read_file(std::string(parsed.positionals[0]), program, tpa_end - tpa_start, "cpm"))
        return 2;
    std::string output;
    const auto start = std::chrono::steady_clock::now();
    const CpmRun run = cpm_run(program, output, tstates_max, true);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!output.empty() && output.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "%llu T-states in %.3f s\n", static_cast<unsigned long long>(run.tstates),
                 seconds);
    if (!run.finished) {
        std::fputs("tavril-cli cpm: the program did not end\n", stderr);
        return 1;
    }
    return 0;
}
