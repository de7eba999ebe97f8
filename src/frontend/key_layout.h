// How PC keys reach the VG5000's keys, in one of three layouts:
// - by position, AZERTY: the key map as it stands (tavril.key or the
//   defaults), which places the VG5000's AZERTY keys where a French PC
//   keyboard has the same legends;
// - by position, QWERTY: the same map with the letter keys that differ
//   (A/Q, Z/W, M and the , ; keys beside it) moved to where a QWERTY
//   keyboard has them;
// - by character: the character the PC key types in the system's layout is
//   typed with the VG5000 keys (and SHIFT, CTRL) that type it; keys that type
//   no character (arrows, RETURN, CTRL, the shift keys, the joystick keys...)
//   stay by position, and Backspace erases (EFF) while the key that has EFF
//   in the map gives DELTA.
// The choice is kept in our options file ("keyboard.layout"); tavril.key
// keeps its 75 codes in the AZERTY frame whatever the choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "devices/keyboard.h"
#include "frontend/pc_keys.h"

struct Machine;
struct Options;
class Session;

enum class KeyLayout : uint8_t {
    azerty,    // by position, AZERTY (the key map as it stands)
    qwerty,    // by position, QWERTY
    character, // by character
};

inline constexpr std::string_view key_layout_option = "keyboard.layout";
inline constexpr int eff_slot = 46;
inline constexpr int ctrl_slot = 0;

// The option's value for a layout, and back (nullopt for anything else).
std::string_view key_layout_name(KeyLayout layout);
std::optional<KeyLayout> key_layout_from_name(std::string_view name);

// The layout in the options; without one (a first start), AZERTY by position
// on a system whose keyboard is AZERTY (French layouts), else by character.
KeyLayout key_layout(const Options& options, bool system_is_azerty);
void set_key_layout(Options& options, KeyLayout layout);

// The PC key that drives slot under layout (what the mapping window shows),
// and the code the map keeps for a PC key assigned under layout.
int32_t shown_key_code(const KeyMap& map, KeyLayout layout, int slot);
int32_t stored_key_code(KeyLayout layout, int32_t pc_code);
// The whole map as shown_key_code gives it.
KeyMap shown_key_map(const KeyMap& map, KeyLayout layout);

// The VG5000 keys that type one character.
struct VgStroke {
    int slot = 0;
    bool shift = false;
    bool ctrl = false;
    bool operator==(const VgStroke&) const = default;
};

// The keys that type character c (Unicode): the printable ASCII characters
// the VG5000 has, £ and its accented letters (CTRL with a digit). nullopt for
// a character it cannot type from its keyboard.
std::optional<VgStroke> vg_stroke(char32_t c);

// Whether a slot types a character in the VG5000's table (a letter, digit,
// sign or the space bar), as opposed to the keys that stay by position.
bool is_character_slot(int slot);

// The state between PC key presses and releases. Each press remembers what it
// pressed on the VG5000, so that its release undoes exactly that whatever the
// layout has become meanwhile.
class KeyRouter {
  public:
    // A PC key went down (not an auto-repeat). typed: the character the
    // system's layout gives that key with the modifiers held (0 when none:
    // such a key goes by position); only the character layout looks at it.
    void press(Machine& mc, KeyLayout layout, int32_t code, char32_t typed);
    // The PC key went up. A key not pressed through the router (pressed
    // while another window had the keyboard) releases its slot by position.
    void release(Machine& mc, KeyLayout layout, int32_t code);

  private:
    struct Held {
        int32_t code = 0;
        bool by_character = false;
        int slot = -1;          // the VG5000 key pressed; -1: none
        VgStroke stroke;        // by character: what the character needs
        bool in_matrix = false; // the slot is still pressed in the matrix
        bool modifier = false;  // a shift or CTRL key held in the character layout
    };
    // SHIFT and CTRL as the latest character held needs them, or as the PC's
    // own shift and Ctrl keys are when none is.
    void apply_modifiers(Machine& mc);

    std::vector<Held> held_;
};

// A PC key event from a front end, in the session's key layout, for its
// machine: a release goes to the keys and ends white on black; a press that
// is the machine's resumes it (unless the debugger holds the pause) and goes
// to the keys; white on black shows the plain colours while held. Returns
// what the press is, so that the front end does its own commands (pause,
// reset, snapshots...); to_machine for a release.
KeyCommand route_pc_key(Session& s, KeyRouter& router, int32_t code, bool pressed, bool alt_held,
                        char32_t typed);
