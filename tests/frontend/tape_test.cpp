/*
 * Exercises the tape deck from the ROM traps down to the file on disk. A fixture holds a deck,
 * settings, CPU registers and a recording front end; its helpers load pc and af, run the trap
 * dispatcher and read the outcome from the same registers. The usual path mounts a file into
 * memory, moves bytes through the traps, then flushes, unmounts or remounts, since the file on
 * disk changes only at that point. A later group makes this write-back fail on purpose and checks
 * that the changes in memory survive it.
 */
#include "frontend/tape_files.h"

#include "common/test_files.h"
#include "common/unprivileged.h"
#include "core/text_id.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

// Trap addresses of the built-in ROMs.
constexpr int write_trap = 0x3AA9;
constexpr int sync_trap = 0x3AF3;
constexpr int read_trap = 0x3B48;

// Stands in for the user interface: it answers the file chooser from a preset value and keeps what
// it is told, so a test can compare warnings in order and count refreshes. Assigning a fresh
// RecordingHost clears all of it at once.
struct RecordingHost : FrontEnd {
    std::vector<TextId> warnings;
    int status_refreshes = 0;
    int menu_updates = 0;
    int counter_shows = 0;
    int files_shows = 0;
    int options_shows = 0;
    int choose_calls = 0;
    std::optional<std::string> choice; // what the file chooser answers

    void post_warning(TextId text_id) override { warnings.push_back(text_id); }
    // As the desktop shows the deck: the counter moving refreshes the panel's
    // counter and the status bar, any other change every view of the tape.
    void media_changed(MediaChange what) override {
        ++counter_shows;
        ++status_refreshes;
        // A position change stops here, so files_shows, options_shows and menu_updates count just
        // the other changes, while the two counters above count both kinds.
        if (what == MediaChange::tape_position) return;
        ++files_shows;
        ++options_shows;
        ++menu_updates;
    }
    std::optional<std::string> choose_file(FileKind kind) override {
        EXPECT_EQ(kind, FileKind::Tape);
        // Counted so that a test can show the chooser was never opened, as when the old tape
        // cannot be saved.
        ++choose_calls;
        return choice;
    }
};

using test_files::read_file;
using test_files::write_file;

// Byte i is i * 7 + seed, cut to eight bits: with seed 3 the bytes run 3, 10, 17, and byte 99 is
// 696 - 512 = 184. As 7 is odd, the values repeat only after 256 bytes, so a lost, doubled or
// shifted byte shows up in a comparison.
std::vector<uint8_t> pattern(int n, int seed = 0) {
    std::vector<uint8_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i * 7 + seed);
    return v;
}

// The machine around the deck, with a fake ROM that calls the trapped routines.
class Tape : public ::testing::Test {
  protected:
    // Must stay declared before dir, whose initialiser calls tmp.path(); members are initialised
    // in the order of their declaration.
    test_files::TempDir tmp{"tavril-tape"}; // read-only folders inside go too
    fs::path dir = tmp.path();
    TapeDeck deck;
    Settings settings;
    Z80State cpu;
    RecordingHost host;
    // Handed to the dispatcher by trap(). Tests preset it to see whether a transfer wrote a delay
    // or left it alone.
    int stall = 0;

    // Sets pc two bytes past the address, where the CPU stands once it has fetched the two-byte ED
    // FE instruction. The result says whether a handler matched, not whether a byte moved; for
    // that, look at pc afterwards.
    bool trap(int address) {
        cpu.pc = static_cast<uint16_t>(address + 2);
        return tape_trap_dispatch(deck, settings, cpu, write_trap, sync_trap, read_trap, stall,
                                  host);
    }
    // The ROM's byte-read routine: the byte when the trap served one.
    std::optional<uint8_t> read_byte() {
        // A known value in af lets the caller see that a failed read left the registers alone.
        cpu.af = 0xFFFF;
        trap(read_trap);
        // The handler moves pc to the resume address only when it served a byte. Otherwise pc
        // still stands at trap + 2.
        if (cpu.pc != tape_read_resume) return std::nullopt;
        // The byte comes back in A, the high half of AF: 0x4200 gives 0x42.
        return static_cast<uint8_t>(cpu.af >> 8);
    }
    void write_byte(uint8_t b) {
        // The byte to record goes in A, the high half of AF, so 0x41 gives 0x41C5.
        cpu.af = static_cast<uint16_t>(b << 8 | 0xC5);
        trap(write_trap);
    }
    // Mounts a file holding bytes as the hard reset does.
    fs::path mount_file(const std::vector<uint8_t>& bytes, const char* name = "t.k7") {
        const fs::path p = dir / name;
        write_file(p, bytes);
        settings.tape_path = p.string();
        EXPECT_TRUE(mount_tape(deck, settings, host, false));
        return p;
    }
    // Only the first length bytes are recorded tape. The image is as long as the capacity, which
    // normally includes spare room for writing.
    std::vector<uint8_t> tape_contents() const {
        return {deck.image.begin(), deck.image.begin() + deck.length};
    }
    // Directory order is unspecified, so comparing this list with a fixed one is sound only while
    // a single entry is expected, as in the tests here.
    std::vector<fs::path> folder_entries() const {
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        return names;
    }
};

