// What the desktop's file choosers remember, in our options file: the
// folder of the last file of each kind (where that kind's chooser starts)
// and the File > Recent list of the last ten tapes, cards, cartridges and
// snapshots. Also which kind of dialog each kind of choice is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/options_file.h"

class Session;

inline constexpr std::size_t recent_file_limit = 10;

struct RecentFile {
    FileKind kind;
    std::string path;
    bool operator==(const RecentFile&) const = default;
};

// True for the kinds the recent list keeps: tapes, SD cards, cartridges,
// snapshots.
bool kept_in_recent_list(FileKind kind);

// The list, the most recent first ("recent.N" keys; unknown entries are
// skipped).
std::vector<RecentFile> recent_files(const Options& options);
// Puts path first in the list (once: an older entry of the same file goes),
// keeping at most recent_file_limit entries. Kinds the list does not keep
// and empty paths change nothing.
void note_recent_file(Options& options, FileKind kind, std::string_view path);
// Removes path from the list (a file that could not be opened again).
void forget_recent_file(Options& options, std::string_view path);

// The folder of the last file of the kind chosen ("folders.KIND"), empty
// when none was.
std::string last_folder(const Options& options, FileKind kind);
// Remembers the folder of path as the kind's.
void note_chosen_file(Options& options, FileKind kind, std::string_view path);

// Where a chooser of the kind starts: a folder and the name preselected in
// it. The folder of the last file of that kind; without one, the folder of
// the kind's current file, else the working folder. The name is the current
// file's when it lies in that folder, else the kind's default name
// ("tavril.bmp", "tavril.mrx") or none.
struct ChooserStart {
    std::string folder;
    std::string file_name;
};
ChooserStart chooser_start(const Session& s, FileKind kind);

// Loads open a dialog for an existing file; saves one that asks before
// replacing a file.
enum class FileDialogKind { open, save };
