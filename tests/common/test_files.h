// Files for the tests: a throw-away folder, and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace test_files {

namespace fs = std::filesystem;

// A new folder under the system temporary folder, named from `prefix` and a
// random suffix, removed with its contents when the object goes. Folders that
// a test made read-only inside it are given back their owner's rights first,
// so that they go too.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "tavril_test") {
        std::random_device rd;
        do {
            path_ = fs::temp_directory_path() /
                    (std::string(prefix) + "_" + std::to_string(rd()) + "_" + std::to_string(rd()));
        } while (!fs::create_directories(path_)); // false: the name was taken
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        std::error_code walk;
        for (auto it = fs::recursive_directory_iterator(
                 path_, fs::directory_options::skip_permission_denied, walk);
             !walk && it != fs::recursive_directory_iterator(); it.increment(walk)) {
            // Links are left alone: what they point to is not ours.
            if (it->symlink_status(ec).type() == fs::file_type::directory)
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    // The folder `name` inside, made if it is not there yet.
    fs::path sub(const std::string& name) const {
        fs::create_directories(path_ / name);
        return path_ / name;
    }

  private:
    fs::path path_;
};

// Replaces the file at `path` with `bytes`.
inline void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Replaces the file at `path` with the bytes of `text`, unchanged.
inline void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The whole file, or nothing when it cannot be read.
inline std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace test_files
