// The main window's commands as plain functions: status bar texts, window
// size and zoom, the SD card's commands and path, screenshots.
#include "frontend/shell_commands.h"

#include "frontend/tape_files.h"
#include "machine/machine.h"
#include "common/machine_fixture.h"
#include "video/screenshot.h"

#include <gtest/gtest.h>

namespace {

using machine_test::MachineFixture;
namespace fs = std::filesystem;

// Runs the main window's commands without a window and checks what the user would see and what
// lands on disk. The status bar and zoom tests call pure functions on hand-made values. The
// ShellFixture tests give MessageHost a file choice, run a command on a Session in a temporary
// folder, then compare the card state, the settings, the files and the recorded messages. A loaded
// card is known both to the SD state and to the settings, and the two paths have to change
// together.
struct MessageHost : machine_test::RecordingHost {
    std::vector<std::pair<std::string, std::string>> messages;
    void show_message(const std::string& text, const std::string& caption) override {
        messages.emplace_back(text, caption);
    }
};

struct ShellFixture : ::testing::Test {
    // Declared before session, which refers to it, so that it outlives it.
    MessageHost host;
    test_files::TempDir dir;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, dir.path());
    Machine* mc = &session->mc;
    std::string file(const char* name) { return (dir.path() / name).string(); }
};

TEST(StatusBar, FieldsAsTheyAreShown) {
    Settings s;
    s.ram_expansion = RamExpansion::plus_32k;
    s.rom_choice = RomChoice::basic11;
    s.cpu_khz = 4000;
    // 48K is the base 16K plus the 32K expansion.
    EXPECT_EQ(status_machine_text(s), "VG5000 v1.1  48K  4000kHz");
    s.rom_choice = RomChoice::user_rom;
    s.ram_expansion = RamExpansion::none;
    s.cpu_khz = 40000;
    EXPECT_EQ(status_machine_text(s), "VG5000 v1.2  16K  40000kHz");

    SdCard card;
    EXPECT_EQ(status_sd_text(card), "");
    card.sd_path = "/home/me/disks/jeux.sd";
    // Positions are shown in whole kilobytes, rounded down: 6143 / 1024 gives 5. The capacity of
    // 68608 bytes includes the 3072 ahead of the card's data and gives 67.
    card.sd_address = 5 * 1024 + 1023;
    card.sd_capacity = 3072 + 65536;
    EXPECT_EQ(status_sd_text(card), "0005/0067 jeux.sd");

    EXPECT_EQ(status_cartridge_text(s), "");
    s.cartridge_path = "/carts/jeu.bin";
    EXPECT_EQ(status_cartridge_text(s), "jeu.bin");

    EXPECT_EQ(file_name_of("/k7/jeu.k7"), "jeu.k7");
    // The name is what follows the last slash, so a path without one yields nothing, as does a
    // path that ends in one.
    EXPECT_EQ(file_name_of("jeu.k7"), "");
    EXPECT_EQ(file_name_of("/k7/"), "");
}

TEST(StatusBar, TapeFieldCountsBlocksAndShowsTheTab) {
    TapeDeck deck;
    Settings s;
    deck.mounted = true;
    deck.length = 2048;
    deck.position = 1024;
    s.tape_write_protected = false;
    s.tape_path = "/k7/jeu.k7";
    // The tape counts in blocks of 512 bytes: 1024 / 512 = 2 and 2048 / 512 = 4.
    EXPECT_EQ(tape_status_text(deck, s), "0002/0004 (W) jeu.k7");
    s.tape_write_protected = true;
    EXPECT_EQ(tape_status_text(deck, s), "0002/0004 (R) jeu.k7");
    deck.mounted = false;
    // The path is still set here; the mounted flag alone blanks the field.
    EXPECT_EQ(tape_status_text(deck, s), "");
}

