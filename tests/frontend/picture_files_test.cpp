// Bitmap and PNG screenshots, and the numbered file names.
#include "frontend/picture_files.h"
#include "video/screenshot.h"

#include "common/test_files.h"
#include "core/crc32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using test_files::read_file;

// Writes one known picture as BMP and as PNG, then reads the bytes back with small decoders of its
// own and compares them dot by dot with the frame buffer. SetUp fills the pixels before each test,
// and a test then sets dot_width, which decides how many columns make one dot. The PNG reader
// checks every length before using it, so a malformed file ends in a failed assertion and not in a
// read past the end. The last tests cover the choice of numbered file names.
struct Screenshot : ::testing::Test {
    test_files::TempDir tmp{"tavril_video"};
    fs::path dir = tmp.path();
    FrameBuffer fb;

    void SetUp() override {
        // A different colour at every pixel, high byte clear.
        for (int y = 0; y < FrameBuffer::height; ++y) {
            for (int x = 0; x < FrameBuffer::width; ++x) {
                // The u suffix makes the products wrap as unsigned numbers, since x * 0x9E3779
                // passes 32 bits from x = 415 on. The mask matters because the BMP test compares
                // all 32 bits, while PNG carries only 24.
                fb.pixels[static_cast<std::size_t>(y) * FrameBuffer::width + x] =
                    static_cast<uint32_t>((x * 0x9E3779u + y * 0x85EBCAu + (x << 8) + y) &
                                          0xFFFFFFu);
            }
        }
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static void touch(const fs::path& p) { test_files::write_text(p, "x"); }
};

// Neither this nor the two readers below check bounds; callers make sure that the bytes are there.
uint32_t le16(const std::vector<uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}
uint32_t be32(const std::vector<uint8_t>& b, std::size_t at) {
    // The first byte is widened before the shift, as 0x80 or more moved up by 24 would not fit a
    // signed int.
    return (uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

struct Mode {
    int dot_width;
    uint32_t width;
    std::size_t file_size;
};
// Both modes span the same 1008 columns: 3 * 336 and 2 * 504. The sizes are a 54-byte header plus
// 4 bytes a dot over 270 rows: 54 + 336 * 270 * 4 = 362934.
constexpr Mode modes[] = {{3, 336, 362934}, {2, 504, 544374}};

TEST_F(Screenshot, BitmapHasTheHeaderAndOnePixelPerDotBottomUp) {
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.dot_width);
        fb.dot_width = m.dot_width;
        EXPECT_EQ(screenshot_file_size(m.dot_width), m.file_size);
        const std::string p = path("shot.bmp");
        ASSERT_TRUE(screenshot_write(fb, p));
        const std::vector<uint8_t> b = read_file(p);
        ASSERT_EQ(b.size(), m.file_size);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        struct Field {
            std::size_t offset;
            int size;
            uint32_t value;
        };
        // The pixels start at 54, after a file header of 14 bytes and an info header of 40. A
        // positive height means that the bottom row comes first.
        const Field fields[] = {
            {2, 4, static_cast<uint32_t>(m.file_size)},
            {6, 4, 0},
            {10, 4, 54},
            {14, 4, 40},
            {18, 4, m.width},
            {22, 4, 270},
            {26, 2, 1},
            {28, 2, 32},
            {30, 4, 0},
            {34, 4, 0},
            {38, 4, 0},
            {42, 4, 0},
            {46, 4, 0},
            {50, 4, 0},
        };
        for (const Field& f : fields) {
            EXPECT_EQ(f.size == 2 ? le16(b, f.offset) : le32(b, f.offset), f.value) << f.offset;
        }
        // At 4 bytes a dot, rows need no padding, so the offset simply runs on from one row to the
        // next. The size asserted above keeps it inside the file.
        std::size_t at = 54;
        for (int row = FrameBuffer::height - 1; row >= 0; --row) {
            for (uint32_t i = 0; i < m.width; ++i, at += 4) {
                // Each dot is taken from its leftmost column: at width 3, dot 1 is column 3.
                const uint32_t want = fb.at(static_cast<int>(i) * m.dot_width, row);
                ASSERT_EQ(le32(b, at), want) << "row " << row << " dot " << i;
            }
        }
    }
}

TEST_F(Screenshot, FailuresWriteNothingAndReport) {
    EXPECT_FALSE(screenshot_write(fb, path("missing/shot.bmp")));
    EXPECT_FALSE(png_write(fb, path("missing/shot.png")));
    // The missing folder is not created on the way either.
    EXPECT_FALSE(fs::exists(dir / "missing"));

    for (int bad_width : {0, 1, 4, -3}) {
        fb.dot_width = bad_width;
        EXPECT_FALSE(screenshot_write(fb, path("bad.bmp"))) << bad_width;
        EXPECT_FALSE(png_write(fb, path("bad.png"))) << bad_width;
        EXPECT_EQ(screenshot_file_size(bad_width), 0u);
    }
    // A valid width again, so that the shortened pixel buffer is the only reason left to refuse.
    fb.dot_width = 3;
    fb.pixels.resize(100);
    EXPECT_FALSE(screenshot_write(fb, path("bad.bmp")));
    EXPECT_TRUE(screenshot_bmp_bytes(fb).empty());
    EXPECT_TRUE(png_bytes(fb).empty());
    EXPECT_FALSE(fs::exists(dir / "bad.bmp"));
    EXPECT_FALSE(fs::exists(dir / "bad.png"));
}

// Reads a PNG's chunks, checking each CRC, and inflates its stored blocks.
struct PngContents {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> ihdr;
    // The inflated data: one filter byte ahead of each row, then its pixels.
    std::vector<uint8_t> raw;
    std::vector<std::string> chunk_order;
};

// Computed here, apart from the writer, so that both cannot share a mistake. The single byte 0x61
// gives a = 98 and b = 98, hence 0x00620062; empty data gives 1.
uint32_t reference_adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Returns void because a failed ASSERT leaves with a plain return. The caller has to test
// HasFatalFailure before it uses out, which may be half filled.
void decode_png(const std::vector<uint8_t>& f, PngContents& out) {
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(f.size(), 8u);
    ASSERT_TRUE(std::equal(signature, signature + 8, f.begin()));
    std::vector<uint8_t> zlib;
    std::size_t at = 8;
    while (at < f.size()) {
        // A chunk takes 12 bytes besides its data: length, type and CRC, 4 each. The length field
        // may be read only after this check, and the data only after the next one.
        ASSERT_LE(at + 12, f.size());
        const uint32_t length = be32(f, at);
        ASSERT_LE(at + 12 + length, f.size());
        const std::string type(f.begin() + at + 4, f.begin() + at + 8);
        // The CRC covers the type and the data but not the length field, hence 4 + length bytes
        // from offset 4.
        const std::span<const uint8_t> covered(f.data() + at + 4, 4 + length);
        EXPECT_EQ(be32(f, at + 8 + length), crc32(covered)) << type;
        const auto data_begin = f.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (type == "IHDR") out.ihdr.assign(data_begin, data_begin + length);
        // The compressed stream may be split over several IDAT chunks, so they are joined before
        // it is read.
        if (type == "IDAT") zlib.insert(zlib.end(), data_begin, data_begin + length);
        out.chunk_order.push_back(type);
        at += 12 + length;
    }
    ASSERT_EQ(out.ihdr.size(), 13u);
    out.width = be32(out.ihdr, 0);
    out.height = be32(out.ihdr, 4);
    // Two header bytes and four of checksum are the least a zlib stream can have.
    ASSERT_GE(zlib.size(), 6u);
    EXPECT_EQ((zlib[0] & 0x0F), 8); // deflate
    // The two header bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x01 is
    // 30721 = 31 * 991.
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
    EXPECT_EQ(zlib[1] & 0x20, 0); // no preset dictionary
    std::size_t p = 2;
    bool last = false;
    while (!last) {
        // A stored block opens with a flag byte, its length and the complement of that length. It
        // ends on a byte boundary, so the next one can be read without tracking bits.
        ASSERT_LE(p + 5, zlib.size());
        last = zlib[p] & 1;
        ASSERT_EQ((zlib[p] >> 1) & 3, 0) << "only stored blocks are written";
        // Sixteen bits hold at most 65535, so the 1009 * 270 = 272430 bytes of the narrower
        // picture need at least five blocks.
        const uint32_t len = le16(zlib, p + 1);
        ASSERT_EQ(len ^ le16(zlib, p + 3), 0xFFFFu);
        ASSERT_LE(p + 5 + len, zlib.size());
        out.raw.insert(out.raw.end(), zlib.begin() + static_cast<std::ptrdiff_t>(p + 5),
                       zlib.begin() + static_cast<std::ptrdiff_t>(p + 5 + len));
        p += 5 + len;
    }
    // Just the checksum may remain after the last block; unlike the block lengths it is stored
    // high byte first.
    ASSERT_EQ(p + 4, zlib.size());
    EXPECT_EQ(be32(zlib, p), reference_adler32(out.raw));
}

TEST_F(Screenshot, PngHoldsTheSamePixels) {
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.dot_width);
        fb.dot_width = m.dot_width;
        const std::string p = path("shot.png");
        ASSERT_TRUE(png_write(fb, p));
        const std::vector<uint8_t> file = read_file(p);
        EXPECT_EQ(file, png_bytes(fb));
        PngContents png;
        decode_png(file, png);
        if (HasFatalFailure()) return;
        const std::vector<std::string> order = {"IHDR", "IDAT", "IEND"};
        EXPECT_EQ(png.chunk_order, order);
        EXPECT_EQ(png.width, m.width);
        EXPECT_EQ(png.height, 270u);
        const std::vector<uint8_t> rest(png.ihdr.begin() + 8, png.ihdr.end());
        // Eight bits a channel, colour type 2 (RGB with no palette or alpha), then the standard
        // compression and filter methods and no interlacing.
        EXPECT_EQ(rest, (std::vector<uint8_t>{8, 2, 0, 0, 0}));
        // For 336 dots a row takes 1 + 1008 = 1009 bytes.
        const std::size_t stride = 1 + 3 * m.width;
        ASSERT_EQ(png.raw.size(), stride * 270);
        for (int y = 0; y < 270; ++y) {
            // Filter 0 leaves the bytes as they are, so the pixels can be compared without undoing
            // anything.
            ASSERT_EQ(png.raw[y * stride], 0) << "filter of row " << y;
            for (uint32_t i = 0; i < m.width; ++i) {
                const uint32_t want = fb.at(static_cast<int>(i) * m.dot_width, y);
                const uint8_t* px = &png.raw[y * stride + 1 + 3 * i];
                // Red comes first here, while the BMP stores the same value low byte first, which
                // puts blue in front.
                const uint32_t got = (uint32_t{px[0]} << 16) | (px[1] << 8) | px[2];
                ASSERT_EQ(got, want) << "row " << y << " dot " << i;
            }
        }
    }
}

