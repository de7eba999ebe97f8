// tavril-cli run: the machine without a window, as fast as the host allows.
// The options are read here; the headless runner does the rest.
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/file_util.h"
#include "devices/keyboard.h"
#include "frontend/firmware_files.h"
#include "frontend/headless_runner.h"
#include "frontend/keysim.h"
#include "frontend/picture_files.h"
#include "machine/settings.h"
#include "tools/typed_text.h"
#include "video/screenshot.h"

namespace {

constexpr uint64_t address_max = 0xFFFF;
constexpr uint64_t dump_length_max = 0x10000;
constexpr uint64_t key_frames_max = 100000;
constexpr uint64_t frames_max = 100000000;
constexpr double seconds_max = 1e6;
constexpr int dump_bytes_per_line = 16;
constexpr int last_address = 0xFFFF;

constexpr OptionDef opt_rom_dir =
    OptionDef::text("--rom-dir", "DIR", "searched first for firmware");
constexpr OptionDef opt_rom =
    OptionDef::number("--rom", "N", "BASIC 1.0, BASIC 1.1 or tavril.rom", 0, 2).with_default("1");
constexpr OptionDef opt_ram =
    OptionDef::number("--ram", "N", "16K, 32K or 48K of RAM", 0, 2).with_default("0");
constexpr OptionDef opt_khz =
    OptionDef::number("--khz", "N", "processor frequency in kHz", cpu_khz_min, cpu_khz_max)
        .with_default("4000");
constexpr OptionDef opt_workdir =
    OptionDef::text("--workdir", "DIR", "where tavril.rom, tavril.key and the printer file are")
        .with_default("the current folder");
constexpr OptionDef opt_type = OptionDef::text(
    "--type", "TEXT", "typed once BASIC waits for a key (\\n is RETURN)", Repeat::each_counts);
constexpr OptionDef opt_type_file = OptionDef::text(
    "--type-file", "FILE", "the text of FILE typed the same way", Repeat::each_counts);
constexpr OptionDef opt_key = OptionDef::pair(
    "--key", "presses a key slot for some frames, after the typing",
    PairField::number("SLOT", 0, key_slot_count - 1), ':',
    PairField::number("FRAMES", 1, key_frames_max).or_else(HeadlessKey::default_frames),
    Repeat::each_counts);
constexpr OptionDef opt_seconds =
    OptionDef::real("--seconds", "S", "emulated time to run, in seconds", 0.0, seconds_max)
        .with_default("2");
constexpr OptionDef opt_frames =
    OptionDef::number("--frames", "N", "frames to run instead of seconds", 0, frames_max);
constexpr OptionDef opt_until =
    OptionDef::text("--until", "TEXT", "stops as soon as the screen shows TEXT");
constexpr OptionDef opt_screenshot = OptionDef::text(
    "--screenshot", "FILE", "the picture at the end (.bmp, or .png with the same pixels)");
constexpr OptionDef opt_screen_text =
    OptionDef::flag("--screen-text", "prints the 25 text rows, service row first");
constexpr OptionDef opt_dump = OptionDef::pair(
    "--dump", "prints LEN bytes of memory from ADDR",
    PairField::number("ADDR", 0, address_max, NumberBase::hex), ':',
    PairField::number("LEN", 1, dump_length_max, NumberBase::hex), Repeat::each_counts);
constexpr OptionDef opt_load = OptionDef::pair(
    "--load", "a binary put into memory at ADDR once BASIC waits for a key, or at once with --pc",
    PairField::text("FILE"), '@', PairField::number("ADDR", 0, address_max, NumberBase::hex),
    Repeat::each_counts);
constexpr OptionDef opt_pc = OptionDef::number(
    "--pc", "ADDR", "where the processor goes on after start-up", 0, address_max, NumberBase::hex);
constexpr OptionDef opt_tape =
    OptionDef::text("--tape", "FILE", "a .k7 tape (a new name is a blank tape)");
constexpr OptionDef opt_tape_writable =
    OptionDef::flag("--tape-writable", "the tape may be written");
constexpr OptionDef opt_tape_real_speed =
    OptionDef::flag("--tape-real-speed", "the tape runs at the speed of a real cassette");
constexpr OptionDef opt_tape_silent =
    OptionDef::flag("--tape-silent", "the tape's signal is not heard");
constexpr OptionDef opt_cartridge = OptionDef::text("--cartridge", "FILE", "a cartridge at 0x8000");
constexpr OptionDef opt_sd = OptionDef::text("--sd", "FILE", "an .sd card image");
constexpr OptionDef opt_sd_controller =
    OptionDef::flag("--sd-controller", "the SD extension is plugged in");
constexpr OptionDef opt_snapshot_load =
    OptionDef::text("--snapshot-load", "FILE", "a snapshot restored after start-up");
constexpr OptionDef opt_snapshot_save =
    OptionDef::text("--snapshot-save", "FILE", "a snapshot written at the end");

constexpr auto run_options = std::to_array<const OptionDef*>({
    &opt_rom_dir,
    &opt_rom,
    &opt_ram,
    &opt_khz,
    &opt_workdir,
    &opt_type,
    &opt_type_file,
    &opt_key,
    &opt_seconds,
    &opt_frames,
    &opt_until,
    &opt_screenshot,
    &opt_screen_text,
    &opt_dump,
    &opt_load,
    &opt_pc,
    &opt_tape,
    &opt_tape_writable,
    &opt_tape_real_speed,
    &opt_tape_silent,
    &opt_cartridge,
    &opt_sd,
    &opt_sd_controller,
    &opt_snapshot_load,
    &opt_snapshot_save,
});

constexpr std::array<ExitStatusDef, 2> run_statuses = {{
    {1, "--until's text never showed, or the machine stopped taking the typed text"},
    {2, "an output file, the tape or the card could not be written, or printed output was lost"},
}};

// A bad value that the parser could not see: one line, and false.
bool refuse(const std::string& message) {
    command_error(run_command, message);
    return false;
}

struct Dump {
    uint16_t address = 0;
    int length = 0;
};

// What the run prints and writes at the end.
struct Outputs {
    std::string screenshot;
    std::string snapshot_save;
    bool screen_text = false;
    std::vector<Dump> dumps;
};

enum class PictureKind { bmp, png };

// The picture a file name asks for by its extension, in any case.
std::optional<PictureKind> picture_kind(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".bmp") return PictureKind::bmp;
    if (extension == ".png") return PictureKind::png;
    return std::nullopt;
}

