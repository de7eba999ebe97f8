// Keyboard matrix, joysticks and the key map that ties PC keys to VG5000 keys.
//
// The machine reads its keyboard as eight row bytes (ports 0x80-0x87) and two
// joystick bytes (ports 0x07 and 0x08); a bit is 0 while its key or contact is
// closed. These ten bytes are entries of the machine's port latch table, so
// every function here works on that table. DELTA is not in the matrix: it
// drives the processor's NMI line, which the caller raises when told to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The machine's table of the last value written to each port.
using PortLatch = std::array<uint8_t, 256>;

inline constexpr int key_slot_count = 75;
inline constexpr int delta_slot = 11;            // wired to NMI, not to the matrix
inline constexpr int first_joystick_slot = 63;   // 63-68 joystick #0, 69-74 joystick #1
inline constexpr int joystick_slots_per_pad = 6; // N, E, S, W, button 1, button 2
inline constexpr uint8_t keyboard_row_port = 0x80;
inline constexpr std::array<uint8_t, 2> joystick_port = {0x07, 0x08};
inline constexpr std::size_t key_map_file_size = key_slot_count * 4;
inline constexpr const char* key_map_file_name = "tavril.key";

// Bits of a joystick byte.
inline constexpr uint8_t JOY_NORTH = 0x01;
inline constexpr uint8_t JOY_EAST = 0x02;
inline constexpr uint8_t JOY_SOUTH = 0x04;
inline constexpr uint8_t JOY_WEST = 0x08;
inline constexpr uint8_t JOY_BUTTON1 = 0x10;
inline constexpr uint8_t JOY_BUTTON2 = 0x20;

// Stick positions (0-65535, centre 32767.5) at which a direction counts as pressed.
inline constexpr uint16_t joystick_low_threshold = 27767;  // at or below: north / west
inline constexpr uint16_t joystick_high_threshold = 37768; // at or above: south / east

// One VG5000 key. For matrix keys the scancode gives the position:
// row = scancode >> 4, bit = scancode & 7. DELTA (0xFF) and the joystick
// slots (0x80-0x8B) are found by slot number instead.
// default_code is a PC key code: the keyboard scan code in bits 0-7 and the
// extended-key flag in bit 8 (a French AZERTY layout); 0 means no PC key.
struct KeySlot {
    const char* name; // UTF-8
    uint8_t scancode;
    int32_t default_code;
};

// clang-format off
inline constexpr std::array<KeySlot, key_slot_count> key_slots = {{
    {"CTRL", 0x06, 0x01D},       {"1", 0x25, 0x002},          {"2", 0x36, 0x003},
    {"3", 0x32, 0x004},          {"4", 0x33, 0x005},          {"5", 0x34, 0x006},
    {"6", 0x35, 0x007},          {"7", 0x55, 0x008},          {"8", 0x56, 0x009},
    {"9", 0x57, 0x00A},          {"0", 0x51, 0x00B},          {"DELTA", 0xFF, 0x00E},
    {":", 0x26, 0x034},          {";", 0x37, 0x033},          {"]", 0x52, 0x035},
    {"..", 0x53, 0x01B},         {",", 0x54, 0x032},          {"<", 0x65, 0x056},
    {"PRT", 0x66, 0x14F},        {"+", 0x61, 0x00D},          {"-", 0x60, 0x00C},
    {"LIST", 0x00, 0x147},       {"A", 0x17, 0x010},          {"Z", 0x27, 0x011},
    {"E", 0x31, 0x012},          {"R", 0x62, 0x013},          {"T", 0x63, 0x014},
    {"Y", 0x64, 0x015},          {"U", 0x44, 0x016},          {"I", 0x45, 0x017},
    {"O", 0x46, 0x018},          {"P", 0x47, 0x019},          {"\u00D7", 0x41, 0x02B},
    {"\u00F7", 0x40, 0x028},     {"RUN", 0x10, 0x00F},        {"Q", 0x11, 0x01E},
    {"S", 0x30, 0x01F},          {"D", 0x67, 0x020},          {"F", 0x42, 0x021},
    {"G", 0x43, 0x022},          {"H", 0x74, 0x023},          {"J", 0x73, 0x024},
    {"K", 0x75, 0x025},          {"L", 0x76, 0x026},          {"M", 0x77, 0x027},
    {"=", 0x70, 0x01A},          {"EFF", 0x71, 0x153},        {"INS", 0x07, 0x152},
    {"W", 0x20, 0x02C},          {"X", 0x21, 0x02D},          {"C", 0x22, 0x02E},
    {"V", 0x23, 0x02F},          {"B", 0x24, 0x030},          {"N", 0x72, 0x031},
    {"MINUSCULE", 0x13, 0x03A},  {"RET", 0x15, 0x01C},        {"HAUT", 0x16, 0x148},
    {"BAS", 0x05, 0x150},        {"MAJ GAUCHE", 0x02, 0x02A}, {"ESPACE", 0x12, 0x039},
    {"MAJ DROITE", 0x02, 0x036}, {"GAUCHE", 0x03, 0x14B},     {"DROITE", 0x04, 0x14D},
    {"NORD(0)", 0x80, 0x04C},    {"EST(0)", 0x81, 0x051},     {"SUD(0)", 0x82, 0x050},
    {"OUEST(0)", 0x83, 0x04F},   {"BOUTON1(0)", 0x84, 0x11C}, {"BOUTON2(0)", 0x85, 0},
    {"NORD(1)", 0x86, 0x135},    {"EST(1)", 0x87, 0x049},     {"SUD(1)", 0x88, 0x048},
    {"OUEST(1)", 0x89, 0x047},   {"BOUTON1(1)", 0x8A, 0x04E}, {"BOUTON2(1)", 0x8B, 0},
}};
// clang-format on