// The handlers are tried in the order write, sync, read, and each compares its address + 2 with
// the pc of that moment. A handler that moves pc can therefore make a later one match in the same
// call.
TEST_F(Tape, DispatchMatchesTrapPlusTwoInOrder) {
    struct Case {
        const char* what;
        int write, sync, read; // trap addresses given to the dispatcher
        uint16_t pc;
        int tape_sound;
        // The dispatcher's result. It is true even where pc stays put, as in the write with sound
        // on, which matches but leaves the ROM routine to run on.
        bool matched;
        uint16_t pc_after;
        uint16_t af_after;
    };
    // In the row with address 0, pc is 2, so 0 + 2 would match if zero were not excluded. In the
    // chained row the write handler moves pc to tape_write_resume; the sync trap lies two below
    // it, so sync matches next and leaves pc at tape_sync_resume with af cleared.
    const Case cases[] = {
        {"sync resumes at the RET, tone found", write_trap, sync_trap, read_trap, sync_trap + 2, 1,
         true, tape_sync_resume, 0x0000},
        {"read with a byte", write_trap, sync_trap, read_trap, read_trap + 2, 1, true,
         tape_read_resume, 0x4200},
        {"write with sound off returns at once", write_trap, sync_trap, read_trap, write_trap + 2,
         0, true, tape_write_resume, 0x99FF},
        {"write with sound on runs the ROM on", write_trap, sync_trap, read_trap, write_trap + 2, 1,
         true, write_trap + 2, 0x99FF},
        {"pc at the trap itself is no match", write_trap, sync_trap, read_trap, sync_trap, 1, false,
         sync_trap, 0x99FF},
        {"address 0 disables its handler", write_trap, 0, read_trap, 2, 1, false, 2, 0x99FF},
        {"other ED FE is a no-op", write_trap, sync_trap, read_trap, 0x5000, 1, false, 0x5000,
         0x99FF},
        {"moved sync trap", write_trap, 0x1000, read_trap, 0x1002, 1, true, tape_sync_resume, 0},
        // The write handler's resume address is compared with the next trap.
        {"chained: write then sync", write_trap, tape_write_resume - 2, read_trap, write_trap + 2,
         0, true, tape_sync_resume, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TapeDeck d;
        d.mounted = true;
        // One recorded byte and three spare: enough for the read row, which must end with 0x42 in
        // A, and for the write rows to record without growing the image.
        d.image = {0x42, 0, 0, 0};
        d.capacity = 4;
        d.length = 1;
        Settings s;
        s.tape_write_protected = false;
        s.tape_sound = c.tape_sound;
        Z80State z;
        z.pc = c.pc;
        // Differs from the results of the sync and read handlers, so an unchanged 0x99FF means
        // that neither has touched af.
        z.af = 0x99FF;
        int st = 0;
        RecordingHost h;
        EXPECT_EQ(tape_trap_dispatch(d, s, z, c.write, c.sync, c.read, st, h), c.matched);
        EXPECT_EQ(z.pc, c.pc_after);
        EXPECT_EQ(z.af, c.af_after);
    }
}

// With an empty deck the sync routine still reports a tone, clearing af and moving pc. Read and
// write match their traps but change neither register, and no warning is posted.
TEST_F(Tape, WithoutTapeOnlySyncActs) {
    struct Case {
        int address;
        uint16_t pc_after;
        uint16_t af_after;
    };
    const Case cases[] = {
        {sync_trap, tape_sync_resume, 0x0000},
        {read_trap, read_trap + 2, 0xABCD},
        {write_trap, write_trap + 2, 0xABCD},
    };
    // Protection is off so that it cannot be the reason why the write does nothing.
    settings.tape_write_protected = false;
    for (const Case& c : cases) {
        cpu.af = 0xABCD;
        EXPECT_TRUE(trap(c.address));
        EXPECT_EQ(cpu.pc, c.pc_after);
        EXPECT_EQ(cpu.af, c.af_after);
    }
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(deck.length, 0);
}

TEST_F(Tape, ReadingPastTheEndWarnsOncePerPass) {
    const std::vector<uint8_t> data = pattern(100, 3);
    mount_file(data);
    for (int i = 0; i < 100; ++i) {
        const auto b = read_byte();
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(*b, data[static_cast<std::size_t>(i)]);
    }
    EXPECT_TRUE(host.warnings.empty());

    EXPECT_FALSE(read_byte()); // the 101st: the ROM is left waiting at trap + 2
    EXPECT_EQ(cpu.pc, read_trap + 2);
    EXPECT_EQ(cpu.af, 0xFFFF);
    // The failed read moves the position to length + 1. It stays there, and further reads from
    // that place are silent, which is how a pass gets a single warning.
    EXPECT_EQ(deck.position, 101);
    EXPECT_EQ(host.warnings, std::vector<TextId>{TextId::end_of_tape});
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(read_byte());
    EXPECT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(deck.position, 101);

    seek_tape(deck, host, 0);
    EXPECT_EQ(read_byte(), data[0]);
    // Winding to 100, the end itself, takes the deck out of the 101 state, so the next read warns
    // again although there is still no byte to serve.
    seek_tape(deck, host, 100);
    EXPECT_FALSE(read_byte());
    EXPECT_EQ(host.warnings.size(), 2u);
}

TEST_F(Tape, WriteProtectedTapeRecordsNothing) {
    const std::vector<uint8_t> data = pattern(300);
    const fs::path p = mount_file(data);
    // Mounting without the chooser leaves the options alone, so this is the value a new Settings
    // starts with.
    ASSERT_EQ(settings.tape_write_protected, 1);
    for (int i = 0; i < 5; ++i) {
        write_byte(0xEE);
        EXPECT_EQ(cpu.pc, write_trap + 2); // the ROM routine plays the byte
    }
    // Unlike the end of the tape, protection warns on each attempt: five writes, five warnings.
    EXPECT_EQ(host.warnings, std::vector<TextId>(5, TextId::tape_write_protected));
    EXPECT_EQ(deck.position, 0);
    EXPECT_EQ(deck.modified, 0);
    EXPECT_EQ(tape_contents(), data);
    // With nothing modified there is nothing to save, and that counts as success.
    EXPECT_TRUE(flush_tape(deck, settings));
    EXPECT_TRUE(unmount_tape(deck, settings, host));
    EXPECT_EQ(read_file(p), data);
}

TEST_F(Tape, GrowthOverwriteAndEndOfTapeWrites) {
    struct Case {
        const char* what;
        int tape_bytes; // file size at mount
        int seek_to;    // -1: no winding
        int reads;      // reads before writing (past the end: end-of-tape state)
        int writes;
        int length_after;
        int capacity_after;
    };
    // A mounted tape has its file size + 4096 bytes of capacity, and the 4097th byte on a blank
    // tape doubles 4096 to 8192. Seeking to 1024 of 2048 and writing 1536 ends at 2560, which
    // still fits in 6144. In the last row 11 reads of a 10-byte tape leave the position at 11, yet
    // writing starts at 10 and ends at 13.
    const Case cases[] = {
        {"4097 bytes on a blank tape double it once", 0, -1, 0, 4097, 4097, 8192},
        {"4096 bytes fill it exactly", 0, -1, 0, 4096, 4096, 4096},
        {"two blocks back: overwrite in place", 2048, 1024, 0, 512, 2048, 6144},
        {"two blocks back, passing the end", 2048, 1024, 0, 1536, 2560, 6144},
        {"after the end was met, writing appends", 10, -1, 11, 3, 13, 4106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> old = pattern(c.tape_bytes, 1);
        mount_file(old);
        // Set again for each case, because the unmount at the end of the loop puts protection back
        // on.
        settings.tape_write_protected = false;
        settings.tape_sound = false;
        EXPECT_EQ(deck.capacity, c.tape_bytes + 4096);
        if (c.seek_to >= 0) seek_tape(deck, host, c.seek_to);
        for (int i = 0; i < c.reads; ++i) read_byte();
        // After the end was met the position is length + 1, but writing resumes at the length,
        // hence the smaller of the two.
        const int start = std::min(deck.position, deck.length);
        const std::vector<uint8_t> fresh = pattern(c.writes, 100);
        for (uint8_t b : fresh) {
            write_byte(b);
            // With the sound off, an accepted byte skips the ROM routine. A refused one would
            // leave pc at trap + 2.
            ASSERT_EQ(cpu.pc, tape_write_resume);
        }
        EXPECT_EQ(deck.length, c.length_after);
        EXPECT_EQ(deck.capacity, c.capacity_after);
        EXPECT_EQ(static_cast<int>(deck.image.size()), deck.capacity);
        EXPECT_EQ(deck.position, start + c.writes);
        EXPECT_EQ(deck.modified, 1);
        std::vector<uint8_t> expect = old;
        // The bytes added here are zero, and the copy below overwrites them all, as each growing
        // case writes right up to the new length.
        expect.resize(static_cast<std::size_t>(c.length_after));
        std::copy(fresh.begin(), fresh.end(), expect.begin() + start);
        EXPECT_EQ(tape_contents(), expect);
        EXPECT_TRUE(unmount_tape(deck, settings, host));
    }
}

// The deck is filled by hand, without a file. At the maximum length a further byte is dropped with
// an end-of-tape warning, and nothing is marked as modified.
TEST_F(Tape, FullTapeDropsTheByteAndStaysUsable) {
    deck.mounted = true;
    deck.image.assign(static_cast<std::size_t>(tape_max_length), 0x11);
    deck.capacity = deck.length = deck.position = tape_max_length;
    settings.tape_write_protected = false;
    settings.tape_sound = false;
    write_byte(0x22);
    // The sound is off, yet pc stays at trap + 2, as the skip to the resume address belongs to
    // accepted bytes only.
    EXPECT_EQ(cpu.pc, write_trap + 2);
    EXPECT_EQ(deck.length, tape_max_length);
    EXPECT_EQ(deck.capacity, tape_max_length);
    EXPECT_EQ(deck.modified, 0);
    EXPECT_EQ(host.warnings, std::vector<TextId>{TextId::end_of_tape});
    seek_tape(deck, host, 0);
    // Overwriting needs no growth, so a full tape still records anywhere before its end.
    write_byte(0x22);
    EXPECT_EQ(deck.image[0], 0x22);
    EXPECT_EQ(deck.position, 1);
}

TEST_F(Tape, SeekClampsToTheTape) {
    mount_file(pattern(1000));
    const struct {
        int to, expect;
    } cases[] = {{-512, 0}, {0, 0}, {513, 513}, {1000, 1000}, {1000 + 512, 1000}};
    // A seek reports exactly one position change even if nothing moves: the second case goes from
    // 0 to 0 and is still counted.
    for (const auto& c : cases) {
        const int counters = host.counter_shows, bars = host.status_refreshes;
        seek_tape(deck, host, c.to);
        EXPECT_EQ(deck.position, c.expect) << c.to;
        EXPECT_EQ(host.counter_shows, counters + 1);
        EXPECT_EQ(host.status_refreshes, bars + 1);
    }
}

// The counter is refreshed when the position reaches a multiple of 512: 511 bytes give none, 512
// give one, and 1537 give three, at 512, 1024 and 1536. The stall is written for each byte moved,
// but only at actual speed.
TEST_F(Tape, CounterRefreshesEveryBlockAndStallIsSet) {
    struct Case {
        bool writing;
        int actual_speed;
        int bytes;
        int refreshes;
        int stall_after;
    };
    const Case cases[] = {
        {false, 0, 511, 0, 777},  {false, 1, 512, 1, tape_stall_cycles},
        {false, 0, 1537, 3, 777}, {true, 1, 1023, 1, tape_stall_cycles},
        {true, 0, 1024, 2, 777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.writing ? "write " : "read ") << c.bytes);
        mount_file(pattern(2048));
        settings.tape_write_protected = false;
        settings.tape_actual_speed = c.actual_speed;
        // Taken after the mount, which causes refreshes of its own.
        const int counters = host.counter_shows, bars = host.status_refreshes;
        for (int i = 0; i < c.bytes; ++i) {
            // Preset before each byte, so every transfer is checked by itself. At full speed the
            // 777 must come through untouched.
            stall = 777;
            if (c.writing)
                write_byte(1);
            else
                read_byte();
            ASSERT_EQ(stall, c.stall_after);
        }
        EXPECT_EQ(host.counter_shows - counters, c.refreshes);
        EXPECT_EQ(host.status_refreshes - bars, c.refreshes);
        EXPECT_TRUE(unmount_tape(deck, settings, host));
    }
    // No stall when no byte moved.
    mount_file(pattern(0));
    // Actual speed is on, so only the empty tape can explain the missing stall.
    settings.tape_actual_speed = true;
    stall = 0;
    read_byte();
    EXPECT_EQ(stall, 0);
}

// Mounting through the chooser: an unknown name in an existing folder creates an empty file, while
// a folder or a path in a missing folder gives one warning and an empty deck. Cancelling gives no
// warning at all.
TEST_F(Tape, InteractiveMount) {
    struct Case {
        const char* what;
        std::optional<std::string> choice; // relative to the folder
        bool mounted;
        std::vector<TextId> warnings;
        bool file_exists_after;
    };
    const Case cases[] = {
        {"a new name makes a blank tape", "new.k7", true, {}, true},
        {"an existing file", "old.k7", true, {}, true},
        {"cancelled", std::nullopt, false, {}, false},
        {"a folder is no tape", "sub", false, {TextId::tape_open_error}, true},
        {"a missing folder", "none/x.k7", false, {TextId::tape_open_error}, false},
    };
    write_file(dir / "old.k7", pattern(1500));
    fs::create_directory(dir / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unmount_tape(deck, settings, host);
        // Clears the counts and the previous choice, so the cancelled case really answers nothing.
        host = RecordingHost{};
        if (c.choice) host.choice = (dir / *c.choice).string();
        // Both options are set away from their reset values, so that the checks below can see them
        // being reset, which happens even when the chosen file fails to open.
        settings.tape_write_protected = false;
        settings.tape_actual_speed = true;
        EXPECT_EQ(mount_tape(deck, settings, host, true), c.mounted);
        EXPECT_EQ(host.choose_calls, 1);
        EXPECT_EQ(deck.mounted, c.mounted ? 1 : 0);
        EXPECT_EQ(host.warnings, c.warnings);
        if (c.choice) {
            EXPECT_EQ(fs::exists(dir / *c.choice), c.file_exists_after);
            EXPECT_EQ(settings.tape_write_protected, 1);
            EXPECT_EQ(settings.tape_actual_speed, 0);
        }
        EXPECT_EQ(settings.tape_path, c.mounted ? host.choice.value() : "");
        if (c.mounted) {
            const auto size = static_cast<int>(fs::file_size(*host.choice));
            EXPECT_EQ(deck.length, size);
            EXPECT_EQ(deck.capacity, size + 4096);
            EXPECT_EQ(deck.position, 0);
            EXPECT_EQ(deck.modified, 0);
            EXPECT_GE(host.status_refreshes, 1);
            // Exactly one change other than a position change is reported. Position changes may
            // come with it, so the status bar check above gives only a lower bound.
            EXPECT_EQ(host.files_shows, 1);
            EXPECT_EQ(host.menu_updates, 1);
        } else {
            EXPECT_TRUE(deck.image.empty());
        }
    }
    // Creating the blank tape and unloading it unmodified must leave an empty file.
    EXPECT_EQ(fs::file_size(dir / "new.k7"), 0u);
    host.choice = (dir / "new.k7").string();
    mount_tape(deck, settings, host, true);
    EXPECT_EQ(tape_status_text(deck, settings), "0000/0000 (R) new.k7");
}

// The old tape is saved and unloaded before the chooser is answered, so cancelling leaves an empty
// deck rather than the former tape.
TEST_F(Tape, InteractiveMountWritesTheOldTapeBackEvenWhenCancelled) {
    const fs::path p = mount_file(pattern(600));
    settings.tape_write_protected = false;
    seek_tape(deck, host, 600);
    write_byte(0x5A);
    host.choice.reset();
    EXPECT_FALSE(mount_tape(deck, settings, host, true));
    std::vector<uint8_t> expect = pattern(600);
    expect.push_back(0x5A);
    EXPECT_EQ(read_file(p), expect);
    EXPECT_EQ(deck.mounted, 0);
    EXPECT_EQ(settings.tape_write_protected, 1);
}

TEST_F(Tape, HardResetRemount) {
    // A block as the ROM saves it, written through the trap and read back.
    std::vector<uint8_t> block(10, 0xD3);
    for (uint8_t b : std::initializer_list<uint8_t>{0x20, 'J', 'E', 'U', 0, 0, 0, 0})
        block.push_back(b);
    // The 10 leading bytes and these 8 make 18; padding with 0x01 brings them to 32. Then follow
    // 10, 40 and 10 more, so the block is 92 bytes long.
    block.resize(32, 0x01);
    block.insert(block.end(), 10, 0xD6);
    for (uint8_t b : pattern(40)) block.push_back(b);
    block.insert(block.end(), 10, 0x00);

    const fs::path p = mount_file({});
    settings.tape_write_protected = false;
    settings.tape_sound = false;
    for (uint8_t b : block) write_byte(b);
    EXPECT_EQ(read_file(p), std::vector<uint8_t>{}); // nothing on disk until written back

    EXPECT_TRUE(mount_tape(deck, settings, host, false)); // the hard reset's remount
    // The remount saves a modified tape before reading the file again. In the other order the
    // recording would be lost to the empty file.
    EXPECT_EQ(read_file(p), block);
    EXPECT_EQ(deck.position, 0);
    EXPECT_EQ(deck.modified, 0);
    EXPECT_EQ(deck.length, static_cast<int>(block.size()));
    EXPECT_EQ(settings.tape_write_protected, 0); // options kept
    for (uint8_t b : block) EXPECT_EQ(read_byte(), b);

    // The file has gone: the deck empties without a word.
    fs::remove(p);
    host.warnings.clear();
    EXPECT_FALSE(mount_tape(deck, settings, host, false));
    EXPECT_EQ(deck.mounted, 0);
    EXPECT_TRUE(settings.tape_path.empty());
    EXPECT_TRUE(host.warnings.empty());
    // The options survive a failed remount here, whereas a failed choice from the chooser resets
    // them.
    EXPECT_EQ(settings.tape_write_protected, 0);
    EXPECT_EQ(tape_status_text(deck, settings), "");
}

// One byte over the limit is refused both ways, but only the interactive mount warns; the hard
// reset stays silent.
TEST_F(Tape, OversizedFileIsNotMounted) {
    const fs::path p = dir / "huge.k7";
    // The file must exist first, as resize_file does not create one.
    write_file(p, {});
    fs::resize_file(p, static_cast<std::uintmax_t>(tape_max_length) + 1); // sparse
    for (bool interactive : {false, true}) {
        host = RecordingHost{};
        host.choice = p.string();
        // Set on each turn, as a failed mount clears the path.
        settings.tape_path = p.string();
        EXPECT_FALSE(mount_tape(deck, settings, host, interactive));
        EXPECT_EQ(deck.mounted, 0);
        EXPECT_TRUE(deck.image.empty());
        EXPECT_EQ(host.warnings.size(), interactive ? 1u : 0u);
    }
}

TEST_F(Tape, UnmountWritesBackAndResetsOptions) {
    const fs::path p = mount_file(pattern(10));
    settings.tape_write_protected = false;
    settings.tape_actual_speed = true;
    write_byte(0xAA);
    EXPECT_TRUE(unmount_tape(deck, settings, host));
    std::vector<uint8_t> expect = pattern(10);
    expect[0] = 0xAA;
    EXPECT_EQ(read_file(p), expect);
    EXPECT_EQ(deck.mounted, 0);
    EXPECT_EQ(deck.capacity + deck.length + deck.position + deck.modified, 0);
    EXPECT_TRUE(settings.tape_path.empty());
    EXPECT_EQ(settings.tape_write_protected, 1);
    EXPECT_EQ(settings.tape_actual_speed, 0);
    // The single entry shows that saving left no temporary file beside the tape.
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"t.k7"});
}

