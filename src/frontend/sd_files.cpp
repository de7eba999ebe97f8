/*
 * Moves an SD card between its .sd file and an image in memory, where a generated header stands
 * before the file's bytes. Reload, load and unload first write back a modified card that has a
 * path; if that fails they report it and keep the image. load_sd only changes the path and leaves
 * the reading to reload_sd.
 */
#include "frontend/sd_files.h"

#include "io/files.h"
#include "io/input_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

enum class ReadOutcome : uint8_t { ok, unreadable, too_large };

// Reads the .sd file into a new image behind a fresh header. The size is
// checked before anything is allocated.
ReadOutcome read_image(const std::string& path, std::vector<uint8_t>& image) {
    std::error_code ec;
    File file = open_input_file(path);
    if (!file) return ReadOutcome::unreadable;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return ReadOutcome::unreadable;
    if (size > sd_max_file_size) return ReadOutcome::too_large;

    // An image the memory cannot hold takes the allocation-failure path too.
    const std::size_t length = static_cast<std::size_t>(size);
    // Room for the header is included, so the file's bytes are read straight to their final place
    // behind it.
    if (!try_resize(image, sd_header_size + length)) return ReadOutcome::too_large;
    if (std::fread(image.data() + sd_header_size, 1, length, file.get()) != length)
        return ReadOutcome::unreadable;
    sd_build_header(image);
    return ReadOutcome::ok;
}

// Without a path there is no file to write to, so the modified flag alone does not count.
bool must_write_back(const SdCard& card) { return !card.sd_path.empty() && card.sd_modified; }

} // namespace

SdResult reload_sd(SdCard& card) {
    if (must_write_back(card) && write_back_sd(card) != SdResult::ok) {
        // Keep the unsaved writes: only the header and the controller start afresh.
        if (card.sd_capacity >= sd_header_size) sd_build_header(card.sd_image);
        sd_controller_reset(card);
        // Set after the header and controller work, so the next reload or flush tries the write
        // again.
        card.sd_modified = true;
        return SdResult::write_failed;
    }

    // Read into a local image first: when the file is unreadable, the card's own image and
    // capacity stay as they were.
    std::vector<uint8_t> image;
    switch (read_image(card.sd_path, image)) {
    case ReadOutcome::unreadable: card.sd_path.clear(); return SdResult::no_card;
    case ReadOutcome::too_large:
        card.sd_image = {};
        card.sd_capacity = 0;
        card.sd_modified = false; // nothing left to write back
        return SdResult::no_memory;
    case ReadOutcome::ok: break;
    }
    card.sd_image = std::move(image);
    card.sd_capacity = static_cast<int>(card.sd_image.size());
    sd_controller_reset(card);
    return SdResult::ok;
}

SdResult load_sd(SdCard& card, std::string_view path) {
    // Must come before sd_path changes, since write_back_sd writes to whatever file sd_path names.
    if (must_write_back(card) && write_back_sd(card) != SdResult::ok) return SdResult::write_failed;
    card.sd_path = std::string(path);
    std::error_code ec;
    if (!card.sd_path.empty() && !fs::exists(card.sd_path, ec) && !ec)
        open_file(card.sd_path, "wb"); // a new, empty card
    return reload_sd(card);
}

SdResult unload_sd(SdCard& card) {
    if (card.sd_capacity > 0) {
        if (must_write_back(card) && write_back_sd(card) != SdResult::ok)
            return SdResult::write_failed;
        card.sd_image = {};
    }
    card.sd_path.clear();
    card.sd_address = 0;
    card.sd_capacity = 0;
    return SdResult::ok;
}

SdResult write_back_sd(SdCard& card) {
    // The length written comes from sd_capacity, so an image of another size is refused rather
    // than read past its end. A card of just the header passes and gives an empty file.
    if (card.sd_path.empty() || card.sd_capacity < sd_header_size ||
        card.sd_image.size() != static_cast<std::size_t>(card.sd_capacity))
        return SdResult::write_failed;
    const std::size_t length = static_cast<std::size_t>(card.sd_capacity - sd_header_size);
    if (!replace_file(card.sd_path,
                      {std::span<const uint8_t>(card.sd_image.data() + sd_header_size, length)}))
        return SdResult::write_failed;
    // Cleared only once the file has been replaced, so a failed write leaves the card marked for
    // another try.
    card.sd_modified = false;
    return SdResult::ok;
}

SdResult flush_sd(SdCard& card) {
    return must_write_back(card) ? write_back_sd(card) : SdResult::ok;
}
