// tavril.ini: the header's layout to the byte, the range check of each field,
// the four texts and their 260-byte rule, and the first run.
#include "frontend/settings_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_files::read_file;
using test_files::TempDir;
using test_files::write_file;

// The header the defaults give.
const std::vector<uint8_t> default_header = {
    5,    0,    1,    0,    0x0F, 0xA0, 0x03, 0x00, 0xC8, 0x00, 0xC8, 4, 0, 0, 0, 0,
    0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0xFF, 0,    0,    0,    0,    0, 0, 0, 0, 0};

// Takes the header by value, so default_header stays intact. The texts may hold NULs, so callers
// give the length along with the literal; without it the string would end at the first NUL.
std::vector<uint8_t> with_texts(std::vector<uint8_t> header, const std::string& texts) {
    header.insert(header.end(), texts.begin(), texts.end());
    return header;
}

// Values the reader accepts, several at the very limit of their range. All but the empty cartridge
// path differ from the defaults, so a field that was not loaded, or not reset, shows up in a
// comparison. Keep that true when changing a default.
Settings odd_settings() {
    Settings s;
    s.language = Language::english;
    s.rom_choice = RomChoice::user_rom;
    s.ram_expansion = RamExpansion::plus_32k;
    s.cpu_khz = 40000;
    s.zoom_width = 999;
    s.zoom_height = 1;
    s.volume = 8;
    s.tape_sound = false;
    s.tape_write_protected = false;
    s.tape_actual_speed = true;
    s.sd_controller = true;
    s.debug_breakpoint = 0x1234;
    s.debug_dump_address = 0xABCD;
    s.debug_load_address = 0xFFFF;
    s.debug_fill_byte = 0x00;
    s.tape_path = "/home/u/k7/jeu.k7";
    s.sd_path = "/home/u/carte.sd";
    s.cartridge_path = "";
    s.text_file_path = "/home/u/liste é.txt";
    return s;
}

// Compares field by field with EXPECT, so one run lists every difference. A field added to
// Settings must be added here too, or the tests that rely on this would not notice it.
void expect_same_values(const Settings& a, const Settings& b) {
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.rom_choice, b.rom_choice);
    EXPECT_EQ(a.ram_expansion, b.ram_expansion);
    EXPECT_EQ(a.cpu_khz, b.cpu_khz);
    EXPECT_EQ(a.zoom_width, b.zoom_width);
    EXPECT_EQ(a.zoom_height, b.zoom_height);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.tape_sound, b.tape_sound);
    EXPECT_EQ(a.tape_write_protected, b.tape_write_protected);
    EXPECT_EQ(a.tape_actual_speed, b.tape_actual_speed);
    EXPECT_EQ(a.sd_controller, b.sd_controller);
    EXPECT_EQ(a.debug_breakpoint, b.debug_breakpoint);
    EXPECT_EQ(a.debug_dump_address, b.debug_dump_address);
    EXPECT_EQ(a.debug_load_address, b.debug_load_address);
    EXPECT_EQ(a.debug_fill_byte, b.debug_fill_byte);
    EXPECT_EQ(a.tape_path, b.tape_path);
    EXPECT_EQ(a.sd_path, b.sd_path);
    EXPECT_EQ(a.cartridge_path, b.cartridge_path);
    EXPECT_EQ(a.text_file_path, b.text_file_path);
}

// A field's stored bytes and the value the reader gives the field.
template <typename T> struct FieldCase {
    const char* what;
    std::size_t offset;
    std::vector<uint8_t> stored;
    // A pointer to the member lets one checker serve every field of type T, both to read the
    // result and to set the expected value.
    T Settings::*field;
    T expected;
};

// Puts the stored bytes over an otherwise valid file, decodes it and expects just that field to
// change. A value out of range must give the field its default without spoiling its neighbours or
// the load.
template <typename T> void check_each_field(const std::vector<FieldCase<T>>& cases) {
    for (const FieldCase<T>& c : cases) {
        SCOPED_TRACE(c.what);
        // Every other field holds a value the reader takes.
        std::vector<uint8_t> b = encode_settings(odd_settings());
        std::copy(c.stored.begin(), c.stored.end(), b.begin() + static_cast<long>(c.offset));
        Settings s;
        ASSERT_EQ(decode_settings(s, b), SettingsLoad::loaded);
        EXPECT_EQ(s.*(c.field), c.expected);
        // The same odd settings with the one field replaced, to catch a bad value that also
        // disturbs another field.
        Settings expected = odd_settings();
        expected.*(c.field) = c.expected;
        expect_same_values(s, expected);
    }
}

} // namespace

