// The texts the keyboard simulation panel types, whatever their encoding:
// the translation table works on Windows-1252 characters, so a text in UTF-8
// (the usual case on Linux, and always the case of the clipboard) is turned
// into Windows-1252 first (typed_text); a text that is not UTF-8 is taken as
// Windows-1252. Unlike the command line, the panel types any file: a NUL
// byte is typed as a space, as the translation table says.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "frontend/keysim.h"

// The text as Windows-1252: a leading byte order mark dropped, then
// converted when it is UTF-8 text, else as it is.
std::string typing_text(std::string_view raw);

// load_text_file for a file in UTF-8 or Windows-1252.
bool load_typing_file(KeySimulation& sim, const std::filesystem::path& path);
// load_text_buffer for a UTF-8 text (the clipboard's).
bool load_typing_utf8(KeySimulation& sim, std::string_view utf8);