TEST_F(Tape, StatusTexts) {
    struct Case {
        int position, length, write_protected;
        const char* counter;
        const char* bar_counter;
        const char* status;
    };
    // The counter is the byte count divided by 512 and rounded down, with at least four digits:
    // 1024 gives 0002, 511 gives 0000, and 5121024 gives 10002, which widens to five. The status
    // bar form ends in a space, and W or R follows the protection setting.
    const Case cases[] = {
        {1024, 2048, 0, "0002", "0002/0004 ", "0002/0004 (W) jeu.k7"},
        {511, 511, 1, "0000", "0000/0000 ", "0000/0000 (R) jeu.k7"},
        {5121024, 5121025, 1, "10002", "10002/10002 ", "10002/10002 (R) jeu.k7"},
    };
    for (const Case& c : cases) {
        TapeDeck d;
        d.mounted = true;
        d.position = c.position;
        d.length = c.length;
        Settings s;
        s.tape_path = "/home/u/k7/jeu.k7";
        s.tape_write_protected = c.write_protected;
        EXPECT_EQ(tape_counter_text(d), c.counter);
        EXPECT_EQ(tape_status_text(d, s), c.status);
        EXPECT_EQ(tape_status_counter_text(d), c.bar_counter);
    }
}

// Write-back failures: the old file stays whole, no temporary file is left,
// the tape stays modified in memory.
enum class Failure { ReadOnlyFolder, ReadOnlyFile, FolderGone, NameTakenByFolder, DiskFull };

