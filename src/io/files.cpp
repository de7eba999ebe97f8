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
        File f = open_file(candidate, "wbx");
        if (f) return std::make_pair(std::move(candidate), std::move(f));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return std::nullopt; // not a clash
    }
    return std::nullopt;
}

} // namespace

bool replace_file(const fs::path& link_or_file,
                  std::initializer_list<std::span<const uint8_t>> pieces) {
    std::error_code ec;
    fs::path target = link_or_file;
    // Follow links to the file they name, even one that does not exist yet.
    for (int depth = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++depth) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec || depth == 40) return false;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const fs::file_status old = fs::status(target, ec);
    const bool exists = !ec && fs::exists(old);
    if (exists && (!fs::is_regular_file(old) || !open_file(target, "r+b"))) return false;
    auto temporary = create_temporary_beside(target);
    if (!temporary) return false;
    auto& [temp_path, temp_file] = *temporary;
    bool ok = true;
    for (std::span<const uint8_t> piece : pieces)
        ok = ok && (piece.empty() ||
                    std::fwrite(piece.data(), 1, piece.size(), temp_file.get()) == piece.size());
    ok = std::fflush(temp_file.get()) == 0 && ok;
    ok = std::fclose(temp_file.release()) == 0 && ok;
    if (ok && exists) fs::permissions(temp_path, old.permissions(), ec); // best effort
    if (ok) {
        fs::rename(temp_path, target, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(temp_path, ec);
    return ok;
}
