#include "frontend/firmware_files.h"
#include "machine/open_firmware.h"

#include "common/test_files.h"
#include "core/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Helpers

using test_files::TempDir;
using test_files::write_file;

// Pseudo-random filler, different for each seed.
std::vector<uint8_t> filler(std::size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

// `size` bytes of filler whose last four bytes are chosen so that the CRC32 of
// the whole is `target`: a stand-in that the locator takes for the image with
// that checksum, made without any byte of the image itself.
std::vector<uint8_t> with_crc(std::size_t size, uint32_t target, uint32_t seed = 1) {
    std::vector<uint8_t> bytes = filler(size, seed);
    const uint32_t reg = ~crc32(std::span(bytes).first(size - 4));
    // Four bytes appended run the register through 32 steps of the reflected
    // division; undo those steps from the wanted final register.
    constexpr uint32_t poly = 0xEDB88320u;
    uint32_t v = ~target;
    for (int i = 0; i < 32; ++i) v = (v & 0x80000000u) ? (((v ^ poly) << 1) | 1u) : (v << 1);
    const uint32_t x = v ^ reg;
    for (int i = 0; i < 4; ++i) bytes[size - 4 + i] = static_cast<uint8_t>(x >> (8 * i));
    return bytes;
}

std::vector<uint8_t> image_of(FirmwareKind kind, uint32_t seed = 1) {
    return with_crc(firmware_size(kind), *firmware_crc(kind), seed);
}

constexpr uint32_t crc_basic10 = 0x57983260u;
constexpr uint32_t crc_basic11 = 0xa6f4a0eau;
constexpr uint32_t crc_charset = 0xb2f49eb3u;

TEST(FirmwareTestHelpers, ForgedContentHasTheWantedChecksum) {
    for (uint32_t target : {crc_basic10, crc_basic11, crc_charset, 0u, 0xFFFFFFFFu}) {
        const auto bytes = with_crc(8192, target, target);
        EXPECT_EQ(crc32(bytes), target) << std::hex << target;
    }
}

// ---------------------------------------------------------------------------
// Kinds

TEST(FirmwareKinds, SizesChecksumsAndNames) {
    struct Case {
        FirmwareKind kind;
        std::size_t size;
        std::optional<uint32_t> crc;
        std::string_view file;
    };
    const Case cases[] = {
        {FirmwareKind::Basic10, 16384, crc_basic10, "basic10.rom"},
        {FirmwareKind::Basic11, 16384, crc_basic11, "basic11.rom"},
        {FirmwareKind::Charset, 8192, crc_charset, "charset.rom"},
        {FirmwareKind::SdExt, 4096, std::nullopt, "sdext.rom"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firmware_size(c.kind), c.size) << c.file;
        EXPECT_EQ(firmware_crc(c.kind), c.crc) << c.file;
        EXPECT_EQ(firmware_file_name(c.kind), c.file);
        EXPECT_FALSE(firmware_name(c.kind, Language::french).empty());
        EXPECT_FALSE(firmware_name(c.kind, Language::english).empty());
    }
}

TEST(FirmwareKinds, IdentifyBySizeAndChecksum) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::optional<FirmwareKind> expected;
    };
    std::vector<uint8_t> charset_too_long = image_of(FirmwareKind::Charset);
    charset_too_long.push_back(0);
    const Case cases[] = {
        {image_of(FirmwareKind::Basic10), FirmwareKind::Basic10},
        {image_of(FirmwareKind::Basic11), FirmwareKind::Basic11},
        {image_of(FirmwareKind::Charset), FirmwareKind::Charset},
        {with_crc(4096, crc_charset), std::nullopt}, // right checksum, wrong size
        {charset_too_long, std::nullopt},
        {filler(16384, 7), std::nullopt},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(identify_firmware(cases[i].bytes), cases[i].expected) << "case " << i;
    }
}

// ---------------------------------------------------------------------------
// Folder list

