// The browser's physical key names (KeyboardEvent.code) as PC key codes, so
// that a page reads the same tavril.key files as the desktop program.
#pragma once

#include <cstdint>
#include <string_view>

// The PC key code of a KeyboardEvent.code value; 0 for a key that has none.
int32_t pc_key_from_dom_code(std::string_view code);
