// Where the picture goes in the screen area, the zoom read back from a
// window, the sharp-bilinear pre-scale, and the display options.
#include "frontend/screen_fit.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenFit, ShapeDoesNotDependOnHowTheAreaGotItsSize) {
    struct Case {
        ScreenSize area;
        bool stretch;
        bool integer;
        PictureRect expected;
    };
    const Case cases[] = {
        {{672, 540}, false, false, {0, 0, 672, 540}},    // 200 %
        {{900, 540}, false, false, {114, 0, 672, 540}},  // wider: bars left and right
        {{672, 700}, false, false, {0, 80, 672, 540}},   // taller: bars above and below
        {{1000, 600}, false, true, {164, 30, 672, 540}}, // integer: x2
        {{1000, 600}, false, false, {127, 0, 746, 600}}, // else the largest that fits
        {{300, 200}, false, true, {26, 0, 248, 200}},    // no whole multiple fits
        {{1366, 768}, true, false, {0, 0, 1366, 768}},   // full screen stretches
        {{1366, 768}, true, true, {347, 114, 672, 540}}, // ... unless integer scaling: x2
        {{0, 0}, false, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PictureRect r = picture_rect(c.area, c.stretch, c.integer);
        EXPECT_EQ(r, c.expected) << c.area.width << "x" << c.area.height;
        EXPECT_LE(r.x + r.width, std::max(c.area.width, 0));
        EXPECT_LE(r.y + r.height, std::max(c.area.height, 0));
    }
    // A zoom of 250 % x 150 % set from the settings and the same area made
    // by hand: one rule, one picture.
    const ScreenSize from_settings = screen_size_for_zoom(250, 150);
    EXPECT_EQ(picture_rect(from_settings, false, false),
              picture_rect({from_settings.width, from_settings.height}, false, false));
    const PictureRect r = picture_rect(from_settings, false, false);
    EXPECT_NEAR(static_cast<double>(r.width) / r.height, 336.0 / 270.0, 0.01);
}

TEST(ScreenFit, ZoomFromAWindowWidenedByItsStatusBar) {
    int zw = 100, zh = 100;
    zoom_for_screen_area({520, 270}, true, zw, zh); // the fields made it wider
    EXPECT_EQ(zw, 100);
    EXPECT_EQ(zh, 100);
    zoom_for_screen_area({520, 270}, false, zw, zh); // the user widened it
    EXPECT_EQ(zw, 155);
    zw = 300;
    zoom_for_screen_area({1008, 540}, true, zw, zh); // at its minimum but not wider than asked
    EXPECT_EQ(zw, 300);
    EXPECT_EQ(zh, 200);
}

TEST(ScreenFit, SharpBilinearPrescaleReachesTheTarget) {
    EXPECT_EQ(sharp_prescale_size({1008, 270}, {672, 540}).width, 1008);
    EXPECT_EQ(sharp_prescale_size({1008, 270}, {672, 540}).height, 540);
    EXPECT_EQ(sharp_prescale_size({1008, 270}, {1366, 768}).width, 2016);
    EXPECT_EQ(sharp_prescale_size({1008, 270}, {1366, 768}).height, 810);
    EXPECT_EQ(sharp_prescale_size({1008, 270}, {10, 10}).height, 270);
}

TEST(ScreenFit, DisplayOptionsAreKept) {
    Options o;
    EXPECT_FALSE(display_options(o).integer_scaling);
    EXPECT_FALSE(display_options(o).smooth);
    set_display_options(o, {true, false});
    Options read;
    decode_options(read, encode_options(o));
    EXPECT_TRUE(display_options(read).integer_scaling);
    EXPECT_FALSE(display_options(read).smooth);
    EXPECT_EQ(read.text("display.integer_scaling"), "1");
}

} // namespace
