// tavril-cli bench: boots BASIC 1.1 and measures emulated seconds per wall second.
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "frontend/firmware_files.h"
#include "frontend/headless_runner.h"

namespace {

constexpr double default_seconds = 60;
constexpr double seconds_max = 1e6;

constexpr OptionDef opt_seconds =
    OptionDef::real("--seconds", "S", "emulated time to run, in seconds", 0.0, seconds_max, true)
        .with_default("60");
constexpr OptionDef opt_rom_dir =
    OptionDef::text("--rom-dir", "DIR", "searched first for firmware");
constexpr auto bench_options = std::to_array<const OptionDef*>({&opt_seconds, &opt_rom_dir});

void say(const std::string& line) { std::fprintf(stderr, "tavril-cli: %s\n", line.c_str()); }

} // namespace

const CommandDef bench_command = {
    .name = "bench",
    .summary = "Measures the emulation speed of BASIC 1.1, in emulated seconds a second.",
    .options = bench_options,
    .error_prefix = "tavril-cli bench",
};

int cli_bench(std::span<const std::string_view> args) {
    ParsedArgs parsed;
    if (!parse_command_line(bench_command, args, parsed)) return 2;
    if (parsed.help) return print_help(bench_command);
    const GivenOption* seconds_given = parsed.last(opt_seconds);
    const double seconds = seconds_given ? seconds_given->real : default_seconds;
    std::optional<std::filesystem::path> rom_dir;
    if (const GivenOption* dir = parsed.last(opt_rom_dir)) rom_dir = std::string(dir->value);

    HeadlessRunner runner(say);
    HeadlessSetup setup;
    setup.firmware_folders = firmware_folders(rom_dir, executable_folder());
    std::string error;
    if (!runner.boot(setup, error)) return command_error(bench_command, error);
    if (!runner.firmware().basic11_found)
        return command_error(bench_command, "the BASIC 1.1 ROM is needed (see --rom-dir)");
    const long buffers = static_cast<long>(seconds * sample_rate / samples_per_buffer);
    const auto start = std::chrono::steady_clock::now();
    runner.run_sound_buffers(buffers);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double emulated = static_cast<double>(buffers) * samples_per_buffer / sample_rate;
    std::printf("emulated %.1f s in %.3f s wall: %.2f emulated seconds per second (%ld frames)\n",
                emulated, wall, emulated / wall, runner.frames_presented());
    return 0;
}
