// The machine's speed, unpaced, on BASIC busy with arithmetic: first as it
// runs with the debugger closed, then run by the debugger's engine with one
// execution breakpoint and one watchpoint on a RAM range set (and its
// history on, as always). Speeds are emulated seconds per wall second, from
// the frames the machine presents (50 a second).
//
// usage: debugger_bench [SECONDS] [ROM_DIR]    defaults: 20 ../shared/roms
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/debugger_engine.h"
#include "frontend/firmware_files.h"
#include "frontend/headless_runner.h"

namespace {

constexpr const char* program = "10 FOR I=1 TO 99999:A=A+SIN(I)*I:NEXT I\nRUN\n";
constexpr long instructions_a_call = 100000;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const std::string roms = argc > 2 ? argv[2] : "../shared/roms";
    HeadlessRunner runner(
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    HeadlessSetup setup;
    setup.firmware_folders = firmware_folders(std::filesystem::path(roms), executable_folder());
    std::string error;
    if (!runner.boot(setup, error) || !runner.firmware().basic11_found) {
        std::fprintf(stderr, "cannot boot BASIC 1.1 from %s: %s\n", roms.c_str(), error.c_str());
        return 2;
    }
    const std::vector<std::string> texts = {program};
    if (runner.type_texts(texts) != TypingOutcome::typed) return 2;
    const long frames = static_cast<long>(seconds * frames_per_second);

    // Closed: the machine's own loop.
    long f0 = runner.frames_presented();
    double t0 = now();
    runner.run_sound_buffers(static_cast<long>(seconds * sample_rate / samples_per_buffer));
    const double closed_wall = now() - t0;
    const double closed = (runner.frames_presented() - f0) / double(frames_per_second);

    // Open, with an execution breakpoint where BASIC never goes and a write
    // watchpoint on 256 bytes of RAM it does not write, each with a condition.
    DebugEngine engine(runner.machine());
    std::string why;
    Breakpoint exec;
    exec.first = exec.last = 0x3FF0;
    engine.add_breakpoint(exec);
    Breakpoint watch;
    watch.kind = BreakKind::memory_write;
    watch.first = 0x7000;
    watch.last = 0x70FF;
    watch.condition = Expression::parse("A==0x41 && (HL)!=0", engine.symbols, why);
    engine.add_breakpoint(watch);
    long stops = 0;
    f0 = runner.frames_presented();
    t0 = now();
    while (runner.frames_presented() - f0 < frames) {
        if (engine.run(RunGoal::run, instructions_a_call).cause == StopCause::breakpoint) ++stops;
    }
    const double open_wall = now() - t0;
    const double open = (runner.frames_presented() - f0) / double(frames_per_second);

    std::printf("debugger closed: %.1f emulated s in %.2f s: %.1f x real speed\n", closed,
                closed_wall, closed / closed_wall);
    std::printf("one execution breakpoint and one RAM watchpoint: %.1f emulated s in %.2f s: "
                "%.1f x real speed (%ld stops, %ld instructions)\n",
                open, open_wall, open / open_wall, stops, engine.instructions_run());
    return 0;
}
