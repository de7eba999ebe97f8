/*
 * Builds the French and English texts into one table while compiling and looks entries up by
 * number; the TextId form passes its value on to the numbered one.
 */
#include "core/ui_text.h"

#include <array>

namespace {

struct TextPair {
    std::string_view french = "?";
    std::string_view english = "?";
};

constexpr std::array<TextPair, ui_text_count> make_table() {
    std::array<TextPair, ui_text_count> table{};
// at() checks the id: one past the table's end stops the build, because the table is a
// compile-time constant.
#define UI_TEXT(id, name, french, english) table.at(id) = TextPair{french, english};
#include "texts/ui_text.def"
#undef UI_TEXT
    return table;
}

constexpr std::array<TextPair, ui_text_count> table = make_table();

} // namespace

std::string_view ui_text(TextId id, Language language) {
    return ui_text(static_cast<int>(id), language);
}

std::string_view ui_text(int id, Language language) {
    if (id < 0 || id >= ui_text_count) return "?";
    return language == Language::english ? table[static_cast<std::size_t>(id)].english
                                         : table[static_cast<std::size_t>(id)].french;
}
