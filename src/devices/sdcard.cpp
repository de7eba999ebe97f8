#include "devices/sdcard.h"

#include <cstring>
#include <utility>

namespace {

// Command index bytes (0x40 + command number).
constexpr uint8_t cmd_go_idle = 0x40;          // CMD0
constexpr uint8_t cmd_send_if_cond = 0x48;     // CMD8
constexpr uint8_t cmd_send_csd = 0x49;         // CMD9
constexpr uint8_t cmd_send_cid = 0x4A;         // CMD10
constexpr uint8_t cmd_stop = 0x4C;             // CMD12
constexpr uint8_t cmd_read_single = 0x51;      // CMD17
constexpr uint8_t cmd_read_multiple = 0x52;    // CMD18
constexpr uint8_t cmd_write_block = 0x58;      // CMD24
constexpr uint8_t cmd_app_send_op_cond = 0x69; // ACMD41
constexpr uint8_t cmd_app = 0x77;              // CMD55
constexpr uint8_t cmd_read_ocr = 0x7A;         // CMD58

// A read sends R1, the data token, 512 data bytes and two CRC bytes.
constexpr int read_response_count = 517;
constexpr int read_first_data = 514; // response count of the first data byte
constexpr int read_last_data = 3;
// A block write waits for its data token with the data count at 515; the
// token sets it to 514, then come 512 data bytes and 2 CRC bytes.
constexpr int write_data_count = 515;
constexpr int write_token_count = 514; // data count once the token has come

// Fixed responses, in sending order (highest response count first), without
// the final 0xFF sent while the card already hunts again.
constexpr std::array<uint8_t, 5> ocr_response = {0x00, 0x80, 0xFF, 0x80, 0x00};
constexpr std::array<uint8_t, 20> csd_response = {0x00, 0xFE, 0x00, 0x26, 0x00, 0x32, 0x5F,
                                                  0x59, 0x83, 0xC0, 0xFE, 0xFA, 0x4F, 0xFF,
                                                  0x92, 0x40, 0x40, 0xB5, 0xEB, 0x37};
constexpr std::array<uint8_t, 20> cid_response = {0x00, 0xFE, 0x03, 0x53, 0x44, 0x53, 0x55,
                                                  0x31, 0x32, 0x38, 0x80, 0x00, 0xD4, 0x1D,
                                                  0x75, 0x00, 0x7A, 0x17, 0x56, 0xA3};

// The byte sent for response count n: the first at count N, 0xFF at 0.
template <std::size_t N> uint8_t fixed_byte(const std::array<uint8_t, N>& bytes, int n) {
    const int index = static_cast<int>(N) - n;
    return n > 0 && index >= 0 ? bytes[static_cast<std::size_t>(index)] : 0xFF;
}

int response_count_of(uint8_t command) {
    switch (command) {
    case cmd_go_idle: return 2;
    case cmd_send_if_cond: return 6;
    case cmd_send_csd: return 21;
    case cmd_send_cid: return 21;
    case cmd_stop: return 2;
    case cmd_read_single: return read_response_count;
    case cmd_read_multiple: return read_response_count;
    case cmd_write_block: return 2;
    case cmd_app_send_op_cond: return 2;
    case cmd_app: return 2;
    case cmd_read_ocr: return 6;
    default: return 1;
    }
}

void decode(SdCard& c) {
    c.out_byte = 0xFF;
    const int address =
        ((c.command[1] & 0x7F) << 24) | (c.command[2] << 16) | (c.command[3] << 8) | c.command[4];
    c.response_count = response_count_of(c.command[0]);
    if (c.command[0] == cmd_read_single || c.command[0] == cmd_read_multiple ||
        c.command[0] == cmd_write_block)
        c.sd_address = address;
}

uint8_t next_data_byte(SdCard& c) {
    if (c.sd_address >= c.sd_capacity) return 0xFF;
    return c.sd_image[static_cast<std::size_t>(c.sd_address++)];
}

void response_step(SdCard& c) {
    const int n = --c.response_count;
    if (n == 0) c.hunting = true;
    switch (c.command[0]) {
    case cmd_go_idle: c.out_byte = n == 1 ? 0x01 : 0xFF; break;
    case cmd_stop:
    case cmd_app: c.out_byte = n == 1 ? 0x00 : 0xFF; break;
    case cmd_send_if_cond: c.out_byte = n > 0 ? 0x00 : 0xFF; break;
    case cmd_read_ocr: c.out_byte = fixed_byte(ocr_response, n); break;
    case cmd_send_csd: c.out_byte = fixed_byte(csd_response, n); break;
    case cmd_send_cid: c.out_byte = fixed_byte(cid_response, n); break;
    case cmd_app_send_op_cond:
        c.out_byte = n == 1 ? (c.sd_capacity > 0 ? 0x00 : 0x01) : 0xFF;
        break;
    case cmd_read_single:
    case cmd_read_multiple:
        if (n == read_response_count - 1)
            c.out_byte = 0x00;
        else if (n == read_response_count - 2)
            c.out_byte = 0xFE;
        else if (n <= read_first_data && n >= read_last_data)
            c.out_byte = next_data_byte(c);
        else
            c.out_byte = 0xFF;
        // A multiple read goes straight on with the next block's token.
        if (n == 1 && c.command[0] == cmd_read_multiple) c.response_count = read_response_count - 1;
        break;
    case cmd_write_block:
        if (n == 1) {
            c.out_byte = 0x00;
        } else if (n == 0) {
            c.out_byte = 0xFF;
            c.data_count = write_data_count;
        }
        break;
    default: break;
    }
}

void data_step(SdCard& c, uint8_t b) {
    const int n = --c.data_count;
    c.response_count = 0;
    if (c.command[0] == cmd_stop) {
        c.command_count = 1;
        c.data_count = 0;
        c.hunting = true;
        return;
    }
    if (c.command[0] == cmd_write_block && n > 1 && n != write_token_count &&
        c.sd_address < c.sd_capacity) {
        c.sd_image[static_cast<std::size_t>(c.sd_address++)] = b;
        c.sd_modified = true;
    }
    if (c.data_count == 0) c.hunting = true;
}

void clock_step(SdCard& c) {
    if (c.command[0] == cmd_write_block && c.data_count == write_data_count) {
        // Before the data token the host may send any number of 0xFF bytes
        // (one, with the disk-system ROM): ones are waited through. The
        // token's last bit, its only 0, counts as bit 1 of data byte 1, which
        // therefore takes nine clocks, as the card has always answered it.
        if (c.data_in) {
            c.out_byte = 0xFF;
            return;
        }
        c.hunting = false;
        c.bit_count = 1;
        c.in_shift = static_cast<uint8_t>(c.in_shift << 1);
        c.data_count = write_token_count;
        return;
    }
    if (c.hunting) {
        if (!c.data_in) {
            // Start bit of a command.
            c.hunting = false;
            c.command_count = 0;
            c.bit_count = 1;
            c.in_shift = static_cast<uint8_t>(c.in_shift << 1);
            return;
        }
        c.out_byte = 0xFF;
    }
    ++c.bit_count;
    c.in_shift = static_cast<uint8_t>((c.in_shift << 1) | (c.data_in ? 1 : 0));
    // The token's final 0 already counted as the first bit of the byte after it.
    if (c.command[0] == cmd_write_block && c.data_count == write_token_count && c.bit_count == 8)
        return;
    if (c.bit_count <= 7) return;

    const uint8_t b = c.in_shift;
    c.bit_count = 0;
    if (c.command[0] == cmd_read_multiple && b == cmd_stop) {
        c.command[0] = cmd_stop;
        data_step(c, b);
    } else if (c.response_count > 0) {
        response_step(c);
    } else if (c.data_count > 0) {
        data_step(c, b);
    } else if (c.command_count < 6) {
        c.command[static_cast<std::size_t>(c.command_count++)] = b;
        if (c.command_count == 6) decode(c);
    }
}

// Sectors 0-5 of the volume, in front of the .sd file.
} // namespace

