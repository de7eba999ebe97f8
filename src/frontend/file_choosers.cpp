/*
 * Keeps the recent files and the last folder of each kind as text in the options, and works out
 * from them where a file chooser opens. No list is held in memory between calls: a change reads
 * the entries back with recent_files, edits them and stores the whole list again, so entries that
 * no longer parse drop out at the next change.
 */
#include "frontend/file_choosers.h"

#include <algorithm>
#include <filesystem>

#include "frontend/session.h"
#include "frontend/shell_commands.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view recent_key = "recent";

struct KindName {
    FileKind kind;
    std::string_view name;
};
// These names are written to the options, both before the path of a recent file and in the
// "folders." keys. Changing one makes the entries saved under the old name unknown and their
// folder forgotten.
constexpr KindName kind_names[] = {
    {FileKind::Tape, "tape"},
    {FileKind::SdCard, "sd"},
    {FileKind::Cartridge, "cartridge"},
    {FileKind::Snapshot, "snapshot"},
    {FileKind::Screenshot, "screenshot"},
    {FileKind::TextFile, "text"},
    {FileKind::Binary, "binary"},
};

std::string_view kind_name(FileKind kind) {
    for (const KindName& k : kind_names)
        if (k.kind == kind) return k.name;
    return {};
}

std::optional<FileKind> kind_named(std::string_view name) {
    for (const KindName& k : kind_names)
        if (k.name == name) return k.kind;
    return std::nullopt;
}

// A list entry is "KIND:PATH".
std::string entry_text(const RecentFile& f) {
    return std::string(kind_name(f.kind)) + ":" + f.path;
}

void store(Options& options, const std::vector<RecentFile>& files) {
    std::vector<std::string> items;
    for (const RecentFile& f : files) items.push_back(entry_text(f));
    options.set_list(recent_key, items);
}

std::string folder_of(std::string_view path) { return fs::path(path).parent_path().string(); }

} // namespace

bool kept_in_recent_list(FileKind kind) {
    return kind == FileKind::Tape || kind == FileKind::SdCard || kind == FileKind::Cartridge ||
           kind == FileKind::Snapshot;
}

std::vector<RecentFile> recent_files(const Options& options) {
    std::vector<RecentFile> files;
    for (const std::string& item : options.list(recent_key)) {
        // Only the first colon separates, so a path may hold others: "tape:a:b.cas" is the tape
        // "a:b.cas".
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos || colon + 1 == item.size()) continue;
        const std::optional<FileKind> kind = kind_named(std::string_view(item).substr(0, colon));
        if (!kind || !kept_in_recent_list(*kind)) continue;
        RecentFile f{*kind, item.substr(colon + 1)};
        if (std::find(files.begin(), files.end(), f) != files.end()) continue;
        files.push_back(std::move(f));
        // Counted after the skips above, so unknown or repeated entries do not use up places.
        if (files.size() == recent_file_limit) break;
    }
    return files;
}

void note_recent_file(Options& options, FileKind kind, std::string_view path) {
    if (!kept_in_recent_list(kind) || path.empty()) return;
    std::vector<RecentFile> files = recent_files(options);
    // Compares the path alone, so a file noted before as another kind moves to the front under the
    // new kind.
    std::erase_if(files, [&](const RecentFile& f) { return f.path == path; });
    files.insert(files.begin(), RecentFile{kind, std::string(path)});
    if (files.size() > recent_file_limit) files.resize(recent_file_limit);
    store(options, files);
}

void forget_recent_file(Options& options, std::string_view path) {
    std::vector<RecentFile> files = recent_files(options);
    std::erase_if(files, [&](const RecentFile& f) { return f.path == path; });
    store(options, files);
}

std::string last_folder(const Options& options, FileKind kind) {
    return options.text("folders." + std::string(kind_name(kind)));
}

void note_chosen_file(Options& options, FileKind kind, std::string_view path) {
    const std::string folder = folder_of(path);
    // A bare file name has no folder part; the folder remembered before is then kept.
    if (folder.empty()) return;
    options.set_text("folders." + std::string(kind_name(kind)), folder);
}

ChooserStart chooser_start(const Session& s, FileKind kind) {
    // file_kind_preset: the current file of the kind, or the default name in
    // the working folder.
    const std::string preset = file_kind_preset(kind, s);
    ChooserStart start;
    start.folder = last_folder(s.options, kind);
    if (start.folder.empty()) start.folder = preset.empty() ? s.folder.string() : folder_of(preset);
    // With "/games" remembered and "/tapes/a.cas" as the preset, a tape chooser opens in "/games"
    // with no name, since the preset is not there. Screenshots and snapshots take the preset's
    // file name in either case.
    if (!preset.empty() && fs::path(folder_of(preset)) == fs::path(start.folder))
        start.file_name = fs::path(preset).filename().string();
    else if (kind == FileKind::Screenshot || kind == FileKind::Snapshot)
        start.file_name = fs::path(preset).filename().string();
    return start;
}
