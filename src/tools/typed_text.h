// Text given to type (on the command line or in a file), brought to the
// Windows-1252 bytes the typing engine takes: UTF-8 when the whole text is
// valid UTF-8 (a character that Windows-1252 lacks becomes '?'), else the
// bytes as they are, already Windows-1252. Binary data is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Decodes the UTF-8 sequence at bytes[i] into code; its length, or 0 when it
// is malformed (overlong, a surrogate, past U+10FFFF, cut short).
std::size_t decode_utf8(std::string_view bytes, std::size_t i, uint32_t& code);

// The Windows-1252 byte of a character; -1 when Windows-1252 lacks it.
int cp1252_byte_of(uint32_t code);

// The character of a Windows-1252 byte; the byte itself for the five that
// Windows-1252 leaves unused.
uint32_t unicode_of_cp1252(uint8_t byte);

// True when bytes look like binary data rather than text: a NUL byte, or
// more than one byte in eight a control character other than tab, line feed,
// carriage return and form feed.
bool typed_text_is_binary(std::string_view bytes);

// True when bytes are well-formed UTF-8 (no overlong form, no surrogate,
// nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The Windows-1252 text, or nothing for binary data.
std::optional<std::string> typed_text_to_cp1252(std::string_view bytes);

// Text given on one line (a command-line option, a debugger command): each
// backslash-n ("\\n") becomes a line end; every other byte stays as it is.
std::string unescape_line_ends(std::string_view text);
