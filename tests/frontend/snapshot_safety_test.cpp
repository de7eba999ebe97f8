// Snapshots come from other people: what a file says about its tape leads to
// no write, a tape that cannot be written back is not dropped by a restore,
// the zoom stays in the settings' range and the picture is redrawn at once.
#include "frontend/snapshot_files.h"

#include "core/text_id.h"
#include "frontend/sd_files.h"
#include "frontend/tape_files.h"
#include "common/machine_fixture.h"

#include <cstring>

namespace {

using namespace machine_test;

struct WarningHost : RecordingHost {
    std::vector<TextId> warnings;
    void post_warning(TextId text_id) override { warnings.push_back(text_id); }
};

void put32(std::vector<uint8_t>& b, int at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        b[static_cast<std::size_t>(at + k)] = static_cast<uint8_t>(v >> (8 * k));
}

struct SnapshotSafety : ::testing::Test {
    WarningHost host;
    TempDir dir{"tavril_snap_safety"};
    std::unique_ptr<Session> mc = make();

    std::unique_ptr<Session> make() { return std::make_unique<Session>(host, dir.path()); }
    // A snapshot of a fresh machine, with its tape fields and bytes as given.
    std::vector<uint8_t> forged(const std::string& tape_path, const std::vector<uint8_t>& tape,
                                int write_protected, int modified) {
        auto src = make();
        const std::string file = (dir.path() / "base.mrx").string();
        EXPECT_TRUE(snapshot_write(*src, file));
        std::vector<uint8_t> b = read_file(file);
        namespace off = snapshot_offset;
        put32(b, off::tape_write_protected, write_protected);
        put32(b, off::tape_mounted, 1);
        put32(b, off::tape_modified, modified);
        put32(b, off::tape_length, static_cast<int32_t>(tape.size()));
        put32(b, off::tape_position, 0);
        std::memset(&b[off::tape_path], 0, snapshot_path_field_size);
        std::memcpy(&b[off::tape_path], tape_path.data(), tape_path.size());
        b.insert(b.end(), tape.begin(), tape.end());
        return b;
    }
};

TEST_F(SnapshotSafety, ForgedTapeFieldsWriteNothing) {
    const fs::path victim = dir.sub("elsewhere") / "precious.txt";
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p', ' ', 'm', 'e', '\n'};
    write_file(victim, precious);
    const std::vector<uint8_t> payload = {'p', 'w', 'n', 'e', 'd', '!'};
    const struct { int write_protected, modified; } cases[] = {{0, 1}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        write_file(dir.path() / "forged.mrx",
                   forged(victim.string(), payload, c.write_protected, c.modified));
        auto m = make();
        ASSERT_EQ(snapshot_read(*m, (dir.path() / "forged.mrx").string()), SnapshotResult::ok);
        EXPECT_EQ(m->mc.settings.tape_write_protected, 1);
        EXPECT_EQ(m->mc.tape.modified, 0);
        EXPECT_EQ(m->mc.tape.mounted, 1);
        ASSERT_GE(m->mc.tape.image.size(), payload.size());
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), m->mc.tape.image.begin()));
        EXPECT_EQ(m->mc.settings.tape_path, victim.string());
        // The end of a run, a hard reset and an eject write nothing.
        EXPECT_TRUE(flush_tape(m->mc.tape, m->mc.settings));
        hard_reset(*m);
        unmount_tape(m->mc.tape, m->mc.settings, host);
        EXPECT_EQ(read_file(victim), precious);
    }
}

TEST_F(SnapshotSafety, UnsavedTapeStopsTheRestore) {
    // A tape recorded on, whose folder has gone: its write-back fails.
    const fs::path gone = dir.sub("gone");
    mc->mc.settings.tape_path = (gone / "recorded.k7").string();
    mc->mc.settings.tape_write_protected = false;
    const std::vector<uint8_t> recorded = {1, 2, 3, 4, 5};
    mc->mc.tape.mounted = true;
    mc->mc.tape.modified = true;
    mc->mc.tape.length = static_cast<int>(recorded.size());
    mc->mc.tape.capacity = 64;
    mc->mc.tape.image.assign(64, 0);
    std::copy(recorded.begin(), recorded.end(), mc->mc.tape.image.begin());
    mc->mc.m.ram.fill(0x5A);
    fs::remove_all(gone);

    write_file(dir.path() / "other.mrx", forged("", {9, 9}, 1, 0));
    EXPECT_EQ(snapshot_read(*mc, (dir.path() / "other.mrx").string()),
              SnapshotResult::tape_not_saved);
    EXPECT_EQ(host.warnings, std::vector<TextId>{TextId::tape_open_error});
    EXPECT_EQ(mc->mc.tape.mounted, 1);
    EXPECT_EQ(mc->mc.tape.modified, 1);
    EXPECT_EQ(mc->mc.tape.length, 5);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), mc->mc.tape.image.begin()));
    EXPECT_EQ(mc->mc.m.ram[0], 0x5A); // nothing of the machine was restored
    EXPECT_FALSE(snapshot_result_text(SnapshotResult::tape_not_saved, Language::english).empty());

    // Once the folder is back the same restore writes the tape and goes on.
    fs::create_directories(gone);
    EXPECT_EQ(snapshot_read(*mc, (dir.path() / "other.mrx").string()), SnapshotResult::ok);
    EXPECT_EQ(read_file(gone / "recorded.k7"), recorded);
}

TEST_F(SnapshotSafety, ZoomIsBoundByTheSettingsRange) {
    const struct {
        int32_t stored, restored;
    } cases[] = {{1, 1}, {999, 999}, {1000, 999}, {1200, 999}, {0x7FFFFFFF, 999}};
    for (const auto& c : cases) {
        std::vector<uint8_t> b = forged("", {}, 1, 0);
        put32(b, snapshot_offset::zoom_width, c.stored);
        put32(b, snapshot_offset::zoom_height, c.stored);
        write_file(dir.path() / "zoom.mrx", b);
        auto m = make();
        ASSERT_EQ(snapshot_read(*m, (dir.path() / "zoom.mrx").string()), SnapshotResult::ok)
            << c.stored;
        EXPECT_EQ(m->mc.settings.zoom_width, c.restored) << c.stored;
        EXPECT_EQ(m->mc.settings.zoom_height, c.restored) << c.stored;
    }
}

TEST_F(SnapshotSafety, RestoreRedrawsTheScreen) {
    auto src = make();
    src->mc.ef.vram.fill(0x41); // some text, so that the rows are not blank
    const std::string file = (dir.path() / "pic.mrx").string();
    ASSERT_TRUE(snapshot_write(*src, file));
    mc->mc.display.frame.pixels.assign(mc->mc.display.frame.pixels.size(), 0x00123456);
    const int frames = host.frames_presented;
    ASSERT_EQ(snapshot_read(*mc, file), SnapshotResult::ok);
    EXPECT_EQ(host.frames_presented, frames + 1);
    // the 25 text rows are drawn again: at most the rows below them keep the old colour
    const auto left = std::count(mc->mc.display.frame.pixels.begin(),
                                 mc->mc.display.frame.pixels.end(), 0x00123456u);
    EXPECT_LT(left, static_cast<long>(FrameBuffer::pixel_count / 5));
}

} // namespace
