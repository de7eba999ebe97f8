#include "web/dom_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "devices/keyboard.h"

namespace {

// Every KeyboardEvent.code a PC keyboard sends (the UI Events code table's
// writing system, function, control, arrow and numpad keys).
const char* const dom_codes[] = {
    "Escape",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "Digit0",
    "Minus",
    "Equal",
    "Backspace",
    "Tab",
    "KeyQ",
    "KeyW",
    "KeyE",
    "KeyR",
    "KeyT",
    "KeyY",
    "KeyU",
    "KeyI",
    "KeyO",
    "KeyP",
    "BracketLeft",
    "BracketRight",
    "Enter",
    "ControlLeft",
    "KeyA",
    "KeyS",
    "KeyD",
    "KeyF",
    "KeyG",
    "KeyH",
    "KeyJ",
    "KeyK",
    "KeyL",
    "Semicolon",
    "Quote",
    "Backquote",
    "ShiftLeft",
    "Backslash",
    "KeyZ",
    "KeyX",
    "KeyC",
    "KeyV",
    "KeyB",
    "KeyN",
    "KeyM",
    "Comma",
    "Period",
    "Slash",
    "ShiftRight",
    "NumpadMultiply",
    "AltLeft",
    "Space",
    "CapsLock",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "NumLock",
    "ScrollLock",
    "Numpad7",
    "Numpad8",
    "Numpad9",
    "NumpadSubtract",
    "Numpad4",
    "Numpad5",
    "Numpad6",
    "NumpadAdd",
    "Numpad1",
    "Numpad2",
    "Numpad3",
    "Numpad0",
    "NumpadDecimal",
    "IntlBackslash",
    "F11",
    "F12",
    "NumpadEnter",
    "ControlRight",
    "NumpadDivide",
    "AltRight",
    "Home",
    "ArrowUp",
    "PageUp",
    "ArrowLeft",
    "ArrowRight",
    "End",
    "ArrowDown",
    "PageDown",
    "Insert",
    "Delete",
    "Pause",
};

// Keys whose set-1 codes are told apart by the E0 prefix alone: the page
// must give the extended code, as the desktop does.
TEST(DomKeys, TheExtendedKeysAreNotTheirKeypadTwins) {
    const struct {
        const char* code;
        int32_t pc;
    } cases[] = {
        {"KeyQ", 0x010},
        {"Enter", 0x01C},
        {"NumpadEnter", 0x11C},
        {"ControlRight", 0x11D},
        {"ArrowUp", 0x148},
        {"Numpad8", 0x048},
        {"Home", 0x147},
        {"Numpad7", 0x047},
        {"Delete", 0x153},
        {"NumpadDecimal", 0x053},
        {"NumLock", 0x145},
        {"Pause", 0x045},
        {"IntlBackslash", 0x056},
        {"F11", 0x057},
        {"F12", 0x058},
        {"PageUp", 0x149},
        {"PageDown", 0x151},
        {"NotAKey", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(pc_key_from_dom_code(c.code), c.pc) << c.code;
}

// No two physical keys give one code, and every key of the default key map
// (the VG5000's keys and the keypad's joysticks) can be reached from the
// page, so a tavril.key file works there unchanged.
TEST(DomKeys, EveryKeyOfTheDefaultMapIsReachable) {
    std::map<int32_t, std::string> seen;
    for (const char* code : dom_codes) {
        const int32_t pc = pc_key_from_dom_code(code);
        ASSERT_NE(pc, 0) << code;
        const auto [at, fresh] = seen.emplace(pc, code);
        EXPECT_TRUE(fresh) << code << " and " << at->second << " give " << pc;
    }
    for (const KeySlot& slot : key_slots) {
        if (slot.default_code == 0) continue;
        EXPECT_TRUE(seen.count(slot.default_code)) << slot.name << " cannot be pressed";
    }
}

} // namespace
