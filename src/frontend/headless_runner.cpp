#include "frontend/headless_runner.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

#include "core/text_id.h"
#include "core/ui_text.h"
#include "frontend/boot.h"
#include "frontend/printer_file.h"
#include "frontend/sd_files.h"
#include "frontend/snapshot_files.h"
#include "frontend/tape_files.h"
#include "frontend/typing.h"
#include "io/input_file.h"
#include "video/screen_text.h"

namespace {

namespace fs = std::filesystem;

// The messages of a headless machine are in English.
constexpr Language english = Language::english;
// Frames between the release of one key and the press of the next.
constexpr long frames_between_keys = 2;
// The longest binary file put into memory: the whole address space.
constexpr std::size_t load_max_size = 0x10000;

std::string absolute_path(const fs::path& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path.string() : p.string();
}

// A medium that cannot be used, with the reason, or nothing.
std::optional<std::string> medium_problem(const fs::path& path, std::uintmax_t max_size,
                                          const char* limit) {
    const InputStatus status = check_input_file(path, max_size);
    if (status == InputStatus::ok) return std::nullopt;
    std::string why = input_status_text(status);
    if (status == InputStatus::too_large) why += std::string(" (") + limit + ")";
    return path.string() + " " + why;
}

// Checks that the files to load are there and that the media can be used,
// creating a blank tape for a new name; false, with the reason, when not.
bool prepare_media(const HeadlessSetup& setup, std::string& error) {
    std::error_code ec;
    for (const HeadlessSetup::Load& load : setup.loads)
        if (!fs::is_regular_file(load.file, ec)) {
            error = "cannot read " + load.file.string();
            return false;
        }
    std::optional<std::string> problem;
    if (!setup.cartridge.empty()) problem = medium_problem(setup.cartridge, UINTMAX_MAX, "");
    if (!problem && !setup.tape.empty()) {
        if (!fs::exists(setup.tape, ec)) {
            // As in the tape chooser, a new name is a blank tape.
            std::ofstream blank(setup.tape, std::ios::binary | std::ios::app);
            if (!blank) {
                error = "cannot create " + setup.tape.string();
                return false;
            }
        }
        problem = medium_problem(setup.tape, tape_max_length, "a tape holds at most 64 MiB");
    }
    if (!problem && !setup.sd_card.empty())
        problem = medium_problem(setup.sd_card, sd_max_file_size, "an .sd image is below 2 GiB");
    if (problem) error = *problem;
    return !problem;
}

// Whether the ROM in use is a BASIC: a BASIC image found, or the user's ROM.
bool runs_basic(const Machine& mc) {
    switch (mc.settings.rom_choice) {
    case RomChoice::basic10: return mc.firmware.basic10_found;
    case RomChoice::basic11: return mc.firmware.basic11_found;
    case RomChoice::user_rom: return true;
    }
    return true;
}

} // namespace

// Says each message once where it should be said once, counts warnings and
// frames.
class HeadlessRunner::MachineHost : public FrontEnd {
  public:
    explicit MachineHost(MessageSink sink) : sink_(std::move(sink)) {}

    long frames = 0;
    std::map<TextId, long> warnings;

    void post_warning(TextId text_id) override {
        if (warnings[text_id]++ == 0) say("warning: " + std::string(ui_text(text_id, english)));
    }
    void notice(const std::string& text) override { say(text); }
    // The snapshot's hard reset reads the machine's own files again: each
    // line is said once.
    void own_file_notice(const std::string& text) override {
        if (own_file_notices_.insert(text).second) say(text);
    }
    void show_message(const std::string& text, const std::string& caption) override {
        say(caption + ": " + text);
    }
    Language fixed_box_language() const override { return english; }
    void frame_ready(const FrameBuffer&) override { ++frames; }
    // The picture is drawn only when asked for (picture()).
    bool shows_pictures() const override { return false; }

  private:
    void say(const std::string& line) const {
        if (sink_) sink_(line);
    }
    MessageSink sink_;
    std::set<std::string> own_file_notices_;
};

HeadlessRunner::HeadlessRunner(MessageSink messages)
    : host_(std::make_unique<MachineHost>(std::move(messages))) {}

