// TAVRIL's own stand-ins for missing firmware: a small BASIC-slot program
// that shows which image is missing, and an 8 x 10 character set.
//
// Open ROM (resources/firmware/openrom.asm, assembled at build time)
// ------------------------------------------------------------------
// A 16 384-byte image for 0x0000-0x3FFF. Entry points: 0x0000 (cold start),
// 0x0033 (warm start, where the program reset jumps), 0x0038 (IM 1 frame
// interrupt: EI, RETI), 0x0066 (NMI: RETN). Everything else not listed below
// is 0xFF fill, in particular the cassette patch bytes 0x1E00-0x1E01, 0x3A81,
// 0x3AA9-0x3AAA, 0x3AF3-0x3AF4 and 0x3B48-0x3B49, which the machine may
// overwrite freely.
//
//   0x0070-...   the program; the text "TAVRIL open ROM" follows it.
//   0x1F00       accent table: 3-byte entries (Latin-1 code, long-code set
//                byte, code in that set), ended by a 0 byte.
//   0x1FF0       the 16 characters "TAVRIL TEXT AREA".
//   0x2000       text area, 1 024 bytes: Latin-1 text, lines separated by LF
//                (0x0A), ended by NUL; at most 24 lines of at most 40
//                characters (the program drops anything beyond). 0x2400 is
//                always 0.
//
// What the machine shows once the program has run (a few frames after a
// hard reset; the processor then sits in a HALT loop with interrupts on, IM 1):
// - EF9345 indirect registers: TGS 0x00 (40 columns, long code), MAT 0x04
//   (blue margin, no cursor), PAT 0x06 (text rows 1-24 shown, no service
//   row), DOR 0x00, ROR 0x08 (text row 1 shows physical row 8).
// - Physical rows 0-1 and 8-31 of video memory (page at 0) hold long-code
//   cells: line i (0-23) of the text, column j (0-39), is at vram offset
//   64 x (8 + i) + j: byte 1 there is the character code, byte 2
//   (offset + 0x800) the set byte, byte 3 (offset + 0x1000) 0x74 (white on
//   blue). Plain characters 0x20-0x7F use set byte 0x00; the accented lower
//   case letters of open_rom_accented use accented sets 0 (0x40) or 2
//   (0x60); any other byte shows as '?'. Cells past the text hold a space
//   (0x20, 0x00, 0x74).
// - On screen: line i in text row i + 1, i.e. FrameBuffer cells (j + 1, i + 2),
//   white on blue inside a blue margin.
//
// Open character set (resources/charset/open_charset.txt)
// -------------------------------------------------------
// open_charset() returns 8 192 bytes laid out as the EF9345 character ROM:
// blocks 0 and 1 (bytes 0-4095) both hold the drawn alphanumeric set; row s
// (0-9) of code c (0-127) is at 2048 x block + 64 x (c >> 2) + (c & 3) + 4 x s,
// bit 0 the leftmost dot. Printable ASCII 0x20-0x7E is drawn, 0x7F is a full
// block, 0x00-0x1F are blank. Block 2 holds 2 x 3 mosaics (code bits 0-5:
// top left, top right, middle left, middle right, bottom left, bottom right;
// codes 0x40-0x7F repeat 0x00-0x3F); block 3 the same mosaics separated by
// one dark dot and row.
#pragma once

#include "machine/firmware.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t open_rom_size = 16384;
inline constexpr std::size_t open_rom_accent_table_offset = 0x1F00;
inline constexpr std::size_t open_rom_text_offset = 0x2000;
inline constexpr std::size_t open_rom_text_size = 0x400; // bytes, the final NUL included
inline constexpr std::size_t open_rom_max_lines = 24;
inline constexpr std::size_t open_rom_columns = 40;
inline constexpr uint8_t open_rom_fill = 0xFF;
inline constexpr uint8_t open_rom_colours = 0x74;

// Latin-1 letters the open ROM draws with an accent; others are written
// without their accent (upper case, other marks) or as '?'.
inline constexpr std::string_view open_rom_accented =
    "\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF9\xFB\xFC";

// The open ROM with `lines` (UTF-8) in its text area: each line converted to
// the characters the ROM can show and cut to 40 characters, at most 24 lines.
std::vector<uint8_t> open_basic_rom(std::span<const std::string> lines);

// The bytes open_basic_rom puts at the text area, the final NUL excluded:
// the lines converted and cut as described, joined by LF.
std::string open_rom_text(std::span<const std::string> lines);

// The open 8 x 10 character set, laid out as the EF9345 character ROM.
std::array<uint8_t, 8192> open_charset();

// The bilingual screen for missing images (UTF-8, at most 24 lines of at most
// 40 characters): the images with their sizes and CRC32s, then the folders
// searched (their paths with '/' separators), each shortened to fit ("~" for
// `home` when given, else "..." and the end of the path).
std::vector<std::string> missing_firmware_lines(std::span<const FirmwareKind> missing,
                                                std::span<const std::string> folders,
                                                std::string_view home = {});

// A UTF-8 text cut to at most `width` characters by keeping its end behind
// "..." (from a '/' when there is one in the part kept).
std::string shorten_path_text(std::string_view utf8, std::size_t width);

// Number of characters (code points) of a UTF-8 text.
std::size_t utf8_length(std::string_view utf8);

// Generated at build time: the assembled open ROM (16 384 bytes, with a short
// default text) and the drawn glyphs (128 codes x 10 rows, code-major).
std::span<const uint8_t> open_rom_binary();
std::span<const uint8_t> open_charset_glyphs();
