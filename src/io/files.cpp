/*
 * Opens files as handles that close themselves, and replaces a file by renaming a finished
 * temporary file over it. The FileReplacement constructor resolves links, checks the target and
 * creates the temporary file; the caller then writes through file() and ends with commit(). A
 * constructor that returns early leaves no handle, which ok() reports. While temporary_ holds a
 * path the destructor removes that file, and only a successful rename clears it.
 */
#include "io/files.h"

#include <optional>
#include <string>
#include <utility>

namespace fs = std::filesystem;

File open_file(const fs::path& path, const char* mode) {
    return File(std::fopen(path.string().c_str(), mode));
}

namespace {

// A name beside target that did not exist, created exclusively.
std::optional<std::pair<fs::path, File>> create_temporary_beside(const fs::path& target) {
    // Short names, so that a target with a name of the longest length the
    // system allows can be replaced too.
    const fs::path folder = target.parent_path();
    for (int n = 0; n < 100; ++n) {
        fs::path candidate = folder / (".tavril" + std::to_string(n) + ".tmp");
        // The x makes fopen fail on an existing name, so a file already there is never
        // overwritten.
        File f = open_file(candidate, "wbx");
        if (f) return std::make_pair(std::move(candidate), std::move(f));
        std::error_code ec;
        // If nothing has this name, the failure has another cause and further numbers are not
        // tried. A dangling link still counts as a clash, since symlink_status does not follow it.
        if (!fs::exists(fs::symlink_status(candidate, ec))) return std::nullopt; // not a clash
    }
    return std::nullopt;
}

} // namespace

FileReplacement::FileReplacement(const fs::path& link_or_file) {
    std::error_code ec;
    fs::path target = link_or_file;
    // Follow links to the file they name, even one that does not exist yet.
    for (int depth = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++depth) {
        const fs::path next = fs::read_symlink(target, ec);
        // The limit of 40 ends a circle of links.
        if (ec || depth == 40) return;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const fs::file_status old = fs::status(target, ec);
    const bool exists = !ec && fs::exists(old);
    // Opening with r+b tests for write access without truncating the file.
    if (exists && (!fs::is_regular_file(old) || !open_file(target, "r+b"))) return;
    auto temporary = create_temporary_beside(target);
    if (!temporary) return;
    target_ = std::move(target);
    temporary_ = std::move(temporary->first);
    file_ = std::move(temporary->second);
    if (exists) old_permissions_ = old.permissions();
}

FileReplacement::~FileReplacement() {
    if (temporary_.empty()) return;
    file_.reset();
    std::error_code ec;
    fs::remove(temporary_, ec);
}

bool FileReplacement::commit() {
    if (!file_) return false;
    bool ok = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
    // release() gives up ownership first, so the handle is not closed twice; fclose stands before
    // && so that it runs even after a failed flush.
    ok = std::fclose(file_.release()) == 0 && ok;
    std::error_code ec;
    if (ok && old_permissions_) fs::permissions(temporary_, *old_permissions_, ec); // best effort
    if (ok) {
        fs::rename(temporary_, target_, ec);
        ok = !ec;
    }
    if (ok) temporary_.clear();
    return ok;
}

bool replace_file(const fs::path& link_or_file,
                  std::initializer_list<std::span<const uint8_t>> pieces) {
    FileReplacement out(link_or_file);
    if (!out.ok()) return false;
    for (std::span<const uint8_t> piece : pieces)
        if (!piece.empty() &&
            std::fwrite(piece.data(), 1, piece.size(), out.file()) != piece.size())
            return false;
    return out.commit();
}