TEST(WindowSize, ZoomAndBack) {
    EXPECT_EQ(screen_size_for_zoom(200, 200).width, 672);
    EXPECT_EQ(screen_size_for_zoom(200, 200).height, 540);
    EXPECT_EQ(screen_size_for_zoom(100, 100).width, 336);
    // Sizes are rounded to the nearest pixel by adding half the divisor: (33 * 336 + 50) / 100 =
    // 111.
    EXPECT_EQ(screen_size_for_zoom(33, 50).width, (33 * 336 + 50) / 100);
    int zw = 0;
    int zh = 0;
    // The trip through whole pixels must not lose the zoom. At 1 percent the width is (336 + 50) /
    // 100 = 3 pixels, and (300 + 168) / 336 leads back to 1.
    for (int z : {1, 37, 100, 150, 200, 333, 999}) {
        zoom_for_screen_size(screen_size_for_zoom(z, z), zw, zh);
        EXPECT_EQ(zw, z);
        EXPECT_EQ(zh, z);
    }
    zoom_for_screen_size({1000, 300}, zw, zh); // a window dragged by hand
    // The axes are converted separately, so a dragged window can get unequal zooms, here 298 and
    // 111.
    EXPECT_EQ(zw, (1000 * 100 + 168) / 336);
    EXPECT_EQ(zh, (300 * 100 + 135) / 270);
}

TEST_F(ShellFixture, UnloadedCardStaysUnloadedThroughAHardReset) {
    test_files::write_file(file("disk.sd"), std::vector<uint8_t>(1024, 0xAB));
    // The path the file chooser will hand back to the command.
    host.choice = file("disk.sd");
    load_sd_command(*session);
    EXPECT_EQ(mc->sd.sd_path, file("disk.sd"));
    EXPECT_EQ(mc->settings.sd_path, file("disk.sd"));
    // The image keeps 3072 bytes in front of the file's contents, and the capacity counts them.
    EXPECT_EQ(mc->sd.sd_capacity, 3072 + 1024);
    hard_reset(*session);
    EXPECT_EQ(mc->sd.sd_capacity, 3072 + 1024);

    unload_sd_command(*session);
    EXPECT_EQ(mc->sd.sd_path, "");
    // The settings must forget the path as well as the card; the hard reset below would show a
    // card that came back.
    EXPECT_EQ(mc->settings.sd_path, "");
    hard_reset(*session);
    EXPECT_EQ(mc->sd.sd_capacity, 0);
    EXPECT_EQ(mc->sd.sd_path, "");
}

TEST_F(ShellFixture, NewCardNameMakesABlankCardAndCancelKeepsTheOldOne) {
    host.choice = file("new.sd");
    load_sd_command(*session);
    EXPECT_TRUE(fs::exists(file("new.sd")));
    // The new file is empty, while the card in memory already has its 3072 leading bytes.
    EXPECT_EQ(fs::file_size(file("new.sd")), 0u);
    EXPECT_EQ(mc->sd.sd_capacity, 3072);
    EXPECT_EQ(mc->settings.sd_path, file("new.sd"));
    host.choice.reset(); // cancelled
    load_sd_command(*session);
    // A cancelled chooser must not be taken for an empty path, which would drop the card.
    EXPECT_EQ(mc->settings.sd_path, file("new.sd"));
    EXPECT_EQ(host.choose_kinds.back(), FileKind::SdCard);
}

TEST_F(ShellFixture, LoadingAnotherCardSavesTheOldOneToItsOwnFile) {
    test_files::write_file(file("a.sd"), std::vector<uint8_t>(512, 0x11));
    test_files::write_file(file("b.sd"), std::vector<uint8_t>(512, 0x22));
    host.choice = file("a.sd");
    load_sd_command(*session);
    // Index 3072 of the image is byte 0 of the file, which is why the saved file is checked at
    // [0].
    mc->sd.sd_image[3072] = 0x99; // as a block write would
    mc->sd.sd_modified = true;
    host.choice = file("b.sd");
    // The old card has to be written while its own path is still known; otherwise its data would
    // be lost or end up in b.sd.
    load_sd_command(*session);
    EXPECT_EQ(test_files::read_file(file("a.sd"))[0], 0x99);
    EXPECT_EQ(test_files::read_file(file("b.sd"))[0], 0x22);
    EXPECT_EQ(mc->settings.sd_path, file("b.sd"));
}

TEST_F(ShellFixture, CardThatCannotBeSavedStaysLoadedAndTheUserIsTold) {
    fs::create_directory(dir.path() / "gone");
    const std::string path = (dir.path() / "gone" / "c.sd").string();
    test_files::write_file(path, std::vector<uint8_t>(512, 0x33));
    host.choice = path;
    load_sd_command(*session);
    mc->sd.sd_image[3072] = 0x44;
    mc->sd.sd_modified = true;
    // With its folder gone the card cannot be written back, which makes the unload fail.
    fs::remove_all(dir.path() / "gone");
    unload_sd_command(*session);
    // The memory copy is now the only one, so path and modified flag stay and a later save can
    // still succeed.
    EXPECT_EQ(mc->sd.sd_path, path);
    EXPECT_EQ(mc->settings.sd_path, path);
    EXPECT_TRUE(mc->sd.sd_modified);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].first.find(path), std::string::npos);
    EXPECT_FALSE(flush_media(*mc).empty()); // and at the end too
}

