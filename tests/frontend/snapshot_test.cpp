// Snapshot files: byte layout, round trip, refused files, numbered fast saves
// and the menu commands.
#include "frontend/snapshot_files.h"

#include "frontend/tape_files.h"

#include "common/test_files.h"
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks snapshot files from single bytes up to the menu commands. fill_known puts recognisable
// values into a Session, snapshot_write saves it, and snapshot_read loads the file into a second
// Session; fingerprint reduces a machine to a comparable value, to show that everything came back
// or that a refused file changed nothing. This host stands in for the front end, supplies the
// chooser's answer and logs messages, pauses and redraws. One host serves all sessions of a test,
// so tests clear its logs or compare counters with an earlier reading.
struct RecordingHost : FrontEnd {
    std::vector<std::pair<std::string, std::string>> messages; // text, caption
    // Empty plays a cancelled chooser.
    std::optional<std::string> chosen;
    std::vector<FileKind> chooser_kinds;
    // 1 for a pause and 0 for a resume, in the order reported.
    std::vector<int> pause_log;
    int zoom_changes = 0;
    int frames = 0;
    int status_refreshes = 0;

    void show_message(const std::string& text, const std::string& caption) override {
        messages.emplace_back(text, caption);
    }
    std::optional<std::string> choose_file(FileKind kind) override {
        chooser_kinds.push_back(kind);
        return chosen;
    }
    void pause_changed(bool paused) override { pause_log.push_back(paused ? 1 : 0); }
    void zoom_changed() override { ++zoom_changes; }
    void frame_ready(const FrameBuffer&) override { ++frames; }
    void media_changed(MediaChange) override { ++status_refreshes; }
};

using test_files::read_file;
using test_files::write_file;

uint32_t le32(const std::vector<uint8_t>& b, int at) {
    const auto i = static_cast<std::size_t>(at);
    // Lowest byte first, whatever the host's byte order. The top byte is cast before its shift
    // because 0xFF << 24 does not fit a signed int.
    return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<uint32_t>(b[i + 3]) << 24);
}

// Counterpart of le32 that overwrites four bytes in place; b must already reach at + 4. Tests use
// it to spoil one field of a good file.
void put32(std::vector<uint8_t>& b, int at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[static_cast<std::size_t>(at + k)] = static_cast<uint8_t>(v >> (8 * k));
}