constexpr std::array<int32_t, key_slot_count> default_key_codes() {
    std::array<int32_t, key_slot_count> codes{};
    for (int k = 0; k < key_slot_count; ++k) codes[k] = key_slots[k].default_code;
    return codes;
}

// The working key map: one PC key code per slot, 0 for a slot no PC key
// drives. A new map holds the defaults.
struct KeyMap {
    std::array<int32_t, key_slot_count> codes = default_key_codes();
};

// The ten keyboard bytes, named; they live in the port latch table.
struct KeyboardState {
    PortLatch& port_latch;
    uint8_t& row(int r) { return port_latch[keyboard_row_port + (r & 7)]; }
    uint8_t& joystick(int j) { return port_latch[joystick_port[j & 1]]; }
};

// What a key event asks of the caller.
enum class KeyEffect : uint8_t {
    none,        // nothing changed (no slot for that key, or DELTA released)
    changed,     // one bit of a keyboard or joystick byte changed state
    raise_nmi,   // DELTA pressed: call z80_interrupt(cpu, bus, Z80_NMI)
    invalid_slot // slot number out of range; nothing changed
};

constexpr KeyMap key_map_defaults() { return KeyMap{}; }
bool key_map_is_default(const KeyMap& map);

// Sets all ten keyboard bytes to 0xFF (nothing pressed).
void keyboard_release_all(PortLatch& port_latch);

// The map as the 300 bytes of a tavril.key file: 75 little-endian 32-bit
// codes in slot order.
std::array<uint8_t, key_map_file_size> key_map_bytes(const KeyMap& map);
// Lays bytes over the map's own bytes from the start (at most 300), so that a
// short file changes only the beginning of the map.
void key_map_lay_bytes(KeyMap& map, std::span<const uint8_t> bytes);
// Hard-reset step: keyboard bytes to 0xFF, the map to the defaults.
void key_map_reset(PortLatch& port_latch, KeyMap& map);

// A PC key went down (released false) or up. key is the key message's lParam
// shifted right by 16; only its low 9 bits count. The first slot whose code
// matches gets the event; code 0 never matches (0 marks an unused slot).
KeyEffect pc_key_event(PortLatch& port_latch, const KeyMap& map, int32_t key, bool released);

// Presses or releases VG5000 key slot 0-74 directly.
KeyEffect vg_key_event(PortLatch& port_latch, int slot, bool released);

// joystick is 1 or 2 (joystick #0 or #1); x, y in 0-65535. Sets the four
// direction bits and leaves the others. False for another joystick number.
bool joystick_move(PortLatch& port_latch, int joystick, uint16_t x, uint16_t y);

// Any PC joystick button is the VG5000's button 1. False for another joystick number.
bool joystick_button(PortLatch& port_latch, int joystick, bool down);
