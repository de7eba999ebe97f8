/*
 * Connects the machine to the front end and to the files of the working folder. The nested host
 * passes the machine's events to ui and its printed bytes to the printer file. hard_reset is the
 * centre: it brings in the user ROM, resets the machine, then loads the key map, tape, SD card and
 * cartridge again. The cartridge commands change the path in the settings and rely on that reset
 * to do the rest.
 */
#include "frontend/session.h"

#include "core/text_id.h"
#include "core/ui_text.h"
#include "frontend/key_map_file.h"
#include "frontend/sd_files.h"
#include "frontend/tape_files.h"
#include "io/files.h"
#include "io/input_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

void Session::MachineHost::post_warning(TextId text_id) { session_.ui.post_warning(text_id); }

void Session::MachineHost::media_changed(MediaChange what) { session_.ui.media_changed(what); }

void Session::MachineHost::frame_ready(const FrameBuffer& frame) { session_.ui.frame_ready(frame); }

bool Session::MachineHost::shows_pictures() const { return session_.ui.shows_pictures(); }

bool Session::MachineHost::print_byte(uint8_t byte) {
    // An empty folder means the current directory, which is spelled "." here so that the printer
    // file is given a real directory.
    return printer_write(session_.printer,
                         session_.folder.empty() ? fs::path(".") : session_.folder, byte);
}

// host_ refers back to this session and mc is given host_, so a Session must stay at one address
// while its machine is in use.
Session::Session(FrontEnd& front_end, fs::path working_folder)
    : ui(front_end), host_(*this), mc(host_), folder(std::move(working_folder)) {}

fs::path Session::file(std::string_view name) const {
    return folder.empty() ? fs::path(name) : folder / name;
}

void set_paused(Session& s, bool paused) {
    // Changed before the front end is told, so that code reached from pause_changed already finds
    // the new state in the machine.
    s.mc.paused = paused;
    s.ui.pause_changed(paused);
}

namespace {

// What reading "tavril.rom" found: status ok when it was read, then bytes
// (up to one past the format, which tells a longer file).
struct UserRomRead {
    InputStatus status = InputStatus::missing;
    std::size_t bytes = 0;
};

std::string user_rom_read_problem(const UserRomRead& read, const fs::path& path) {
    // A whole ROM, with or without its patch addresses, says nothing: no text is built.
    if (read.status == InputStatus::ok &&
        (read.bytes == rom_size || read.bytes == user_rom_file_size))
        return {};
    const std::string name = path.string();
    const std::string kept = ": the user ROM is left as it was, without patches";
    if (read.status != InputStatus::ok) return name + " " + input_status_text(read.status) + kept;
    if (read.bytes == 0) return name + " is empty" + kept;
    if (read.bytes < rom_size)
        return name + " holds " + std::to_string(read.bytes) + " of " + std::to_string(rom_size) +
               " bytes: the rest of the user ROM is left as it was, without patches";
    if (read.bytes > user_rom_file_size)
        return name + " is longer than " + std::to_string(user_rom_file_size) +
               " bytes: only its first " + std::to_string(user_rom_file_size) + " bytes are read";
    // Here the ROM itself is whole and only the patch table is cut, so the message counts the
    // bytes past rom_size rather than those of the whole file.
    if (read.bytes > rom_size && read.bytes < user_rom_file_size)
        return name + " ends inside its patch addresses (" + std::to_string(read.bytes - rom_size) +
               " of " + std::to_string(user_rom_patch_bytes) +
               " bytes): an address it does not hold whole is not patched";
    return {};
}

} // namespace

std::string read_user_rom(Machine& mc, const fs::path& path) {
    UserRomRead read;
    File in = open_input_file(path);
    // On the stack: a buffer of the heap would be zeroed and freed at every hard reset.
    std::array<uint8_t, user_rom_file_size + 1> bytes;
    std::size_t got = 0;
    if (!in) {
        read.status = unopened_input_status(path);
    } else {
        // Asks for one byte more than the format holds; getting it is how a file that is too long
        // shows itself, with no separate size query.
        got = std::fread(bytes.data(), 1, bytes.size(), in.get());
        // A short count can mean the end of the file or a failed read, and only ferror tells them
        // apart. A short file still counts as ok and its bytes are used; after an error they are
        // all dropped.
        read.status = std::ferror(in.get()) ? InputStatus::unreadable : InputStatus::ok;
        read.bytes = got;
    }
    // The array is not initialised, so only the bytes really read are passed on, without the extra
    // one of a longer file.
    if (read.status == InputStatus::ok)
        set_user_rom(mc, std::span<const uint8_t>(bytes.data(), std::min(got, user_rom_file_size)));
    else
        set_user_rom(mc, {}); // the ROM as it was, without patches
    return user_rom_read_problem(read, path);
}

