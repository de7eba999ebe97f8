// The texts the keyboard simulation types, whatever their encoding: the
// translation table works on Windows-1252 characters, so a text in UTF-8
// (the usual case on Linux, and always the case of the clipboard) is turned
// into Windows-1252 first; a text that is not UTF-8 is taken as Windows-1252.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tools/keysim.h"

// True when the text is valid UTF-8 and holds at least one character beyond
// ASCII (pure ASCII reads the same in both encodings).
bool is_utf8_beyond_ascii(std::string_view text);

// UTF-8 to Windows-1252: each character to its code there, "?" for one the
// code page does not have; a byte order mark is dropped.
std::string utf8_to_cp1252(std::string_view text);

// The text as Windows-1252: converted when it is UTF-8 beyond ASCII, else as it is.
std::string typing_text(std::string_view raw);

// load_text_file for a file in UTF-8 or Windows-1252.
bool load_typing_file(KeySimulation& sim, const std::filesystem::path& path);
// load_text_buffer for a UTF-8 text (the clipboard's).
bool load_typing_utf8(KeySimulation& sim, std::string_view utf8);
