// Runs the built tavril-cli in a temporary folder of its own.
#pragma once

#include "common/test_files.h"
#include "common/unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
        const std::string line = "cd '" + dir_.string() + "' && " +
                                 program_line(TAVRIL_CLI, command, args, env) + " >'" +
                                 out_path().string() + "' 2>'" + err_path().string() + "'";
        const int raw = std::system(line.c_str());
        return outcome(raw);
    }

    // As run(), but the program runs as the unprivileged user and group 65534, with no
    // other groups: a test running as root sees through it what a user without rights to
    // a file sees. Only root can do this. The program (a copy of tavril-cli, say) and
    // the folders that ARGS name must be reachable by that user; the test's folder is
    // entered before the rights are dropped, and the output files are opened then too.
    Outcome run_unprivileged(const fs::path& program, const std::string& command,
                             const std::string& args, const std::string& env = "") {
        const std::string line = program_line(program, command, args, env);
        const fs::path out_file = out_path();
        const fs::path err_file = err_path();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(125);
            if (::chdir(dir_.c_str()) != 0 || !test_files::become_unprivileged()) ::_exit(125);
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int raw = -1;
        if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) raw = -1;
        return outcome(raw);
    }

    test_files::TempDir tmp_{"tavril_cli"};
    fs::path dir_ = tmp_.path();

  private:
    fs::path out_path() const { return dir_ / "stdout.txt"; }
    fs::path err_path() const { return dir_ / "stderr.txt"; }

    std::string program_line(const fs::path& program, const std::string& command,
                             const std::string& args, const std::string& env) const {
        return "HOME='" + dir_.string() + "' XDG_DATA_HOME='" + dir_.string() + "' " + env + " '" +
               program.string() + "' " + command + " " + args;
    }

    Outcome outcome(int raw) const {
        Outcome o;
        o.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = read_text(out_path());
        o.err = read_text(err_path());
        return o;
    }
};

} // namespace cli_test
