// The language of the program's texts. The settings file and the snapshots
// store it as a number, 0 French and 1 English; to_int and language_from_int
// are the crossings between the two.
#pragma once

#include <cstdint>
#include <optional>

enum class Language : uint8_t { french, english };

// The number a file stores for the language: 0 French, 1 English.
constexpr int to_int(Language language) { return static_cast<int>(language); }

// The language a stored number names; nothing for a number that names none.
constexpr std::optional<Language> language_from_int(int number) {
    switch (number) {
    case 0: return Language::french;
    case 1: return Language::english;
    default: return std::nullopt;
    }
}
