#include "frontend/tape_files.h"

#include "core/text_id.h"
#include "io/files.h"
#include "io/input_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Every panel and view that shows the deck.
void refresh_all_views(Host& host) { host.media_changed(MediaChange::tape); }

struct LoadedTape {
    std::vector<uint8_t> image; // length bytes of file, then the spare bytes
    int length = 0;
};

// Reads a whole tape file. Only regular files of at most tape_max_length
// bytes are accepted; with create, a missing file is first created empty.
std::optional<LoadedTape> load_tape_file(const std::string& name, bool create) {
    if (name.empty()) return std::nullopt;
    const fs::path path(name);
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found && create) {
        // Append mode creates without ever truncating anything.
        if (!open_file(path, "ab")) return std::nullopt;
        st = fs::status(path, ec);
    }
    if (ec || !fs::is_regular_file(st)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(tape_max_length)) return std::nullopt;

    File f = open_input_file(path);
    if (!f) return std::nullopt;
    LoadedTape tape;
    tape.length = static_cast<int>(size);
    if (!try_resize(tape.image, static_cast<std::size_t>(tape.length) + tape_spare_bytes))
        return std::nullopt;
    const std::size_t got = std::fread(tape.image.data(), 1, size, f.get());
    if (got != size) return std::nullopt;
    return tape;
}

} // namespace

bool write_back_tape(TapeDeck& deck, const Settings& settings) {
    if (!deck.mounted || settings.tape_path.empty()) return false;
    if (deck.length < 0 || deck.length > static_cast<int>(deck.image.size())) return false;
    if (!replace_file(settings.tape_path, {tape_contents(deck)})) {
        deck.modified = true;
        return false;
    }
    deck.modified = false;
    return true;
}

bool flush_tape(TapeDeck& deck, const Settings& settings) {
    if (!deck.mounted || !deck.modified) return true;
    return write_back_tape(deck, settings);
}

bool unmount_tape(TapeDeck& deck, Settings& settings, FrontEnd& host) {
    // A tape whose changes cannot be written back stays in the deck, so that
    // nothing recorded is lost; the user is told and may try again.
    if (deck.mounted && deck.modified && !write_back_tape(deck, settings)) {
        host.post_warning(TextId::tape_open_error);
        return false;
    }
    tape_eject(deck);
    settings.tape_write_protected = true;
    settings.tape_actual_speed = false;
    settings.tape_path.clear();
    refresh_all_views(host);
    return true;
}

bool mount_tape(TapeDeck& deck, Settings& settings, FrontEnd& host, bool interactive) {
    if (interactive) {
        if (deck.mounted && !unmount_tape(deck, settings, host)) return true;
        std::optional<std::string> chosen = host.choose_file(FileKind::Tape);
        if (!chosen) {
            settings.tape_path.clear();
            return false;
        }
        settings.tape_path = std::move(*chosen);
        settings.tape_write_protected = true;
        settings.tape_actual_speed = false;
    } else if (deck.mounted && deck.modified && !write_back_tape(deck, settings)) {
        // The file could not take the changes: re-reading it would lose them.
        // Keep the image in memory, rewound, still marked modified.
        deck.position = 0;
        refresh_all_views(host);
        return true;
    }

    std::optional<LoadedTape> loaded = load_tape_file(settings.tape_path, interactive);
    if (!loaded) {
        tape_eject(deck);
        settings.tape_path.clear();
        if (interactive) host.post_warning(TextId::tape_open_error);
        refresh_all_views(host);
        return false;
    }
    tape_insert(deck, std::move(loaded->image), loaded->length);
    refresh_all_views(host);
    if (interactive) host.file_used(FileKind::Tape, settings.tape_path);
    return true;
}

std::string tape_status_text(const TapeDeck& deck, const Settings& settings) {
    if (!deck.mounted) return {};
    return tape_status_counter_text(deck) + (settings.tape_write_protected ? "(R) " : "(W) ") +
           fs::path(settings.tape_path).filename().string();
}

bool mount_tape_bytes(TapeDeck& deck, Settings& settings, FrontEnd& host,
                      std::span<const uint8_t> bytes, std::string name) {
    if (deck.mounted && !unmount_tape(deck, settings, host)) return false;
    std::vector<uint8_t> image;
    if (bytes.size() > static_cast<std::size_t>(tape_max_length) ||
        !try_resize(image, bytes.size() + tape_spare_bytes)) {
        refresh_all_views(host);
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), image.begin());
    tape_insert(deck, std::move(image), static_cast<int>(bytes.size()));
    settings.tape_path = std::move(name);
    settings.tape_write_protected = true;
    settings.tape_actual_speed = false;
    refresh_all_views(host);
    return true;
}
