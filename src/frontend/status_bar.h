// The main window's status bar as text: each of its four fields is a part
// that is always shown whole (the machine, the counters) and a file name
// that may be shortened in the middle to fit, with the full path kept for
// the tooltip. The widths come from a measure of the front end's font.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

struct Machine;

inline constexpr int status_field_count = 4;

struct StatusField {
    std::string fixed;     // shown whole: "VG5000 v1.1  16K  4000kHz", "0002/0004 (W) "
    std::string name;      // the file name, shortened in the middle when needed
    std::string full_path; // the tooltip; empty when the field shows no file
    std::string text() const { return fixed + name; }
};

// The four fields: the machine, the tape, the SD card, the cartridge.
std::array<StatusField, status_field_count> status_fields(const Machine& mc);

// The width of a text in the front end's font, in pixels.
using TextWidth = std::function<int(std::string_view)>;

// The widest text field 0 can show (user ROM, 48K, 40000kHz).
std::string_view widest_machine_text();

// The narrowest each field may be so that what it must show whole fits:
// field 0 its widest text, the others their part shown whole (the widest
// the counters usually take, or the present one when it is wider) and room
// for a few characters of the name; a field that shows nothing, none.
// padding is added to each.
std::array<int, status_field_count>
status_min_widths(const std::array<StatusField, status_field_count>& fields,
                  const TextWidth& width_of, int padding);

// The fields' widths in `available` pixels: each at least its minimum; the
// room beyond goes to the fields whose text does not fit yet, the one that
// needs least first, so that a short name is shown whole before a long one
// is shortened. Room left over is not given out.
std::array<int, status_field_count>
status_field_widths(const std::array<StatusField, status_field_count>& fields, int available,
                    const TextWidth& width_of, int padding);

// text when it fits width, else its first and last characters around "…",
// as many as fit (at least the "…"); UTF-8 characters are kept whole.
std::string elide_middle(std::string_view text, int width, const TextWidth& width_of);

// The field's text for a width: the fixed part whole, the name elided.
std::string fit_status_field(const StatusField& field, int width, const TextWidth& width_of);