// Everything a snapshot covers, to compare two machines or one machine over time.
struct Fingerprint {
    // tape_image holds just the recorded part of the tape, not the spare capacity behind it.
    std::vector<uint8_t> ram, vram, cpu, video, tape_image;
    std::array<uint32_t, 16> palette{};
    uint8_t status = 0;
    std::vector<int> numbers;
    std::string tape_path, text_file_path;
    // Compares all members, so a field added to the struct joins the check once fingerprint fills
    // it.
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(const Session& session) {
    const Machine& mc = session.mc;
    Fingerprint f;
    f.ram.assign(mc.m.ram.begin(), mc.m.ram.end());
    f.vram.assign(mc.ef.vram.begin(), mc.ef.vram.end());
    // The register block is written through a bare pointer, so the room has to exist first.
    f.cpu.resize(z80_register_block_size);
    z80_save_registers(mc.cpu, f.cpu.data());
    f.video.resize(ef_register_block_size);
    ef_save_registers(
        mc.ef, std::span<uint8_t, ef_register_block_size>(f.video.data(), ef_register_block_size));
    // Takes the first length bytes, with a negative length counted as 0 and one beyond the image
    // cut to its size. Spare capacity is left out because a restore picks its own: 5096 before
    // saving becomes 1256 afterwards for a 1000 byte tape.
    f.tape_image.assign(
        mc.tape.image.begin(),
        mc.tape.image.begin() +
            std::min<std::size_t>(mc.tape.image.size(),
                                  static_cast<std::size_t>(std::max(mc.tape.length, 0))));
    f.palette = mc.ef.palette;
    f.status = mc.ef.status;
    const Settings& s = mc.settings;
    // Both the RAM choice and ram_top are listed, so a restore that set one without the other
    // would be noticed.
    f.numbers = {to_int(s.language), to_int(s.rom_choice),    s.cpu_khz,        s.zoom_width,
                 s.zoom_height,      to_int(s.ram_expansion), mc.m.ram_top,     session.full_screen,
                 s.tape_sound,       s.tape_write_protected,  mc.tape.position, mc.tape.length,
                 mc.tape.mounted,    mc.tape.modified};
    f.tape_path = s.tape_path;
    f.text_file_path = s.text_file_path;
    return f;
}

// Known, non-default values in every saved field; seed varies the contents.
void fill_known(Session& session, uint8_t seed, int tape_length) {
    Machine& mc = session.mc;
    Settings& s = mc.settings;
    s.language = Language::english;
    s.rom_choice = RomChoice::basic10;
    s.cpu_khz = 3579;
    s.zoom_width = 350; // past the largest preset
    s.zoom_height = 250;
    s.ram_expansion = RamExpansion::plus_32k;
    // Brings ram_top to 0xFFFF to agree with the choice above; the file stores ram_top.
    apply_ram_setting(mc);
    for (std::size_t i = 0; i < mc.m.ram.size(); ++i)
        mc.m.ram[i] = static_cast<uint8_t>(i * 7 + seed);
    // Another factor and offset than for RAM, so that mixing up the two memories shows.
    for (std::size_t i = 0; i < mc.ef.vram.size(); ++i)
        mc.ef.vram[i] = static_cast<uint8_t>(i * 13 + seed + 1);
    // The registers all get different values, so two swapped in the file cannot go unnoticed.
    mc.cpu.af = 0x1234;
    mc.cpu.bc = 0x2345;
    mc.cpu.de = 0x3456;
    mc.cpu.hl = 0x4567;
    mc.cpu.ix = 0x5678;
    mc.cpu.iy = 0x6789;
    // Moves with the seed as the memories do: seed 9 gives 0x78A3.
    mc.cpu.pc = static_cast<uint16_t>(0x789A + seed);
    mc.cpu.sp = 0x89AB;
    mc.cpu.af_alt = 0x9ABC;
    mc.cpu.bc_alt = 0xABCD;
    mc.cpu.de_alt = 0xBCDE;
    mc.cpu.hl_alt = 0xCDEF;
    mc.cpu.iff = IFF_IFF1 | IFF_IFF2 | IFF_IM1;
    mc.cpu.i = 0x3F;
    mc.cpu.r = 0x55;
    for (std::size_t i = 0; i < 8; ++i) mc.ef.R[i] = static_cast<uint8_t>(0x10 + i + seed);
    mc.ef.TGS = 0x11;
    mc.ef.MAT = 0x22;
    mc.ef.PAT = 0x33;
    mc.ef.DOR = 0x44;
    mc.ef.ROR = 0x55;
    mc.ef.status = EF_STATUS_ALARM | EF_STATUS_DISPLAY_PERIOD;
    for (std::size_t i = 0; i < 16; ++i)
        mc.ef.palette[i] = static_cast<uint32_t>(0x010203 * (i + 1) + seed);
    // Set on purpose, but it also silences the message box of a fast save; tests that expect a box
    // after this call must clear it.
    session.full_screen = true;
    s.tape_write_protected = false;
    s.tape_sound = false;
    // A length of 0 means no tape at all: not mounted, not modified and with an empty path.
    mc.tape.mounted = tape_length > 0 ? 1 : 0;
    mc.tape.modified = tape_length > 0 ? 1 : 0;
    mc.tape.length = tape_length;
    mc.tape.position = tape_length / 2;
    // Larger than the length, so a writer that saved the whole buffer would produce a file 4096
    // bytes too long.
    mc.tape.capacity = tape_length + 4096;
    mc.tape.image.assign(static_cast<std::size_t>(mc.tape.capacity), 0);
    for (int i = 0; i < tape_length; ++i)
        mc.tape.image[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i * 3 + seed + 5);
    s.tape_path = tape_length > 0 ? "saved_tape.k7" : "";
    s.text_file_path = "typed_text.txt";
}

struct Snapshot : ::testing::Test {
    test_files::TempDir tmp{"tavril_snap"};
    fs::path dir = tmp.path();
    RecordingHost host;