TEST(FirmwareFolders, OrderAndFallbacks) {
    struct Case {
        const char* what;
        std::optional<fs::path> first;
        fs::path exe;
        FirmwareEnvironment env;
        std::vector<fs::path> expected;
    };
    const Case cases[] = {
        {"all four",
         fs::path("/opt/my roms"),
         "/usr/bin",
         {"/data", "/home/u", "/usr/share/tavril/roms"},
         {"/opt/my roms", "/usr/bin/roms", "/data/tavril/roms", "/usr/share/tavril/roms"}},
        {"no option, home when XDG_DATA_HOME is unset",
         std::nullopt,
         "/usr/bin",
         {"", "/home/u", "/usr/share/tavril/roms"},
         {"/usr/bin/roms", "/home/u/.local/share/tavril/roms", "/usr/share/tavril/roms"}},
        {"relative XDG_DATA_HOME is ignored",
         std::nullopt,
         "/usr/bin",
         {"data", "/home/u", ""},
         {"/usr/bin/roms", "/home/u/.local/share/tavril/roms"}},
        {"no home, no build folder, empty option",
         fs::path(),
         "/usr/bin",
         {"", "", ""},
         {"/usr/bin/roms"}},
        {"unknown executable folder",
         fs::path("r"),
         "",
         {"", "/h", ""},
         {"r", "/h/.local/share/tavril/roms"}},
        {"repeats removed",
         fs::path("/usr/bin/roms/"),
         "/usr/bin",
         {"", "/home/u", "/home/u/.local/share/tavril/roms"},
         {"/usr/bin/roms/", "/home/u/.local/share/tavril/roms"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firmware_folders(c.first, c.exe, c.env), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Recognition in one folder

struct FolderCase {
    const char* what;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    FirmwareKind kind;
    const char* expected; // file found, nullptr for none
};

TEST(FindFirmware, RecognitionInOneFolder) {
    const FolderCase cases[] = {
        {"any name, known checksum",
         {{"dump-1.1.bin", image_of(FirmwareKind::Basic11)}},
         FirmwareKind::Basic11,
         "dump-1.1.bin"},
        {"plain name, other dump",
         {{"basic11.rom", filler(16384, 3)}},
         FirmwareKind::Basic11,
         "basic11.rom"},
        {"plain name in capitals",
         {{"BASIC10.ROM", filler(16384, 4)}},
         FirmwareKind::Basic10,
         "BASIC10.ROM"},
        {"plain name one byte short",
         {{"basic11.rom", filler(16383, 5)}},
         FirmwareKind::Basic11,
         nullptr},
        {"plain name one byte long",
         {{"basic11.rom", filler(16385, 5)}},
         FirmwareKind::Basic11,
         nullptr},
        {"unknown checksum, other name",
         {{"rom.bin", filler(16384, 6)}},
         FirmwareKind::Basic11,
         nullptr},
        {"known checksum of another kind",
         {{"x.bin", image_of(FirmwareKind::Basic10)}},
         FirmwareKind::Basic11,
         nullptr},
        {"misnamed image refused",
         {{"basic10.rom", image_of(FirmwareKind::Basic11)}},
         FirmwareKind::Basic10,
         nullptr},
        {"misnamed image found as what it is",
         {{"basic10.rom", image_of(FirmwareKind::Basic11)}},
         FirmwareKind::Basic11,
         "basic10.rom"},
        {"checksum wins over plain name",
         {{"basic11.rom", filler(16384, 8)}, {"z.bin", image_of(FirmwareKind::Basic11)}},
         FirmwareKind::Basic11,
         "z.bin"},
        {"first of two good images in name order",
         {{"b.bin", image_of(FirmwareKind::Charset, 2)},
          {"a.bin", image_of(FirmwareKind::Charset, 3)}},
         FirmwareKind::Charset,
         "a.bin"},
        {"character ROM",
         {{"ef9345.chr", image_of(FirmwareKind::Charset)}},
         FirmwareKind::Charset,
         "ef9345.chr"},
        {"SD extension by plain name",
         {{"sdext.rom", filler(4096, 9)}},
         FirmwareKind::SdExt,
         "sdext.rom"},
        {"SD extension needs its name",
         {{"sd.rom", filler(4096, 9)}},
         FirmwareKind::SdExt,
         nullptr},
        {"empty folder", {}, FirmwareKind::Basic11, nullptr},
    };
    for (const FolderCase& c : cases) {
        TempDir dir;
        for (const auto& [name, bytes] : c.files) write_file(dir.path() / name, bytes);
        const auto found = find_firmware(c.kind, {dir.path()}, {});
        if (c.expected == nullptr) {
            EXPECT_FALSE(found.has_value()) << c.what << ": found " << found->path;
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.what;
        EXPECT_EQ(found->path, dir.path() / c.expected) << c.what;
        EXPECT_FALSE(found->embedded) << c.what;
        const auto it = std::find_if(c.files.begin(), c.files.end(),
                                     [&c](const auto& f) { return f.first == c.expected; });
        EXPECT_EQ(found->bytes, it->second) << c.what;
    }
}

TEST(FindFirmware, DirectoryWithThePlainNameIsNotAFile) {
    TempDir dir;
    fs::create_directories(dir.path() / "basic11.rom");
    EXPECT_FALSE(find_firmware(FirmwareKind::Basic11, {dir.path()}, {}).has_value());
}

TEST(FindFirmware, HugeFileIsSkippedWithoutReading) {
    TempDir dir;
    const fs::path huge = dir.sub("a") / "basic11.rom";
    write_file(huge, {});
    fs::resize_file(huge, std::uintmax_t{1} << 33); // sparse, 8 GiB
    const fs::path good = dir.sub("b") / "basic11.rom";
    const auto bytes = filler(16384, 11);
    write_file(good, bytes);

    EXPECT_FALSE(find_firmware(FirmwareKind::Basic11, {dir.path() / "a"}, {}).has_value());
    const auto found =
        find_firmware(FirmwareKind::Basic11, {dir.path() / "a", dir.path() / "b"}, {});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, good);
    EXPECT_EQ(found->bytes, bytes);
}

// ---------------------------------------------------------------------------
// Folder order and the embedded fallback

TEST(FindFirmware, EarlierFolderWinsAndMissingFoldersAreSkipped) {
    TempDir dir;
    const fs::path first = dir.sub("first");
    const fs::path second = dir.sub("second");
    const fs::path missing = dir.path() / "missing";
    // A plain-named dump in an earlier folder beats a known image in a later one.
    write_file(first / "basic11.rom", filler(16384, 12));
    write_file(second / "good.bin", image_of(FirmwareKind::Basic11));
    write_file(second / "charset.bin", image_of(FirmwareKind::Charset));

    struct Case {
        std::vector<fs::path> folders;
        FirmwareKind kind;
        fs::path expected;
    };
    const Case cases[] = {
        {{missing, first, second}, FirmwareKind::Basic11, first / "basic11.rom"},
        {{second, first}, FirmwareKind::Basic11, second / "good.bin"},
        {{missing, first, second}, FirmwareKind::Charset, second / "charset.bin"},
        {{missing, first}, FirmwareKind::Charset, fs::path()},
        {{}, FirmwareKind::Basic11, fs::path()},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto found = find_firmware(cases[i].kind, cases[i].folders, {});
        if (cases[i].expected.empty()) {
            EXPECT_FALSE(found.has_value()) << "case " << i;
        } else {
            ASSERT_TRUE(found.has_value()) << "case " << i;
            EXPECT_EQ(found->path, cases[i].expected) << "case " << i;
        }
    }
}

TEST(FindFirmware, EmbeddedFilesComeAfterTheFolders) {
    const auto basic11 = image_of(FirmwareKind::Basic11, 21);
    const auto custom10 = filler(16384, 22);
    const auto short10 = filler(100, 23);
    const EmbeddedFile embedded[] = {
        {"basic10.rom", short10},  // plain name, wrong size: refused
        {"rom_a.bin", basic11},    // known checksum
        {"BASIC10.ROM", custom10}, // plain name
    };
    TempDir dir;
    const fs::path folder = dir.sub("roms");
    const auto on_disk = image_of(FirmwareKind::Basic11, 24);
    write_file(folder / "mine.rom", on_disk);

    struct Case {
        std::vector<fs::path> folders;
        FirmwareKind kind;
        bool found;
        bool embedded;
        fs::path path;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {{folder}, FirmwareKind::Basic11, true, false, folder / "mine.rom", on_disk},
        {{dir.path() / "none"}, FirmwareKind::Basic11, true, true, "rom_a.bin", basic11},
        {{}, FirmwareKind::Basic10, true, true, "BASIC10.ROM", custom10},
        {{folder}, FirmwareKind::Charset, false, false, {}, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto found = find_firmware(c.kind, c.folders, embedded);
        ASSERT_EQ(found.has_value(), c.found) << "case " << i;
        if (!found) continue;
        EXPECT_EQ(found->embedded, c.embedded) << "case " << i;
        EXPECT_EQ(found->path, c.path) << "case " << i;
        EXPECT_EQ(found->bytes, c.bytes) << "case " << i;
    }
}

TEST(FindFirmware, NothingEmbeddedByDefault) {
    if (!embedded_firmware_folder().empty()) {
        GTEST_SKIP() << "this build embeds the firmware of " << embedded_firmware_folder();
    }
    EXPECT_TRUE(embedded_firmware().empty());
    for (FirmwareKind kind : all_firmware_kinds) {
        EXPECT_FALSE(find_firmware(kind, std::vector<fs::path>{}).has_value());
    }
}

TEST(FindFirmware, RealImagesOfTheSharedFolder) {
    const fs::path roms = fs::path(TAVRIL_SHARED_DIR) / "roms";
    if (!fs::exists(roms / "basic11.rom") || !fs::exists(roms / "charset.rom")) {
        GTEST_SKIP() << "the firmware dumps are not in " << roms;
    }
    for (FirmwareKind kind : {FirmwareKind::Basic11, FirmwareKind::Charset}) {
        const auto found = find_firmware(kind, {roms}, {});
        ASSERT_TRUE(found.has_value()) << firmware_file_name(kind);
        EXPECT_EQ(found->bytes.size(), firmware_size(kind));
        EXPECT_EQ(crc32(found->bytes), *firmware_crc(kind));
        EXPECT_EQ(identify_firmware(found->bytes), kind);
    }
}

// ---------------------------------------------------------------------------
// Open ROM image

struct ByteRange {
    std::size_t start;
    std::size_t length;
};
// The bytes the machine writes into every BASIC image (tape traps and patches).
constexpr ByteRange patch_bytes[] = {
    {0x1E00, 2}, {0x3A81, 1}, {0x3AA9, 2}, {0x3AF3, 2}, {0x3B48, 2},
};

std::string text_area(const std::vector<uint8_t>& rom) {
    const auto* start = rom.data() + open_rom_text_offset;
    return std::string(reinterpret_cast<const char*>(start), open_rom_text_size);
}

TEST(OpenRom, ImageSizeAndEntryPoints) {
    ASSERT_EQ(open_rom_binary().size(), open_rom_size);
    const std::vector<std::string> lines = {"hello"};
    const auto rom = open_basic_rom(lines);
    ASSERT_EQ(rom.size(), open_rom_size);
    // Cold and warm start: DI, then a jump to the same routine.
    for (std::size_t entry : {0x0000u, 0x0033u}) {
        EXPECT_EQ(rom[entry], 0xF3) << entry;
        EXPECT_EQ(rom[entry + 1], 0xC3) << entry;
    }
    EXPECT_EQ(rom[0x0002], rom[0x0035]);
    EXPECT_EQ(rom[0x0003], rom[0x0036]);
    EXPECT_EQ(rom[0x0038], 0xFB); // EI
    EXPECT_EQ(rom[0x0066], 0xED); // RETN
    EXPECT_EQ(rom[0x0067], 0x45);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rom[open_rom_text_offset - 16]), 16),
              "TAVRIL TEXT AREA");
}

TEST(OpenRom, PatchBytesAreFillWithAndWithoutText) {
    const auto raw = open_rom_binary();
    std::vector<std::string> many(30, std::string(60, '#'));
    const auto filled = open_basic_rom(many);
    ASSERT_EQ(raw.size(), open_rom_size);
    ASSERT_EQ(filled.size(), open_rom_size);
    for (const ByteRange& r : patch_bytes) {
        for (std::size_t a = r.start; a < r.start + r.length; ++a) {
            EXPECT_EQ(raw[a], open_rom_fill) << std::hex << a;
            EXPECT_EQ(filled[a], open_rom_fill) << std::hex << a;
        }
    }
    // The text changes nothing outside its area.
    for (std::size_t a = 0; a < open_rom_size; ++a) {
        if (a >= open_rom_text_offset && a < open_rom_text_offset + open_rom_text_size) continue;
        ASSERT_EQ(filled[a], raw[a]) << std::hex << a;
    }
}

TEST(OpenRom, TextIsConvertedCutAndTerminated) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string expected;
    };
    const std::string forty(40, 'x');
    const std::string e_acute = "\xC3\xA9";
    std::string accents40;
    for (int i = 0; i < 40; ++i) accents40 += e_acute;
    std::vector<std::string> thirty;
    std::string first24;
    for (int i = 0; i < 30; ++i) {
        thirty.push_back("L" + std::to_string(i));
        if (i < 24) first24 += (i > 0 ? "\n" : "") + thirty.back();
    }
    const Case cases[] = {
        {"lines joined by LF", {"AB", "", "C"}, "AB\n\nC"},
        {"no lines", {}, ""},
        {"long line cut at 40", {forty + "yz"}, forty},
        {"cut by characters, not bytes", {accents40 + e_acute}, std::string(40, '\xE9')},
        {"only 24 lines", thirty, first24},
        {"accents kept or dropped",
         {"\xC3\xA0\xC3\xA7\xC3\xA8\xC3\xA9\xC3\xAA\xC3\xB9 \xC3\x89\xC3\x80\xC3\xB1"},
         "\xE0\xE7\xE8\xE9\xEA\xF9 EAn"},
        {"other characters", {"\xE2\x82\xAC\xE2\x80\x99|\xFF|\xC3"}, "?'|?|?"},
        {"control characters become spaces", {"a\nb\tc", std::string("d\0e", 3)}, "a b c\nd e"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_rom_text(c.lines), c.expected) << c.what;
        const auto rom = open_basic_rom(c.lines);
        const std::string area = text_area(rom);
        EXPECT_EQ(area.substr(0, c.expected.size()), c.expected) << c.what;
        // The default text is gone: the rest of the area is NUL.
        EXPECT_EQ(area.find_first_not_of('\0', c.expected.size()), std::string::npos) << c.what;
    }
}

