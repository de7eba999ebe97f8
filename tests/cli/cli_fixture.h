// Runs the built tavril-cli in a temporary folder of its own.
#pragma once

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace cli_test {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

using test_files::read_text;

inline fs::path shared_dir() { return fs::path(TAVRIL_SHARED_DIR); }

// Why this build of tavril-cli finds firmware even where a test gives it none
// (images built in, a roms folder beside it, the folder chosen when building);
// empty when it does not.
std::string firmware_always_found();

// The option that gives a run the BASIC 1.1 and character ROMs of the shared
// folder; empty when they are not there.
inline std::string shared_rom_option() {
    const fs::path roms = shared_dir() / "roms";
    std::error_code ec;
    if (!fs::is_regular_file(roms / "basic11.rom", ec) ||
        !fs::is_regular_file(roms / "charset.rom", ec))
        return {};
    return "--rom-dir '" + roms.string() + "'";
}

class CliTest : public ::testing::Test {
  protected:
    // Writes the file `name` of the test's folder; returns its path.
    std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = dir_ / name;
        test_files::write_file(p, bytes);
        return p.string();
    }

    // Runs "tavril-cli COMMAND ARGS" (ARGS already quoted for the shell) in the test's folder;
    // env is put in front of the command (variable settings for the shell). The user's own
    // data folder is kept out (HOME and XDG_DATA_HOME are the test's folder), so that only
    // a --rom-dir of the test gives the program firmware.
    Outcome run(const std::string& command, const std::string& args, const std::string& env = "") {
        const fs::path out = dir_ / "stdout.txt";
        const fs::path err = dir_ / "stderr.txt";
        const std::string line = "cd '" + dir_.string() + "' && HOME='" + dir_.string() +
                                 "' XDG_DATA_HOME='" + dir_.string() + "' " + env + " '" +
                                 TAVRIL_CLI + "' " + command + " " + args + " >'" + out.string() +
                                 "' 2>'" + err.string() + "'";
        const int raw = std::system(line.c_str());
        Outcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = read_text(out);
        o.err = read_text(err);
        return o;
    }

    test_files::TempDir tmp_{"tavril_cli"};
    fs::path dir_ = tmp_.path();
};

} // namespace cli_test
