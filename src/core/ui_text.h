// The bilingual texts of the program, by number (language 0 French, 1 English).
// The table itself is resources/texts/ui_text.def.
#pragma once

#include <string_view>

inline constexpr int ui_text_count = 146; // numbers 0-145

// Entry id in the language; "?" for a number the program does not use.
std::string_view ui_text(int id, int language);