TEST(OpenRom, AccentTableMatchesTheAccentedSets) {
    // Mark of each letter, as chunk of the accented sets: 1 circumflex,
    // 2 acute, 3 grave, 10 diaeresis, 11 cedilla.
    struct Letter {
        uint8_t latin1;
        char base;
        int chunk;
    };
    const Letter letters[] = {
        {0xE0, 'a', 3}, {0xE2, 'a', 1},  {0xE7, 'c', 11}, {0xE8, 'e', 3},  {0xE9, 'e', 2},
        {0xEA, 'e', 1}, {0xEB, 'e', 10}, {0xEE, 'i', 1},  {0xEF, 'i', 10}, {0xF4, 'o', 1},
        {0xF9, 'u', 3}, {0xFB, 'u', 1},  {0xFC, 'u', 10},
    };
    const auto rom = open_rom_binary();
    std::set<uint8_t> in_table;
    for (std::size_t a = open_rom_accent_table_offset; rom[a] != 0; a += 3) {
        ASSERT_LT(a + 3, open_rom_text_offset);
        in_table.insert(rom[a]);
        const auto* letter = std::find_if(std::begin(letters), std::end(letters),
                                          [&](const Letter& l) { return l.latin1 == rom[a]; });
        ASSERT_NE(letter, std::end(letters)) << std::hex << int(rom[a]);
        // Long-code set 4 + k is accented set k (chunks 4k to 4k + 3); the code
        // is 32 x (chunk within the set) + the letter's place among 0x60-0x7F.
        EXPECT_EQ(rom[a + 1], (4 + letter->chunk / 4) << 4) << std::hex << int(rom[a]);
        EXPECT_EQ(rom[a + 2], ((letter->chunk % 4) << 5) | (letter->base - 0x60))
            << std::hex << int(rom[a]);
    }
    const std::set<uint8_t> accented(open_rom_accented.begin(), open_rom_accented.end());
    EXPECT_EQ(in_table, accented);
    EXPECT_EQ(in_table.size(), std::size(letters));
}

