/*
 * Makes one xkbcommon keymap when a SystemKeymap is constructed and answers from it which
 * character a key types. The constructor takes the X server's keymap if there is one and otherwise
 * compiles one from layout names. character() puts each question to a fresh state, and is_azerty()
 * is a run of such questions. The keymap is not read again, so a changed layout shows only in a
 * new object. Without a keymap the answer is 0 for every key, and the keyboard does not count as
 * AZERTY.
 */
#include "ui/system_keymap.h"

#include <QGuiApplication>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "io/input_file.h"

namespace {

// XKBLAYOUT and XKBVARIANT of /etc/default/keyboard, if it says.
std::pair<std::string, std::string> configured_layout() {
    // Read only when it is a regular file (a FIFO there would hang the program).
    std::vector<uint8_t> bytes;
    // Any other status gives two empty strings, which the constructor takes as nothing configured.
    if (read_input_file("/etc/default/keyboard", 64 * 1024, bytes) != InputStatus::ok) return {};
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string layout, variant;
    for (std::string line; std::getline(in, line);) {
        // Matches only at the start of the line, so a commented-out setting is passed over. One
        // pair of double quotes is dropped: XKBLAYOUT="fr" gives fr. If a name occurs twice, the
        // later line wins.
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

// The X server's keymap, when the program runs on X11.
xkb_keymap* x11_keymap(xkb_context* context) {
    // Both pointers can be null: there may be no application object yet, or Qt may run on another
    // platform. The connection belongs to Qt and is not closed here.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    // Must succeed before the device and keymap calls below, which use the extension on this
    // connection.
    if (!xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return nullptr;
    // The caller owns the returned reference; Xkb's destructor releases it.
    return xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

// The spacing accents of the dead keys.
constexpr std::array<std::pair<xkb_keysym_t, char32_t>, 5> dead_keys = {{
    {XKB_KEY_dead_circumflex, U'^'},
    {XKB_KEY_dead_grave, U'`'},
    {XKB_KEY_dead_tilde, U'~'},
    {XKB_KEY_dead_diaeresis, U'\u00A8'},
    {XKB_KEY_dead_acute, U'\u00B4'},
}};

// XKB key codes of the keys AD01-AD06 (the first letter row).
constexpr uint32_t first_letter_key = 24;
// Lower case, because is_azerty() asks for the keys without Shift.
constexpr std::u32string_view azerty = U"azerty";

} // namespace

// Holds one reference to each object; either pointer stays null when its step in the constructor
// failed.
struct SystemKeymap::Xkb {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    ~Xkb() {
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }
};

SystemKeymap::SystemKeymap() : xkb_(std::make_unique<Xkb>()) {
    xkb_->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!xkb_->context) return;
    xkb_->keymap = x11_keymap(xkb_->context);
    if (xkb_->keymap) return;
    xkb_rule_names names{};
    // Declared outside the block because names keeps pointers into these strings until the keymap
    // is compiled.
    std::pair<std::string, std::string> configured;
    // When the variable is set, names stays empty and xkbcommon reads the variable itself.
    if (std::getenv("XKB_DEFAULT_LAYOUT") == nullptr) {
        configured = configured_layout();
        if (!configured.first.empty()) {
            names.layout = configured.first.c_str();
            names.variant = configured.second.c_str();
        }
    }
    xkb_->keymap = xkb_keymap_new_from_names(xkb_->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

SystemKeymap::~SystemKeymap() = default;

char32_t SystemKeymap::character(uint32_t xkb_keycode, bool shift, bool altgr) const {
    if (!xkb_->keymap) return 0;
    xkb_state* state = xkb_state_new(xkb_->keymap);
    if (!state) return 0;
    xkb_mod_mask_t mods = 0;
    // Adds the named modifier's bit to mods (index 2 adds 4) and returns false if the keymap has
    // no such modifier, which lets AltGr fall back to Mod5.
    auto add = [&](const char* name) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(xkb_->keymap, name);
        if (index == XKB_MOD_INVALID) return false;
        mods |= xkb_mod_mask_t{1} << index;
        return true;
    };
    if (shift) add(XKB_MOD_NAME_SHIFT);
    if (altgr && !add("LevelThree")) add("Mod5");
    xkb_state_update_mask(state, mods, 0, 0, 0, 0, 0);
    char32_t c = xkb_state_key_get_utf32(state, xkb_keycode);
    // A dead key has no character of its own, so its keysym is looked up in the table of accents.
    if (c == 0) {
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, xkb_keycode);
        for (const auto& [dead, accent] : dead_keys)
            if (sym == dead) c = accent;
    }
    xkb_state_unref(state);
    // Control characters count as no character: Return gives 0x0D and Escape 0x1B, so both become
    // 0, while a space (0x20) passes.
    return c < 0x20 || c == 0x7F ? 0 : c;
}

bool SystemKeymap::is_azerty() const {
    // Key 24 must give a, key 25 z, and so on to key 29 for y. A QWERTY keyboard fails at the
    // first key, which gives q.
    for (std::size_t i = 0; i < azerty.size(); ++i)
        if (character(first_letter_key + static_cast<uint32_t>(i), false, false) != azerty[i])
            return false;
    return true;
}

bool system_keyboard_is_azerty() { return SystemKeymap().is_azerty(); }
