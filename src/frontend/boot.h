// Putting the firmware into a new machine: the images found on disk (or
// embedded), and our open stand-ins for those that are missing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/firmware_files.h"
#include "frontend/session.h"
#include "machine/machine.h"

// Loads every image into the machine. A missing BASIC image is replaced by
// the open ROM, which shows on the screen which images are missing and where
// they were looked for; a missing character ROM by the open character set; a
// missing SD extension ROM reads 0xFF, like an empty socket. Each missing
// image in use gives one notice, returned; Machine::firmware records what
// was found. Call before the first hard reset.
std::vector<std::string> install_firmware(Machine& mc,
                                          const std::vector<std::filesystem::path>& folders);
// The missing SD extension ROM in plain words (what is missing, the file's
// name and size, the folders looked in), once per start: when the extension
// is on, its ROM was not found and it has not been told since start-up.
// Nothing otherwise.
std::optional<std::string> sd_rom_notice(Machine& mc,
                                         const std::vector<std::filesystem::path>& folders);
// The same as install_firmware, the notices told to the session's front end
// and the folders kept in the session.
void install_firmware(Session& s, const std::vector<std::filesystem::path>& folders);
