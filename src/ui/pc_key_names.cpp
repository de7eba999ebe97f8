/*
 * Finds a display name for a PC key code. A lookup tries the characters learned from real key
 * presses first, then the fixed table, and last a keyboard state that the constructor builds once
 * from the configured layout. Codes in the fixed table are refused when learning, so a learned
 * character cannot hide a name such as "Enter".
 */
#include "ui/pc_key_names.h"

#include <QKeyEvent>

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>

#include "frontend/pc_keys.h"
#include "io/input_file.h"

namespace {

// Two keys that share a name on the keyboard differ by 0x100 in the code: 0x01C is "Enter" and
// 0x11C is "Num Enter".
struct FixedName {
    int32_t code;
    const char* name;
};

// Keys that type no character, by PC key code.
constexpr std::array<FixedName, 58> fixed_names = {{
    {0x001, "Esc"},         {0x00E, "Backspace"}, {0x00F, "Tab"},          {0x01C, "Enter"},
    {0x01D, "Ctrl"},        {0x02A, "Shift"},     {0x036, "Right Shift"},  {0x037, "Num *"},
    {0x038, "Alt"},         {0x039, "Space"},     {0x03A, "Caps Lock"},    {0x03B, "F1"},
    {0x03C, "F2"},          {0x03D, "F3"},        {0x03E, "F4"},           {0x03F, "F5"},
    {0x040, "F6"},          {0x041, "F7"},        {0x042, "F8"},           {0x043, "F9"},
    {0x044, "F10"},         {0x045, "Pause"},     {0x046, "Scroll Lock"},  {0x047, "Num 7"},
    {0x048, "Num 8"},       {0x049, "Num 9"},     {0x04A, "Num -"},        {0x04B, "Num 4"},
    {0x04C, "Num 5"},       {0x04D, "Num 6"},     {0x04E, "Num +"},        {0x04F, "Num 1"},
    {0x050, "Num 2"},       {0x051, "Num 3"},     {0x052, "Num 0"},        {0x053, "Num Del"},
    {0x057, "F11"},         {0x058, "F12"},       {0x11C, "Num Enter"},    {0x11D, "Right Ctrl"},
    {0x135, "Num /"},       {0x137, "Prnt Scrn"}, {0x138, "Right Alt"},    {0x145, "Num Lock"},
    {0x147, "Home"},        {0x148, "Up"},        {0x149, "Page Up"},      {0x14B, "Left"},
    {0x14D, "Right"},       {0x14F, "End"},       {0x150, "Down"},         {0x151, "Page Down"},
    {0x152, "Insert"},      {0x153, "Delete"},    {0x15B, "Left Windows"}, {0x15C, "Right Windows"},
    {0x15D, "Application"}, {0x15E, "Power"},
}};

// XKBLAYOUT and XKBVARIANT of /etc/default/keyboard, if it says.
std::pair<std::string, std::string> configured_layout() {
    // Read only when it is a regular file (a FIFO there would hang the program).
    std::vector<uint8_t> bytes;
    // On any other status the pair stays empty, which the constructor takes as no configured
    // layout.
    if (read_input_file("/etc/default/keyboard", 64 * 1024, bytes) != InputStatus::ok) return {};
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string layout, variant;
    for (std::string line; std::getline(in, line);) {
        // Matches only at the very start of a line, so a line commented out with # is skipped.
        // XKBLAYOUT="fr" gives fr, without the quotes. When a key occurs twice, the last line
        // wins.
        auto value = [&line](const char* key) -> std::optional<std::string> {
            const std::string prefix = std::string(key) + "=";
            if (line.rfind(prefix, 0) != 0) return std::nullopt;
            std::string v = line.substr(prefix.size());
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return v;
        };
        if (auto v = value("XKBLAYOUT")) layout = *v;
        if (auto v = value("XKBVARIANT")) variant = *v;
    }
    return {layout, variant};
}

} // namespace

struct PcKeyNames::Xkb {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    ~Xkb() {
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }
};

PcKeyNames::PcKeyNames() : xkb_(std::make_unique<Xkb>()) {
    xkb_->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!xkb_->context) return;
    xkb_rule_names names{};
    // Declared outside the block below because names keeps pointers into these strings until the
    // keymap is made.
    std::pair<std::string, std::string> configured;
    // The environment variable goes before the file: with names left null, xkbcommon reads its
    // XKB_DEFAULT_ variables itself.
    if (std::getenv("XKB_DEFAULT_LAYOUT") == nullptr) {
        configured = configured_layout();
        if (!configured.first.empty()) {
            names.layout = configured.first.c_str();
            names.variant = configured.second.c_str();
        }
    }
    xkb_->keymap = xkb_keymap_new_from_names(xkb_->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (xkb_->keymap) xkb_->state = xkb_state_new(xkb_->keymap);
}

PcKeyNames::~PcKeyNames() = default;

QString PcKeyNames::name(int32_t pc_code) const {
    if (pc_code == 0) return {};
    if (auto it = learned_.find(pc_code); it != learned_.end()) return it->second;
    for (const FixedName& f : fixed_names)
        if (f.code == pc_code) return QString::fromLatin1(f.name);
    // Without a state (the context or the keymap failed), only learned and fixed names exist.
    if (!xkb_->state) return {};
    for (uint32_t evdev = 1; evdev < 256; ++evdev) {
        if (pc_key_from_evdev(evdev) != pc_code) continue;
        char text[16] = {};
        // XKB key codes are the evdev codes plus 8, so evdev 30 is asked for as 38. No modifier is
        // ever set in this state, so the answer is the unshifted character.
        const int n = xkb_state_key_get_utf8(xkb_->state, evdev + 8, text, sizeof text);
        const QString s = QString::fromUtf8(text, n > 0 ? n : 0).trimmed().toUpper();
        if (!s.isEmpty() && s.at(0).isPrint()) return s;
        return {};
    }
    return {};
}

void PcKeyNames::learn(int32_t pc_code, const QKeyEvent& event) {
    if (pc_code == 0) return;
    for (const FixedName& f : fixed_names)
        if (f.code == pc_code) return;
    // Ctrl+A arrives as the control character 1, which is not printable, so it leaves the name
    // already learned alone.
    const QString s = event.text().trimmed().toUpper();
    if (!s.isEmpty() && s.at(0).isPrint()) learned_[pc_code] = s;
}