    // Sessions of one test share the host and the folder, and must be gone before the fixture is.
    std::unique_ptr<Session> machine() { return std::make_unique<Session>(host, dir); }
    std::string file(const std::string& name) const { return (dir / name).string(); }
};

constexpr int tape_len = 1000;

// ---------------------------------------------------------------------------
// Layout

TEST_F(Snapshot, WritesEveryFieldAtItsOffset) {
    auto mc = machine();
    // Seed 0 leaves the fixed values plain, so the table can state them as literals.
    fill_known(*mc, 0, tape_len);
    ASSERT_TRUE(snapshot_write(*mc, file("a.mrx")));
    const std::vector<uint8_t> b = read_file(dir / "a.mrx");
    // The fixed part is 66349 bytes and the tape follows it directly, 67349 in all.
    ASSERT_EQ(b.size(), 66349u + tape_len);

    struct Field {
        int offset;
        int size; // 1 or 4
        uint32_t value;
    };
    // Offsets are written as numbers, not taken from snapshot_offset, so a moved constant fails
    // here instead of moving both sides. The blocks join without gaps: RAM at 28 plus 49152 gives
    // 49180, video memory plus 16384 gives 65564, and the two path fields of 260 bytes run from
    // 65829 to 66089 and on to 66349. First and last bytes are sampled to catch a shift at either
    // end. ROR precedes DOR, unlike the order in fill_known.
    const Field fields[] = {
        {0, 4, 20201113},
        {4, 4, 1},
        {8, 4, 0},
        {12, 4, 3579},
        {16, 4, 350},
        {20, 4, 250},
        {24, 4, 0xFFFF},
        {28, 1, mc->mc.m.ram[0]},
        {28 + 49151, 1, mc->mc.m.ram[49151]},
        {49180, 1, mc->mc.ef.vram[0]},
        {49180 + 16383, 1, mc->mc.ef.vram[16383]},
        {65564, 1, 0x34}, // F before A
        {65565, 1, 0x12},
        {65576, 1, mc->mc.cpu.pc & 0xFFu},
        {65588, 1, mc->mc.cpu.iff},
        {65589, 1, 0x3F},
        {65590, 1, 0x55},
        {65591, 1, mc->mc.ef.R[0]},
        {65598, 1, mc->mc.ef.R[7]},
        {65599, 1, 0x11},
        {65603, 1, 0x55},
        {65604, 1, 0x44},
        {65605, 4, mc->mc.ef.palette[0]},
        {65605 + 60, 4, mc->mc.ef.palette[15]},
        {65669, 4, 0},
        {65793, 4, 0},
        {65797, 4, 1},
        {65801, 4, 0},
        {65805, 4, 0},
        {65809, 4, 0},
        {65813, 4, tape_len / 2},
        {65817, 4, tape_len},
        {65821, 4, 1},
        {65825, 4, 1},
        {65829, 1, 's'},
        {65829 + 13, 1, 0},
        {66088, 1, 0},
        {66089, 1, 't'},
        {66089 + 14, 1, 0},
        {66348, 1, 0},
        {66349, 1, mc->mc.tape.image[0]},
        {66349 + tape_len - 1, 1, mc->mc.tape.image[tape_len - 1]},
    };
    for (const Field& f : fields) {
        const uint32_t got =
            f.size == 4 ? le32(b, f.offset) : b[static_cast<std::size_t>(f.offset)];
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    // Reading as a C string relies on the zero that ends the path inside its field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[65829])), "saved_tape.k7");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[66089])), "typed_text.txt");
}

// ---------------------------------------------------------------------------
// Round trip

TEST_F(Snapshot, RestoresEverySavedField) {
    auto a = machine();
    fill_known(*a, 9, tape_len);
    ASSERT_TRUE(snapshot_write(*a, file("a.mrx")));

    auto b = machine();
    // Read after both sessions exist, so that just the restore is counted.
    const int zooms = host.zoom_changes;
    ASSERT_EQ(snapshot_read(*b, file("a.mrx")), SnapshotResult::ok);
    // the tape comes back write-protected and unmodified, whatever was saved
    a->mc.settings.tape_write_protected = true;
    // Changed after the write, so the file still holds the saved flags and the comparison expects
    // the forced ones.
    a->mc.tape.modified = false;
    EXPECT_EQ(fingerprint(*b), fingerprint(*a));
    EXPECT_EQ(b->mc.settings.ram_expansion, RamExpansion::plus_32k);
    EXPECT_EQ(b->mc.m.ram_top, 0xFFFF);
    EXPECT_EQ(host.zoom_changes, zooms + 1);
    // The capacity is not taken from the saved machine but rebuilt as the length plus 256.
    EXPECT_EQ(b->mc.tape.capacity, tape_len + 256);
    EXPECT_EQ(b->mc.tape.image.size(), static_cast<std::size_t>(b->mc.tape.capacity));
    // The saved status byte must also be spread over the separate flags: the two bits set in
    // fill_known come back true, and the third flag stays false.
    EXPECT_TRUE(b->mc.ef.alarm);
    EXPECT_TRUE(b->mc.ef.display_period);
    EXPECT_FALSE(b->mc.ef.mp_last_column);
}

TEST_F(Snapshot, FileOfFixedSizeRestoresNoTapeData) {
    auto a = machine();
    fill_known(*a, 1, 0);
    ASSERT_TRUE(snapshot_write(*a, file("a.mrx")));
    ASSERT_EQ(fs::file_size(dir / "a.mrx"), 66349u);

    auto b = machine();
    // Contents and tape differ from the saved machine, so leftovers would show.
    fill_known(*b, 2, 300); // a tape in the deck before the restore
    // With no path and nothing modified, the old tape cannot hold up the restore.
    b->mc.settings.tape_path.clear();
    b->mc.tape.modified = false; // nothing to write back
    ASSERT_EQ(snapshot_read(*b, file("a.mrx")), SnapshotResult::ok);
    EXPECT_EQ(b->mc.tape.mounted, 0);
    EXPECT_EQ(b->mc.tape.length, 0);
    EXPECT_EQ(b->mc.tape.position, 0);
    // The same rule as with a tape: a length of 0 plus 256 spare bytes.
    EXPECT_EQ(b->mc.tape.capacity, 256);
    EXPECT_EQ(b->mc.tape.image.size(), 256u);
    EXPECT_EQ(b->mc.settings.tape_path, "");
    EXPECT_EQ(b->mc.m.ram, a->mc.m.ram);
}

TEST_F(Snapshot, PathFieldsKeepAtMost259Characters) {
    struct Case {
        std::size_t length;
        bool kept;
    };
    // A field has 260 bytes and needs one for the closing zero. A path of 260 characters is
    // therefore dropped whole, not shortened, since a cut path would name another file.
    const Case cases[] = {{1, true}, {259, true}, {260, false}, {400, false}};
    for (const Case& c : cases) {
        auto a = machine();
        fill_known(*a, 3, 10);
        a->mc.settings.tape_path = std::string(c.length, 'p');
        a->mc.settings.text_file_path = std::string(c.length, 'q');
        ASSERT_TRUE(snapshot_write(*a, file("p.mrx")));
        // Paths sit in fixed fields, so their length does not alter the file size: 66349 + 10 in
        // all four cases.
        EXPECT_EQ(fs::file_size(dir / "p.mrx"), 66349u + 10) << c.length;
        auto b = machine();
        ASSERT_EQ(snapshot_read(*b, file("p.mrx")), SnapshotResult::ok) << c.length;
        EXPECT_EQ(b->mc.settings.tape_path, c.kept ? a->mc.settings.tape_path : "") << c.length;
        EXPECT_EQ(b->mc.settings.text_file_path, c.kept ? a->mc.settings.text_file_path : "")
            << c.length;
    }
}

TEST_F(Snapshot, FullScreenFlagIsRestoredWithoutSwitching) {
    // Both directions are tried, so a flag that simply kept its current value would fail.
    const std::pair<int, int> cases[] = {{1, 0}, {0, 1}}; // saved, current
    for (const auto& [saved, current] : cases) {
        auto a = machine();
        fill_known(*a, 4, 0);
        a->full_screen = saved;
        ASSERT_TRUE(snapshot_write(*a, file("f.mrx")));
        auto b = machine();
        b->full_screen = current;
        ASSERT_EQ(snapshot_read(*b, file("f.mrx")), SnapshotResult::ok);
        EXPECT_EQ(b->full_screen, saved);
    }
}

// ---------------------------------------------------------------------------
// Refused files

struct Damage {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // A plain function pointer: the lambdas in the table cannot capture anything.
    void (*apply)(std::vector<uint8_t>&);
    SnapshotResult expected;
};

// Each row spoils a valid file with a 1000 byte tape. A length that disagrees with the file size
// gives bad_length, while one that is negative or over 64 MiB is refused as a field. The position
// may be one past the end, so 1001 passes and 1002 does not; the clock accepts 400 but not 399 or
// 40001. 0x9FFF is not one of the three RAM limits. A path field with all 260 bytes used has no
// closing zero and is refused.
const Damage damages[] = {
    {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, SnapshotResult::too_short},
    {"one_byte_short_of_fixed", [](std::vector<uint8_t>& b) { b.resize(66348); },
     SnapshotResult::too_short},
    {"tape_cut", [](std::vector<uint8_t>& b) { b.pop_back(); }, SnapshotResult::bad_length},
    {"byte_added", [](std::vector<uint8_t>& b) { b.push_back(0); }, SnapshotResult::bad_length},
    {"length_too_big", [](std::vector<uint8_t>& b) { put32(b, 65817, tape_len + 1); },
     SnapshotResult::bad_length},
    {"length_negative", [](std::vector<uint8_t>& b) { put32(b, 65817, 0xFFFFFFFF); },
     SnapshotResult::bad_field},
    {"length_over_limit", [](std::vector<uint8_t>& b) { put32(b, 65817, 64 * 1024 * 1024 + 1); },
     SnapshotResult::bad_field},
    {"ram_top", [](std::vector<uint8_t>& b) { put32(b, 24, 0x9FFF); }, SnapshotResult::bad_field},
    {"rom_choice", [](std::vector<uint8_t>& b) { put32(b, 8, 3); }, SnapshotResult::bad_field},
    {"cpu_khz_low", [](std::vector<uint8_t>& b) { put32(b, 12, 399); }, SnapshotResult::bad_field},
    {"cpu_khz_high", [](std::vector<uint8_t>& b) { put32(b, 12, 40001); },
     SnapshotResult::bad_field},
    {"language", [](std::vector<uint8_t>& b) { put32(b, 4, 2); }, SnapshotResult::bad_field},
    {"zoom", [](std::vector<uint8_t>& b) { put32(b, 16, 0); }, SnapshotResult::bad_field},
    {"full_screen", [](std::vector<uint8_t>& b) { put32(b, 65797, 7); }, SnapshotResult::bad_field},
    {"position_negative", [](std::vector<uint8_t>& b) { put32(b, 65813, 0xFFFFFFFF); },
     SnapshotResult::bad_field},
    {"position_past_end", [](std::vector<uint8_t>& b) { put32(b, 65813, tape_len + 2); },
     SnapshotResult::bad_field},
    {"mounted", [](std::vector<uint8_t>& b) { put32(b, 65821, 2); }, SnapshotResult::bad_field},
    {"tape_path_unterminated", [](std::vector<uint8_t>& b) { std::memset(&b[65829], 'x', 260); },
     SnapshotResult::bad_field},
    {"text_path_unterminated", [](std::vector<uint8_t>& b) { std::memset(&b[66089], 'y', 260); },
     SnapshotResult::bad_field},
    // The limits themselves are accepted.
    {"position_just_past_end", [](std::vector<uint8_t>& b) { put32(b, 65813, tape_len + 1); },
     SnapshotResult::ok},
    {"slowest", [](std::vector<uint8_t>& b) { put32(b, 12, 400); }, SnapshotResult::ok},
};

// GoogleTest finds this overload by argument type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

struct SnapshotDamage : Snapshot, ::testing::WithParamInterface<Damage> {};

TEST_P(SnapshotDamage, RefusedBeforeTheMachineChanges) {
    const Damage& d = GetParam();
    auto a = machine();
    fill_known(*a, 5, tape_len);
    ASSERT_TRUE(snapshot_write(*a, file("good.mrx")));
    std::vector<uint8_t> bytes = read_file(dir / "good.mrx");
    d.apply(bytes);
    write_file(dir / "bad.mrx", bytes);

    auto b = machine();
    // Seed and tape length differ from the saved machine's, so even a partly applied file would
    // change the fingerprint.
    fill_known(*b, 6, 200);
    b->mc.settings.tape_path.clear();
    b->mc.tape.modified = false; // nothing to write back
    // Taken after the two adjustments above, as they belong to the state that has to survive.
    const Fingerprint before = fingerprint(*b);
    host.pause_log.clear();
    const int zooms = host.zoom_changes;

    EXPECT_EQ(snapshot_read(*b, file("bad.mrx")), d.expected);
    if (d.expected == SnapshotResult::ok) {
        EXPECT_EQ(b->mc.m.ram, a->mc.m.ram);
        // Compared with the spoiled bytes, not with machine a: a position of 1001 must come back
        // as it is, not pulled back to the end.
        EXPECT_EQ(b->mc.tape.position, static_cast<int>(le32(bytes, 65813)));
        EXPECT_EQ(b->mc.settings.cpu_khz, static_cast<int>(le32(bytes, 12)));
    } else {
        EXPECT_TRUE(fingerprint(*b) == before);
        EXPECT_TRUE(host.pause_log.empty()); // no hard reset ran
        EXPECT_EQ(host.zoom_changes, zooms);
    }
}

// The row's name replaces the index, so a failure reads like
// Files/SnapshotDamage.RefusedBeforeTheMachineChanges/ram_top.
INSTANTIATE_TEST_SUITE_P(Files, SnapshotDamage, ::testing::ValuesIn(damages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Snapshot, FilesThatCannotBeOpenedAreRefused) {
    // A folder under a snapshot's name exists, and some systems even let it be opened for reading;
    // it must still count as cannot_open.
    fs::create_directories(dir / "folder.mrx");
    const std::string paths[] = {file("missing.mrx"), file("folder.mrx"), ""};
    for (const std::string& p : paths) {
        auto b = machine();
        fill_known(*b, 7, 0);
        const Fingerprint before = fingerprint(*b);
        EXPECT_EQ(snapshot_read(*b, p), SnapshotResult::cannot_open) << p;
        EXPECT_TRUE(fingerprint(*b) == before) << p;
    }
}

// ---------------------------------------------------------------------------
// Writing through a temporary file

TEST_F(Snapshot, FailedWriteLeavesNothingBehind) {
    auto mc = machine();
    fill_known(*mc, 8, tape_len);
    // A folder occupies the target name, so the finished file cannot take its place. The missing
    // parent folder below fails earlier, when the file is to be created.
    fs::create_directories(dir / "taken.mrx");
    EXPECT_FALSE(snapshot_write(*mc, file("no_such_folder/a.mrx")));
    EXPECT_FALSE(snapshot_write(*mc, file("taken.mrx")));
    EXPECT_FALSE(snapshot_write(*mc, ""));
    EXPECT_TRUE(fs::is_directory(dir / "taken.mrx"));
    // Nothing may have been put inside the folder either.
    EXPECT_TRUE(fs::is_empty(dir / "taken.mrx"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1); // only the folder: no temporary file left
}

TEST_F(Snapshot, WriteReplacesAnExistingFileWhole) {
    // Longer than the new snapshot, so writing over it without cutting it would leave old bytes at
    // the end.
    write_file(dir / "a.mrx", std::vector<uint8_t>(200000, 0xEE));
    auto mc = machine();
    fill_known(*mc, 8, 0);
    ASSERT_TRUE(snapshot_write(*mc, file("a.mrx")));
    EXPECT_EQ(fs::file_size(dir / "a.mrx"), 66349u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    // One entry means that the temporary file is gone after a success too.
    EXPECT_EQ(entries, 1);
}

// ---------------------------------------------------------------------------
// F11 and F8

struct Texts {
    Language language;
    const char* saved;
    const char* error;
    const char* maximum;
};
const Texts texts[] = {
    {Language::english, "New snapshot saved", "Snapshot error", "Maximum snapshot number is 99"},
    {Language::french, "Nouvelle sauvegarde effectuée", "Erreur de sauvegarde",
     "Le nombre maximum de sauvegardes est 99"},
};

TEST_F(Snapshot, FastSaveTakesTheFirstFreeNumber) {
    for (const Texts& t : texts) {
        // The second language must start from the same files; otherwise number 02 would already be
        // taken.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // 01 and 03 leave a gap, which shows that the search takes the first free number and not
        // the one after the highest.
        write_file(dir / "tavril01.mrx", {1});
        write_file(dir / "tavril03.mrx", {3});
        auto mc = machine();
        fill_known(*mc, 10, 50);
        mc->mc.settings.language = t.language;
        // fill_known switched full screen on, and then no box would appear.
        mc->full_screen = 0;
        host.messages.clear();
        host.pause_log.clear();
        EXPECT_TRUE(fast_snapshot_save(*mc));
        const std::string expected = (dir / "tavril02.mrx").string();
        EXPECT_EQ(mc->last_fast_snapshot, expected);
        EXPECT_EQ(fs::file_size(expected), 66349u + 50);
        // The higher number must not have been overwritten.
        EXPECT_EQ(read_file(dir / "tavril03.mrx"), std::vector<uint8_t>{3});
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, expected);
        EXPECT_EQ(host.messages[0].second, t.saved);
        // The machine is paused for the save and resumed afterwards.
        EXPECT_EQ(host.pause_log, (std::vector<int>{1, 0}));
        EXPECT_EQ(mc->mc.paused, 0);
    }
}

TEST_F(Snapshot, FastSaveStopsAtNinetyNine) {
    for (int n = 1; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "tavril%02d.mrx", n);
        // Empty files are enough, as the name alone makes a number taken; their size later proves
        // that none was overwritten.
        write_file(dir / name, {});
    }
    for (const Texts& t : texts) {
        auto mc = machine();
        mc->mc.settings.language = t.language;
        host.messages.clear();
        EXPECT_FALSE(fast_snapshot_save(*mc));
        // A failed save must not leave a name that a fast restore would then try to load.
        EXPECT_EQ(mc->last_fast_snapshot, "");
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, t.maximum);
        EXPECT_EQ(host.messages[0].second, t.error);
        int entries = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            ++entries;
            EXPECT_EQ(fs::file_size(e.path()), 0u) << e.path();
        }
        EXPECT_EQ(entries, 99);
    }
}

TEST_F(Snapshot, FastSaveShowsNoBoxInFullScreen) {
    // Full screen hides the box, not the save: the file is expected in both cases.
    const std::pair<int, std::size_t> cases[] = {{1, 0}, {0, 1}}; // full_screen, boxes
    for (const auto& [full, boxes] : cases) {
        auto mc = machine();
        mc->full_screen = full;
        host.messages.clear();
        EXPECT_TRUE(fast_snapshot_save(*mc));
        EXPECT_TRUE(fs::exists(mc->last_fast_snapshot));
        EXPECT_EQ(host.messages.size(), boxes) << "full screen " << full;
    }
}

TEST_F(Snapshot, FastSaveKeepsAPausedMachinePaused) {
    auto mc = machine();
    set_paused(*mc, true);
    // Drops the entry made by set_paused itself.
    host.pause_log.clear();
    EXPECT_TRUE(fast_snapshot_save(*mc));
    EXPECT_EQ(mc->mc.paused, 1);
    // The second entry puts back the earlier state, which was paused; an unconditional resume
    // would log 0.
    EXPECT_EQ(host.pause_log, (std::vector<int>{1, 1}));
}

TEST_F(Snapshot, FastSaveReportsAWriteFailure) {
    auto mc = machine();
    // The session's folder does not exist, so a free number is found but the file cannot be
    // created.
    mc->folder = dir / "missing";
    mc->mc.settings.language = Language::english;
    EXPECT_FALSE(fast_snapshot_save(*mc));
    EXPECT_EQ(mc->last_fast_snapshot, "");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].second, "Snapshot error");
}

