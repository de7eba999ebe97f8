// tavril-cli: the headless front end.
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace {

void usage() {
    std::fputs("usage: tavril-cli COMMAND [ARGS]\n"
               "  disasm FILE [--org ADDR] [--count N]   disassemble a binary file\n"
               "  cpm FILE.com                           run a CP/M program\n"
               "  run [OPTIONS]                          run the VG5000 without a window\n"
               "  bench [--seconds S]                    measure the emulation speed\n"
               "  tape COMMAND ...                       K7 tapes, BASIC listings, WAV signal\n",
               stderr);
}

} // namespace

// Hands everything after the command name to that command's function, whose result becomes the
// exit status. A missing or unknown command gives 2, a request for help 0.
int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    const std::string_view command = argv[1];
    // The check of argc above keeps this range valid; with a command alone it is empty. The views
    // point into argv, which lasts as long as the program runs.
    std::vector<std::string_view> args(argv + 2, argv + argc);
    if (command == "disasm") return cli_disasm(args);
    if (command == "cpm") return cli_cpm(args);
    if (command == "run") return cli_run(args);
    if (command == "bench") return cli_bench(args);
    if (command == "tape") return cli_tape(args);
    if (command == "--help" || command == "-h" || command == "help") {
        usage();
        return 0;
    }
    // A string_view carries no promise of a closing null, so its length is passed as the
    // precision.
    std::fprintf(stderr, "tavril-cli: unknown command '%.*s'\n", static_cast<int>(command.size()),
                 command.data());
    return 2;
}
