/*
 * Rearranges the compiler's date text by its fixed character positions.
 */
#include "frontend/version.h"

std::string version_from_build_date(std::string_view date) {
    constexpr std::string_view months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (date.size() != 11 || date[3] != ' ' || date[6] != ' ') return {};
    // "Apr" is found at 9, and 9 / 3 + 1 gives 4. A match off a multiple of 3, such as "anF" at 1,
    // straddles two names.
    const std::size_t at = months.find(date.substr(0, 3));
    if (at == std::string_view::npos || at % 3 != 0) return {};
    const int month = static_cast<int>(at / 3) + 1;
    std::string day(date.substr(4, 2));
    if (day[0] == ' ') day[0] = '0';
    std::string out(date.substr(7, 4));
    out += '.';
    out += static_cast<char>('0' + month / 10);
    out += static_cast<char>('0' + month % 10);
    out += '.';
    out += day;
    return out;
}

std::string version_string() { return version_from_build_date(__DATE__); }