HeadlessRunner::~HeadlessRunner() = default;

bool HeadlessRunner::boot(const HeadlessSetup& setup, std::string& error) {
    session_.reset();
    std::error_code ec;
    const fs::path workdir =
        setup.working_folder.empty() ? fs::current_path(ec) : setup.working_folder;
    if (!fs::is_directory(workdir, ec)) {
        error = "working directory " + workdir.string() + " is not a folder";
        return false;
    }
    if (!prepare_media(setup, error)) return false;

    session_ = std::make_unique<Session>(*host_, workdir);
    Machine& mc = session_->mc;
    Settings& s = mc.settings;
    s.language = english;
    s.rom_choice = setup.rom;
    s.ram_expansion = setup.ram;
    s.cpu_khz = setup.cpu_khz;
    s.sd_controller = setup.sd_controller;
    if (!setup.tape.empty()) {
        s.tape_path = absolute_path(setup.tape);
        s.tape_write_protected = !setup.tape_writable;
        s.tape_actual_speed = setup.tape_real_speed;
        s.tape_sound = setup.tape_sound;
    }
    if (!setup.cartridge.empty()) s.cartridge_path = absolute_path(setup.cartridge);
    if (!setup.sd_card.empty()) s.sd_path = absolute_path(setup.sd_card);
    apply_ram_setting(mc);
    apply_cpu_frequency(mc);

    install_firmware(*session_, setup.firmware_folders);
    hard_reset(*session_);
    if (!restore(setup, error)) {
        session_.reset();
        return false;
    }
    return true;
}

bool HeadlessRunner::restore(const HeadlessSetup& setup, std::string& error) {
    Machine& mc = session_->mc;
    // A medium that passed the checks but is not in the machine now (its
    // memory could not be had, or it changed meanwhile) stops the run too.
    if (!setup.tape.empty() && !mc.tape.mounted) {
        error = "cannot mount the tape " + setup.tape.string();
        return false;
    }
    if (!setup.sd_card.empty() && mc.sd.sd_capacity == 0) {
        error = "cannot load the card image " + setup.sd_card.string();
        return false;
    }
    if (!setup.cartridge.empty() && mc.settings.cartridge_path.empty()) {
        error = "cannot load the cartridge " + setup.cartridge.string();
        return false;
    }
    if (!setup.snapshot.empty()) {
        const SnapshotResult restored = snapshot_read(*session_, setup.snapshot.string());
        if (restored != SnapshotResult::ok) {
            error = setup.snapshot.string() + ": " +
                    snapshot_result_text(restored, mc.settings.language);
            return false;
        }
    }
    std::vector<std::vector<uint8_t>> contents(setup.loads.size());
    for (std::size_t n = 0; n < setup.loads.size(); ++n) {
        const HeadlessSetup::Load& load = setup.loads[n];
        const InputStatus status = read_input_file(load.file, load_max_size, contents[n]);
        if (status != InputStatus::ok) {
            error = load.file.string() + " " + input_status_text(status);
            if (status == InputStatus::too_large)
                error += " (at most " + std::to_string(load_max_size) + " bytes)";
            return false;
        }
    }
    // BASIC's start-up writes over RAM: files go in once it waits for its
    // first key, as typed text does, unless the processor is to go on at
    // once at the caller's address. A snapshot's machine has started
    // already; our open firmware, which stands in for a missing BASIC,
    // never waits for a key.
    if (!contents.empty() && !setup.pc && setup.snapshot.empty() && runs_basic(mc))
        wait_for_keyboard_scan(mc);
    for (std::size_t n = 0; n < setup.loads.size(); ++n)
        for (std::size_t k = 0; k < contents[n].size(); ++k)
            mc.mem_write(static_cast<uint16_t>(setup.loads[n].address + k), contents[n][k]);
    if (setup.pc) mc.cpu.pc = *setup.pc;
    return true;
}

TypingOutcome HeadlessRunner::type_texts(std::span<const std::string> texts) {
    if (texts.empty()) return TypingOutcome::typed;
    Machine& mc = session_->mc;
    wait_for_keyboard_scan(mc);
    for (const std::string& text : texts)
        if (type_text(mc, text) == Typed::stopped) return TypingOutcome::stopped;
    return TypingOutcome::typed;
}

