// Screenshot files (.bmp, or .png with the same pixels) and the numbered
// file names tavril01.ext-tavril99.ext of the working folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "video/framebuffer.h"

// Writes the bitmap file. False, with nothing left on disk, when the frame is
// invalid, the file cannot be created or it cannot be written whole.
bool screenshot_write(const FrameBuffer& fb, const std::string& path);

bool png_write(const FrameBuffer& fb, const std::string& path);

// The first of folder/tavril01<extension> .. folder/tavril99<extension> that
// does not exist; nullopt when all 99 are taken. folder may be empty (current
// directory) and may end with a separator or not.
std::optional<std::string> first_free_number(const std::string& folder, std::string_view extension);
