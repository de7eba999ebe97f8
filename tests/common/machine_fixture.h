// Shared helpers of the machine tests: a front end that records what the
// machine and the shared layer ask of it, a throw-away folder, and a session
// (its machine) working in that folder so that nothing is read from or
// written to the folder the tests run in.
#pragma once

#include "common/test_files.h"
#include "frontend/front_end.h"
#include "frontend/session.h"
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace machine_test {

namespace fs = std::filesystem;

struct RecordingHost : FrontEnd {
    int status_refreshes = 0; // every change of the media is on the status bar
    int menu_updates = 0;     // every one but a tape's counter moving changes the menus
    int frames_presented = 0;
    std::vector<int> pause_calls;
    std::vector<FileKind> choose_kinds;
    std::optional<std::string> choice; // what the file chooser answers
    std::vector<std::string> own_file_notices;

    void media_changed(MediaChange what) override {
        ++status_refreshes;
        if (what != MediaChange::tape_position) ++menu_updates;
    }
    void pause_changed(bool paused) override { pause_calls.push_back(paused ? 1 : 0); }
    void frame_ready(const FrameBuffer&) override { ++frames_presented; }
    void own_file_notice(const std::string& text) override { own_file_notices.push_back(text); }
    std::optional<std::string> choose_file(FileKind kind) override {
        choose_kinds.push_back(kind);
        return choice;
    }
};

using test_files::read_file;
using test_files::TempDir;
using test_files::write_file;

// Bytes that differ from their neighbours and from one seed to another.
inline std::vector<uint8_t> pattern(std::size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

template <class Array> void fill_pattern(Array& a, uint32_t seed) {
    const std::vector<uint8_t> p = pattern(a.size(), seed);
    std::copy(p.begin(), p.end(), a.begin());
}

// A session whose own files ("tavril.rom", "tavril.key", the printer file)
// live in a private folder. The built-in ROM images start as zeros (NOPs):
// tests put their own programs in them; the BASIC 1.1 image is the one in use.
struct MachineFixture : ::testing::Test {
    RecordingHost host;
    TempDir dir;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, dir.path());
    Machine* mc = &session->mc;
};

} // namespace machine_test
