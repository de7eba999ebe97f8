// The page's C API: one Session driven from JavaScript. The page keeps the
// working folder in the browser's storage (a folder of the module's file
// system saved to IndexedDB) and calls these functions for everything it
// does to the machine; it draws the frames and plays the samples they give.
#include <emscripten/emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_id.h"
#include "core/ui_text.h"
#include "frontend/boot.h"
#include "frontend/front_end.h"
#include "frontend/graphic_keyboard.h"
#include "frontend/joystick_filter.h"
#include "frontend/key_layout.h"
#include "frontend/keysim.h"
#include "frontend/keysim_text.h"
#include "frontend/options_file.h"
#include "frontend/pacing.h"
#include "frontend/pc_keys.h"
#include "frontend/picture_files.h"
#include "frontend/printer_file.h"
#include "frontend/sd_files.h"
#include "frontend/session.h"
#include "frontend/settings_file.h"
#include "frontend/settings_rules.h"
#include "frontend/shell_commands.h"
#include "frontend/snapshot_files.h"
#include "frontend/tape_files.h"
#include "frontend/tape_panel.h"
#include "machine/firmware.h"
#include "machine/machine.h"
#include "video/framebuffer.h"
#include "video/screen_text.h"
#include "web/dom_keys.h"

namespace {

namespace fs = std::filesystem;

// Where the page keeps the firmware the user gave, inside the working folder.
constexpr const char* rom_folder_name = "roms";
// The F11 snapshot to restore with F8 after the page is opened again.
constexpr const char* last_snapshot_key = "web.last_snapshot";
// Processor steps of the typing in one tick of the page, as the desktop's
// keyboard simulation takes in one tick of its timer.
constexpr long paste_steps_per_tick = 400'000;

// The page's side of the Session: frames converted for the canvas, the
// messages queued for the page to show.
class WebFrontEnd : public FrontEnd {
  public:
    std::vector<uint32_t> rgba = std::vector<uint32_t>(FrameBuffer::pixel_count, 0);
    // The canvas needs drawing: a frame that differs from the one drawn last.
    bool new_frame = false;
    long frames_drawn = 0; // frames converted for the canvas
    bool double_height = false;
    bool media_dirty = true;
    bool pause_dirty = true;
    std::deque<std::string> messages;
    const Machine* mc = nullptr;
    Pacing pacing;

    // The file the page was given, which the next command's chooser returns.
    std::optional<std::string> chosen;
    std::optional<std::string> choose_file(FileKind) override {
        std::optional<std::string> file = std::move(chosen);
        chosen.reset();
        return file;
    }

