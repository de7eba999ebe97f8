// tavril-cli run: the machine without a window, as fast as the host allows.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/file_util.h"
#include "io/input_file.h"
#include "core/ui_text.h"
#include "frontend/boot.h"
#include "machine/machine.h"
#include "machine/snapshot.h"
#include "tools/disasm.h"
#include "frontend/keysim.h"
#include "tools/typed_text.h"
#include "video/screen_text.h"
#include "video/screenshot.h"

namespace {

// Prints warnings once each (with how often they came at the end) and counts frames.
class CliHost : public Host {
  public:
    int language = 1;
    long frames = 0;
    std::map<TextId, long> warnings;
    std::set<std::string> own_file_notices;

    void post_warning(TextId text_id) override {
        if (warnings[text_id]++ == 0) {
            const std::string text(ui_text(text_id, language));
            std::fprintf(stderr, "tavril-cli: warning: %s\n", text.c_str());
        }
    }
    void notice(const std::string& text) override {
        std::fprintf(stderr, "tavril-cli: %s\n", text.c_str());
    }
    // The snapshot's hard reset reads the machine's own files again: each
    // line is said once.
    void own_file_notice(const std::string& text) override {
        if (own_file_notices.insert(text).second)
            std::fprintf(stderr, "tavril-cli: %s\n", text.c_str());
    }
    void show_message(const std::string& text, const std::string& caption) override {
        std::fprintf(stderr, "tavril-cli: %s: %s\n", caption.c_str(), text.c_str());
    }
    void present_frame(const FrameBuffer&) override { ++frames; }
    // The picture is taken at the end, for --screenshot.
    bool shows_pictures() const override { return false; }
};

struct KeyPress {
    int slot = 0;
    int frames = 2;
};

struct RunOptions {
    std::optional<std::filesystem::path> rom_dir;
    int rom = 1;
    int ram = 0;
    int khz = 4000;
    std::string workdir;
    std::vector<std::string> type_texts; // in order; files already read
    std::vector<KeyPress> keys;
    double seconds = 2.0;
    long frames = -1;
    std::optional<std::string> until;
    std::string screenshot;
    bool screen_text = false;
    std::vector<std::pair<int, int>> dumps; // address, length
    std::vector<std::pair<std::string, int>> loads;
    std::optional<int> pc;
    std::string tape;
    bool tape_writable = false;
    bool tape_real_speed = false;
    bool tape_silent = false;
    std::string cartridge;
    std::string sd;
    bool sd_controller = false;
    std::string snapshot_load;
    std::string snapshot_save;
};

bool fail(const std::string& message) {
    std::fprintf(stderr, "tavril-cli run: %s\n", message.c_str());
    return false;
}

bool parse_int(std::string_view text, long min, long max, long& out, int base = 10) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
    if (value < min || value > max) return false;
    out = value;
    return true;
}

bool parse_double(std::string_view text, double min, double max, double& out) {
    // from_chars for floating point is missing from older libraries: parse by hand.
    char* end = nullptr;
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !(value >= min && value <= max))
        return false;
    out = value;
    return true;
}

