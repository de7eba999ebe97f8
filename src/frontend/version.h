// The program's version: its build date as year.month.day ("2023.04.12").
#pragma once

#include <string>
#include <string_view>

// From a compiler date in the form "Apr 12 2023" (a one-digit day has a
// leading space); empty when the text is not such a date.
std::string version_from_build_date(std::string_view date);

// The version of this build.
std::string version_string();
