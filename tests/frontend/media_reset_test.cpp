// What a hard reset does with the media named in the settings.

#include "frontend/sd_files.h"
#include "frontend/tape_files.h"
#include "common/machine_fixture.h"

#include "devices/sdcard.h"
#include "io/files.h"

#include <string>

namespace machine_test {
namespace {

// Runs hard resets on a real session in a temporary folder and checks what becomes of the paths in
// the settings and of the media behind them. The host keeps the caption of each message, so a test
// can tell a reported failure from a silent one. The last test leaves the reset aside and calls
// replace_file directly.
struct MessageHost : RecordingHost {
    std::vector<std::string> captions;
    void show_message(const std::string&, const std::string& caption) override {
        captions.push_back(caption);
    }
};

struct MediaReset : ::testing::Test {
    MessageHost host;
    TempDir dir;
    // Members are built in order of declaration: the session needs host and dir, and mc points
    // into the session.
    std::unique_ptr<Session> session = std::make_unique<Session>(host, dir.path());
    Machine* mc = &session->mc;
};

TEST_F(MediaReset, TheCardOfTheSettingsIsLoadedAndKept) {
    const fs::path card = dir.path() / "card.sd";
    write_file(card, pattern(1024, 3));
    mc->settings.sd_path = card.string();
    hard_reset(*session);
    EXPECT_EQ(mc->settings.sd_path, card.string());
    // The capacity counts a header on top of the 1024 bytes of the file.
    EXPECT_EQ(mc->sd.sd_capacity, sd_header_size + 1024);
    EXPECT_TRUE(host.captions.empty());
}

TEST_F(MediaReset, ACardTooLargeToHoldIsSaid) {
    const fs::path card = dir.path() / "huge.sd";
    {
        std::ofstream out(card, std::ios::binary);
        // One byte written at offset sd_max_file_size makes the file exactly one byte too long.
        // The inner block closes the stream before the reset looks at it.
        out.seekp(static_cast<std::streamoff>(sd_max_file_size));
        out.put('\0');
    }
    mc->settings.sd_path = card.string();
    hard_reset(*session);
    EXPECT_EQ(mc->sd.sd_capacity, 0);
    EXPECT_EQ(host.captions, std::vector<std::string>{"Erreur"});
}

TEST_F(MediaReset, ACartridgePathThatIsAFolderIsDropped) {
    mc->settings.cartridge_path = dir.path().string();
    hard_reset(*session);
    EXPECT_TRUE(mc->settings.cartridge_path.empty());
    mc->m.ram[0x8000 - 0x4000] = 0x5A; // with no cartridge, 16K of RAM: 0x8000 reads 0
    EXPECT_EQ(mc->mem_read(0x8000), 0);
}

// The file replacement under the media: links to files not made yet, and
// names of the longest length.
TEST_F(MediaReset, ReplacingFollowsLinksAndTakesLongNames) {
    const std::vector<uint8_t> bytes = pattern(100, 5);
    const fs::path target = dir.path() / "later.k7";
    fs::create_symlink(target, dir.path() / "link.k7");
    // The link dangles at this point: the write has to create its target and leave the link a
    // link.
    ASSERT_TRUE(replace_file(dir.path() / "link.k7", {bytes}));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "link.k7")));
    EXPECT_EQ(read_file(target), bytes);

    // 251 + 3 gives 254 characters, so a temporary name built by adding to this one would pass the
    // usual limit of 255.
    const fs::path long_name = dir.path() / (std::string(251, 'n') + ".k7");
    write_file(long_name, {1, 2, 3});
    ASSERT_TRUE(replace_file(long_name, {bytes}));
    EXPECT_EQ(read_file(long_name), bytes);
    // The link, its target and the long name: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

} // namespace
} // namespace machine_test