TEST(SettingsFile, TheFileIsInTheWorkingFolder) {
    EXPECT_EQ(settings_file_path("/home/u/jeux"), fs::path("/home/u/jeux/tavril.ini"));
    EXPECT_EQ(settings_file_path("/home/u/jeux/"), fs::path("/home/u/jeux/tavril.ini"));
    // An empty folder gives a relative path, with no slash before the name.
    EXPECT_EQ(settings_file_path(""), fs::path("tavril.ini"));
}

TEST(SettingsFile, FirstRunKeepsTheDefaultsAndWritesThirtySixBytes) {
    TempDir dir;
    // Starts away from the defaults, so the load must set them itself and cannot just leave the
    // object alone.
    Settings s = odd_settings();
    EXPECT_EQ(load_settings(s, dir.path()), SettingsLoad::first_run);
    Settings defaults = default_settings();
    expect_same_values(s, defaults);
    EXPECT_FALSE(fs::exists(dir.path() / "tavril.ini")); // reading creates nothing

    ASSERT_TRUE(save_settings(s, dir.path()));
    // 32 header bytes and one NUL for each of the four empty texts make 36.
    EXPECT_EQ(read_file(dir.path() / "tavril.ini"), with_texts(default_header, {"\0\0\0\0", 4}));
}

TEST(SettingsFile, HeaderLayoutIsBigEndianWithTheFlagBits) {
    Settings s = odd_settings();
    // Each of these numbers has two different bytes, so a swapped order would show.
    s.cpu_khz = 0x1234;
    s.zoom_width = 0x0102;
    s.zoom_height = 0x0304;
    const std::vector<uint8_t> b = encode_settings(s);
    // The flag byte 0x0C is 0x04 for actual tape speed plus 0x08 for the SD controller; sound and
    // write protection are off in the odd settings.
    const std::vector<uint8_t> header = {5,    1, 2, 2, 0x12, 0x34, 0x0C, 0x01, 0x02, 0x03, 0x04,
                                         8,    0, 0, 0, 0,    0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF,
                                         0x00, 0, 0, 0, 0,    0,    0,    0,    0,    0};
    // The length 57 keeps the NULs inside the literal: 18 bytes for the tape path, 17 for the SD
    // path, 1 for the empty cartridge path and 21 for the last, where é takes two bytes in UTF-8.
    EXPECT_EQ(b, with_texts(header, std::string("/home/u/k7/jeu.k7\0/home/u/carte.sd\0\0"
                                                "/home/u/liste é.txt\0",
                                                57)));
    // Each flag alone.
    struct Case {
        bool Settings::*field;
        bool value;
        uint8_t flags;
    };
    for (const Case& c :
         {Case{&Settings::tape_write_protected, true, 0x01},
          Case{&Settings::tape_sound, true, 0x02}, Case{&Settings::tape_actual_speed, true, 0x04},
          Case{&Settings::sd_controller, true, 0x08}}) {
        Settings one;
        // Two of the flags are on by default, so all four are cleared before one is set.
        one.tape_write_protected = one.tape_sound = one.tape_actual_speed = one.sd_controller =
            false;
        one.*(c.field) = c.value;
        EXPECT_EQ(encode_settings(one)[6], c.flags);
        // Begins with two flags on, so decoding has to clear flags as well as set them.
        Settings back = odd_settings();
        EXPECT_EQ(decode_settings(back, encode_settings(one)), SettingsLoad::loaded);
        EXPECT_TRUE(back.*(c.field));
        // The bools add up as integers: a sum of 1 means that no other flag came on with the
        // expected one.
        EXPECT_EQ(back.tape_write_protected + back.tape_sound + back.tape_actual_speed +
                      back.sd_controller,
                  1);
    }
}

TEST(SettingsFile, RoundTripThroughTheFile) {
    TempDir dir;
    Settings s = odd_settings();
    ASSERT_TRUE(save_settings(s, dir.path()));
    Settings back;
    EXPECT_EQ(load_settings(back, dir.path()), SettingsLoad::loaded);
    expect_same_values(back, s);

    // Saving again replaces the file whole.
    Settings plain = default_settings();
    // The new file is shorter, 36 bytes over 89, so any remainder of the old one would show in the
    // size.
    ASSERT_TRUE(save_settings(plain, dir.path()));
    EXPECT_EQ(read_file(dir.path() / "tavril.ini").size(), 36u);
    EXPECT_EQ(load_settings(back, dir.path()), SettingsLoad::loaded);
    // The same object is loaded a second time, so the old paths must be emptied and not merely
    // left in place.
    expect_same_values(back, plain);
}

