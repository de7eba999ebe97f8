// Files: a FILE handle that closes itself, and replacing a file safely.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// fopen with a path; empty when the file cannot be opened.
File open_file(const std::filesystem::path& path, const char* mode);

// Replaces the file at target with the pieces, one after the other. The bytes
// go to a new temporary file beside it, which is flushed, closed, given the
// old file's permissions and renamed over target, so that a failure at any
// point (a full disk, a crash) leaves the old file whole and no temporary file
// behind. A link is followed: the file it points to is replaced. Fails
// without writing anything when target is not a regular file, or is one we
// may not write to (a read-only file is not replaced behind its owner's back).
bool replace_file(const std::filesystem::path& target,
                  std::initializer_list<std::span<const uint8_t>> pieces);

// The same for a file written a piece at a time: the bytes go to the
// temporary file (file()), and commit() puts it in target's place. Without a
// successful commit the temporary file is removed and target left whole.
class FileReplacement {
  public:
    explicit FileReplacement(const std::filesystem::path& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when target may not be replaced or no temporary file could be made.
    bool ok() const { return file_ != nullptr; }
    std::FILE* file() const { return file_.get(); }
    bool commit();

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::optional<std::filesystem::perms> old_permissions_;
    File file_;
};
