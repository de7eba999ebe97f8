/*
 * Carries out the commands that load, create, unload and save media and screenshots, and builds
 * the texts and sizes the window shows for them. Commands that replace a tape or a card first get
 * the old one's changes written out, then ask for a file, act on it and tell the front end.
 * Failures are reported in message boxes, except when flushing all media, which returns its report
 * as text. The card's own path is the reference, and the settings are brought into line after a
 * change.
 */
#include "frontend/shell_commands.h"

#include <cstdio>
#include <optional>

#include "core/ui_text.h"
#include "frontend/picture_files.h"
#include "frontend/sd_files.h"
#include "frontend/tape_files.h"
#include "io/files.h"
#include "machine/machine.h"

FileKindInfo file_kind_info(FileKind kind) {
    switch (kind) {
    case FileKind::Cartridge: return {"BIN Files (*.bin);;All Files (*)", "bin"};
    case FileKind::Tape: return {"K7 Files (*.k7);;All Files (*)", "k7"};
    case FileKind::SdCard: return {"SD Files (*.sd);;All Files (*)", "sd"};
    case FileKind::Screenshot: return {"Bitmap Files (*.bmp)", "bmp"};
    case FileKind::Snapshot: return {"Tavril Save File (*.mrx);;All Files (*)", "mrx"};
    case FileKind::TextFile: return {"Listings (*.txt);;All Files (*)", "txt"};
    case FileKind::Binary: return {"Binary files (*.bin);;All Files (*)", "bin"};
    }
    // Reached only for a value outside the enumerators; each one returns from the switch.
    return {"All Files (*)", ""};
}

std::string file_kind_preset(FileKind kind, const Session& session) {
    const Machine& mc = session.mc;
    const Settings& s = mc.settings;
    switch (kind) {
    case FileKind::Cartridge: return s.cartridge_path;
    case FileKind::Tape: return s.tape_path;
    // Taken from the card itself, not from the settings, which only receive a copy in
    // after_sd_change.
    case FileKind::SdCard: return mc.sd.sd_path;
    case FileKind::Screenshot: return session.file("tavril.bmp").string();
    case FileKind::Snapshot: return session.file("tavril.mrx").string();
    case FileKind::TextFile: return s.text_file_path;
    case FileKind::Binary: return {};
    }
    return {};
}

std::string file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(slash + 1));
}

std::string status_machine_text(const Settings& settings) {
    char text[64];
    // The memory figure counts the 16K base as one more step: an expansion value of 1 shows (1 +
    // 1) * 16 = 32K.
    std::snprintf(text, sizeof text, "VG5000 v1.%i  %iK  %ikHz", to_int(settings.rom_choice),
                  (to_int(settings.ram_expansion) + 1) * 16, settings.cpu_khz);
    return text;
}

std::string status_sd_text(const SdCard& card) {
    if (card.sd_path.empty()) return {};
    char text[32];
    // Both numbers are bytes shifted down to units of 1024, so 1048576 shows as 1024. The trailing
    // space separates them from the file name.
    std::snprintf(text, sizeof text, "%04d/%04d ", card.sd_address >> 10, card.sd_capacity >> 10);
    return text + file_name_of(card.sd_path);
}

std::string status_cartridge_text(const Settings& settings) {
    if (settings.cartridge_path.empty()) return {};
    return file_name_of(settings.cartridge_path);
}

ScreenSize screen_size_for_zoom(int zoom_width, int zoom_height) {
    // A zoom of 100 is 336 by 270 pixels, and adding 50 before the division rounds to the nearest
    // pixel. A zoom of 200 gives 67250 / 100 = 672 and 54050 / 100 = 540.
    return {(zoom_width * 336 + 50) / 100, (zoom_height * 270 + 50) / 100};
}

// The inverse of screen_size_for_zoom, rounded by adding half the divisor: 672 pixels give 67368 /
// 336 = 200. One percent is more than two pixels on either axis, so a positive zoom survives the
// trip to pixels and back.
void zoom_for_screen_size(ScreenSize size, int& zoom_width, int& zoom_height) {
    zoom_width = (size.width * 100 + 168) / 336;
    zoom_height = (size.height * 100 + 135) / 270;
}

namespace {

// French is the fallback for any language other than English.
const char* pick(Language language, const char* french, const char* english) {
    return language == Language::english ? english : french;
}

std::string text_of(const Machine& mc, TextId id) {
    return std::string(ui_text(id, mc.settings.language));
}

void tell_sd_not_saved(Session& s) {
    const Machine& mc = s.mc;
    const Language language = mc.settings.language;
    s.ui.show_message(mc.sd.sd_path + "\n" +
                          pick(language,
                               "Les modifications de la carte SD n'ont pas pu être écrites "
                               "dans ce fichier ; elles sont gardées en mémoire.",
                               "The SD card's changes could not be written to this file; "
                               "they are kept in memory."),
                      "Erreur");
}

// Copies the path from the card whatever the outcome was, so the settings name the card actually
// held even after a failed load. The copy precedes the notification, so a front end that reads the
// settings then sees the new path.
void after_sd_change(Session& s) {
    s.mc.settings.sd_path = s.mc.sd.sd_path;
    s.ui.media_changed(MediaChange::sd_card);
}

} // namespace