bool parse_options(std::span<const std::string_view> args, RunOptions& o) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string_view opt = args[k];
        auto value = [&](std::string_view& v) {
            if (k + 1 >= args.size()) return fail(std::string(opt) + " needs a value");
            v = args[++k];
            return true;
        };
        std::string_view v;
        long n = 0;
        if (opt == "--rom-dir") {
            if (!value(v)) return false;
            o.rom_dir = std::filesystem::path(v);
        } else if (opt == "--rom" || opt == "--ram") {
            if (!value(v)) return false;
            if (!parse_int(v, 0, 2, n))
                return fail("bad value for " + std::string(opt) + ": " + std::string(v) +
                            " (0, 1 or 2)");
            (opt == "--rom" ? o.rom : o.ram) = static_cast<int>(n);
        } else if (opt == "--khz") {
            if (!value(v)) return false;
            if (!parse_int(v, cpu_khz_min, cpu_khz_max, n))
                return fail("bad value for --khz: " + std::string(v) + " (400 to 40000)");
            o.khz = static_cast<int>(n);
        } else if (opt == "--workdir") {
            if (!value(v)) return false;
            o.workdir = std::string(v);
        } else if (opt == "--type") {
            if (!value(v)) return false;
            std::string text;
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'n') {
                    text += '\n';
                    ++i;
                } else {
                    text += v[i];
                }
            }
            std::optional<std::string> typed = typed_text_to_cp1252(text);
            if (!typed) return fail("--type: the text holds binary data");
            o.type_texts.push_back(std::move(*typed));
        } else if (opt == "--type-file") {
            if (!value(v)) return false;
            std::vector<uint8_t> bytes;
            if (!cli_read_file(std::string(v), bytes, sim_text_limit, "run")) return false;
            std::optional<std::string> typed =
                typed_text_to_cp1252(std::string(bytes.begin(), bytes.end()));
            if (!typed) return fail(std::string(v) + ": binary data, not a text to type");
            o.type_texts.push_back(std::move(*typed));
        } else if (opt == "--key") {
            if (!value(v)) return false;
            KeyPress key;
            const std::size_t colon = v.find(':');
            long frames = 2;
            if (!parse_int(v.substr(0, colon), 0, key_slot_count - 1, n) ||
                (colon != std::string_view::npos &&
                 !parse_int(v.substr(colon + 1), 1, 100000, frames)))
                return fail("bad value for --key: " + std::string(v) +
                            " (SLOT 0-74, then :FRAMES)");
            key.slot = static_cast<int>(n);
            key.frames = static_cast<int>(frames);
            o.keys.push_back(key);
        } else if (opt == "--seconds") {
            if (!value(v)) return false;
            if (!parse_double(v, 0.0, 1e6, o.seconds))
                return fail("bad value for --seconds: " + std::string(v));
            o.frames = -1;
        } else if (opt == "--frames") {
            if (!value(v)) return false;
            if (!parse_int(v, 0, 100000000, n))
                return fail("bad value for --frames: " + std::string(v));
            o.frames = n;
        } else if (opt == "--until") {
            if (!value(v)) return false;
            o.until = std::string(v);
        } else if (opt == "--screenshot") {
            if (!value(v)) return false;
            o.screenshot = std::string(v);
        } else if (opt == "--screen-text") {
            o.screen_text = true;
        } else if (opt == "--dump") {
            if (!value(v)) return false;
            const std::size_t colon = v.find(':');
            long addr = 0;
            long len = 0;
            if (colon == std::string_view::npos ||
                !parse_int(v.substr(0, colon), 0, 0xFFFF, addr, 16) ||
                !parse_int(v.substr(colon + 1), 1, 0x10000, len, 16))
                return fail("bad value for --dump: " + std::string(v) + " (ADDR:LEN in hex)");
            o.dumps.emplace_back(static_cast<int>(addr), static_cast<int>(len));
        } else if (opt == "--load") {
            if (!value(v)) return false;
            const std::size_t at = v.rfind('@');
            long addr = 0;
            if (at == std::string_view::npos || !parse_int(v.substr(at + 1), 0, 0xFFFF, addr, 16))
                return fail("bad value for --load: " + std::string(v) +
                            " (FILE@ADDR, ADDR in hex)");
            o.loads.emplace_back(std::string(v.substr(0, at)), static_cast<int>(addr));
        } else if (opt == "--pc") {
            if (!value(v)) return false;
            if (!parse_int(v, 0, 0xFFFF, n, 16))
                return fail("bad value for --pc: " + std::string(v));
            o.pc = static_cast<int>(n);
        } else if (opt == "--tape") {
            if (!value(v)) return false;
            o.tape = std::string(v);
        } else if (opt == "--tape-writable") {
            o.tape_writable = true;
        } else if (opt == "--tape-real-speed") {
            o.tape_real_speed = true;
        } else if (opt == "--tape-silent") {
            o.tape_silent = true;
        } else if (opt == "--cartridge") {
            if (!value(v)) return false;
            o.cartridge = std::string(v);
        } else if (opt == "--sd") {
            if (!value(v)) return false;
            o.sd = std::string(v);
        } else if (opt == "--snapshot-load" || opt == "--snapshot-save") {
            if (!value(v)) return false;
            (opt == "--snapshot-load" ? o.snapshot_load : o.snapshot_save) = std::string(v);
        } else if (opt == "--sd-controller") {
            o.sd_controller = true;
        } else {
            return fail("unknown option " + std::string(opt));
        }
    }
    return true;
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A medium given on the command line: false, with the reason, when it cannot
// be used (every medium given is mounted, or the run does not start).
bool medium_usable(const std::string& path, std::uintmax_t max_size, const char* limit) {
    const InputStatus status = check_input_file(path, max_size);
    if (status == InputStatus::ok) return true;
    std::string why = input_status_text(status);
    if (status == InputStatus::too_large) why += std::string(" (") + limit + ")";
    return fail(path + " " + why);
}

void print_dump(const Machine& mc, int address, int length) {
    for (int a = address; a < address + length && a <= 0xFFFF; a += 16) {
        std::string line;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04x", a);
        line += buf;
        std::string chars;
        for (int k = 0; k < 16; ++k) {
            const uint8_t b = mc.mem_read(static_cast<uint16_t>(a + k));
            std::snprintf(buf, sizeof buf, "\t%02x", b);
            line += buf;
            chars += (b >= 0x20 && b <= 0x7F) ? static_cast<char>(b) : '.';
        }
        std::printf("%s  %s\n", line.c_str(), chars.c_str());
    }
}