// Adds the kind of failure to the tape fixture. The checks are a separate member so that the test
// can run them either directly or as an unprivileged user.
class TapeWriteBackFailure : public Tape, public ::testing::WithParamInterface<Failure> {
  protected:
    // After the failure is set up: the write-back fails and loses nothing.
    void write_back_failure_checks(const fs::path& p, const std::vector<uint8_t>& old,
                                   const rlimit& saved_limit);
};

TEST_P(TapeWriteBackFailure, KeepsTheOldFileAndTheChanges) {
    const std::vector<uint8_t> old = pattern(100);
    const fs::path p = mount_file(old);
    settings.tape_write_protected = false;
    settings.tape_sound = false;
    seek_tape(deck, host, 100);
    // The tape grows from 100 to 20100 bytes, well above the 4096-byte file limit used in the
    // disk-full case.
    for (uint8_t b : pattern(20000, 9)) write_byte(b);

    rlimit saved_limit{};
    bool unprivileged = false; // root: the checks below run as an unprivileged user
    switch (GetParam()) {
    case Failure::ReadOnlyFolder:
    case Failure::ReadOnlyFile: {
        const bool folder = GetParam() == Failure::ReadOnlyFolder;
        fs::permissions(folder ? dir : p,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        // Permissions do not bind a privileged user.
        std::FILE* probe =
            std::fopen((folder ? (dir / "probe").string() : p.string()).c_str(), "ab");
        // Opening for append creates the probe file or opens the tape file without altering it.
        // Success means that the permissions just removed do not bind this user.
        if (probe) {
            std::fclose(probe);
            // Does nothing in the read-only file case, where no file of that name was made.
            fs::remove(dir / "probe");
            // Only root goes on, by handing the checks to an unprivileged user.
            if (::geteuid() != 0) GTEST_SKIP() << "file permissions are not enforced for this user";
            unprivileged = true;
            // The unprivileged user may write in the folder of a read-only file.
            if (!folder) {
                // Without this the write-back would fail because of the folder, and the case would
                // no longer test the permissions of the file. The -1 leaves the group unchanged.
                ASSERT_EQ(::chown(dir.c_str(), test_files::unprivileged_id, -1), 0);
            }
        }
        break;
    }
    case Failure::FolderGone: fs::remove_all(dir); break;
    case Failure::NameTakenByFolder:
        fs::remove(p);
        // The folder now holding the tape's name is not empty, so a write-back that cleared the
        // way for its own file would destroy something, which the checks look for.
        fs::create_directories(p / "inside");
        break;
    case Failure::DiskFull:
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Once
        // ignored, the write fails with an error instead, much as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_limit);
        {
            rlimit small = saved_limit;
            // Only the soft limit is lowered. The hard limit stays, so the process may raise the
            // soft one again afterwards.
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        break;
    }

    const auto checks = [&] { write_back_failure_checks(p, old, saved_limit); };
    if (unprivileged)
        test_files::run_unprivileged(checks);
    else
        checks();
}

void TapeWriteBackFailure::write_back_failure_checks(const fs::path& p,
                                                     const std::vector<uint8_t>& old,
                                                     const rlimit& saved_limit) {
    const bool written = flush_tape(deck, settings);
    // The limit holds for the whole process, so it is lifted before any check can report
    // something. That is why the result is kept in a variable first.
    if (GetParam() == Failure::DiskFull) setrlimit(RLIMIT_FSIZE, &saved_limit);
    EXPECT_FALSE(written);
    EXPECT_EQ(deck.modified, 1);
    EXPECT_EQ(deck.mounted, 1);
    EXPECT_EQ(deck.length, 20100);

    switch (GetParam()) {
    // The write-back must not create the missing folder again.
    case Failure::FolderGone: EXPECT_FALSE(fs::exists(dir)); break;
    case Failure::NameTakenByFolder:
        EXPECT_TRUE(fs::is_directory(p / "inside"));
        EXPECT_EQ(folder_entries(), std::vector<fs::path>{"t.k7"});
        break;
    default:
        EXPECT_EQ(read_file(p), old);
        EXPECT_EQ(folder_entries(), std::vector<fs::path>{"t.k7"});
    }

    // The hard reset keeps the changes instead of re-reading the stale file.
    host.warnings.clear();
    // Disk full is left out because the limit has been lifted by now: the remount would save the
    // tape and clear modified.
    if (GetParam() != Failure::DiskFull) {
        EXPECT_TRUE(mount_tape(deck, settings, host, false));
        EXPECT_EQ(deck.length, 20100);
        // Even when the changes cannot be saved, the hard reset rewinds the tape that it keeps.
        EXPECT_EQ(deck.position, 0);
        EXPECT_EQ(deck.modified, 1);
        EXPECT_TRUE(host.warnings.empty());
    }
}

// Turns the parameter into the test's name, which GoogleTest wants to be unique and made of
// letters and digits. The table is indexed by the enum value, so it must keep the order in which
// Failure is declared.
std::string failure_name(const ::testing::TestParamInfo<Failure>& info) {
    constexpr const char* names[] = {"ReadOnlyFolder", "ReadOnlyFile", "FolderGone",
                                     "NameTakenByFolder", "DiskFull"};
    return names[static_cast<int>(info.param)];
}

// A new kind of failure needs an entry here as well as in the name table; otherwise it is not run.
INSTANTIATE_TEST_SUITE_P(Cases, TapeWriteBackFailure,
                         ::testing::Values(Failure::ReadOnlyFolder, Failure::ReadOnlyFile,
                                           Failure::FolderGone, Failure::NameTakenByFolder,
                                           Failure::DiskFull),
                         failure_name);

TEST_F(Tape, WriteBackReplacesTheFileAndLeavesNoTemporary) {
    const fs::path p = mount_file(pattern(5000));
    // Mode 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
    // replacement that forgot to carry the permissions over would be noticed.
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    settings.tape_write_protected = false;
    seek_tape(deck, host, 4000);
    for (int i = 0; i < 10; ++i) write_byte(0xFF);
    EXPECT_TRUE(write_back_tape(deck, settings));
    EXPECT_EQ(deck.modified, 0);
    std::vector<uint8_t> expect = pattern(5000);
    std::fill(expect.begin() + 4000, expect.begin() + 4010, 0xFF);
    EXPECT_EQ(read_file(p), expect);
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"t.k7"});
    EXPECT_EQ(fs::status(p).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

} // namespace

namespace {

// A tape whose changes cannot be saved stays in the deck, whether it is
// unloaded or another tape is chosen.
TEST_F(Tape, UnloadingKeepsATapeThatCannotBeWrittenBack) {
    // Can be set before mounting, as a mount without the chooser keeps the options.
    settings.tape_write_protected = false;
    mount_file(pattern(10));
    write_byte(0x41);    // over the first byte
    fs::remove_all(dir); // nowhere to write it back
    // Both ways of unloading are tried on the same deck, since the first failure must leave it
    // just as it was.
    for (bool choose_another : {false, true}) {
        SCOPED_TRACE(choose_another);
        host.warnings.clear();
        host.choice = (dir / "other.k7").string();
        if (choose_another)
            mount_tape(deck, settings, host, true);
        else
            EXPECT_FALSE(unmount_tape(deck, settings, host));
        EXPECT_EQ(host.warnings, std::vector<TextId>{TextId::tape_open_error});
        EXPECT_EQ(deck.mounted, 1);
        EXPECT_EQ(deck.modified, 1);
        EXPECT_EQ(deck.image[0], 0x41);
        // The host is not replaced between turns, so this covers both: when the old tape cannot be
        // saved, the chooser is not even opened.
        EXPECT_EQ(host.choose_calls, 0);
    }
    fs::create_directories(dir); // the folder is back: now it can go
    EXPECT_TRUE(unmount_tape(deck, settings, host));
    EXPECT_EQ(deck.mounted, 0);
    std::vector<uint8_t> saved = pattern(10);
    saved[0] = 0x41;
    EXPECT_EQ(read_file(dir / "t.k7"), saved);
}

// A tape of the largest size that mounts takes no byte more, so that it can
// always be mounted again.
TEST_F(Tape, AFullSizeTapeTakesNoMoreBytes) {
    const fs::path p = dir / "full.k7";
    {
        // Seeking to the last position and writing one byte gives a file of exactly
        // tape_max_length; the gap reads as zeros. The braces close the stream, so the file is
        // complete before it is mounted.
        std::ofstream out(p, std::ios::binary);
        out.seekp(tape_max_length - 1);
        out.put('\x5A');
    }
    settings.tape_path = p.string();
    // With protection off, a refusal can only come from the size, as the end-of-tape warning below
    // confirms.
    settings.tape_write_protected = false;
    ASSERT_TRUE(mount_tape(deck, settings, host, false));
    seek_tape(deck, host, deck.length);
    write_byte(0x41);
    EXPECT_EQ(deck.length, tape_max_length);
    EXPECT_EQ(deck.modified, 0);
    EXPECT_EQ(host.warnings.back(), TextId::end_of_tape);
}

} // namespace
