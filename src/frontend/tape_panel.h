// The tape unit panel's work: the programs found on the tape, the name shown
// for the mounted file, and the winding and option commands of its controls.
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "devices/tape.h"
#include "machine/settings.h"

// The place of a header on the tape is shown in units of this many bytes.
inline constexpr int tape_listing_unit = 500;

// One line per header block the BASIC ROM writes (ten D3h, the type byte,
// the name up to a 0 at +17, D6h at +32 and +41, all inside the tape):
// "%04d : %s\t%02x" with the offset in units of 500 bytes, the name and the
// type byte. The name's bytes are as on the tape.
std::vector<std::string> tape_program_lines(const TapeDeck& deck);

// A header found on the tape: its offset and its line.
struct TapeProgram {
    int offset = 0;
    std::string line;
    bool operator==(const TapeProgram&) const = default;
};
// The headers that start in [from, to), in order.
std::vector<TapeProgram> tape_programs(const TapeDeck& deck, int from = 0, int to = INT_MAX);

// The panel's list of programs as it follows the tape: listed whole when a
// tape is mounted, then, while the machine writes (CSAVE), looked at again
// only around the bytes the tape has moved over since, so that a program
// being saved appears as soon as its header is on the tape.
class TapeListing {
  public:
    // Lists the whole tape.
    void relist(const TapeDeck& deck);
    // After the tape moved: true when the list changed.
    bool follow(const TapeDeck& deck);
    const std::vector<TapeProgram>& programs() const { return programs_; }

  private:
    std::vector<TapeProgram> programs_;
    int position_ = 0;
    int length_ = 0;
};

// A double click on a program: the tape is wound to its header, where CLOAD
// finds it next.
void tape_wind_to_program(TapeDeck& deck, Host& host, const TapeProgram& program);

// The file name of the mounted tape, or nothing when the deck is empty.
std::optional<std::string> tape_file_name(const TapeDeck& deck, const Settings& settings);

enum class TapeWind { to_start, to_end, block_back, block_forward };
// Winds the tape: to the start, to the end, or one block of 512 bytes.
void tape_panel_wind(TapeDeck& deck, Host& host, TapeWind wind);

// The write tab (checked: writing allowed) and the actual-speed box.
void set_tape_write_enabled(Settings& settings, bool enabled);
void set_tape_actual_speed(Settings& settings, bool on);
