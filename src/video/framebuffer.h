// The picture the video processor draws: 1 008 x 270 pixels of 0x00RRGGBB,
// top row first, a grid of 42 x 27 cells of 24 x 10 pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FrameBuffer {
    static constexpr int width = 1008;
    static constexpr int height = 270;
    static constexpr std::size_t pixel_count = static_cast<std::size_t>(width) * height;

    // Allocated once here; nothing resizes it afterwards.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(pixel_count, 0);

    // Pixels per emulated dot of the display mode in use: 3 in the 40-column
    // modes (336 dots across), 2 in 80-column mode (504 dots). Kept current by
    // render_row_slot; screenshots sample one pixel per dot with this step.
    int dot_width = 3;

    uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    }
    bool valid() const { return pixels.size() == pixel_count; }
};

// Emulated dots across for a dot width (336 or 504), 0 for any other width.
inline constexpr int frame_dots_across(int dot_width) {
    return (dot_width == 2 || dot_width == 3) ? FrameBuffer::width / dot_width : 0;
}
