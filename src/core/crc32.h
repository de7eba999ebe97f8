// CRC-32 (IEEE 802.3, as used by zip and PNG).
#pragma once

#include <cstdint>
#include <span>

// Continues a running CRC: pass the previous result as crc to checksum data in pieces.
uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);
