// The desktop's file choices: which dialog each command opens, the recent
// list, the folder each kind's chooser starts in, and the commands that make
// a new tape or card.
#include "frontend/file_choosers.h"

#include <functional>

#include "common/machine_fixture.h"
#include "frontend/shell_commands.h"
#include "frontend/snapshot_files.h"
#include "frontend/tape_files.h"

#include <gtest/gtest.h>

namespace {

using machine_test::MachineFixture;
using machine_test::read_file;
using machine_test::write_file;
namespace fs = std::filesystem;

struct Asked {
    FileKind kind;
    FileDialogKind dialog;
    bool operator==(const Asked&) const = default;
};

struct DialogHost : machine_test::RecordingHost {
    std::vector<Asked> asked;
    std::vector<RecentFile> used;
    std::vector<std::string> messages;
    std::optional<std::string> choose_file(FileKind kind) override {
        asked.push_back({kind, FileDialogKind::open});
        return choice;
    }
    std::optional<std::string> choose_file_to_save(FileKind kind) override {
        asked.push_back({kind, FileDialogKind::save});
        return choice;
    }
    void file_used(FileKind kind, const std::string& path) override {
        used.push_back({kind, path});
    }
    void show_message(const std::string& text, const std::string&) override {
        messages.push_back(text);
    }
};

struct ChooserFixture : ::testing::Test {
    DialogHost host;
    machine_test::TempDir dir;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, dir.path());
    std::string file(const char* name) { return (dir.path() / name).string(); }
};

TEST_F(ChooserFixture, LoadsOpenAndSavesAskBeforeReplacing) {
    Session& s = *session;
    struct Case {
        const char* command;
        std::function<void(Session&)> run;
        Asked asked;
    };
    const Case cases[] = {
        {"load tape",
         [](Session& s) { mount_tape(s.mc.tape, s.mc.settings, s.ui, true); },
         {FileKind::Tape, FileDialogKind::open}},
        {"new tape", new_tape_command, {FileKind::Tape, FileDialogKind::save}},
        {"load sd", load_sd_command, {FileKind::SdCard, FileDialogKind::open}},
        {"new sd", new_sd_command, {FileKind::SdCard, FileDialogKind::save}},
        {"load cartridge", load_cartridge_command, {FileKind::Cartridge, FileDialogKind::open}},
        {"save screenshot", save_screenshot_command, {FileKind::Screenshot, FileDialogKind::save}},
        {"save snapshot", save_snapshot_command, {FileKind::Snapshot, FileDialogKind::save}},
        {"restore snapshot", restore_snapshot_command, {FileKind::Snapshot, FileDialogKind::open}},
    };
    host.choice = std::nullopt; // every dialog cancelled
    for (const Case& c : cases) {
        host.asked.clear();
        c.run(s);
        ASSERT_EQ(host.asked.size(), 1u) << c.command;
        EXPECT_EQ(host.asked[0], c.asked) << c.command;
    }
    EXPECT_TRUE(host.used.empty()); // nothing was chosen, nothing used
}

TEST_F(ChooserFixture, NewTapeReplacesTheFileAndMountsItWritable) {
    Session& s = *session;
    const std::string path = file("new.k7");
    write_file(path, std::vector<uint8_t>(3000, 0xD3));
    host.choice = path;
    new_tape_command(s);
    EXPECT_TRUE(read_file(path).empty());
    ASSERT_TRUE(s.mc.tape.mounted);
    EXPECT_EQ(s.mc.tape.length, 0);
    EXPECT_EQ(s.mc.settings.tape_path, path);
    EXPECT_FALSE(s.mc.settings.tape_write_protected);
    EXPECT_EQ(host.used, (std::vector<RecentFile>{{FileKind::Tape, path}}));
    EXPECT_EQ(tape_status_text(s.mc.tape, s.mc.settings), "0000/0000 (W) new.k7");
}

TEST_F(ChooserFixture, NewFileThatCannotBeMadeIsToldAndChangesNothing) {
    Session& s = *session;
    fs::create_directory(file("folder.k7"));
    host.choice = file("folder.k7");
    new_tape_command(s);
    EXPECT_FALSE(s.mc.tape.mounted);
    EXPECT_EQ(host.messages.size(), 1u);
    host.choice = file("no/such/folder/card.sd");
    new_sd_command(s);
    EXPECT_TRUE(s.mc.sd.sd_path.empty());
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(host.used.empty());
}

TEST_F(ChooserFixture, NewCardIsEmptyAndLoaded) {
    Session& s = *session;
    const std::string path = file("disk.sd");
    write_file(path, std::vector<uint8_t>(5000, 0x55));
    host.choice = path;
    new_sd_command(s);
    EXPECT_TRUE(read_file(path).empty());
    EXPECT_EQ(s.mc.sd.sd_path, path);
    EXPECT_EQ(s.mc.settings.sd_path, path);
    EXPECT_EQ(host.used, (std::vector<RecentFile>{{FileKind::SdCard, path}}));
}

