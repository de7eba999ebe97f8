// Saving the picture: 32-bit Windows bitmaps and PNG files with one pixel per
// emulated dot (336 x 270 in the 40-column modes, 504 x 270 in 80 columns),
// as bytes (frontend/picture_files.h writes them).
#pragma once

#include "video/framebuffer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Size of a bitmap file for a dot width: 54 + 4 x width x 270 (362 934 or
// 544 374 bytes); 0 for a dot width other than 2 or 3.
std::size_t screenshot_file_size(int dot_width);

// The whole bitmap file for the frame, sampled with fb.dot_width; empty when
// the frame or its dot width is invalid.
std::vector<uint8_t> screenshot_bmp_bytes(const FrameBuffer& fb);

// The same picture as an 8-bit RGB PNG (uncompressed deflate blocks); empty
// when the frame or its dot width is invalid.
std::vector<uint8_t> png_bytes(const FrameBuffer& fb);