// A wrong first byte, a header cut short, an empty file and a folder all count as a first run, and
// the settings passed in are replaced by the defaults as a whole.
TEST(SettingsFile, MissingShortOrForeignFilesAreAFirstRun) {
    TempDir dir;
    std::vector<uint8_t> version4 = with_texts(default_header, {"a\0b\0c\0d\0", 8});
    version4[0] = 4;
    // Language 1 is English and the default is French, so reading this file in spite of its first
    // byte would be seen.
    version4[1] = 1; // not taken
    // 31 bytes, one less than the header needs; the valid language byte must not be used from it
    // either.
    std::vector<uint8_t> short_file(default_header.begin(), default_header.end() - 1);
    short_file[1] = 1;
    for (const std::vector<uint8_t>& bytes : {version4, short_file, std::vector<uint8_t>{}}) {
        write_file(dir.path() / "tavril.ini", bytes);
        Settings s = odd_settings();
        EXPECT_EQ(load_settings(s, dir.path()), SettingsLoad::first_run);
        expect_same_values(s, default_settings());
    }
    // A folder of that name cannot be read either.
    fs::remove(dir.path() / "tavril.ini");
    fs::create_directory(dir.path() / "tavril.ini");
    Settings s = odd_settings();
    EXPECT_EQ(load_settings(s, dir.path()), SettingsLoad::first_run);
    expect_same_values(s, default_settings());
}

TEST(SettingsFile, EachFieldOutOfRangeKeepsItsDefaultAlone) {
    // Language 2 is one past the last valid value and falls back to French. The ROM and RAM lists
    // below do the same with 3.
    const std::vector<FieldCase<Language>> language_cases = {
        {"language 1", 1, {1}, &Settings::language, Language::english},
        {"language 2", 1, {2}, &Settings::language, Language::french},
    };
    const std::vector<FieldCase<RomChoice>> rom_cases = {
        {"rom 0", 2, {0}, &Settings::rom_choice, RomChoice::basic10},
        {"rom 2", 2, {2}, &Settings::rom_choice, RomChoice::user_rom},
        {"rom 3", 2, {3}, &Settings::rom_choice, RomChoice::basic11},
    };
    const std::vector<FieldCase<RamExpansion>> ram_cases = {
        {"ram 2", 3, {2}, &Settings::ram_expansion, RamExpansion::plus_32k},
        {"ram 3", 3, {3}, &Settings::ram_expansion, RamExpansion::none},
        {"ram 255", 3, {255}, &Settings::ram_expansion, RamExpansion::none},
    };
    // Both sides of each limit: 0x018F is 399 and gives the default 4000, while 0x0190 is 400 and
    // is kept. The accepted ranges are 400 to 40000 for the clock, 1 to 999 for the zoom and 0 to
    // 8 for the volume.
    const std::vector<FieldCase<int>> cases = {
        {"cpu 399", 4, {0x01, 0x8F}, &Settings::cpu_khz, 4000},
        {"cpu 400", 4, {0x01, 0x90}, &Settings::cpu_khz, 400},
        {"cpu 40000", 4, {0x9C, 0x40}, &Settings::cpu_khz, 40000},
        {"cpu 40001", 4, {0x9C, 0x41}, &Settings::cpu_khz, 4000},
        {"cpu 0", 4, {0x00, 0x00}, &Settings::cpu_khz, 4000},
        {"zoom width 0", 7, {0x00, 0x00}, &Settings::zoom_width, 200},
        {"zoom width 1", 7, {0x00, 0x01}, &Settings::zoom_width, 1},
        {"zoom width 999", 7, {0x03, 0xE7}, &Settings::zoom_width, 999},
        {"zoom width 1000", 7, {0x03, 0xE8}, &Settings::zoom_width, 200},
        {"zoom height 0", 9, {0x00, 0x00}, &Settings::zoom_height, 200},
        {"zoom height 999", 9, {0x03, 0xE7}, &Settings::zoom_height, 999},
        {"zoom height 1000", 9, {0x03, 0xE8}, &Settings::zoom_height, 200},
        {"volume 0", 11, {0}, &Settings::volume, 0},
        {"volume 8", 11, {8}, &Settings::volume, 8},
        {"volume 9", 11, {9}, &Settings::volume, 4},
    };
    check_each_field(language_cases);
    check_each_field(rom_cases);
    check_each_field(ram_cases);
    check_each_field(cases);
}

TEST(SettingsFile, ReservedBytesAndHighFlagBitsAreIgnored) {
    std::vector<uint8_t> b = encode_settings(odd_settings());
    // Positions in the header that hold no setting; whatever stands there must not change the
    // result.
    for (std::size_t i : {12, 13, 14, 15, 23, 27, 31}) b[i] = 0xAA;
    // Turns the flag byte 0x0C into 0xFC: only the low four bits carry flags.
    b[6] |= 0xF0;
    Settings s;
    ASSERT_EQ(decode_settings(s, b), SettingsLoad::loaded);
    expect_same_values(s, odd_settings());
}

