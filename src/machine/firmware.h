// The machine's firmware images: their kinds, sizes and checksums, and how an
// image is recognised whatever its file name (finding them on disk is the
// front end's work).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/language.h"

enum class FirmwareKind { Basic10, Basic11, Charset, SdExt };

inline constexpr std::array<FirmwareKind, 4> all_firmware_kinds = {
    FirmwareKind::Basic10, FirmwareKind::Basic11, FirmwareKind::Charset, FirmwareKind::SdExt};

// Size in bytes: 16 384 for the BASIC ROMs, 8 192 for the character ROM,
// 4 096 for the SD extension's ROM.
std::size_t firmware_size(FirmwareKind kind);
// CRC32 of the known good image; none for the SD extension's ROM.
std::optional<uint32_t> firmware_crc(FirmwareKind kind);
// Plain file name accepted for a dump with another checksum ("basic11.rom").
std::string_view firmware_file_name(FirmwareKind kind);
// Name shown to the user in the language.
std::string_view firmware_name(FirmwareKind kind, Language language);

// The kind whose size and CRC32 the bytes have, if any.
std::optional<FirmwareKind> identify_firmware(std::span<const uint8_t> bytes);

// How well a file with this name and these bytes stands for the kind: by its
// CRC32, by its plain name (and the right size, and not the CRC32 of another
// kind), or not at all.
enum class FirmwareMatch { none, by_crc, by_name };
FirmwareMatch firmware_match(FirmwareKind kind, std::string_view name,
                             std::span<const uint8_t> bytes);
