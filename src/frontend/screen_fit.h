// Where the emulated picture goes in the main window's screen area, and our
// display options beside tavril.ini: integer scaling and a smooth
// (sharp-bilinear) filter ("display." keys of the options file).
#pragma once

#include "frontend/options_file.h"
#include "frontend/shell_commands.h"

struct DisplayOptions {
    bool integer_scaling = false; // whole multiples of 336 x 270 only
    bool smooth = false;          // sharp-bilinear instead of nearest neighbour
};
DisplayOptions display_options(const Options& options);
void set_display_options(Options& options, DisplayOptions display);

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PictureRect&) const = default;
};

// The picture in an area: the largest rectangle of the emulated screen's
// shape (336 x 270) centred, black bars around, whatever made the area that
// size (a resize by hand or the zoom settings). stretch (full screen): the
// whole area. With integer scaling, the largest whole multiple of 336 x 270
// that fits, when one does.
PictureRect picture_rect(ScreenSize area, bool stretch, bool integer_scaling);

// The zoom that an area shows, as zoom_for_screen_size, except that a width
// the window's minimum width forces (width_at_minimum) and that is wider than
// the zoom asks keeps the zoom width: the status bar's fields, not the user,
// made it wider.
void zoom_for_screen_area(ScreenSize area, bool width_at_minimum, int& zoom_width,
                          int& zoom_height);

// For the sharp-bilinear filter: the size the source is first enlarged to,
// nearest neighbour, by whole factors (at least 1) that reach the target;
// the smooth scaling to the target then only blends the edges of dots.
ScreenSize sharp_prescale_size(ScreenSize source, ScreenSize target);
