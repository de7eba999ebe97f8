/*
 * Computes the size and place of the emulated picture in the window, and stores the two display
 * choices in the options. Sizes are worked out in whole pixels, rounded down when fitting the
 * picture and up when enlarging it for the smooth filter.
 */
#include "frontend/screen_fit.h"

#include <algorithm>

namespace {

constexpr int picture_width = 336;
constexpr int picture_height = 270;

int ceil_factor(int target, int source) {
    if (source <= 0) return 1;
    // Rounds up: a target of 800 over a source of 336 gives 1135 / 336 = 3.
    return std::max(1, (target + source - 1) / source);
}

} // namespace

DisplayOptions display_options(const Options& options) {
    DisplayOptions d;
    d.integer_scaling = options.flag("display.integer_scaling", false);
    d.smooth = options.flag("display.smooth", false);
    return d;
}

void set_display_options(Options& options, DisplayOptions display) {
    options.set_flag("display.integer_scaling", display.integer_scaling);
    options.set_flag("display.smooth", display.smooth);
}

PictureRect picture_rect(ScreenSize area, bool stretch, bool integer_scaling) {
    const int w = std::max(area.width, 0);
    const int h = std::max(area.height, 0);
    if (integer_scaling) {
        // An area smaller than one whole picture gives 0 and falls through to the stretched or
        // fitted rectangle.
        const int k = std::min(w / picture_width, h / picture_height);
        if (k >= 1) {
            const int pw = k * picture_width;
            const int ph = k * picture_height;
            return {(w - pw) / 2, (h - ph) / 2, pw, ph};
        }
    }
    if (stretch) return {0, 0, w, h};
    // Cross products compare the shapes without fractions, in long long so that large areas do not
    // overflow. For 800 x 600, 216000 exceeds 201600, so the height limits: the width is 201600 /
    // 270 = 746 and x is 27.
    const long long by_width = static_cast<long long>(w) * picture_height;
    const long long by_height = static_cast<long long>(h) * picture_width;
    if (by_width <= by_height) {
        const int ph = static_cast<int>(by_width / picture_width);
        return {0, (h - ph) / 2, w, ph};
    }
    const int pw = static_cast<int>(by_height / picture_height);
    return {(w - pw) / 2, 0, pw, h};
}

void zoom_for_screen_area(ScreenSize area, bool width_at_minimum, int& zoom_width,
                          int& zoom_height) {
    // Taken before zoom_for_screen_size, which overwrites both zooms through its references.
    const int asked_width = screen_size_for_zoom(zoom_width, zoom_height).width;
    const int kept_width = zoom_width;
    zoom_for_screen_size(area, zoom_width, zoom_height);
    if (width_at_minimum && area.width > asked_width) zoom_width = kept_width;
}

ScreenSize sharp_prescale_size(ScreenSize source, ScreenSize target) {
    return {source.width * ceil_factor(target.width, source.width),
            source.height * ceil_factor(target.height, source.height)};
}