void tell_sd_no_memory(Session& s) {
    const Language language = s.ui.fixed_box_language();
    s.ui.show_message(std::string(ui_text(TextId::sd_no_memory, language)),
                      std::string(ui_text(TextId::sd_no_memory_caption, language)));
}

void hard_reset(Session& s) {
    Machine& mc = s.mc;
    const bool was_paused = mc.paused;
    // Paused while the ROM and media are exchanged; the last line puts back the state found on
    // entry, so a machine that was paused stays paused. With the debugger open, neither call is
    // made.
    if (!s.debugger_open) set_paused(s, true);
    s.ui.display_setup();
    // Comes before the machine's reset, which maps the ROM image.
    if (mc.settings.rom_choice == RomChoice::user_rom) {
        if (const std::string problem = read_user_rom(mc, s.file("tavril.rom")); !problem.empty())
            s.ui.own_file_notice(problem);
    }
    // The overload that takes a Machine, not a call of this function to itself.
    hard_reset(mc);
    // The debugger's patches live in the ROM image itself, which the reset
    // maps again; a user ROM is read again from its file.
    if (mc.settings.rom_choice == RomChoice::user_rom) s.rom_patched = false;
    if (s.rom_patched)
        s.ui.notice(std::string(ui_text(TextId::debugger_patch_stays, mc.settings.language)));
    const fs::path key_dir = s.folder.empty() ? fs::path(".") : s.folder;
    const KeyMapFileRead keys = key_map_load_file(mc.key_map, key_dir);
    if (const std::string problem = key_map_read_problem(keys, key_dir); !problem.empty())
        s.ui.own_file_notice(problem);
    mount_tape(mc.tape, mc.settings, s.ui, false);
    mc.sd.sd_path = mc.settings.sd_path;
    if (reload_sd(mc.sd) == SdResult::no_memory) tell_sd_no_memory(s);
    // reload_sd empties the path of a card it cannot read, and copying it back makes the settings
    // forget it too. A file that is too large keeps its path and is tried again at the next reset.
    mc.settings.sd_path = mc.sd.sd_path;
    reload_cartridge(s);
    s.ui.media_changed(MediaChange::model);
    if (!s.debugger_open) set_paused(s, was_paused);
}

void reload_cartridge(Session& s) {
    Machine& mc = s.mc;
    // A reference into the settings: clearing it below makes them forget a cartridge file that
    // cannot be opened, so later resets do not try it again.
    std::string& path = mc.settings.cartridge_path;
    if (path.empty()) {
        remove_cartridge(mc);
        return;
    }
    File in = open_input_file(path);
    if (!in) {
        path.clear();
        remove_cartridge(mc);
        return;
    }
    // At most 32 768 bytes; a longer file is cut.
    std::array<uint8_t, cartridge_size> image{};
    // got may be less than the array; only that many bytes are handed over as the cartridge.
    const std::size_t got = std::fread(image.data(), 1, image.size(), in.get());
    insert_cartridge(mc, std::span<const uint8_t>(image.data(), got));
    s.ui.media_changed(MediaChange::cartridge);
}

void load_cartridge_command(Session& s) {
    Machine& mc = s.mc;
    // The old cartridge goes before the chooser opens, so a cancelled choice leaves the machine
    // without one and without a reset.
    mc.settings.cartridge_path.clear();
    remove_cartridge(mc);
    std::optional<std::string> chosen = s.ui.choose_file(FileKind::Cartridge);
    if (!chosen || chosen->empty()) return;
    mc.settings.cartridge_path = *chosen;
    // The reset inserts the cartridge through reload_cartridge, which empties the path when the
    // file cannot be opened. The test after it therefore reports only a file that was opened as
    // used.
    hard_reset(s);
    if (!mc.settings.cartridge_path.empty()) s.ui.file_used(FileKind::Cartridge, *chosen);
}

void unload_cartridge_command(Session& s) {
    // Emptied before the reset, or reload_cartridge would insert the same file again.
    s.mc.settings.cartridge_path.clear();
    remove_cartridge(s.mc);
    s.ui.media_changed(MediaChange::cartridge);
    hard_reset(s);
}