// Reads the options into the runner's setup and run, the texts to type
// with them; false after one line when a text cannot be typed.
bool read_options(const ParsedArgs& args, HeadlessSetup& setup, HeadlessRun& run,
                  std::vector<std::string>& texts, Outputs& outputs) {
    std::optional<std::filesystem::path> rom_dir;
    for (const GivenOption& given : args.options) {
        const OptionDef* o = given.option;
        const std::string value(given.value);
        if (o == &opt_rom_dir) {
            rom_dir = std::filesystem::path(value);
        } else if (o == &opt_rom) {
            setup.rom = rom_choice_from_int(static_cast<int>(given.number)).value_or(setup.rom);
        } else if (o == &opt_ram) {
            setup.ram = ram_expansion_from_int(static_cast<int>(given.number)).value_or(setup.ram);
        } else if (o == &opt_khz) {
            setup.cpu_khz = static_cast<int>(given.number);
        } else if (o == &opt_workdir) {
            setup.working_folder = value;
        } else if (o == &opt_type) {
            std::optional<std::string> typed = typed_text_to_cp1252(unescape_line_ends(value));
            if (!typed) return refuse("--type: the text holds binary data");
            texts.push_back(std::move(*typed));
        } else if (o == &opt_type_file) {
            std::vector<uint8_t> bytes;
            if (!cli_read_file(value, bytes, sim_text_limit, "run")) return false;
            std::optional<std::string> typed =
                typed_text_to_cp1252(std::string(bytes.begin(), bytes.end()));
            if (!typed) return refuse(value + ": binary data, not a text to type");
            texts.push_back(std::move(*typed));
        } else if (o == &opt_key) {
            run.keys.push_back({static_cast<int>(given.field_numbers[0]),
                                static_cast<int>(given.field_numbers[1])});
        } else if (o == &opt_seconds) {
            run.seconds = given.real;
            run.frames.reset();
        } else if (o == &opt_frames) {
            run.frames = static_cast<long>(given.number);
        } else if (o == &opt_until) {
            run.until = value;
        } else if (o == &opt_screenshot) {
            if (!picture_kind(value))
                return refuse("--screenshot " + value +
                              ": the picture is written as .bmp or .png, not as that name says");
            outputs.screenshot = value;
        } else if (o == &opt_screen_text) {
            outputs.screen_text = true;
        } else if (o == &opt_dump) {
            outputs.dumps.push_back({static_cast<uint16_t>(given.field_numbers[0]),
                                     static_cast<int>(given.field_numbers[1])});
        } else if (o == &opt_load) {
            setup.loads.push_back(
                {std::string(given.field_texts[0]), static_cast<uint16_t>(given.field_numbers[1])});
        } else if (o == &opt_pc) {
            setup.pc = static_cast<uint16_t>(given.number);
        } else if (o == &opt_tape) {
            setup.tape = value;
        } else if (o == &opt_tape_writable) {
            setup.tape_writable = true;
        } else if (o == &opt_tape_real_speed) {
            setup.tape_real_speed = true;
        } else if (o == &opt_tape_silent) {
            setup.tape_sound = false;
        } else if (o == &opt_cartridge) {
            setup.cartridge = value;
        } else if (o == &opt_sd) {
            setup.sd_card = value;
        } else if (o == &opt_sd_controller) {
            setup.sd_controller = true;
        } else if (o == &opt_snapshot_load) {
            setup.snapshot = value;
        } else if (o == &opt_snapshot_save) {
            outputs.snapshot_save = value;
        }
    }
    setup.firmware_folders = firmware_folders(rom_dir, executable_folder());
    return true;
}

