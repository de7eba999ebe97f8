// The text the EF9345 shows, decoded from its video memory, for headless runs
// and tests that look for words on the screen.
#pragma once

#include <string>

#include "video/ef9345.h"

// Text row 0-24 (0 is the service row) as UTF-8 text: 40 characters per row
// in the 40-column modes, 80 in 80-column mode. The alphanumeric set's
// characters come out as themselves (its accented letters, signs and arrows
// too), the accented sets' letters without their accent, graphic characters
// as '#', characters drawn in their background colour as spaces; the right
// half of a double-width character is left out, and a row the display hides
// is empty. The double-size states start from those the renderer left (the
// carry from row 24 to the service row). Trailing spaces are removed. With
// plain_colours (the renderer's white-on-black setting, Ef9345Renderer) the
// characters hidden by their colours show.
std::string ef_row_text(const Ef9345State& ef, int row, bool plain_colours = false);

// All 25 rows, each ended by a newline.
std::string ef_screen_text(const Ef9345State& ef, bool plain_colours = false);
