/*
 * Saves the emulated machine to a file and brings it back, with the commands and texts around
 * both. A restore runs in two stages: load_checked reads and checks the whole file into a buffer,
 * and snapshot_read changes the machine's state only once that buffer, the old tape's changes and
 * the memory for the new image are settled. The fast pair shares last_fast_snapshot in the
 * session: a successful save sets it and the restore reads it. The fast commands hold the machine
 * paused while they work; the menu commands take their path from a chooser and report in a message
 * box.
 */
#include "frontend/snapshot_files.h"

#include "core/text_id.h"
#include "core/ui_text.h"
#include "frontend/picture_files.h"
#include "frontend/tape_files.h"
#include "io/files.h"
#include "io/input_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Reading

// Reads and checks the whole file; the machine is not touched.
SnapshotResult load_checked(const std::string& path, std::vector<uint8_t>& buf) {
    std::error_code ec;
    const fs::path p(path);
    // Only regular files pass: a folder or a pipe has no size that the checks below could rely on.
    if (path.empty() || !fs::is_regular_file(fs::status(p, ec)) || ec)
        return SnapshotResult::cannot_open;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) return SnapshotResult::cannot_open;
    if (size < static_cast<std::uintmax_t>(snapshot_fixed_size)) return SnapshotResult::too_short;
    // Bounding the size here keeps a huge file from being read or given memory.
    if (size > static_cast<std::uintmax_t>(snapshot_fixed_size) +
                   static_cast<std::uintmax_t>(tape_max_length))
        return SnapshotResult::bad_length;

    File f = open_input_file(p);
    if (!f) return SnapshotResult::cannot_open;
    // Only the fixed part is read at first, because it holds the tape length that tells how much
    // follows.
    buf.assign(static_cast<std::size_t>(snapshot_fixed_size), 0);
    if (std::fread(buf.data(), 1, buf.size(), f.get()) != buf.size())
        return SnapshotResult::too_short; // shrank since its size was taken

    if (const SnapshotResult fields = snapshot_check_fields(buf, size);
        fields != SnapshotResult::ok)
        return fields;
    // Taken only after the fields passed their check, since this length sizes the buffer and the
    // second read.
    const int32_t length = snapshot_tape_length(buf);

    // Growing the buffer keeps the fixed part at its front; the tape bytes are read in right
    // behind it, so buf ends up with the file's exact content.
    if (!try_resize(buf, static_cast<std::size_t>(snapshot_fixed_size) +
                             static_cast<std::size_t>(length)))
        return SnapshotResult::no_memory;
    const std::size_t tail = static_cast<std::size_t>(length);
    if (tail > 0 && std::fread(buf.data() + snapshot_fixed_size, 1, tail, f.get()) != tail)
        return SnapshotResult::bad_length;                             // shrank meanwhile
    // One more byte must not exist: the read above stops at the expected end and would not notice
    // a longer file.
    if (std::fgetc(f.get()) != EOF) return SnapshotResult::bad_length; // grew meanwhile
    return SnapshotResult::ok;
}

// ---------------------------------------------------------------------------
// Texts

const char* pick(Language language, const char* french, const char* english) {
    // Any language other than English gets the French text.
    return language == Language::english ? english : french;
}

std::string saved_caption(Language language) {
    return std::string(ui_text(TextId::snapshot_saved, language));
}

std::string error_caption(Language language) {
    return std::string(ui_text(TextId::snapshot_error, language));
}

std::string write_error_text(const std::string& path, Language language) {
    return path + "\n" +
           pick(language, "La sauvegarde n'a pas pu être écrite",
                "The snapshot could not be written");
}

} // namespace

bool snapshot_write(const Session& s, const std::string& path) {
    if (path.empty()) return false;
    const TapeDeck& deck = s.mc.tape;
    // A deck whose length does not fit its own image is refused before anything is encoded or
    // written.
    if (deck.length < 0 || static_cast<std::size_t>(deck.length) > deck.image.size()) return false;
    return replace_file(path, {snapshot_encode(s.mc, s.full_screen)});
}

