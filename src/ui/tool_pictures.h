// The pictures of the tool windows, drawn at run time so that they stay sharp
// at any scale: the cassette recorder under the tape unit panel's controls,
// the VG5000 keyboard under the graphic keyboard's buttons, and the key
// images (up and down) of key slots 0-62.
#pragma once

#include <QRectF>

class QPainter;

// Size of the recorder picture's own coordinates.
inline constexpr double recorder_picture_width = 300;
inline constexpr double recorder_picture_height = 440;
// Draws the recorder over target (its 300 x 440 coordinates stretched to it).
void draw_recorder_picture(QPainter& p, const QRectF& target);

// Size of the keyboard picture's own coordinates.
inline constexpr double keyboard_picture_width = 694;
inline constexpr double keyboard_picture_height = 270;
// Draws the keyboard case over target; the key wells go where the key
// buttons are: wells[slot] in the target's coordinates, for slots 0-62.
void draw_keyboard_picture(QPainter& p, const QRectF& target, const QRectF* wells, int well_count);

// Draws the key of slot 0-62, up or pressed, filling rect. The joystick
// slots borrow a keyboard key's picture (see key_image_slot).
void draw_key_image(QPainter& p, const QRectF& rect, int slot, bool down);
// The slot whose picture a slot shows: itself for 0-62; the arrow keys and
// DELTA for the joystick directions and buttons (63-74); -1 for none.
int key_image_slot(int slot);