// ---------------------------------------------------------------------------
// Missing-image screen

TEST(MissingFirmwareLines, KindsSizesAndChecksums) {
    struct Case {
        std::vector<FirmwareKind> missing;
        std::vector<std::string> wanted;
    };
    const Case cases[] = {
        {{FirmwareKind::Basic11},
         {"BASIC 1.1", "16384", "a6f4a0ea", "Missing image", "Image absente"}},
        {{FirmwareKind::Basic10}, {"BASIC 1.0", "16384", "57983260"}},
        {{FirmwareKind::Charset}, {"EF9345", "8192", "b2f49eb3"}},
        {{FirmwareKind::SdExt}, {"SD", "4096", "sdext.rom"}},
        {{FirmwareKind::Basic11, FirmwareKind::Charset},
         {"a6f4a0ea", "b2f49eb3", "Missing images", "Images absentes"}},
    };
    const std::vector<fs::path> folders = {"/opt/roms"};
    for (const Case& c : cases) {
        const auto lines = missing_firmware_lines(c.missing, folders);
        ASSERT_LE(lines.size(), open_rom_max_lines);
        std::string all;
        for (const std::string& l : lines) {
            EXPECT_LE(utf8_length(l), open_rom_columns) << l;
            all += l + "\n";
        }
        for (const std::string& w : c.wanted) EXPECT_NE(all.find(w), std::string::npos) << w;
        EXPECT_NE(all.find("Folders searched"), std::string::npos);
        EXPECT_NE(all.find(" /opt/roms\n"), std::string::npos);
    }
}

