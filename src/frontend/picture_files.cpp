/*
 * Saves a frame as BMP or PNG and finds the next free numbered name in a folder. Both writers
 * build the complete file in memory before the disk is touched, then share one helper that
 * replaces the target.
 */
#include "frontend/picture_files.h"

#include "io/files.h"
#include "video/screenshot.h"

#include <filesystem>
#include <system_error>

namespace {

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    // No bytes means there is no picture to save: returning before replace_file leaves a file
    // already at path alone.
    return !bytes.empty() && replace_file(path, {bytes});
}

} // namespace

bool screenshot_write(const FrameBuffer& fb, const std::string& path) {
    return write_whole_file(path, screenshot_bmp_bytes(fb));
}

bool png_write(const FrameBuffer& fb, const std::string& path) {
    return write_whole_file(path, png_bytes(fb));
}

std::optional<std::string> first_free_number(const std::string& folder,
                                             std::string_view extension) {
    const std::filesystem::path dir(folder);
    for (int n = 1; n <= 99; ++n) {
        // Two digits and the terminating zero that += needs: 7 becomes "07", which keeps the names
        // in order when sorted.
        char digits[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
        std::string name = "tavril";
        name += digits;
        name += extension;
        const std::filesystem::path candidate = dir / name;
        // Anything by that name (even a dangling link or an unreadable file)
        // counts as taken, so nothing is ever overwritten.
        std::error_code ec;
        const auto st = std::filesystem::symlink_status(candidate, ec);
        if (st.type() == std::filesystem::file_type::not_found) return candidate.string();
    }
    return std::nullopt;
}
