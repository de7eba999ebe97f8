// Bitmap and PNG screenshots of the frame buffer, as bytes.
#include "video/screenshot.h"

#include "core/crc32.h"

#include <algorithm>
#include <span>

namespace {

// Turns a frame buffer into the bytes of a whole BMP or PNG file in memory, one pixel per emulated
// dot. Both writers first take their width from saved_width, where 0 means an empty result, then
// step through the frame by dot_width. The BMP is written straight out in little-endian order. The
// PNG first gathers its rows, wraps them in a zlib stream and puts that in a chunk, with
// big-endian numbers and two different checksums.
constexpr uint32_t bmp_headers_size = 54;

void put_le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first; put_le16 drops whatever lies above its 16 bits, so v needs no mask.
void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    put_le16(out, v);
    put_le16(out, v >> 16);
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Dots across of a frame that can be saved, 0 otherwise.
int saved_width(const FrameBuffer& fb) { return fb.valid() ? frame_dots_across(fb.dot_width) : 0; }

// Writes bytes to path whole, replacing an older file only once the new one is complete.
void put_png_chunk(std::vector<uint8_t>& out, const char (&type)[5],
                   std::span<const uint8_t> data) {
    // The length counts the data alone, while the CRC below covers the type and the data.
    put_be32(out, static_cast<uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(type[i]));
    out.insert(out.end(), data.begin(), data.end());
    // Taken only after the inserts, which may move the vector's storage; the CRC is worked out
    // before put_be32 appends to it.
    const std::span<const uint8_t> checked(out.data() + type_at, 4 + data.size());
    put_be32(out, crc32(checked));
}

uint32_t adler32(std::span<const uint8_t> data) {
    constexpr uint32_t mod = 65521;
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t v : data) {
        // Reducing at each byte keeps both sums below 65521, so b fits in the upper 16 bits of the
        // result.
        a = (a + v) % mod;
        b = (b + a) % mod;
    }
    return (b << 16) | a;
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8_t> zlib_stored(std::span<const uint8_t> raw) {
    constexpr std::size_t max_block = 65535;
    std::vector<uint8_t> out;
    // Six bytes for the header and checksum, five for the header of each block.
    out.reserve(raw.size() + 6 + 5 * (raw.size() / max_block + 1));
    out.push_back(0x78); // deflate, 32 KB window
    out.push_back(0x01); // no dictionary, check bits
    std::size_t at = 0;
    // Runs at least once, so that empty input still gives a final block. The 272 430 bytes of a
    // 336-dot picture make four full blocks and a last one of 10 290.
    do {
        const std::size_t n = std::min(max_block, raw.size() - at);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);
        put_le16(out, static_cast<uint32_t>(n));
        // The length's complement, which deflate requires: 0x2832 gives 0xD7CD.
        put_le16(out, static_cast<uint32_t>(~n & 0xFFFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    put_be32(out, adler32(raw));
    return out;
}

} // namespace

std::size_t screenshot_file_size(int dot_width) {
    const int w = frame_dots_across(dot_width);
    if (w == 0) return 0;
    return bmp_headers_size + 4u * static_cast<std::size_t>(w) * FrameBuffer::height;
}

std::vector<uint8_t> screenshot_bmp_bytes(const FrameBuffer& fb) {
    const int w = saved_width(fb);
    if (w == 0) return {};
    const auto size = static_cast<uint32_t>(screenshot_file_size(fb.dot_width));
    std::vector<uint8_t> out;
    out.reserve(size);
    // File header.
    out.push_back('B');
    out.push_back('M');
    put_le32(out, size);
    put_le32(out, 0);
    put_le32(out, bmp_headers_size);
    // Bitmap header: 32 bits per pixel, uncompressed, bottom-up rows.
    put_le32(out, 40);
    put_le32(out, static_cast<uint32_t>(w));
    put_le32(out, FrameBuffer::height);
    put_le16(out, 1);
    put_le16(out, 32);
    for (int i = 0; i < 6; ++i) put_le32(out, 0);
    for (int y = FrameBuffer::height - 1; y >= 0; --y) {
        // Takes the leftmost pixel of each dot. saved_width has let through only steps of 2 or 3,
        // which divide 1008 exactly and keep the loop moving.
        for (int x = 0; x < FrameBuffer::width; x += fb.dot_width) {
            const uint32_t p = fb.at(x, y);
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
            // The unused fourth byte; with four bytes per pixel, rows need no padding.
            out.push_back(0);
        }
    }
    return out;
}

std::vector<uint8_t> png_bytes(const FrameBuffer& fb) {
    const int w = saved_width(fb);
    if (w == 0) return {};
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(FrameBuffer::height) *
                (1 + 3 * static_cast<std::size_t>(w)));
    for (int y = 0; y < FrameBuffer::height; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < FrameBuffer::width; x += fb.dot_width) {
            const uint32_t p = fb.at(x, y);
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(w));
    put_be32(header, FrameBuffer::height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter set, progressive
    put_png_chunk(out, "IHDR", header);
    // The checksum inside the stream covers the unwrapped rows, the chunk's CRC the stream itself.
    put_png_chunk(out, "IDAT", zlib_stored(raw));
    put_png_chunk(out, "IEND", {});
    return out;
}