TEST(MissingFirmwareLines, FoldersShortenedToFit) {
    const std::string long_path = "/usr/local/share/a/very/deep/tree/of/folders/for/tavril/roms";
    const std::vector<fs::path> folders = {"/home/ann/.local/share/tavril/roms", long_path,
                                           "/home/ann", "/home/annex/roms"};
    const FirmwareKind missing[] = {FirmwareKind::Basic11};
    const auto lines = missing_firmware_lines(missing, folders, "/home/ann/");
    const auto has = [&lines](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    EXPECT_TRUE(has(" ~/.local/share/tavril/roms"));
    EXPECT_TRUE(has(" ~"));
    EXPECT_TRUE(has(" /home/annex/roms")); // not inside the home folder
    // 60 characters: the last 36 kept, from their first separator.
    EXPECT_TRUE(has(" .../tree/of/folders/for/tavril/roms"));
    for (const std::string& l : lines) EXPECT_LE(utf8_length(l), open_rom_columns) << l;
}

TEST(MissingFirmwareLines, TooManyFoldersOrNone) {
    const FirmwareKind missing[] = {FirmwareKind::Basic10, FirmwareKind::Basic11,
                                    FirmwareKind::Charset, FirmwareKind::SdExt};
    std::vector<fs::path> many;
    for (int i = 0; i < 30; ++i) many.push_back("/f" + std::to_string(i));
    const auto lines = missing_firmware_lines(missing, many);
    ASSERT_EQ(lines.size(), open_rom_max_lines);
    const auto shown = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind(" /f", 0) == 0; });
    const std::string rest = " ... (+" + std::to_string(30 - shown) + ")";
    EXPECT_NE(std::find(lines.begin(), lines.end(), rest), lines.end()) << rest;
    EXPECT_GT(shown, 0);

    const auto none = missing_firmware_lines(missing, std::vector<fs::path>{});
    EXPECT_NE(std::find(none.begin(), none.end(), " (aucun / none)"), none.end());
}

