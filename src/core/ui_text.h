// The bilingual texts of the program, by name, in French or English.
// The table itself is resources/texts/ui_text.def; core/text_id.h, generated
// from it at build time, names its entries (enum class TextId, valued by the
// entry's number).
#pragma once

#include <string_view>

#include "core/language.h"
#include "core/text_id.h"

// Entry id in the language.
std::string_view ui_text(TextId id, Language language);
// Entry number id in the language; "?" for a number the program does not use.
// For going through the table by number (its tests); the program names its
// texts by TextId.
std::string_view ui_text(int id, Language language);