    void frame_ready(const FrameBuffer& frame) override {
        if (!shows_pictures() || !frame.valid()) return;
        pacing.frame_shown();
        ++frames_drawn;
        // 0x00RRGGBB to the canvas's R, G, B, A bytes (one little-endian
        // word each); a frame like the last one is not drawn again.
        constexpr uint32_t opaque = 0xFF000000;
        bool changed = false;
        for (std::size_t i = 0; i < FrameBuffer::pixel_count; ++i) {
            const uint32_t p = frame.pixels[i];
            const uint32_t word = opaque | (p & 0x00FF00) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
            changed |= rgba[i] != word;
            rgba[i] = word;
        }
        const bool doubled = mc && (mc->ef.MAT & 0x80) != 0;
        if (changed || doubled != double_height) new_frame = true;
        double_height = doubled;
    }
    bool pictures = true; // off while the page is hidden, or measured without
    // Unpaced, only the frames the pacing draws (at most 50 a second).
    bool shows_pictures() const override { return pictures && pacing.shows_frames(); }
    void post_warning(TextId text_id) override {
        if (mc) messages.emplace_back(ui_text(text_id, mc->settings.language));
    }
    void media_changed(MediaChange) override { media_dirty = true; }
    void pause_changed(bool) override { pause_dirty = true; }
    void show_message(const std::string& text, const std::string& caption) override {
        messages.push_back(caption.empty() ? text : caption + ": " + text);
    }
    void notice(const std::string& text) override { messages.push_back(text); }
    void own_file_notice(const std::string& text) override { messages.push_back(text); }
};

struct WebMachine {
    WebFrontEnd ui;
    std::unique_ptr<Session> session;
    GraphicKeyboard graphic_keyboard;
    std::array<uint8_t, samples_per_buffer> samples{};
    std::array<JoystickThreshold, 2> joystick_moves;
    std::array<bool, 2> joystick_button{};
    KeySimulation sim; // "paste text"
    KeyRouter keys;
    SpeedChoice speed;
    bool running_unpaced = false;
    long samples_run = 0; // emulated time run since the machine was built
    bool pasting = false;
    std::string text; // what the last call returning a text returned
};

WebMachine& web() {
    static WebMachine w;
    return w;
}

Session& session() { return *web().session; }
Machine& machine() { return web().session->mc; }

const char* give(std::string text) {
    web().text = std::move(text);
    return web().text.c_str();
}

// The name of a file given by the page, without any folder.
std::string plain_name(const char* name) {
    const std::string n = file_name_of(name);
    return n.empty() ? std::string(name) : n;
}

// The picture as tavril-cli takes it: every row drawn, in the mode in use.
const FrameBuffer& picture() {
    Machine& mc = machine();
    mc.display.frame.dot_width = mc.ef.dot_width;
    return machine_frame(mc);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void tavril_paste_quit();

// Builds the machine in folder (the working folder, already filled from the
// browser's storage): settings, options, firmware of folder/roms, key map and
// media read as at the desktop program's start. Again later (new firmware):
// the media are written back first and the machine is built anew.
// system_is_azerty: the browser's keyboard layout is AZERTY, which a first
// start takes for the key layout (by position, AZERTY; else by character).
EMSCRIPTEN_KEEPALIVE void tavril_boot(const char* folder, int system_is_azerty) {
    WebMachine& w = web();
    if (w.session) flush_media(w.session->mc);
    tavril_paste_quit();
    w.session.reset();
    w.graphic_keyboard = GraphicKeyboard{};
    w.joystick_moves = {};
    w.joystick_button = {};
    w.keys = KeyRouter{};
    w.ui.pacing = Pacing{};
    w.running_unpaced = false;
    w.samples_run = 0;
    w.ui.frames_drawn = 0;
    w.session = std::make_unique<Session>(w.ui, fs::path(folder));
    Session& s = *w.session;
    w.ui.mc = &s.mc;
    load_settings(s.mc.settings, s.folder);
    load_options(s.options, s.folder);
    set_key_layout(s.options, key_layout(s.options, system_is_azerty != 0));
    w.speed = read_speed_choice(s.options);
    apply_ram_setting(s.mc);
    apply_cpu_frequency(s.mc);
    install_firmware(s, {s.folder / rom_folder_name});
    hard_reset(s);
    const std::string last = s.options.text(last_snapshot_key);
    std::error_code ec;
    if (!last.empty() && fs::is_regular_file(last, ec)) s.last_fast_snapshot = last;
    w.ui.media_dirty = true;
}

// One buffer of emulated time (512 samples at 20 000 a second, silence while
// paused) at the sound's pace; the samples are at tavril_samples().
EMSCRIPTEN_KEEPALIVE void tavril_run_buffer() {
    WebMachine& w = web();
    if (w.running_unpaced) {
        w.running_unpaced = false;
        w.ui.pacing.paced();
        w.ui.media_dirty = true; // the speed leaves the status line
    }
    const bool ran = !machine().paused;
    fill_sound_buffer(machine(), w.samples);
    w.ui.pacing.machine_ran(machine(), samples_per_buffer);
    if (ran) w.samples_run += samples_per_buffer;
}

// Fast-forward: 1 while the machine should run unpaced ("Maximum speed", or
// the tape option while the deck moves at real speed), one stretch at a time
// between the page's events, in place of buffers at the sound's pace.
EMSCRIPTEN_KEEPALIVE int tavril_unpaced() {
    WebMachine& w = web();
    return w.ui.pacing.unpaced(w.speed, machine()) ? 1 : 0;
}
// One stretch of unpaced running, without sound, at most 50 frames a second
// drawn. Returns the samples of emulated time it ran.
EMSCRIPTEN_KEEPALIVE int tavril_run_stretch() {
    WebMachine& w = web();
    const int speed_before = w.ui.pacing.speed();
    w.running_unpaced = true;
    const long n = w.ui.pacing.run_stretch(machine(), w.speed, [] {
        return static_cast<int64_t>(std::llround(emscripten_get_now() * 1e6));
    });
    w.samples_run += n;
    if (w.ui.pacing.speed() != speed_before) w.ui.media_dirty = true;
    return static_cast<int>(n);
}
// The speed reached unpaced for the status line ("x 38"), empty at 100 %.
EMSCRIPTEN_KEEPALIVE const char* tavril_speed_text() {
    const int speed = web().ui.pacing.speed();
    return give(speed > 0 ? speed_text(speed) : std::string());
}
// Frames converted for the canvas since the machine was built.
EMSCRIPTEN_KEEPALIVE int tavril_frames_drawn() { return static_cast<int>(web().ui.frames_drawn); }
// Emulated seconds run since the machine was built (none while paused).
EMSCRIPTEN_KEEPALIVE double tavril_emulated_seconds() {
    return static_cast<double>(web().samples_run) / sample_rate;
}
// "Maximum speed" (0) and "Fast-forward while the tape plays" (1), kept in
// our options.
EMSCRIPTEN_KEEPALIVE int tavril_speed_choice(int which) {
    const SpeedChoice& c = web().speed;
    return (which == 0 ? c.maximum : c.fast_forward_tape) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void tavril_set_speed_choice(int maximum, int fast_forward_tape) {
    WebMachine& w = web();
    w.speed.maximum = maximum != 0;
    w.speed.fast_forward_tape = fast_forward_tape != 0;
    write_speed_choice(session().options, w.speed);
}

// The key layout by its name in our options ("azerty-position",
// "qwerty-position", "character"); a name that is none changes nothing.
EMSCRIPTEN_KEEPALIVE const char* tavril_key_layout() {
    return give(std::string(key_layout_name(key_layout(session().options, false))));
}
EMSCRIPTEN_KEEPALIVE void tavril_set_key_layout(const char* name) {
    if (const std::optional<KeyLayout> chosen = key_layout_from_name(name))
        set_key_layout(session().options, *chosen);
}
EMSCRIPTEN_KEEPALIVE const uint8_t* tavril_samples() { return web().samples.data(); }
EMSCRIPTEN_KEEPALIVE int tavril_samples_per_buffer() { return samples_per_buffer; }
EMSCRIPTEN_KEEPALIVE int tavril_sample_rate() { return sample_rate; }

// Frames drawn (1) or not (0: the machine runs as tavril-cli's, the page
// hidden or the speed measured).
EMSCRIPTEN_KEEPALIVE void tavril_set_pictures(int on) { web().ui.pictures = on != 0; }

// 1 once for each frame presented since the last call; the pixels are at
// tavril_frame_pixels(), FrameBuffer::width x height RGBA.
EMSCRIPTEN_KEEPALIVE int tavril_take_frame() {
    const bool fresh = web().ui.new_frame;
    web().ui.new_frame = false;
    return fresh ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* tavril_frame_pixels() {
    return reinterpret_cast<const uint8_t*>(web().ui.rgba.data());
}
EMSCRIPTEN_KEEPALIVE int tavril_frame_width() { return FrameBuffer::width; }
EMSCRIPTEN_KEEPALIVE int tavril_frame_height() { return FrameBuffer::height; }
// 1 while the picture is shown double height (MAT bit 7): its upper half only.
EMSCRIPTEN_KEEPALIVE int tavril_double_height() { return web().ui.double_height ? 1 : 0; }
// F1 held: plain colours.
EMSCRIPTEN_KEEPALIVE void tavril_plain_colours(int on) { machine().display.plain_colours = on; }

// A key by its KeyboardEvent.code, and the character it types in the
// browser's layout (KeyboardEvent.key, 0 for none), through the key layout;
// the page drops auto-repeats. Returns the
// KeyCommand the press asks for, after doing what the machine side of it
// does (keys to the machine, pause, program reset, F1, F8, F11); the page
// does the rest (screenshot download, full screen, storage).
EMSCRIPTEN_KEEPALIVE int tavril_key(const char* dom_code, int pressed, int alt_held, int typed) {
    Session& s = session();
    const KeyCommand command =
        route_pc_key(s, web().keys, pc_key_from_dom_code(dom_code), pressed != 0, alt_held != 0,
                     typed > 0 ? static_cast<char32_t>(typed) : 0);
    switch (command) {
    case KeyCommand::toggle_pause: set_paused(s, !s.mc.paused); break;
    case KeyCommand::program_reset: program_reset(s.mc); break;
    case KeyCommand::restore_snapshot: fast_snapshot_restore(s); break;
    case KeyCommand::save_snapshot:
        if (fast_snapshot_save(s)) {
            s.options.set_text(last_snapshot_key, s.last_fast_snapshot.string());
            save_options(s.options, s.folder);
        }
        break;
    default: break;
    }
    return static_cast<int>(command);
}

// The snapshot F8 restores; empty when none.
EMSCRIPTEN_KEEPALIVE const char* tavril_last_snapshot() {
    return give(session().last_fast_snapshot.string());
}

// The commands of the page's buttons.
EMSCRIPTEN_KEEPALIVE void tavril_set_paused(int paused) { set_paused(session(), paused != 0); }
EMSCRIPTEN_KEEPALIVE int tavril_paused() { return machine().paused ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void tavril_program_reset() { program_reset(machine()); }
EMSCRIPTEN_KEEPALIVE void tavril_hard_reset() { hard_reset(session()); }

// The picture written as a file (PNG, or BMP when bmp): its path, empty
// when it could not be written.
EMSCRIPTEN_KEEPALIVE const char* tavril_screenshot(const char* path, int bmp) {
    const bool written = bmp ? screenshot_write(picture(), path) : png_write(picture(), path);
    return give(written ? path : "");
}

// The kind of a firmware image given by the page (FirmwareKind), recognised
// by its CRC32 or its plain name as on the desktop; -1 for none.
EMSCRIPTEN_KEEPALIVE int tavril_firmware_kind(const char* name, const uint8_t* bytes, int size) {
    const std::span<const uint8_t> image(bytes, static_cast<std::size_t>(size));
    const std::string n = plain_name(name);
    for (const FirmwareMatch wanted : {FirmwareMatch::by_crc, FirmwareMatch::by_name})
        for (const FirmwareKind kind : all_firmware_kinds)
            if (firmware_match(kind, n, image) == wanted) return static_cast<int>(kind);
    return -1;
}
// The file name the page stores an image of that kind under, in the rom folder.
EMSCRIPTEN_KEEPALIVE const char* tavril_firmware_file_name(int kind) {
    return give(std::string(rom_folder_name) + "/" +
                std::string(firmware_file_name(static_cast<FirmwareKind>(kind))));
}
// 1 when the machine runs the image of that kind.
EMSCRIPTEN_KEEPALIVE int tavril_firmware_found(int kind) {
    const FirmwareStatus& f = machine().firmware;
    switch (static_cast<FirmwareKind>(kind)) {
    case FirmwareKind::Basic10: return f.basic10_found;
    case FirmwareKind::Basic11: return f.basic11_found;
    case FirmwareKind::Charset: return f.charset_found;
    case FirmwareKind::SdExt: return f.sd_rom_found;
    }
    return 0;
}

// Media given by the page, already written into the working folder at path,
// go through the menu commands as if the user had chosen that file.
EMSCRIPTEN_KEEPALIVE int tavril_mount_tape(const char* path) {
    Machine& mc = machine();
    web().ui.chosen = path;
    return mount_tape(mc.tape, mc.settings, web().ui, true) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int tavril_unmount_tape() {
    Machine& mc = machine();
    return unmount_tape(mc.tape, mc.settings, web().ui) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void tavril_set_tape_writable(int on) {
    set_tape_write_enabled(machine().settings, on != 0);
    web().ui.media_dirty = true;
}
EMSCRIPTEN_KEEPALIVE void tavril_tape_wind(int wind) {
    tape_panel_wind(machine().tape, web().ui, static_cast<TapeWind>(wind));
}
// The tape panel's program list, one line each.
EMSCRIPTEN_KEEPALIVE const char* tavril_tape_programs() {
    std::string all;
    for (const std::string& line : tape_program_lines(machine().tape)) all += line + "\n";
    return give(all);
}
// Writes a modified tape and card back to their files; 1 when all is saved.
EMSCRIPTEN_KEEPALIVE int tavril_flush_media() { return flush_media(machine()).empty() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* tavril_tape_path() { return give(machine().settings.tape_path); }
EMSCRIPTEN_KEEPALIVE const char* tavril_sd_path() { return give(machine().sd.sd_path); }

// An SD card image (the SD extension of the settings reads it).
EMSCRIPTEN_KEEPALIVE int tavril_load_sd(const char* path) {
    web().ui.chosen = path;
    load_sd_command(session());
    return machine().sd.sd_capacity != 0 ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void tavril_unload_sd() { unload_sd_command(session()); }
// A cartridge (.bin), mapped at 0x8000 by a hard reset.
EMSCRIPTEN_KEEPALIVE int tavril_load_cartridge(const char* path) {
    web().ui.chosen = path;
    load_cartridge_command(session());
    return machine().settings.cartridge_path.empty() ? 0 : 1;
}
// A snapshot (.mrx) in the working folder, restored: 0 when refused (the
// page shows tavril_last_text()).
EMSCRIPTEN_KEEPALIVE int tavril_restore_snapshot(const char* path) {
    const SnapshotResult r = snapshot_read(session(), path);
    if (r == SnapshotResult::ok) return 1;
    give(snapshot_result_text(r, machine().settings.language));
    return 0;
}
EMSCRIPTEN_KEEPALIVE const char* tavril_last_text() { return web().text.c_str(); }

// "Paste text": the desktop's keyboard simulation with a UTF-8 text. The
// machine is paused meanwhile and the simulation runs it, a bounded number
// of steps each tavril_paste_tick, as the desktop's timer does; refresh: the
// screen is shown after each line. 0 when there is nothing to type.
// The typing goes on until the machine has read every character: a program
// that never reads its keyboard leaves it waiting until Quit.
EMSCRIPTEN_KEEPALIVE int tavril_paste(const char* text, int refresh) {
    WebMachine& w = web();
    KeySimTarget target{machine()};
    if (w.sim.sim_state != SimState::idle) tavril_paste_quit();
    simulation_begin(w.sim, target, machine().paused);
    // A final line end is the simulation's own (one given is dropped), so
    // that a text ending with RUN does not wait for the program to read
    // its keyboard again.
    std::string_view typed = text;
    if (typed.ends_with('\n')) typed.remove_suffix(1);
    if (!load_typing_utf8(w.sim, typed)) return 0;
    w.sim.max_steps_per_tick = paste_steps_per_tick;
    w.sim.sim_mode = refresh ? SimMode::refresh : SimMode::no_display;
    w.sim.sim_state = SimState::pending;
    w.pasting = true;
    set_paused(session(), true);
    return 1;
}
// One tick of the typing; 1 while it goes on.
EMSCRIPTEN_KEEPALIVE int tavril_paste_tick() {
    WebMachine& w = web();
    if (!w.pasting) return 0;
    KeySimTarget target{machine()};
    if (w.sim.sim_state == SimState::pending &&
        simulation_tick(w.sim, target) == SimTick::finished) {
        refresh_screen(machine());
        tavril_paste_quit();
        return 0;
    }
    return 1;
}
// The typing stopped (done, or the user quits): the pause as it was.
EMSCRIPTEN_KEEPALIVE void tavril_paste_quit() {
    WebMachine& w = web();
    if (!w.pasting) return;
    w.pasting = false;
    KeySimTarget target{machine()};
    const bool saved_pause = simulation_end(w.sim, target);
    machine().skip_frame_present = false;
    set_paused(session(), saved_pause);
}

// The on-screen keyboard: a key slot down or up.
EMSCRIPTEN_KEEPALIVE void tavril_graphic_key(int slot, int down) {
    Machine& mc = machine();
    GraphicKeyboard& kb = web().graphic_keyboard;
    const KeyEffect effect = down ? graphic_key_press(kb, mc.m.port_latch, slot)
                                  : graphic_key_release(kb, mc.m.port_latch, slot);
    if (effect == KeyEffect::raise_nmi) raise_nmi(mc);
}
EMSCRIPTEN_KEEPALIVE int tavril_key_slot_count() { return graphic_key_count; }
EMSCRIPTEN_KEEPALIVE const char* tavril_key_slot_name(int slot) {
    return give(slot >= 0 && slot < graphic_key_count ? key_slots[slot].name : "");
}

// The status line's four fields (0 machine, 1 tape, 2 SD card, 3 cartridge).
EMSCRIPTEN_KEEPALIVE const char* tavril_status(int field) {
    const Machine& mc = machine();
    switch (field) {
    case 0: return give(status_machine_text(mc.settings));
    case 1: return give(tape_status_text(mc.tape, mc.settings));
    case 2: return give(status_sd_text(mc.sd));
    default: return give(status_cartridge_text(mc.settings));
    }
}
// 1 once after the media or the pause changed (the page redraws its panels).
EMSCRIPTEN_KEEPALIVE int tavril_take_media_change() {
    WebFrontEnd& ui = web().ui;
    const bool changed = ui.media_dirty || ui.pause_dirty;
    ui.media_dirty = ui.pause_dirty = false;
    return changed ? 1 : 0;
}
// The next message for the user, empty when none is waiting.
EMSCRIPTEN_KEEPALIVE const char* tavril_next_message() {
    std::deque<std::string>& m = web().ui.messages;
    if (m.empty()) return give("");
    std::string line = std::move(m.front());
    m.pop_front();
    return give(line);
}

// A text of the program's table by its name, in the machine's language.
EMSCRIPTEN_KEEPALIVE const char* tavril_text(const char* name) {
    struct Named {
        std::string_view name;
        TextId id;
    };
#define UI_TEXT(number, id_name, french, english) Named{#id_name, TextId::id_name},
    static constexpr Named table[] = {
#include "texts/ui_text.def"
    };
#undef UI_TEXT
    for (const Named& n : table)
        if (n.name == name) return give(std::string(ui_text(n.id, machine().settings.language)));
    return give("?");
}

// The settings of the page's dialog. Each takes effect as on the desktop;
// the ROM, RAM and SD extension restart the machine. The settings file is
// written at once.
EMSCRIPTEN_KEEPALIVE int tavril_setting(const char* name) {
    const Settings& s = machine().settings;
    const std::string_view n = name;
    if (n == "language") return static_cast<int>(s.language);
    if (n == "rom") return static_cast<int>(s.rom_choice);
    if (n == "ram") return static_cast<int>(s.ram_expansion);
    if (n == "khz") return s.cpu_khz;
    if (n == "volume") return s.volume;
    if (n == "sd") return s.sd_controller;
    if (n == "tape_sound") return s.tape_sound;
    if (n == "actual_speed") return s.tape_actual_speed;
    if (n == "tape_writable") return !s.tape_write_protected;
    return -1;
}
EMSCRIPTEN_KEEPALIVE void tavril_apply_settings(int language, int rom, int ram, int khz, int volume,
                                                int sd, int tape_sound, int actual_speed) {
    Session& s = session();
    const Settings& now = s.mc.settings;
    SettingsForm form = form_from_settings(now);
    form.language = static_cast<Language>(language);
    form.rom_choice = static_cast<RomChoice>(rom);
    form.ram_expansion = static_cast<RamExpansion>(ram);
    form.cpu_khz = std::to_string(khz);
    form.volume = volume;
    form.sd_controller = sd != 0;
    form.tape_sound = tape_sound != 0;
    form.actual_speed = actual_speed != 0;
    // The page asks before it applies: the reboot is confirmed here.
    struct PageHost : SettingsApplyHost {
        void apply_language() override {}
        void fit_window_to_zoom() override {}
        bool confirm_reboot() override { return true; }
    } host;
    apply_settings_form(s, form, host);
    save_settings(s.mc.settings, s.folder);
    web().ui.media_dirty = true;
}
EMSCRIPTEN_KEEPALIVE void tavril_save_settings() {
    save_settings(machine().settings, session().folder);
    save_options(session().options, session().folder);
}

// The two joysticks (0 and 1) from the page's gamepads: axes -32768..32767
// and whether a button is down, as the desktop reads a system joystick.
EMSCRIPTEN_KEEPALIVE void tavril_joystick(int which, int x, int y, int button) {
    WebMachine& w = web();
    if (which < 0 || which > 1) return;
    PortLatch& latch = machine().m.port_latch;
    const uint16_t px = joystick_position_from_axis(x);
    const uint16_t py = joystick_position_from_axis(y);
    if (w.joystick_moves[which].moved(px, py)) joystick_move(latch, which + 1, px, py);
    if (w.joystick_button[which] != (button != 0)) {
        w.joystick_button[which] = button != 0;
        joystick_button(latch, which + 1, button != 0);
    }
}

// The printer's output so far (the working folder's printer file is read by
// the page); its lines are on disk once each ends.
EMSCRIPTEN_KEEPALIVE const char* tavril_printer_file() {
    printer_close(session().printer);
    return give((session().folder / printer_file_name).string());
}

// The 25 text rows of the screen, service row first (for a screen reader
// and the page's tests).
EMSCRIPTEN_KEEPALIVE const char* tavril_screen_text() { return give(ef_screen_text(machine().ef)); }

} // extern "C"