TEST(ShortenPathText, Cases) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string expected;
    };
    const Case cases[] = {
        {"/short", 10, "/short"},
        {"/aaaa/bbbb/cccc", 15, "/aaaa/bbbb/cccc"},
        {"/aaaa/bbbb/cccc", 12, ".../cccc"},
        {"/aaaa/bbbb/cccc", 9, ".../cccc"},
        {"abcdefghijkl", 6, "...jkl"},
        {"/abc", 3, "..."},
        {"/\xC3\xA9\xC3\xA9/\xC3\xA9\xC3\xA9/\xC3\xA9\xC3\xA9", 7, ".../\xC3\xA9\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shorten_path_text(c.text, c.width), c.expected) << c.text << " " << c.width;
        EXPECT_LE(utf8_length(shorten_path_text(c.text, c.width)), c.width) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Open character set

// Row s of code c in block b, as the video processor addresses its ROM.
std::size_t glyph_row(int block, int code, int row) {
    return static_cast<std::size_t>(2048 * block + 64 * (code >> 2) + (code & 3) + 4 * row);
}

std::array<uint8_t, 10> glyph(const std::array<uint8_t, 8192>& rom, int block, int code) {
    std::array<uint8_t, 10> g{};
    for (int s = 0; s < 10; ++s) g[static_cast<std::size_t>(s)] = rom[glyph_row(block, code, s)];
    return g;
}

TEST(OpenCharset, GlyphsAtTheAddressesOfTheRenderer) {
    const auto rom = open_charset();
    // 'A' at 0x401 + 4 x row: apex on row 1 (dots 2-4), bar on row 4 (dots 1-5).
    EXPECT_EQ(glyph_row(0, 'A', 0), 0x401u);
    EXPECT_EQ(rom[0x401 + 4 * 1], 0x1C);
    EXPECT_EQ(rom[0x401 + 4 * 4], 0x3E);
    EXPECT_EQ(rom[0x401 + 4 * 0], 0x00);
    EXPECT_EQ(rom[0x401 + 4 * 9], 0x00);

    const std::array<uint8_t, 10> blank{};
    EXPECT_EQ(glyph(rom, 0, ' '), blank);
    std::array<uint8_t, 10> full{};
    full.fill(0xFF);
    EXPECT_EQ(glyph(rom, 0, 0x7F), full);
    // Descenders reach rows 8-9; capitals stop at row 7.
    EXPECT_NE(rom[glyph_row(0, 'g', 9)], 0);
    EXPECT_EQ(rom[glyph_row(0, 'G', 8)], 0);

    std::set<std::array<uint8_t, 10>> seen;
    for (int c = 0x21; c <= 0x7E; ++c) {
        const auto g = glyph(rom, 0, c);
        EXPECT_NE(g, blank) << "code " << c;
        EXPECT_TRUE(seen.insert(g).second) << "code " << c << " drawn like another";
    }
}

TEST(OpenCharset, BlockOneCopiesBlockZero) {
    const auto rom = open_charset();
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 2048, rom.begin() + 2048));
}

TEST(OpenCharset, MosaicBlocks) {
    const auto rom = open_charset();
    struct Case {
        int block;
        int code;
        std::array<uint8_t, 10> rows;
    };
    const Case cases[] = {
        {2, 0x00, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 0x01, {0x0F, 0x0F, 0x0F, 0, 0, 0, 0, 0, 0, 0}},
        {2, 0x0C, {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {2, 0x20, {0, 0, 0, 0, 0, 0, 0, 0xF0, 0xF0, 0xF0}},
        {2, 0x3F, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {2, 0x7F, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {3, 0x3F, {0x77, 0x77, 0, 0x77, 0x77, 0x77, 0, 0x77, 0x77, 0}},
        {3, 0x12, {0x70, 0x70, 0, 0, 0, 0, 0, 0x07, 0x07, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glyph(rom, c.block, c.code), c.rows) << "block " << c.block << " code " << c.code;
    }
}

} // namespace