// A text takes at most 260 bytes of the file and keeps at most 259 of them. It ends earlier at a
// NUL or at the end of the file, and any text the file does not reach is empty.
TEST(SettingsFile, TextsEndAtTheirNulTheFileEndOr260Bytes) {
    struct Case {
        const char* what;
        std::string texts;
        std::string tape, sd, cartridge, text_file;
    };
    const std::string long300(300, 'x');
    // The first text uses up the 259 a's and the b, and drops the b. The second then starts at
    // "/sd.sd", although no NUL stands between them.
    const std::string tail = std::string(259, 'a') + "b" + "/sd.sd";
    const std::vector<Case> cases = {
        {"none at all", "", "", "", "", ""},
        {"ends inside the first", "/k7/ab", "/k7/ab", "", "", ""},
        {"ends inside the second", std::string("/k7/a.k7\0/sd", 12), "/k7/a.k7", "/sd", "", ""},
        {"ends after the third", std::string("a\0b\0c\0", 6), "a", "b", "c", ""},
        {"all four", std::string("a\0\0c\0d\0", 7), "a", "", "c", "d"},
        {"259 bytes and a NUL", std::string(259, 'y') + std::string("\0s\0", 3),
         std::string(259, 'y'), "s", "", ""},
        // 260 bytes without a NUL: the 260th is dropped, the rest starts the next text.
        {"260 bytes run on", tail + std::string("\0c\0", 3), std::string(259, 'a'), "/sd.sd", "c",
         ""},
        {"a text of 300 bytes", long300 + std::string("\0", 1), std::string(259, 'x'),
         std::string(40, 'x'), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds other paths beforehand, so a text absent from the file must be cleared and not
        // left over.
        Settings s = odd_settings();
        ASSERT_EQ(decode_settings(s, with_texts(default_header, c.texts)), SettingsLoad::loaded);
        EXPECT_EQ(s.tape_path, c.tape);
        EXPECT_EQ(s.sd_path, c.sd);
        EXPECT_EQ(s.cartridge_path, c.cartridge);
        EXPECT_EQ(s.text_file_path, c.text_file);
        EXPECT_EQ(s.language, Language::french); // the header of the defaults was read
    }
}

// The limit is the header plus four full texts: 32 + 4 * 260 = 1072 bytes.
TEST(SettingsFile, ReadingStopsAtTheLongestFileItNeeds) {
    // Four texts of 260 bytes each, then more: only the first 1072 bytes matter.
    TempDir dir;
    std::string texts;
    // No NUL anywhere, so each text ends by its length alone and loses its 260th letter.
    for (char c : {'a', 'b', 'c', 'd'}) texts += std::string(260, c);
    texts += std::string(5000, 'z');
    write_file(dir.path() / "tavril.ini", with_texts(default_header, texts));
    Settings s;
    ASSERT_EQ(load_settings(s, dir.path()), SettingsLoad::loaded);
    EXPECT_EQ(s.tape_path, std::string(259, 'a'));
    EXPECT_EQ(s.sd_path, std::string(259, 'b'));
    EXPECT_EQ(s.cartridge_path, std::string(259, 'c'));
    EXPECT_EQ(s.text_file_path, std::string(259, 'd'));
}

TEST(SettingsFile, APathTooLongToReadBackIsWrittenEmpty) {
    Settings s = default_settings();
    // With its NUL this path would need 261 bytes, one more than the reader takes for a text; cut
    // short it would name another file. The SD path of 259 bytes just fits.
    s.tape_path = std::string(260, 't');
    s.sd_path = std::string(259, 's');
    s.cartridge_path = "/c.bin";
    const std::vector<uint8_t> b = encode_settings(s);
    Settings back;
    ASSERT_EQ(decode_settings(back, b), SettingsLoad::loaded);
    EXPECT_EQ(back.tape_path, "");
    EXPECT_EQ(back.sd_path, s.sd_path);
    EXPECT_EQ(back.cartridge_path, "/c.bin");
    // The header, a lone NUL for the dropped tape path, 259 bytes and a NUL, "/c.bin" and its NUL,
    // and the NUL of the empty last text: 301 bytes.
    EXPECT_EQ(b.size(), 32u + 1 + 260 + 7 + 1);
}

TEST(SettingsFile, AFileThatCannotBeCreatedWritesNothing) {
    TempDir dir;
    Settings s = odd_settings();
    // The folder itself does not exist, and saving reports failure instead of creating it.
    EXPECT_FALSE(save_settings(s, dir.path() / "missing"));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    // Nothing may be left behind in the parent folder either, such as a partly written file.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}
