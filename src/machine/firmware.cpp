/*
 * Keeps the facts about each firmware kind in one table and answers the public queries from it. An
 * image is recognised either from its bytes alone, by size and CRC32, or against a requested kind,
 * where the file name serves as a fallback.
 */
#include "machine/firmware.h"

#include "core/crc32.h"

#include <algorithm>

namespace {

// crc has a meaning only when has_crc is true. The text views point to literals, so views handed
// to callers stay valid.
struct KindInfo {
    FirmwareKind kind;
    std::size_t size;
    bool has_crc;
    uint32_t crc;
    std::string_view file_name;
    std::string_view name_fr;
    std::string_view name_en;
};

constexpr std::array<KindInfo, 4> kind_table = {{
    {FirmwareKind::Basic10, 16384, true, 0x57983260u, "basic10.rom", "BASIC 1.0", "BASIC 1.0"},
    {FirmwareKind::Basic11, 16384, true, 0xa6f4a0eau, "basic11.rom", "BASIC 1.1", "BASIC 1.1"},
    {FirmwareKind::Charset, 8192, true, 0xb2f49eb3u, "charset.rom", "ROM de caractères EF9345",
     "EF9345 character ROM"},
    {FirmwareKind::SdExt, 4096, false, 0, "sdext.rom", "ROM de l'extension SD", "SD extension ROM"},
}};

const KindInfo& info(FirmwareKind kind) {
    for (const KindInfo& k : kind_table) {
        if (k.kind == kind) return k;
    }
    // A value missing from the table gets the first entry, so the reference is valid in any case.
    return kind_table[0];
}

// Changes only A to Z, whatever the locale; the table's file names are already lower case.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// How well a file with this name and these bytes stands for `kind`.
FirmwareMatch match(const KindInfo& kind, std::string_view name, std::span<const uint8_t> bytes) {
    if (bytes.size() != kind.size) return FirmwareMatch::none;
    const uint32_t crc = crc32(bytes);
    // A matching checksum decides before the name is looked at.
    if (kind.has_crc && crc == kind.crc) return FirmwareMatch::by_crc;
    if (lower_ascii(name) != kind.file_name) return FirmwareMatch::none;
    // The Basic10 image named "basic11.rom" has the right size of 16384 bytes, but its CRC32 is
    // found here under Basic10, so it is refused as Basic11.
    for (const KindInfo& other : kind_table) {
        if (other.kind != kind.kind && other.has_crc && other.size == bytes.size() &&
            other.crc == crc) {
            return FirmwareMatch::none; // the image of another kind under this name
        }
    }
    return FirmwareMatch::by_name;
}

} // namespace

std::size_t firmware_size(FirmwareKind kind) { return info(kind).size; }

std::optional<uint32_t> firmware_crc(FirmwareKind kind) {
    const KindInfo& k = info(kind);
    if (!k.has_crc) return std::nullopt;
    return k.crc;
}

std::string_view firmware_file_name(FirmwareKind kind) { return info(kind).file_name; }

std::string_view firmware_name(FirmwareKind kind, Language language) {
    return language == Language::french ? info(kind).name_fr : info(kind).name_en;
}

std::optional<FirmwareKind> identify_firmware(std::span<const uint8_t> bytes) {
    for (const KindInfo& k : kind_table) {
        // The size is compared first, which spares the checksum for other lengths. SdExt has no
        // checksum and so is never returned.
        if (k.has_crc && bytes.size() == k.size && crc32(bytes) == k.crc) return k.kind;
    }
    return std::nullopt;
}

FirmwareMatch firmware_match(FirmwareKind kind, std::string_view name,
                             std::span<const uint8_t> bytes) {
    return match(info(kind), name, bytes);
}
