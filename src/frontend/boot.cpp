#include "frontend/boot.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/ui_text.h"
#include "machine/open_firmware.h"

namespace {

// The array is cleared first, so a short image leaves zeros behind it and nothing of the previous
// contents; a long one is cut at N. With N = 16, an image of 10 bytes is followed by 6 zeros.
template <std::size_t N>
void copy_image(std::array<uint8_t, N>& to, const std::vector<uint8_t>& from) {
    std::fill(to.begin(), to.end(), uint8_t{0});
    std::copy_n(from.begin(), std::min(from.size(), N), to.begin());
}

// Serves the character set and the two BASIC images; the SD extension's ROM has its own text in
// sd_rom_notice. Any language other than English gets the French wording.
std::string missing_notice(FirmwareKind kind, Language language) {
    const std::string name(firmware_name(kind, language));
    if (kind == FirmwareKind::Charset)
        return language == Language::english
                   ? name + " not found: TAVRIL's open character set stands in."
                   : name + " introuvable : le jeu de caractères libre de TAVRIL le remplace.";
    return language == Language::english
               ? name + " not found: TAVRIL's open ROM stands in and tells what is missing."
               : name + " introuvable : la ROM libre de TAVRIL la remplace et indique ce qui "
                        "manque.";
}

} // namespace

std::vector<std::string> install_firmware(Machine& mc,
                                          const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> notices;
    // Rows that wait to be drawn take their glyphs from the character ROM in use.
    ef_draw_pending(mc.ef, mc.display);
    std::vector<FirmwareKind> missing;
    // Indexed by the value of FirmwareKind, so the kinds must keep the values 0 to 3.
    std::optional<FoundFirmware> found[4];
    for (FirmwareKind kind : all_firmware_kinds) {
        found[static_cast<int>(kind)] = find_firmware(kind, folders);
        if (!found[static_cast<int>(kind)]) missing.push_back(kind);
    }
    const auto& basic10 = found[static_cast<int>(FirmwareKind::Basic10)];
    const auto& basic11 = found[static_cast<int>(FirmwareKind::Basic11)];
    const auto& charset = found[static_cast<int>(FirmwareKind::Charset)];
    const auto& sdext = found[static_cast<int>(FirmwareKind::SdExt)];

    mc.firmware.basic10_found = basic10.has_value();
    mc.firmware.basic11_found = basic11.has_value();
    mc.firmware.charset_found = charset.has_value();
    mc.firmware.sd_rom_found = sdext.has_value();

    // Each stand-in names the BASIC image it replaces and the other images its
    // screen needs (the character ROM, the extension's ROM when it is on).
    const char* home = std::getenv("HOME");
    // The BASIC image comes first in the list, then whatever else is missing. An unset HOME is
    // passed on as an empty path.
    auto open_rom_for = [&](FirmwareKind basic) {
        std::vector<FirmwareKind> shown{basic};
        if (!charset) shown.push_back(FirmwareKind::Charset);
        if (!sdext && mc.settings.sd_controller) shown.push_back(FirmwareKind::SdExt);
        return open_basic_rom(missing_firmware_lines(
            shown, folders, home ? std::filesystem::path(home) : std::filesystem::path()));
    };
    // Both BASIC arrays are filled whatever rom_choice says; the choice matters further down, for
    // the notices.
    if (!basic10) copy_image(mc.m.basic10_rom, open_rom_for(FirmwareKind::Basic10));
    if (!basic11) copy_image(mc.m.basic11_rom, open_rom_for(FirmwareKind::Basic11));
    if (basic10) copy_image(mc.m.basic10_rom, basic10->bytes);
    if (basic11) copy_image(mc.m.basic11_rom, basic11->bytes);
    if (charset)
        copy_image(mc.ef.char_rom, charset->bytes);
    else
        mc.ef.char_rom = open_charset();
    if (sdext)
        copy_image(mc.m.sd_rom, sdext->bytes);
    else
        mc.m.sd_rom.fill(0xFF);

    // A user ROM also ends up as Basic11 here, which is why the loop below tests for user_rom
    // separately.
    const FirmwareKind chosen_basic = mc.settings.rom_choice == RomChoice::basic10
                                          ? FirmwareKind::Basic10
                                          : FirmwareKind::Basic11;
    for (FirmwareKind kind : missing) {
        // Only what this run uses: the chosen BASIC, and the extension's ROM
        // (of which no dump is known) only when the extension is on.
        if (kind == FirmwareKind::SdExt && !mc.settings.sd_controller) continue;
        if ((kind == FirmwareKind::Basic10 || kind == FirmwareKind::Basic11) &&
            (mc.settings.rom_choice == RomChoice::user_rom || kind != chosen_basic))
            continue;
        if (kind == FirmwareKind::SdExt) {
            if (std::optional<std::string> n = sd_rom_notice(mc, folders)) notices.push_back(*n);
            continue;
        }
        notices.push_back(missing_notice(kind, mc.settings.language));
    }
    update_memory_map(mc);
    return notices;
}

std::optional<std::string> sd_rom_notice(Machine& mc,
                                         const std::vector<std::filesystem::path>& folders) {
    if (!mc.settings.sd_controller || mc.firmware.sd_rom_found || mc.firmware.sd_rom_notice_given)
        return std::nullopt;
    // Set before the text is built and not cleared here, so a later call for the same machine
    // returns nothing.
    mc.firmware.sd_rom_notice_given = true;
    // One indented line per folder, or a dash when there are none. Either way the text ends in a
    // line break, so there is a character for pop_back to remove.
    std::string where;
    for (const std::filesystem::path& folder : folders) where += "  " + folder.string() + "\n";
    if (folders.empty()) where = "  -\n";
    where.pop_back();
    std::string text(ui_text(TextId::sd_rom_missing, mc.settings.language));
    // The folders go in last, so a folder whose name contains %1 or %2 is not itself taken for a
    // mark. A mark that the text lacks is skipped.
    const std::pair<std::string_view, std::string> fields[] = {
        {"%1", std::string(firmware_file_name(FirmwareKind::SdExt))},
        {"%2", std::to_string(firmware_size(FirmwareKind::SdExt))},
        {"%3", where}};
    for (const auto& [mark, value] : fields)
        if (const std::size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), value);
    return text;
}

void install_firmware(Session& s, const std::vector<std::filesystem::path>& folders) {
    s.firmware_folders = folders;
    for (const std::string& notice : install_firmware(s.mc, folders)) s.ui.notice(notice);
}