TEST_F(Snapshot, FastRestoreBeforeAnyFastSaveDoesNothing) {
    auto other = machine();
    fill_known(*other, 11, 0);
    // A file with a fast save's name is present, but this session did not write it. Restoring goes
    // by last_fast_snapshot, not by what lies in the folder.
    ASSERT_TRUE(snapshot_write(*other, file("tavril01.mrx")));
    auto mc = machine();
    const Fingerprint before = fingerprint(*mc);
    host.pause_log.clear();
    // No result at all, which keeps "nothing to restore" apart from a refused file.
    EXPECT_EQ(fast_snapshot_restore(*mc), std::nullopt);
    EXPECT_TRUE(fingerprint(*mc) == before);
    EXPECT_TRUE(host.pause_log.empty());
}

TEST_F(Snapshot, FastRestoreBringsBackTheLastFastSave) {
    auto mc = machine();
    fill_known(*mc, 12, 64);
    mc->mc.settings.tape_path.clear(); // nothing to re-mount at the hard reset
    // nothing to write back, and protected as every restored tape comes back
    mc->mc.tape.modified = false;
    mc->mc.settings.tape_write_protected = true;
    // Taken once the tape is in the state a restore gives it, so the two fingerprints can be
    // equal.
    const Fingerprint saved = fingerprint(*mc);
    ASSERT_TRUE(fast_snapshot_save(*mc));
    // Spoils memory, program counter and tape position, so an idle restore could not pass.
    mc->mc.m.ram.fill(0x77);
    mc->mc.cpu.pc = 0x1111;
    mc->mc.tape.position = 0;
    host.messages.clear();
    host.pause_log.clear();
    EXPECT_EQ(fast_snapshot_restore(*mc), SnapshotResult::ok);
    EXPECT_TRUE(fingerprint(*mc) == saved);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(mc->mc.paused, 0);
    // Just the first and last entries are checked, as the hard reset within the restore may log
    // pauses of its own.
    EXPECT_EQ(host.pause_log.front(), 1);
    EXPECT_EQ(host.pause_log.back(), 0);
}