void say(const std::string& line) { std::fprintf(stderr, "tavril-cli: %s\n", line.c_str()); }

// The dump lines of the debugger: the address, 16 bytes, their characters.
void print_dump(const HeadlessRunner& runner, const Dump& dump) {
    const int end = dump.address + dump.length;
    for (int a = dump.address; a < end && a <= last_address; a += dump_bytes_per_line) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04x", a);
        std::string line = buf;
        std::string chars;
        for (int k = 0; k < dump_bytes_per_line; ++k) {
            const uint8_t b = runner.read_memory(static_cast<uint16_t>(a + k));
            std::snprintf(buf, sizeof buf, "\t%02x", b);
            line += buf;
            chars += (b >= 0x20 && b <= 0x7F) ? static_cast<char>(b) : '.';
        }
        std::printf("%s  %s\n", line.c_str(), chars.c_str());
    }
}

} // namespace

std::span<const OptionDef* const> run_option_list() { return run_options; }

bool read_run_options(const ParsedArgs& args, HeadlessSetup& setup, HeadlessRun& run,
                      std::vector<std::string>& texts) {
    Outputs outputs; // debug answers on its own
    return read_options(args, setup, run, texts, outputs);
}

const CommandDef run_command = {
    .name = "run",
    .summary = "Runs the VG5000 without a window, as fast as the host allows.",
    .options = run_options,
    .other_statuses = run_statuses,
    .error_prefix = "tavril-cli run",
};

int cli_run(std::span<const std::string_view> args) {
    ParsedArgs parsed;
    if (!parse_command_line(run_command, args, parsed)) return 2;
    if (parsed.help) return print_help(run_command);
    HeadlessSetup setup;
    HeadlessRun run;
    std::vector<std::string> texts;
    Outputs outputs;
    if (!read_options(parsed, setup, run, texts, outputs)) return 2;

    HeadlessRunner runner(say);
    std::string error;
    if (!runner.boot(setup, error)) return command_error(run_command, error);
    const bool typing_failed = runner.type_texts(texts) == TypingOutcome::stopped;
    if (typing_failed) command_error(run_command, "the machine stopped taking the typed text");
    const bool found = runner.run(run) == RunOutcome::text_seen;
    int status = 0;

    if (!outputs.screenshot.empty()) {
        const FrameBuffer& frame = runner.picture();
        const bool ok = picture_kind(outputs.screenshot) == PictureKind::png
                            ? png_write(frame, outputs.screenshot)
                            : screenshot_write(frame, outputs.screenshot);
        if (!ok) status = command_error(run_command, "cannot write " + outputs.screenshot);
    }
    if (!outputs.snapshot_save.empty() && !runner.save_snapshot(outputs.snapshot_save))
        status = command_error(run_command, "cannot write " + outputs.snapshot_save);
    if (runner.unrecognized_repeats() > 0)
        std::fprintf(stderr, "tavril-cli: unrecognized instructions ran %ld more times\n",
                     runner.unrecognized_repeats());
    if (outputs.screen_text) std::fputs(runner.screen_text().c_str(), stdout);
    for (const Dump& dump : outputs.dumps) print_dump(runner, dump);

    // Media written back as at shutdown; saying so when that fails, since the
    // changes are then lost with the run.
    const HeadlessShutDown shut = runner.shut_down();
    for (const std::string& line : shut.errors) status = command_error(run_command, line);
    if (shut.printer_output_lost) status = 2;
    for (const auto& [text, count] : runner.repeated_warnings())
        std::fprintf(stderr, "tavril-cli: warning \"%s\" came %ld times\n", text.c_str(), count);
    if (status == 0 && ((run.until && !found) || typing_failed)) status = 1;
    return status;
}
