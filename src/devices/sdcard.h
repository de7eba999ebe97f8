// SD card on port 0xF0, in SPI mode with byte addressing (a standard-capacity
// card), answered bit by bit from a memory image.
//
// Port 0xF0, written: bit 7 is the data line to the card, bit 1 the clock.
// Read: bit 0 is the card's data line, bits 1-7 those of the last value
// written to the port. The card shifts a bit in on every rising clock edge;
// the host reads a bit before each rising edge.
//
// The image is a small volume built in memory followed by the user's .sd file:
//   sector 0    boot sector (one sector per cluster, one reserved sector, no
//               FAT sectors, 16 root entries)
//   sector 1    root directory: DISK.SEL (cluster 2) and DISKA.SD (cluster 6)
//   sectors 2-4 DISK.SEL, the drive table ("VG5000", then the start sector of
//               drive A and nine empty slots)
//   sector 5    zeros
//   sector 6... the .sd file, byte for byte
// Only the .sd part is ever written back; the first 3072 bytes are rebuilt at
// every load.
//
// Reading and writing back the .sd file is the front end's
// (frontend/sd_files.h); the card holds the image as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of the volume header in front of the .sd file (sectors 0-5).
inline constexpr int sd_header_size = 3072;
// Largest .sd file accepted: the image size must fit the card's int fields.
inline constexpr std::uintmax_t sd_max_file_size = 0x7FFFFFFF - sd_header_size;

struct SdCard {
    // The loaded .sd file; empty when no card is loaded. The settings keep it
    // across runs: copy it in before the first reload_sd, out when saving.
    std::string sd_path;
    std::vector<uint8_t> sd_image; // header + .sd file; sd_capacity bytes
    int sd_capacity = 0;           // 0 when nothing is loaded
    bool sd_modified = false;      // a block write stored data since the last load/write-back
    int sd_address = 0;            // byte address of the next data byte read or written

    // Controller.
    bool hunting = false;             // waiting for the start bit of a command
    bool data_in = false;             // last data bit from the host (port bit 7)
    bool clock = false;               // last clock level (port bit 1)
    int bit_count = 0;                // clocks counted in the current byte
    uint8_t in_shift = 0;             // bits received, newest in bit 0
    uint8_t out_byte = 0;             // byte being sent to the host, most significant bit first
    std::array<uint8_t, 6> command{}; // index byte, 4 argument bytes (MSB first), CRC
    int command_count = 0;            // command bytes received so far, 0-6
    int response_count = 0;           // response bytes still to send
    int data_count = 0;               // data-phase bytes still to receive (block write)
};

// Output to port 0xF0.
void sd_port_write(SdCard& card, uint8_t value);
// Input from port 0xF0; last_written is the last value output to that port.
// Without a card (sd_path empty) it is returned unchanged.
uint8_t sd_port_read(const SdCard& card, uint8_t last_written);

// Controller to its idle state: hunting, nothing pending, sd_address 0 and
// sd_modified cleared. The image is kept.
void sd_controller_reset(SdCard& card);

// Builds the volume header (sectors 0-5) into the first sd_header_size bytes
// of image, which holds at least that many.
void sd_build_header(std::vector<uint8_t>& image);