void load_sd_command(Session& s) {
    Machine& mc = s.mc;
    // Done before the chooser opens: when the old card's changes cannot be written, the command
    // stops with that card still in place and the user is not asked for a file in vain.
    if (flush_sd(mc.sd) != SdResult::ok) {
        tell_sd_not_saved(s);
        return;
    }
    std::optional<std::string> chosen = s.ui.choose_file(FileKind::SdCard);
    if (!chosen || chosen->empty()) return;
    const SdResult result = load_sd(mc.sd, *chosen);
    // Loading can report a failed write too, despite the flush above, so the result is checked
    // again.
    if (result == SdResult::write_failed) tell_sd_not_saved(s);
    if (result == SdResult::no_memory) tell_sd_no_memory(s);
    // Only a card that really loaded is reported as used, whereas after_sd_change runs for each
    // result.
    if (result == SdResult::ok) s.ui.file_used(FileKind::SdCard, *chosen);
    after_sd_change(s);
}

namespace {

// Makes path an empty file (replacing one that is there); the user is told
// when it cannot be made.
bool make_empty_file(Session& s, const std::string& path) {
    if (replace_file(path, {})) return true;
    s.ui.show_message(path + "\n" + text_of(s.mc, TextId::file_not_created),
                      text_of(s.mc, TextId::file_error_title));
    return false;
}

} // namespace

void new_tape_command(Session& s) {
    Machine& mc = s.mc;
    // The old tape must be unmounted before a file is chosen and emptied, since that file may be
    // the very one it came from. Cancelling the chooser afterwards leaves the old tape unmounted.
    if (mc.tape.mounted && !unmount_tape(mc.tape, mc.settings, s.ui)) return;
    const std::optional<std::string> chosen = s.ui.choose_file_to_save(FileKind::Tape);
    if (!chosen || chosen->empty() || !make_empty_file(s, *chosen)) return;
    // mount_tape is given the settings and no path of its own, so the path has to be stored first.
    mc.settings.tape_path = *chosen;
    if (!mount_tape(mc.tape, mc.settings, s.ui, false)) return;
    // A new tape is there to be written on.
    mc.settings.tape_write_protected = false;
    mc.settings.tape_actual_speed = false;
    s.ui.file_used(FileKind::Tape, *chosen);
    s.ui.media_changed(MediaChange::tape);
}

void new_sd_command(Session& s) {
    Machine& mc = s.mc;
    // Has to precede make_empty_file, which would replace the contents if the user picked the
    // current card's file.
    if (flush_sd(mc.sd) != SdResult::ok) {
        tell_sd_not_saved(s);
        return;
    }
    const std::optional<std::string> chosen = s.ui.choose_file_to_save(FileKind::SdCard);
    if (!chosen || chosen->empty() || !make_empty_file(s, *chosen)) return;
    const SdResult result = load_sd(mc.sd, *chosen);
    if (result == SdResult::write_failed) tell_sd_not_saved(s);
    if (result == SdResult::ok) s.ui.file_used(FileKind::SdCard, *chosen);
    after_sd_change(s);
}

void unload_sd_command(Session& s) {
    // A failed write is told to the user, and the settings then take whatever path the card still
    // holds.
    if (unload_sd(s.mc.sd) == SdResult::write_failed) tell_sd_not_saved(s);
    after_sd_change(s);
}

namespace {

// The box of a screenshot written to path, or not.
void tell_screenshot(Session& s, const std::string& path, bool written) {
    const Machine& mc = s.mc;
    if (written) {
        s.ui.show_message(path, text_of(mc, TextId::screenshot_saved));
        return;
    }
    s.ui.show_message(path + "\n" +
                          pick(mc.settings.language, "La copie d'écran n'a pas pu être écrite",
                               "The screenshot could not be written"),
                      text_of(mc, TextId::screenshot_error));
}

} // namespace

bool fast_screenshot(Session& s) {
    Machine& mc = s.mc;
    // Remembered so that a machine already paused stays paused at the end. No return may be added
    // before the closing set_paused, or the machine would stay stopped.
    const bool was_paused = mc.paused;
    set_paused(s, true);
    // Gives no path when no free number is left; nothing is written then and the function returns
    // false.
    const std::optional<std::string> path = first_free_number(s.folder.string(), ".bmp");
    bool written = false;
    if (path) written = screenshot_write(machine_frame(mc), *path);
    // In full screen no box appears, whether the picture was written or not; the return value is
    // then the only sign of the outcome.
    if (!s.full_screen) {
        if (path)
            tell_screenshot(s, *path, written);
        else
            s.ui.show_message(text_of(mc, TextId::screenshot_limit),
                              text_of(mc, TextId::screenshot_error));
    }
    set_paused(s, was_paused);
    return written;
}

void save_screenshot_command(Session& s) {
    const std::optional<std::string> chosen = s.ui.choose_file_to_save(FileKind::Screenshot);
    if (!chosen || chosen->empty()) return;
    tell_screenshot(s, *chosen, screenshot_write(machine_frame(s.mc), *chosen));
}

// Tries the tape and the card independently, so a failure of the first does not keep the second
// from being written. The result is empty when both succeed; otherwise each loss adds its path and
// a sentence on separate lines. Nothing is shown here, so the caller has to present the text.
std::string flush_media(Machine& mc) {
    std::string lost;
    const Language language = mc.settings.language;
    if (!flush_tape(mc.tape, mc.settings))
        lost += mc.settings.tape_path + "\n" +
                pick(language, "La cassette modifiée n'a pas pu être écrite.",
                     "The modified tape could not be written.") +
                "\n";
    if (flush_sd(mc.sd) != SdResult::ok)
        lost += mc.sd.sd_path + "\n" +
                pick(language, "La carte SD modifiée n'a pas pu être écrite.",
                     "The modified SD card could not be written.") +
                "\n";
    return lost;
}