TEST_F(ShellFixture, FastScreenshotNumbersFilesAndTellsTheUser) {
    mc->settings.language = Language::english;
    // Number 01 is taken, so the first shot has to become 02 and leave this file alone.
    test_files::write_file(file("tavril01.bmp"), {1});
    EXPECT_TRUE(fast_screenshot(*session));
    EXPECT_EQ(fs::file_size(file("tavril02.bmp")), 362934u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, file("tavril02.bmp"));
    EXPECT_EQ(host.messages[0].second, "New screenshot saved");
    EXPECT_EQ(mc->paused, 0); // the pause state comes back

    session->full_screen = 1; // no box in full-screen mode
    EXPECT_TRUE(fast_screenshot(*session));
    EXPECT_TRUE(fs::exists(file("tavril03.bmp")));
    // Still the one message from the first shot.
    EXPECT_EQ(host.messages.size(), 1u);

    session->full_screen = 0;
    // 01 to 03 exist by now; this fills the remaining numbers up to 99.
    for (int n = 4; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "tavril%02d.bmp", n);
        test_files::write_file(file(name), {1});
    }
    EXPECT_FALSE(fast_screenshot(*session));
    EXPECT_EQ(host.messages.back().first, "Maximum screenshot number is 99");
    EXPECT_EQ(host.messages.back().second, "Screenshot error");
}

TEST_F(ShellFixture, ScreenshotThatCannotBeWrittenIsReportedAsSuch) {
    // The folder does not exist, so the file cannot be created.
    host.choice = (dir.path() / "missing" / "x.bmp").string();
    save_screenshot_command(*session);
    ASSERT_EQ(host.messages.size(), 1u);
    // No language was set, so the captions come in French, the default.
    EXPECT_EQ(host.messages[0].second, "Erreur de copie d'écran");
    host.choice = file("x.bmp");
    save_screenshot_command(*session);
    EXPECT_EQ(host.messages.back().second, "Nouvelle copie d'écran effectuée");
    EXPECT_EQ(fs::file_size(file("x.bmp")), 362934u);
    EXPECT_EQ(host.choose_kinds.back(), FileKind::Screenshot);
}

} // namespace

namespace {

TEST_F(ShellFixture, FileChooserStartsFromTheCurrentFileOfItsKind) {
    mc->settings.tape_path = "/k7/jeu.k7";
    mc->settings.cartridge_path = "/c/cart.bin";
    mc->settings.text_file_path = "/t/prog.txt";
    // The card's preset is read from the SD state, not from the settings.
    mc->sd.sd_path = "/sd/disk.sd";
    const std::string wd = dir.path().string() + "/";
    struct Case {
        FileKind kind;
        const char* extension;
        const char* first_filter;
        std::string preset;
    };
    // Four kinds start from the file in use, screenshots and snapshots from a fixed name in the
    // session's folder, and binaries from nothing.
    const Case cases[] = {
        {FileKind::Tape, "k7", "K7 Files (*.k7)", "/k7/jeu.k7"},
        {FileKind::Cartridge, "bin", "BIN Files (*.bin)", "/c/cart.bin"},
        {FileKind::SdCard, "sd", "SD Files (*.sd)", "/sd/disk.sd"},
        {FileKind::TextFile, "txt", "Listings (*.txt)", "/t/prog.txt"},
        {FileKind::Screenshot, "bmp", "Bitmap Files (*.bmp)", wd + "tavril.bmp"},
        {FileKind::Snapshot, "mrx", "Tavril Save File (*.mrx)", wd + "tavril.mrx"},
        {FileKind::Binary, "bin", "Binary files (*.bin)", ""},
    };
    for (const Case& c : cases) {
        const FileKindInfo info = file_kind_info(c.kind);
        EXPECT_STREQ(info.extension, c.extension);
        // rfind with position 0 matches at the start alone, so this asks whether the filter text
        // begins with the expected entry.
        EXPECT_EQ(std::string(info.filters).rfind(c.first_filter, 0), 0u) << info.filters;
        EXPECT_EQ(file_kind_preset(c.kind, *session), c.preset);
    }
}

} // namespace