void sd_build_header(std::vector<uint8_t>& image) {
    std::memset(image.data(), 0, sd_header_size);
    const auto put = [&image](std::size_t at, std::string_view text) {
        std::memcpy(image.data() + at, text.data(), text.size());
    };
    // Boot sector.
    put(0, "SECTEUR BOOT");
    image[13] = 0x01; // sectors per cluster
    image[14] = 0x01; // reserved sectors
    image[16] = 0x02; // FATs
    image[17] = 0x10; // root entries
    image[446] = 0xFF;
    image[510] = 0x55;
    image[511] = 0xAA;
    // Root directory.
    put(512, "DISK    SEL");
    image[512 + 26] = 0x02;
    put(544, "DISKA   SD ");
    image[544 + 26] = 0x06;
    // DISK.SEL: drive A starts at sector 6, nine empty drive slots.
    std::size_t at = 1024;
    const auto line = [&](std::string_view text) {
        put(at, text);
        put(at + text.size(), "\r\n");
        at += text.size() + 2;
    };
    line("VG5000");
    line("00000006");
    for (int slot = 0; slot < 9; ++slot) line("00000000");
}

void sd_port_write(SdCard& card, uint8_t value) {
    card.data_in = (value & 0x80) != 0;
    const bool clock = (value & 0x02) != 0;
    if (!card.clock && clock) clock_step(card);
    card.clock = clock;
}

uint8_t sd_port_read(const SdCard& card, uint8_t last_written) {
    if (card.sd_path.empty()) return last_written;
    const int bit = card.bit_count > 7 ? 0 : (card.out_byte >> (7 - card.bit_count)) & 1;
    return static_cast<uint8_t>((last_written & 0xFE) | bit);
}

void sd_controller_reset(SdCard& card) {
    card.command = {};
    card.command_count = 0;
    card.sd_address = 0;
    card.hunting = true;
    card.clock = false;
    card.bit_count = 0;
    card.out_byte = 0xFF;
    card.response_count = 0;
    card.in_shift = 0xFF;
    card.data_count = 0;
    card.data_in = true;
    card.sd_modified = false;
}