long HeadlessRunner::step(long room) {
    std::array<int, samples_per_buffer> levels;
    const auto size = static_cast<std::size_t>(std::min<long>(room, levels.size()));
    return run_sound_step(session_->mc, std::span<int>(levels).first(size));
}

RunOutcome HeadlessRunner::run(const HeadlessRun& run) {
    Machine& mc = session_->mc;
    const bool awaited = run.until.has_value();
    const auto text_seen = [&] {
        return ef_screen_text(mc.ef).find(*run.until) != std::string::npos;
    };
    // Keys go to a machine that is reading its keyboard.
    if (!run.keys.empty()) wait_for_keyboard_scan(mc);
    const long samples = static_cast<long>(run.seconds * sample_rate);
    const long first_frame = host_->frames;
    const auto time_up = [&](long done) {
        return run.frames ? host_->frames - first_frame >= *run.frames : done >= samples;
    };
    std::size_t key_index = 0;
    long key_release_frame = -1;
    long next_key_frame = host_->frames;
    long last_checked_frame = -1;
    // Keys and the screen are looked at between frames.
    for (long done = 0; !time_up(done);) {
        done += step(run.frames ? samples_per_buffer : samples - done);
        const long frame = host_->frames;
        if (frame == last_checked_frame) continue;
        last_checked_frame = frame;
        if (key_release_frame >= 0 && frame >= key_release_frame) {
            vg_key_event(mc.m.port_latch, run.keys[key_index].slot, true);
            key_release_frame = -1;
            ++key_index;
            next_key_frame = frame + frames_between_keys;
        }
        if (key_release_frame < 0 && key_index < run.keys.size() && frame >= next_key_frame) {
            if (vg_key_event(mc.m.port_latch, run.keys[key_index].slot, false) ==
                KeyEffect::raise_nmi)
                raise_nmi(mc);
            key_release_frame = frame + run.keys[key_index].frames;
        }
        if (awaited && text_seen()) return RunOutcome::text_seen;
    }
    return awaited && text_seen() ? RunOutcome::text_seen : RunOutcome::time_up;
}

void HeadlessRunner::run_sound_buffers(long count) {
    std::array<uint8_t, samples_per_buffer> buffer{};
    for (long b = 0; b < count; ++b) fill_sound_buffer(session_->mc, buffer);
}

std::string HeadlessRunner::screen_text() const { return ef_screen_text(session_->mc.ef); }

const FrameBuffer& HeadlessRunner::picture() {
    Machine& mc = session_->mc;
    mc.display.frame.dot_width = mc.ef.dot_width; // the mode in use, even before its next row slot
    return machine_frame(mc);
}

uint8_t HeadlessRunner::read_memory(uint16_t address) const {
    return session_->mc.mem_read(address);
}

long HeadlessRunner::frames_presented() const { return host_->frames; }

const FirmwareStatus& HeadlessRunner::firmware() const { return session_->mc.firmware; }

bool HeadlessRunner::save_snapshot(const std::filesystem::path& file) const {
    return snapshot_write(*session_, file.string());
}

long HeadlessRunner::unrecognized_repeats() const { return session_->mc.unrecognized_repeats; }

std::vector<std::pair<std::string, long>> HeadlessRunner::repeated_warnings() const {
    std::vector<std::pair<std::string, long>> repeated;
    for (const auto& [id, count] : host_->warnings)
        if (count > 1) repeated.emplace_back(std::string(ui_text(id, english)), count);
    return repeated;
}

HeadlessShutDown HeadlessRunner::shut_down() {
    Machine& mc = session_->mc;
    HeadlessShutDown result;
    if (!flush_tape(mc.tape, mc.settings))
        result.errors.push_back("cannot write the tape back to " + mc.settings.tape_path);
    if (flush_sd(mc.sd) != SdResult::ok)
        result.errors.push_back("cannot write the card back to " + mc.sd.sd_path);
    printer_close(session_->printer);
    result.printer_output_lost = mc.printer.loss_reported;
    return result;
}

Machine& HeadlessRunner::machine() { return session_->mc; }