// Runs the machine until its ROM first scans the keyboard (as a user would
// wait for the prompt), one instruction at a time; false when that does not
// happen within about ten emulated seconds (a ROM of another kind).
bool wait_for_keyboard_scan(Machine& mc) {
    for (long step = 0; step < 40'000'000; ++step) {
        if (mc.cpu.pc == keyboard_scan_entry) return true;
        run_slice(mc, 1);
    }
    return false;
}

} // namespace

int cli_run(std::span<const std::string_view> args) {
    RunOptions o;
    if (!parse_options(args, o)) return 2;

    std::error_code ec;
    const std::filesystem::path workdir =
        o.workdir.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(o.workdir);
    if (!std::filesystem::is_directory(workdir, ec)) {
        fail("working directory " + workdir.string() + " is not a folder");
        return 2;
    }
    for (const auto& [file, addr] : o.loads)
        if (!file_exists(file)) return fail("cannot read " + file), 2;
    if (!o.cartridge.empty() && !medium_usable(o.cartridge, UINTMAX_MAX, "")) return 2;
    if (!o.tape.empty() && !std::filesystem::exists(o.tape, ec)) {
        // As in the tape chooser, a new name is a blank tape.
        std::ofstream blank(o.tape, std::ios::binary | std::ios::app);
        if (!blank) return fail("cannot create " + o.tape), 2;
    }
    if (!o.tape.empty() && !medium_usable(o.tape, tape_max_length, "a tape holds at most 64 MiB"))
        return 2;
    if (!o.sd.empty() && !medium_usable(o.sd, sd_max_file_size, "an .sd image is below 2 GiB"))
        return 2;

    CliHost host;
    auto machine = std::make_unique<Machine>(host);
    Machine& mc = *machine;
    Settings& s = mc.settings;
    s.language = 1;
    s.rom_choice = o.rom;
    s.ram_expansion = o.ram;
    s.cpu_khz = o.khz;
    s.working_directory = workdir.string();
    mc.current_directory = workdir.string();
    s.sd_controller = o.sd_controller ? 1 : 0;
    if (!o.tape.empty()) {
        s.tape_path = absolute(o.tape);
        s.tape_write_protected = o.tape_writable ? 0 : 1;
        s.tape_actual_speed = o.tape_real_speed ? 1 : 0;
        s.tape_sound = o.tape_silent ? 0 : 1;
    }
    if (!o.cartridge.empty()) s.cartridge_path = absolute(o.cartridge);
    if (!o.sd.empty()) s.sd_path = absolute(o.sd);
    apply_ram_setting(mc);
    apply_cpu_frequency(mc);

    install_firmware(mc, firmware_folders(o.rom_dir, executable_folder()));
    hard_reset(mc);
    // A medium that passed the checks but is not in the machine now (its
    // memory could not be had, or it changed meanwhile) stops the run too.
    if (!o.tape.empty() && !mc.tape.mounted) return fail("cannot mount the tape " + o.tape), 2;
    if (!o.sd.empty() && mc.sd.sd_capacity == 0)
        return fail("cannot load the card image " + o.sd), 2;
    if (!o.cartridge.empty() && s.cartridge_path.empty())
        return fail("cannot load the cartridge " + o.cartridge), 2;
    if (!o.snapshot_load.empty()) {
        const SnapshotResult restored = snapshot_read(mc, o.snapshot_load);
        if (restored != SnapshotResult::ok) {
            fail(o.snapshot_load + ": " + snapshot_result_text(restored, s.language));
            return 2;
        }
    }

    std::vector<uint8_t> bytes;
    for (const auto& [file, addr] : o.loads) {
        if (!cli_read_file(file, bytes, 0x10000, "run")) return 2;
        for (std::size_t k = 0; k < bytes.size(); ++k)
            mc.mem_write(static_cast<uint16_t>(addr + k), bytes[k]);
    }
    if (o.pc) mc.cpu.pc = static_cast<uint16_t>(*o.pc);

    bool typing_failed = false;
    if (!o.type_texts.empty()) {
        wait_for_keyboard_scan(mc);
        KeySimTarget target{mc};
        for (const std::string& text : o.type_texts) {
            KeySimulation sim;
            simulation_begin(sim, target, mc.paused);
            // The typing engine ends every text with a line end of its own.
            std::string_view body = text;
            if (body.ends_with('\n')) body.remove_suffix(1);
            if (body.ends_with('\r')) body.remove_suffix(1);
            if (!load_text_buffer(sim, body)) continue;
            sim.sim_mode = sim_mode_no_display;
            sim.sim_state = sim_pending;
            // A text of any length is typed, but a machine that stops asking
            // for keys (some 20 million instructions without taking one) does
            // not hang the run.
            int idle_ticks = 0;
            while (sim.sim_state == sim_pending && idle_ticks < 20) {
                const std::size_t before = sim.sim_position;
                simulation_tick(sim, target);
                idle_ticks = sim.sim_position == before ? idle_ticks + 1 : 0;
            }
            if (sim.sim_state == sim_pending) {
                simulation_end(sim, target);
                std::fputs("tavril-cli run: the machine stopped taking the typed text\n", stderr);
                typing_failed = true;
                break;
            }
        }
    }

    // Keys go to a machine that is reading its keyboard, after what was typed has run.
    if (!o.keys.empty()) wait_for_keyboard_scan(mc);
    const int period = s.cpu_khz / 20;
    const long samples = o.frames >= 0 ? -1 : static_cast<long>(o.seconds * sample_rate);
    const long frame_goal = o.frames;
    bool found = false;
    std::size_t key_index = 0;
    long key_release_frame = -1;
    long next_key_frame = host.frames;
    long last_checked_frame = -1;
    const long first_frame = host.frames;
    std::array<int, samples_per_buffer> levels;
    for (long done = 0;;) {
        if (frame_goal >= 0 ? host.frames - first_frame >= frame_goal : done >= samples) break;
        if (mc.m.tape_stall > 0) {
            mc.m.tape_stall -= period;
            ++done;
        } else {
            // Slices up to the next frame, which is where keys and texts are looked at.
            const long room =
                frame_goal >= 0 ? static_cast<long>(levels.size())
                                : std::min<long>(static_cast<long>(levels.size()), samples - done);
            done += run_slices(mc, period,
                               std::span<int>(levels).first(static_cast<std::size_t>(room)));
        }
        if (host.frames != last_checked_frame) {
            last_checked_frame = host.frames;
            if (key_release_frame >= 0 && host.frames >= key_release_frame) {
                vg_key_event(mc.m.port_latch, o.keys[key_index].slot, true);
                key_release_frame = -1;
                ++key_index;
                next_key_frame = host.frames + 2;
            }
            if (key_release_frame < 0 && key_index < o.keys.size() &&
                host.frames >= next_key_frame) {
                if (vg_key_event(mc.m.port_latch, o.keys[key_index].slot, false) ==
                    KeyEffect::raise_nmi)
                    raise_nmi(mc);
                key_release_frame = host.frames + o.keys[key_index].frames;
            }
            if (o.until && ef_screen_text(mc.ef).find(*o.until) != std::string::npos) {
                found = true;
                break;
            }
        }
    }
    if (o.until && !found && ef_screen_text(mc.ef).find(*o.until) != std::string::npos)
        found = true;
    int status = 0;
    if (!o.screenshot.empty()) {
        mc.frame.dot_width = mc.ef.dot_width; // the mode in use, even before its next row slot
        const bool png = o.screenshot.size() >= 4 &&
                         (o.screenshot.ends_with(".png") || o.screenshot.ends_with(".PNG"));
        const FrameBuffer& frame = machine_frame(mc);
        const bool ok =
            png ? png_write(frame, o.screenshot) : screenshot_write(frame, o.screenshot);
        if (!ok) {
            fail("cannot write " + o.screenshot);
            status = 2;
        }
    }
    if (!o.snapshot_save.empty() && !snapshot_write(mc, o.snapshot_save)) {
        fail("cannot write " + o.snapshot_save);
        status = 2;
    }
    if (mc.unrecognized_repeats > 0)
        std::fprintf(stderr, "tavril-cli: unrecognized instructions ran %ld more times\n",
                     mc.unrecognized_repeats);
    if (o.screen_text) std::fputs(ef_screen_text(mc.ef).c_str(), stdout);
    for (const auto& [addr, len] : o.dumps) print_dump(mc, addr, len);

    // Media written back as at shutdown; saying so when that fails, since the
    // changes are then lost with the run.
    if (!flush_tape(mc.tape, mc.settings)) {
        fail("cannot write the tape back to " + s.tape_path);
        status = 2;
    }
    if (flush_sd(mc.sd) != SdResult::ok) {
        fail("cannot write the card back to " + mc.sd.sd_path);
        status = 2;
    }
    printer_close(mc.printer);
    if (mc.printer.loss_reported) status = 2; // printed output was lost
    for (const auto& [id, count] : host.warnings)
        if (count > 1)
            std::fprintf(stderr, "tavril-cli: warning \"%s\" came %ld times\n",
                         std::string(ui_text(id, host.language)).c_str(), count);
    if (status == 0 && ((o.until && !found) || typing_failed)) status = 1;
    return status;
}
