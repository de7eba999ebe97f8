#include "frontend/key_layout.h"

#include <algorithm>
#include <array>

#include "frontend/graphic_keyboard.h"
#include "frontend/keysim.h"
#include "frontend/options_file.h"
#include "frontend/session.h"
#include "machine/machine.h"

namespace {

struct LayoutName {
    KeyLayout layout;
    std::string_view name;
};

constexpr std::array<LayoutName, 3> layout_names = {{
    {KeyLayout::azerty, "azerty-position"},
    {KeyLayout::qwerty, "qwerty-position"},
    {KeyLayout::character, "character"},
}};

// Where a QWERTY keyboard has the keys that an AZERTY one has elsewhere: the
// PC key at code [0] on an AZERTY keyboard bears the legend that a QWERTY
// keyboard has at code [1]. A is where QWERTY has it, and so on; the moves
// form cycles, so the map stays one PC key per VG5000 key.
constexpr std::array<std::array<int32_t, 2>, 7> qwerty_moves = {{
    {0x010, 0x01E}, // A
    {0x01E, 0x010}, // Q
    {0x011, 0x02C}, // Z
    {0x02C, 0x011}, // W
    {0x027, 0x032}, // M
    {0x032, 0x033}, // ,
    {0x033, 0x027}, // ;
}};

int32_t to_qwerty(int32_t azerty_code) {
    for (const auto& m : qwerty_moves)
        if (m[0] == azerty_code) return m[1];
    return azerty_code;
}

int32_t from_qwerty(int32_t qwerty_code) {
    for (const auto& m : qwerty_moves)
        if (m[1] == qwerty_code) return m[0];
    return qwerty_code;
}

// What the VG5000's character keys type, alone and with SHIFT (VG5000
// character codes; 0 for nothing).
struct CharacterKey {
    int slot;
    uint8_t plain;
    uint8_t shifted;
};

constexpr uint8_t vg_pound = 28;

// clang-format off
constexpr std::array character_keys = std::to_array<CharacterKey>({
    {32, '*', '|'},  {33, '/', '_'}, // before : and , whose SHIFT gives * and / too
    {1, '1', '#'},   {2, '2', '!'},   {3, '3', '"'},   {4, '4', vg_pound}, {5, '5', '$'},
    {6, '6', '%'},   {7, '7', '&'},   {8, '8', '\''},  {9, '9', '('},      {10, '0', ')'},
    {12, ':', '*'},  {13, ';', '@'},  {14, ']', '['},  {16, ',', '/'},     {17, '<', '>'},
    {19, '+', '.'},  {20, '-', '?'},  {45, '=', '^'},  {59, ' ', 0},
    {22, 'a', 'A'},  {23, 'z', 'Z'},  {24, 'e', 'E'},  {25, 'r', 'R'},     {26, 't', 'T'},
    {27, 'y', 'Y'},  {28, 'u', 'U'},  {29, 'i', 'I'},  {30, 'o', 'O'},     {31, 'p', 'P'},
    {35, 'q', 'Q'},  {36, 's', 'S'},  {37, 'd', 'D'},  {38, 'f', 'F'},     {39, 'g', 'G'},
    {40, 'h', 'H'},  {41, 'j', 'J'},  {42, 'k', 'K'},  {43, 'l', 'L'},     {44, 'm', 'M'},
    {48, 'w', 'W'},  {49, 'x', 'X'},  {50, 'c', 'C'},  {51, 'v', 'V'},     {52, 'b', 'B'},
    {53, 'n', 'N'},
});
// clang-format on

// CTRL with the digit keys 1-9, 0 types the accented letters (VG5000 codes,
// as the keyboard simulation's table names them): â é ê ï ù ô è û ç à.
constexpr std::array<uint8_t, 10> ctrl_digit_letters = {24, 18, 27, 20, 19, 26, 25, 22, 21, 23};

struct StrokeTable {
    std::array<std::optional<VgStroke>, 128> by_code{};
};

constexpr StrokeTable make_strokes() {
    StrokeTable t;
    for (const CharacterKey& k : character_keys)
        if (!t.by_code[k.plain]) t.by_code[k.plain] = VgStroke{k.slot, false, false};
    for (const CharacterKey& k : character_keys)
        if (k.shifted != 0 && !t.by_code[k.shifted])
            t.by_code[k.shifted] = VgStroke{k.slot, true, false};
    for (int d = 0; d < 10; ++d)
        t.by_code[ctrl_digit_letters[static_cast<std::size_t>(d)]] = VgStroke{d + 1, false, true};
    return t;
}

constexpr StrokeTable strokes = make_strokes();

// The VG5000 character code of a Unicode character, or -1.
int vg_code(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
    if (c < 0xA0 || c > 0xFF) return -1;
    // Latin-1 agrees with Windows-1252 from 0xA0 up: the keyboard
    // simulation's translation tells which VG5000 letter stands for it. Only
    // its own letters (codes below 32) count, not the stand-ins it types for
    // the others.
    const uint8_t v = keysim_translate(static_cast<uint8_t>(c));
    return v < 0x20 ? v : -1;
}

bool is_shift_slot(int slot) { return slot == left_shift_slot || slot == right_shift_slot; }

} // namespace

std::string_view key_layout_name(KeyLayout layout) {
    for (const LayoutName& n : layout_names)
        if (n.layout == layout) return n.name;
    return layout_names[0].name;
}

std::optional<KeyLayout> key_layout_from_name(std::string_view name) {
    for (const LayoutName& n : layout_names)
        if (n.name == name) return n.layout;
    return std::nullopt;
}

KeyLayout key_layout(const Options& options, bool system_is_azerty) {
    if (auto layout = key_layout_from_name(options.text(key_layout_option))) return *layout;
    return system_is_azerty ? KeyLayout::azerty : KeyLayout::character;
}

