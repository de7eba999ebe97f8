// The bilingual texts of the program, by number (language 0 French, 1 English).
#pragma once

#include <string_view>

// Entry id in the language; "?" for a number the program does not use.
std::string_view ui_text(int id, int language);
