/*
 * Tries embedded images, then a roms folder beside the program, then the build's own folder, and
 * returns the first match as a phrase for messages.
 */
#include "cli/cli_fixture.h"

#include "frontend/firmware_files.h"

namespace cli_test {

std::string firmware_always_found() {
    if (!embedded_firmware().empty()) return "this build embeds the firmware";
    if (fs::exists(fs::path(TAVRIL_CLI).parent_path() / "roms"))
        return "a roms folder stands beside tavril-cli";
    const std::string built_in(build_rom_dir());
    if (!built_in.empty()) return "this build searches " + built_in + " for firmware";
    return {};
}

} // namespace cli_test