void set_key_layout(Options& options, KeyLayout layout) {
    options.set_text(key_layout_option, key_layout_name(layout));
}

int32_t shown_key_code(const KeyMap& map, KeyLayout layout, int slot) {
    if (slot < 0 || slot >= key_slot_count) return 0;
    const int32_t code = map.codes[static_cast<std::size_t>(slot)];
    return layout == KeyLayout::qwerty ? to_qwerty(code) : code;
}

int32_t stored_key_code(KeyLayout layout, int32_t pc_code) {
    return layout == KeyLayout::qwerty ? from_qwerty(pc_code) : pc_code;
}

KeyMap shown_key_map(const KeyMap& map, KeyLayout layout) {
    KeyMap shown;
    for (int slot = 0; slot < key_slot_count; ++slot)
        shown.codes[static_cast<std::size_t>(slot)] = shown_key_code(map, layout, slot);
    return shown;
}

std::optional<VgStroke> vg_stroke(char32_t c) {
    const int code = vg_code(c);
    if (code < 0) return std::nullopt;
    return strokes.by_code[static_cast<std::size_t>(code)];
}

bool is_character_slot(int slot) {
    return std::any_of(character_keys.begin(), character_keys.end(),
                       [slot](const CharacterKey& k) { return k.slot == slot; });
}

void KeyRouter::press(Machine& mc, KeyLayout layout, int32_t code, char32_t typed) {
    if (code == 0) return;
    // A key seen down again lost its release (it went up while another
    // window had the keyboard): it comes up first, then goes down anew.
    if (std::any_of(held_.begin(), held_.end(), [code](const Held& h) { return h.code == code; }))
        release(mc, layout, code);
    Held h;
    h.code = code;
    const int32_t map_code = stored_key_code(layout, code);
    int slot = -1;
    for (int k = 0; k < key_slot_count; ++k)
        if (mc.key_map.codes[static_cast<std::size_t>(k)] == (map_code & 0x1FF)) {
            slot = k;
            break;
        }
    const bool types = typed >= 0x20 && typed != 0x7F;
    if (layout == KeyLayout::character && types && !(slot >= 0 && !is_character_slot(slot))) {
        // A key that types: the VG5000 types the same character.
        const std::optional<VgStroke> stroke = vg_stroke(typed);
        if (!stroke) return; // a character the VG5000 has no key for
        // Only the latest character key is down in the matrix, so that two
        // keys that overlap do not combine into another character.
        for (Held& other : held_)
            if (other.by_character && other.in_matrix) {
                vg_key_event(mc.m.port_latch, other.slot, true);
                other.in_matrix = false;
            }
        h.by_character = true;
        h.stroke = *stroke;
        h.slot = stroke->slot;
        h.in_matrix = true;
        held_.push_back(h);
        apply_modifiers(mc);
        vg_key_event(mc.m.port_latch, h.slot, false);
        return;
    }
    if (slot < 0) return;
    if (layout == KeyLayout::character) {
        // Backspace erases as on a PC; DELTA moves to the key that had EFF.
        if (slot == delta_slot)
            slot = eff_slot;
        else if (slot == eff_slot)
            slot = delta_slot;
        h.modifier = is_shift_slot(slot) || slot == ctrl_slot;
    }
    h.slot = slot;
    h.in_matrix = true;
    held_.push_back(h);
    if (h.modifier) {
        apply_modifiers(mc);
        return;
    }
    if (vg_key_event(mc.m.port_latch, slot, false) == KeyEffect::raise_nmi) raise_nmi(mc);
}

void KeyRouter::release(Machine& mc, KeyLayout layout, int32_t code) {
    const auto it =
        std::find_if(held_.begin(), held_.end(), [code](const Held& h) { return h.code == code; });
    if (it == held_.end()) {
        if (code != 0) pc_key_event(mc, stored_key_code(layout, code), true);
        return;
    }
    const Held h = *it;
    held_.erase(it);
    if (h.by_character || h.modifier) {
        if (h.in_matrix) vg_key_event(mc.m.port_latch, h.slot, true);
        apply_modifiers(mc);
        return;
    }
    vg_key_event(mc.m.port_latch, h.slot, true);
}

void KeyRouter::apply_modifiers(Machine& mc) {
    const Held* latest = nullptr;
    bool shift = false;
    bool ctrl = false;
    for (const Held& h : held_) {
        if (h.by_character) {
            if (h.in_matrix) latest = &h;
        } else {
            shift = shift || is_shift_slot(h.slot);
            ctrl = ctrl || h.slot == ctrl_slot;
        }
    }
    if (latest) {
        shift = latest->stroke.shift;
        ctrl = ctrl || latest->stroke.ctrl;
    }
    vg_key_event(mc.m.port_latch, left_shift_slot, !shift);
    vg_key_event(mc.m.port_latch, ctrl_slot, !ctrl);
}

KeyCommand route_pc_key(Session& s, KeyRouter& router, int32_t code, bool pressed, bool alt_held,
                        char32_t typed) {
    Machine& mc = s.mc;
    const KeyLayout layout = key_layout(s.options, false);
    if (!pressed) {
        if (code != 0) router.release(mc, layout, code);
        mc.display.plain_colours = false;
        return KeyCommand::to_machine;
    }
    const KeyCommand command = key_press_command(code, alt_held);
    switch (command) {
    case KeyCommand::to_machine:
        if (!s.debugger_open) set_paused(s, false);
        router.press(mc, layout, code, typed);
        break;
    case KeyCommand::white_on_black: mc.display.plain_colours = true; break;
    default: break;
    }
    return command;
}
