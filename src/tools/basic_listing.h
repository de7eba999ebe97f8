// BASIC programs as text: the keyword table read from the BASIC ROM image,
// a lister that writes a stored program as LIST shows it, and a tokenizer
// that stores a text listing as BASIC stores the lines typed into it.
//
// A stored program is the memory image the ROM saves: lines of a link
// (address of the next line), a line number, the tokenized text and a 0,
// ended by a 0 link. Keywords are one byte from 0x80; a line number after
// GOTO, GOSUB, RESTORE and THEN is 0x0E and the number, low byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct KeywordTable {
    std::vector<std::string> words; // words[i] is token 0x80 + i
    // The token of a word, or -1 when the table lacks it.
    int token(std::string_view word) const;
};

// The keyword table of a BASIC ROM image: the list of words (first letter
// with bit 7 set, ended by 0x80) that the ROM's code points at. None when
// the image holds no such table.
std::optional<KeywordTable> find_keyword_table(std::span<const uint8_t> rom);

// The stored program as UTF-8 text, one line per program line ("10 PRINT"),
// each ended by '\n'. The accented letters of the BASIC screen become their
// Unicode letters. False, with `error` set, when the bytes are not a program
// (a line without its end, a byte no keyword stands for).
bool list_program(std::span<const uint8_t> program, const KeywordTable& keywords, std::string& text,
                  std::string& error);

// A text listing in the VG5000's character codes, line by line, as the
// keyboard simulation types it: UTF-8 when the text is valid UTF-8 (a byte
// order mark is dropped), Windows-1252 otherwise. A line ends with LF, CR LF
// or a CR alone; tabs and other control characters are not typed. False, with `error` naming the
// line, when a character has no VG5000 code.
bool decode_listing(std::string_view text, std::vector<std::vector<uint8_t>>& lines,
                    std::string& error);

// The result of tokenize_listing.
struct TokenizedProgram {
    std::vector<uint8_t> bytes; // the stored program, ready to be saved
    std::size_t lines = 0;      // program lines it holds
};

// Stores the listing as BASIC stores typed lines, in the program that starts
// at `start` (the ROM's program start): each line replaces a line of the same
// number, a number alone deletes it, lines are kept in number order. Lines
// longer than BASIC's input buffer are taken whole. False, with `error`
// naming the text line, for a line BASIC refuses (a line number list its
// buffer cannot hold), a line without a line number (BASIC would run it as
// a command), a character the machine lacks, or a program past 64 KB.
bool tokenize_listing(std::string_view text, const KeywordTable& keywords, uint16_t start,
                      TokenizedProgram& program, std::string& error);

// One line as BASIC stores it after it has read the line number: the bytes
// of the line (VG5000 codes, leading spaces included) from `from`, the index
// after the number. False when BASIC refuses the line.
bool tokenize_line(std::span<const uint8_t> line, std::size_t from, const KeywordTable& keywords,
                   std::vector<uint8_t>& out);

// The line number as BASIC reads it at the start of `line` (spaces skipped,
// at most 65 529): the number and the index after it and the spaces that
// follow. None when the line does not start with a digit.
std::optional<std::pair<uint16_t, std::size_t>> read_line_number(std::span<const uint8_t> line);

// A VG5000 character code as UTF-8 (the accented letters, the pound and
// one-half signs; other codes as the byte itself).
std::string vg_char_to_utf8(uint8_t code);

// Codes of the machine as printable UTF-8, for a name shown on a terminal:
// the characters from space to '~' and the accented letters as the screen
// shows them, a backslash doubled, any other code as "\x07", so that no
// byte can move the cursor, end a line or break the encoding.
std::string vg_text_printable(std::span<const uint8_t> codes);