SnapshotResult snapshot_read(Session& session, const std::string& path) {
    Machine& mc = session.mc;
    std::vector<uint8_t> buf;
    const SnapshotResult checked = load_checked(path, buf);
    if (checked != SnapshotResult::ok) return checked;

    // The tape in the deck is replaced below: changes that cannot be written
    // back first would be lost, so the restore stops with the machine as it is.
    if (mc.tape.mounted && mc.tape.modified && !write_back_tape(mc.tape, mc.settings)) {
        session.ui.post_warning(TextId::tape_open_error);
        return SnapshotResult::tape_not_saved;
    }
    // The new tape image, before anything of the machine changes.
    const int32_t tape_length = snapshot_tape_length(buf);
    std::vector<uint8_t> image;
    // Running out of memory can still be reported here without a half-restored machine. A tape of
    // 1000 bytes asks for 1000 plus snapshot_tape_spare, and the copy below fills the first 1000.
    if (!try_resize(image, static_cast<std::size_t>(tape_length) + snapshot_tape_spare))
        return SnapshotResult::no_memory;
    std::copy(buf.begin() + snapshot_fixed_size, buf.end(), image.begin());

    // The settings that shape the machine, then a hard reset that uses them.
    snapshot_apply_settings(mc.settings, buf);
    apply_ram_setting(mc);
    // The reset has to come between the settings and the state: a hard reset mounts
    // settings.tape_path again, which would replace a restored image put in the deck before it.
    hard_reset(session);
    session.ui.zoom_changed();
    // The full-screen flag is set without switching the window.
    session.full_screen = snapshot_apply_state(mc, buf, std::move(image));
    session.ui.media_changed(MediaChange::tape);
    refresh_screen(mc); // the restored picture at once, not at the next frame
    return SnapshotResult::ok;
}

std::string snapshot_result_text(SnapshotResult result, Language language) {
    switch (result) {
    case SnapshotResult::ok: return std::string(ui_text(TextId::snapshot_restored, language));
    case SnapshotResult::cannot_open:
        return pick(language, "Le fichier ne peut pas être ouvert", "The file cannot be opened");
    case SnapshotResult::too_short:
        return pick(language, "Le fichier est trop court pour être une sauvegarde",
                    "The file is too short to be a snapshot");
    case SnapshotResult::bad_length:
        return pick(language, "La taille du fichier ne correspond pas à la longueur de la cassette",
                    "The file size does not match the tape length");
    case SnapshotResult::bad_field:
        return pick(language, "Le fichier contient des valeurs hors limites",
                    "The file holds values out of range");
    case SnapshotResult::no_memory:
        return pick(language, "Mémoire insuffisante pour restaurer la sauvegarde",
                    "Not enough memory to restore the snapshot");
    case SnapshotResult::tape_not_saved:
        return pick(language,
                    "La cassette modifiée n'a pas pu être réécrite : rien n'a été restauré",
                    "The modified tape could not be written back: nothing was restored");
    }
    // Reached only by a value that has no case above.
    return {};
}

bool fast_snapshot_save(Session& s) {
    Machine& mc = s.mc;
    const bool was_paused = mc.paused;
    set_paused(s, true);
    const Language language = mc.settings.language;
    const std::optional<std::string> path = first_free_number(s.folder.string(), ".mrx");
    bool written = false;
    std::string text;
    std::string caption = error_caption(language);
    if (!path) {
        text = ui_text(TextId::snapshot_limit, language);
    } else if (snapshot_write(s, *path)) {
        written = true;
        // Set only after a successful write, so a failed save leaves the fast restore with the
        // previous snapshot.
        s.last_fast_snapshot = *path;
        text = *path;
        caption = saved_caption(language);
    } else {
        text = write_error_text(*path, language);
    }
    if (!s.full_screen) s.ui.show_message(text, caption);
    // Puts back the state found on entry rather than resuming, so a machine that was already
    // paused stays paused.
    set_paused(s, was_paused);
    return written;
}

std::optional<SnapshotResult> fast_snapshot_restore(Session& s) {
    // No value means that there was nothing to restore, which a caller can tell from a restore
    // that failed.
    if (s.last_fast_snapshot.empty()) return std::nullopt;
    const bool was_paused = s.mc.paused;
    set_paused(s, true);
    const SnapshotResult result = snapshot_read(s, s.last_fast_snapshot.string());
    set_paused(s, was_paused);
    return result;
}

void save_snapshot_command(Session& s) {
    const std::optional<std::string> chosen = s.ui.choose_file_to_save(FileKind::Snapshot);
    // An empty path counts as a cancelled chooser.
    if (!chosen || chosen->empty()) return;
    const Language language = s.mc.settings.language;
    if (snapshot_write(s, *chosen)) {
        s.ui.file_used(FileKind::Snapshot, *chosen);
        s.ui.show_message(*chosen, saved_caption(language));
    } else
        s.ui.show_message(write_error_text(*chosen, language), error_caption(language));
}

void restore_snapshot_command(Session& s) {
    const std::optional<std::string> chosen = s.ui.choose_file(FileKind::Snapshot);
    if (!chosen || chosen->empty()) return;
    const SnapshotResult result = snapshot_read(s, *chosen);
    // The restored language chooses the texts of a loaded file.
    const Language language = s.mc.settings.language;
    if (result == SnapshotResult::ok) {
        s.ui.file_used(FileKind::Snapshot, *chosen);
        s.ui.media_changed(MediaChange::model);
        s.ui.show_message(*chosen, snapshot_result_text(result, language));
    } else {
        // Each failure returns before the settings are applied, so the language here is still the
        // one in use before the attempt.
        s.ui.show_message(*chosen + "\n" + snapshot_result_text(result, language),
                          error_caption(language));
    }
}