// ---------------------------------------------------------------------------
// Menu commands

TEST_F(Snapshot, SaveCommandWritesTheChosenFile) {
    auto mc = machine();
    fill_known(*mc, 13, 0);
    host.chosen = file("chosen.mrx");
    save_snapshot_command(*mc);
    EXPECT_EQ(host.chooser_kinds, std::vector<FileKind>{FileKind::Snapshot});
    EXPECT_EQ(fs::file_size(dir / "chosen.mrx"), 66349u);
    // A save through the menu does not become the target of the next fast restore.
    EXPECT_EQ(mc->last_fast_snapshot, "");
    // fill_known left full screen on, so unlike the fast save this command reports there too.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], std::make_pair(*host.chosen, std::string("New snapshot saved")));
}

TEST_F(Snapshot, CancelledChooserDoesNothing) {
    auto mc = machine();
    const Fingerprint before = fingerprint(*mc);
    host.chosen.reset();
    save_snapshot_command(*mc);
    restore_snapshot_command(*mc);
    // Both commands did ask, so the unchanged state comes from the cancelled answer.
    EXPECT_EQ(host.chooser_kinds.size(), 2u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(fingerprint(*mc) == before);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Snapshot, RestoreCommandLoadsAndRefreshes) {
    auto a = machine();
    fill_known(*a, 14, 0);
    a->mc.settings.language = Language::french; // the restored language picks the caption
    ASSERT_TRUE(snapshot_write(*a, file("r.mrx")));
    auto mc = machine();
    mc->mc.settings.language = Language::english;
    host.chosen = file("r.mrx");
    const int frames = host.frames;
    restore_snapshot_command(*mc);
    EXPECT_EQ(mc->mc.m.ram, a->mc.m.ram);
    // One redraw, so the restored picture shows without waiting for the machine to run.
    EXPECT_EQ(host.frames, frames + 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], std::make_pair(*host.chosen, std::string("Sauvegarde restaurée")));
}

TEST_F(Snapshot, RestoreCommandReportsARefusedFile) {
    // Far below the 66349 bytes of the fixed part, so the file is refused before a field is used.
    write_file(dir / "short.mrx", std::vector<uint8_t>(100, 0));
    auto mc = machine();
    mc->mc.settings.language = Language::english;
    const Fingerprint before = fingerprint(*mc);
    host.chosen = file("short.mrx");
    restore_snapshot_command(*mc);
    EXPECT_TRUE(fingerprint(*mc) == before);
    ASSERT_EQ(host.messages.size(), 1u);
    // The refused file changed no setting, so the caption stays in the session's own language.
    EXPECT_EQ(host.messages[0].second, "Snapshot error");
    // The text names the file; its other wording is left open.
    EXPECT_NE(host.messages[0].first.find(*host.chosen), std::string::npos);
}

} // namespace
