/*
 * Loads one CP/M program file, runs it through cpm_run and reports its T-states and wall time on
 * stderr, apart from stdout. The exit status is 0 when the program ended, 1 when it did not and 2
 * when it could not be started.
 */
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/file_util.h"
#include "tools/cpm.h"

int cli_cpm(std::span<const std::string_view> args) {
    if (args.size() != 1 || args[0].starts_with("-")) {
        std::fputs(args.size() == 1 ? "tavril-cli cpm: unknown option\n"
                                    : "usage: tavril-cli cpm FILE.com\n",
                   stderr);
        return 2;
    }
    std::vector<uint8_t> program;
    // The limit is 64768 bytes, the room between 0x100, where CP/M programs start, and 0xFE00.
    if (!cli_read_file(std::string(args[0]), program, 0xFE00 - 0x100, "cpm")) return 2;
    std::string output;
    const auto start = std::chrono::steady_clock::now();
    const CpmRun run = cpm_run(program, output, 200'000'000'000ull, true);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!output.empty() && output.back() != '\n') std::fputc('\n', stdout);
    // stdout is buffered, so it is flushed before the report goes to stderr.
    std::fflush(stdout);
    std::fprintf(stderr, "%llu T-states in %.3f s\n", static_cast<unsigned long long>(run.tstates),
                 seconds);
    if (!run.finished) {
        std::fputs("tavril-cli cpm: the program did not end\n", stderr);
        return 1;
    }
    return 0;
}