TEST_F(ChooserFixture, LoadsThatWorkAreUsedFiles) {
    Session& s = *session;
    const std::string tape = file("jeu.k7");
    write_file(tape, std::vector<uint8_t>(100, 1));
    host.choice = tape;
    mount_tape(s.mc.tape, s.mc.settings, s.ui, true);
    const std::string card = file("c.sd");
    write_file(card, std::vector<uint8_t>(1024, 0));
    host.choice = card;
    load_sd_command(s);
    host.choice = file("missing.sd");
    fs::create_directory(file("missing.sd"));
    load_sd_command(s); // a folder: not a card, not used
    EXPECT_EQ(host.used,
              (std::vector<RecentFile>{{FileKind::Tape, tape}, {FileKind::SdCard, card}}));
}

TEST(RecentFiles, TenMostRecentFirstWithoutRepeats) {
    Options o;
    for (int i = 0; i < 12; ++i)
        note_recent_file(o, i % 2 ? FileKind::Tape : FileKind::Snapshot, "/f/" + std::to_string(i));
    note_recent_file(o, FileKind::Screenshot, "/shot.bmp"); // not a kind the list keeps
    note_recent_file(o, FileKind::TextFile, "/t.txt");
    note_recent_file(o, FileKind::Tape, "");
    note_recent_file(o, FileKind::Cartridge, "/f/5"); // again: to the front, once
    // Through the file and back.
    Options read;
    decode_options(read, encode_options(o));
    const std::vector<RecentFile> list = recent_files(read);
    ASSERT_EQ(list.size(), recent_file_limit);
    EXPECT_EQ(list[0], (RecentFile{FileKind::Cartridge, "/f/5"}));
    EXPECT_EQ(list[1], (RecentFile{FileKind::Tape, "/f/11"}));
    EXPECT_EQ(list[2], (RecentFile{FileKind::Snapshot, "/f/10"}));
    EXPECT_EQ(list.back(), (RecentFile{FileKind::Snapshot, "/f/2"}));
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j) EXPECT_NE(list[i].path, list[j].path);

    forget_recent_file(read, "/f/11");
    EXPECT_EQ(recent_files(read).size(), recent_file_limit - 1);
    EXPECT_EQ(recent_files(read)[1].path, "/f/10");
}

TEST(RecentFiles, DamagedEntriesAreSkipped) {
    Options o;
    o.set_list("recent", {"tape:/a.k7", "nonsense", "disk:/x", "sd:", "screenshot:/s.bmp",
                          "sd:/b:c.sd", "tape:/a.k7"});
    EXPECT_EQ(recent_files(o),
              (std::vector<RecentFile>{{FileKind::Tape, "/a.k7"}, {FileKind::SdCard, "/b:c.sd"}}));
}

TEST_F(ChooserFixture, EachKindStartsInTheFolderOfItsLastFile) {
    Session& s = *session;
    Settings& st = s.mc.settings;
    // Nothing chosen yet: the folder of the current file, else the working folder.
    st.tape_path = "/music/k7/jeu.k7";
    EXPECT_EQ(chooser_start(s, FileKind::Tape).folder, "/music/k7");
    EXPECT_EQ(chooser_start(s, FileKind::Tape).file_name, "jeu.k7");
    EXPECT_EQ(chooser_start(s, FileKind::Cartridge).folder, dir.path().string());
    EXPECT_EQ(chooser_start(s, FileKind::Screenshot).file_name, "tavril.bmp");

    note_chosen_file(s.options, FileKind::Tape, "/other/x.k7");
    note_chosen_file(s.options, FileKind::Screenshot, "/pics/a.bmp");
    note_chosen_file(s.options, FileKind::Binary, "/bin/prog.bin");
    struct Case {
        FileKind kind;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {FileKind::Tape, "/other", ""}, // the current tape lies elsewhere
        {FileKind::Screenshot, "/pics", "tavril.bmp"},
        {FileKind::Binary, "/bin", ""},
        {FileKind::Snapshot, dir.path().c_str(), "tavril.mrx"},
    };
    for (const Case& c : cases) {
        const ChooserStart start = chooser_start(s, c.kind);
        EXPECT_EQ(start.folder, c.folder);
        EXPECT_EQ(start.file_name, c.name);
    }
    note_chosen_file(s.options, FileKind::Tape, "/music/k7/autre.k7");
    EXPECT_EQ(chooser_start(s, FileKind::Tape).file_name, "jeu.k7");
    // Kinds keep their folders apart.
    EXPECT_EQ(last_folder(s.options, FileKind::SdCard), "");
    EXPECT_EQ(last_folder(s.options, FileKind::Tape), "/music/k7");
}

} // namespace