TEST_F(Screenshot, FirstFreeNumberSkipsTakenNames) {
    const std::string folder = dir.string();
    EXPECT_EQ(first_free_number(folder, ".bmp"), (dir / "tavril01.bmp").string());
    touch(dir / "tavril01.bmp");
    touch(dir / "tavril03.bmp");
    touch(dir / "tavril02.mrx"); // another extension does not count
    // The gap at 02 is used even though 03 is taken: the search goes up from 01 and does not
    // continue after the highest number.
    EXPECT_EQ(first_free_number(folder, ".bmp"), (dir / "tavril02.bmp").string());
    // A slash at the end of the folder must not be doubled in the result.
    EXPECT_EQ(first_free_number(folder + "/", ".bmp"), (dir / "tavril02.bmp").string());
    EXPECT_EQ(first_free_number(folder, ".mrx"), (dir / "tavril01.mrx").string());
    fs::create_directory(dir / "tavril02.bmp"); // anything by the name is taken
    EXPECT_EQ(first_free_number(folder, ".bmp"), (dir / "tavril04.bmp").string());
}

TEST_F(Screenshot, FirstFreeNumberStopsAtNinetyNine) {
    const std::string folder = dir.string();
    // Stops at 98 so that the last two-digit number is seen to be given out before the names run
    // out.
    for (int n = 1; n <= 98; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "tavril%02d.bmp", n);
        touch(dir / name);
    }
    EXPECT_EQ(first_free_number(folder, ".bmp"), (dir / "tavril99.bmp").string());
    touch(dir / "tavril99.bmp");
    // With all of 01 to 99 taken there is no name at all, rather than one with three digits or one
    // that overwrites a file.
    EXPECT_EQ(first_free_number(folder, ".bmp"), std::nullopt);
}

} // namespace
