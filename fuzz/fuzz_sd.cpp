// SD images loaded and driven over port 0xF0 by a stream of SPI bytes,
// commands and raw port values (up to a bound on the traffic), then written
// back.
#include "frontend/sd_files.h"

#include <algorithm>

#include "fuzz_common.h"

using namespace fuzz;

namespace {

// Port accesses an input may make: 4 096 bytes of SPI traffic, enough for a
// start-up, a block written and a multiple read across two blocks and past
// the image's end. Without a bound an input of repeated idle bursts clocks
// four million bytes, seconds of work that no other input needs.
constexpr long port_budget = 4096L * 32;

// The disk system's side of the port: data in bit 7, clock in bit 1.
uint8_t spi_byte(SdCard& card, uint8_t v, long& budget) {
    budget -= 32;
    uint8_t in = 0;
    for (int i = 7; i >= 0; --i) {
        const uint8_t d = ((v >> i) & 1) ? 0x80 : 0x00;
        sd_port_write(card, d);
        in = static_cast<uint8_t>((in << 1) | (sd_port_read(card, d) & 1));
        sd_port_write(card, d | 0x02);
        sd_port_write(card, d);
    }
    return in;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::size_t image_size = std::min<std::size_t>(in.u16(), in.left());
    const std::vector<uint8_t> image(in.rest(), in.rest() + image_size);
    in.skip(image_size);
    const fs::path path = write_input("card.sd", image.data(), image.size());

    SdCard card;
    card.sd_path = path.string();
    FUZZ_CHECK(reload_sd(card) == SdResult::ok);
    FUZZ_CHECK(card.sd_capacity == static_cast<int>(sd_header_size + image.size()));

    long budget = port_budget;
    while (!in.empty() && budget > 0) {
        const uint8_t op = in.u8();
        switch (op & 3) {
        case 0: spi_byte(card, in.u8(), budget); break;
        case 1: {
            // A command: index 0x40-0x7F, a byte address, a CRC byte.
            spi_byte(card, static_cast<uint8_t>(0x40 | (in.u8() & 0x3F)), budget);
            const uint32_t address = in.u32();
            for (int k = 3; k >= 0; --k)
                spi_byte(card, static_cast<uint8_t>(address >> (8 * k)), budget);
            spi_byte(card, 0x95, budget);
            break;
        }
        case 2:
            for (int n = in.u8() * 4; n > 0 && budget > 0; --n) spi_byte(card, 0xFF, budget);
            break;
        default: {
            const uint8_t v = in.u8();
            sd_port_write(card, v);
            (void)sd_port_read(card, v);
            budget -= 2;
            break;
        }
        }
        FUZZ_CHECK(card.sd_image.size() == static_cast<std::size_t>(card.sd_capacity));
    }
    const bool modified = card.sd_modified;
    const std::vector<uint8_t> tail(card.sd_image.begin() + sd_header_size, card.sd_image.end());
    FUZZ_CHECK(flush_sd(card) == SdResult::ok);
    const std::vector<uint8_t> back = read_back(path);
    FUZZ_CHECK(back == (modified ? tail : image));
    FUZZ_CHECK(unload_sd(card) == SdResult::ok && card.sd_image.empty());
    return 0;
}
