// Every loader of the headless runner on a truncated file, an empty file, a
// folder, a FIFO, an unreadable file and 100 MB of random bytes: a file it
// cannot use is refused with one line naming it, before the run starts; a
// file it can use (any file is a tape, for instance) runs. The machine's own
// files (the key map, the user ROM) are done without, and one line says so.
// Nothing blocks, and no file in the folder changes. Run as root, the
// unreadable files are tried by an unprivileged user.
#include "cli/cli_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>

namespace {

using cli_test::CliTest;
using cli_test::Outcome;
namespace fs = std::filesystem;

enum class Damage { missing, truncated, empty, folder, fifo, unreadable, random_100mb };

const char* damage_name(Damage d) {
    switch (d) {
    case Damage::missing: return "missing";
    case Damage::truncated: return "truncated";
    case Damage::empty: return "empty";
    case Damage::folder: return "folder";
    case Damage::fifo: return "FIFO";
    case Damage::unreadable: return "unreadable";
    case Damage::random_100mb: return "100 MB of random bytes";
    }
    return "?";
}

// What the runner does with a damaged file: refuse it (status 2, one line
// on standard error naming it), run (status 0, no word of the file) or run
// and say in one line what it did without.
enum class Answer { refused, runs, told };

// What the line of a told answer says of each damage.
const char* told_phrase(Damage d) {
    switch (d) {
    case Damage::missing: return " does not exist";
    case Damage::truncated: return " holds ";
    case Damage::empty: return " is empty";
    case Damage::folder:
    case Damage::fifo: return " is not a regular file";
    case Damage::unreadable: return " cannot be read";
    case Damage::random_100mb: return " is longer than ";
    }
    return "?";
}

struct Loader {
    const char* name;
    std::string file;    // the file the loader reads, in the test's folder
    std::string command; // the command and its arguments
    std::vector<uint8_t> good;
    std::map<Damage, Answer> answers; // damages left out are not tried
};

constexpr Answer R = Answer::refused;
constexpr Answer G = Answer::runs;
constexpr Answer T = Answer::told;

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Names and contents of the files in a folder (folders and FIFOs by name).
std::map<std::string, std::vector<uint8_t>> contents(const fs::path& dir) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name == "stdout.txt" || name == "stderr.txt" || name == "random.bin") continue;
        std::error_code ec;
        const bool readable = e.is_regular_file(ec) && ::access(e.path().c_str(), R_OK) == 0;
        out[name] = readable && fs::file_size(e.path()) < 1024 * 1024
                        ? test_files::read_file(e.path())
                        : std::vector<uint8_t>{static_cast<uint8_t>(e.status().type())};
    }
    return out;
}

TEST_F(CliTest, EveryLoaderOnDamagedFiles) {
    // The runs that type or load wait for BASIC: they need its ROM.
    const std::string roms = cli_test::shared_rom_option();
    if (roms.empty())
        GTEST_SKIP() << "BASIC 1.1 and the character ROM are not in "
                     << cli_test::shared_dir() / "roms";
    // Root reads any file: as root, the unreadable ones are tried by an
    // unprivileged user, with copies of the program and the firmware in a
    // folder that user may enter (the build's may lie where only root can).
    const bool root = ::geteuid() == 0;
    test_files::TempDir bare{"tavril_cli_bare"};
    std::string bare_roms;
    if (root) {
        const fs::path roms_copy = bare.sub("roms");
        fs::copy_file(TAVRIL_CLI, bare.path() / "tavril-cli");
        for (const char* rom : {"basic11.rom", "charset.rom"})
            fs::copy_file(cli_test::shared_dir() / "roms" / rom, roms_copy / rom);
        const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
        for (const fs::path& p : {bare.path(), roms_copy, bare.path() / "tavril-cli", dir_})
            fs::permissions(p, open);
        bare_roms = "--rom-dir '" + roms_copy.string() + "'";
    }
    // 100 MB of random bytes, linked under each loader's name in turn.
    const fs::path random = dir_ / "random.bin";
    {
        std::mt19937_64 rng(9);
        std::vector<uint8_t> block(1 << 20);
        std::ofstream out(random, std::ios::binary);
        for (int mb = 0; mb < 100; ++mb) {
            for (std::size_t k = 0; k < block.size(); k += 8) {
                const uint64_t v = rng();
                std::memcpy(&block[k], &v, 8);
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size()));
        }
    }
    // A snapshot of this build, for the truncated snapshot.
    ASSERT_EQ(run("run", "--frames 1 --snapshot-save saved.mrx").status, 0);
    const std::vector<uint8_t> snapshot = test_files::read_file(dir_ / "saved.mrx");
    fs::remove(dir_ / "saved.mrx");

    const std::map<Damage, Answer> medium = {{Damage::truncated, G},  {Damage::empty, G},
                                             {Damage::folder, R},     {Damage::fifo, R},
                                             {Damage::unreadable, R}, {Damage::random_100mb, G}};
    const std::map<Damage, Answer> program = {{Damage::truncated, G},  {Damage::empty, G},
                                              {Damage::folder, R},     {Damage::fifo, R},
                                              {Damage::unreadable, R}, {Damage::random_100mb, R}};
    const std::map<Damage, Answer> structured = {
        {Damage::truncated, R}, {Damage::empty, R},      {Damage::folder, R},
        {Damage::fifo, R},      {Damage::unreadable, R}, {Damage::random_100mb, R}};
    // The machine's own files: the run goes on without what it cannot use.
    // A missing key map is the usual case; a missing user ROM is worth a line.
    std::map<Damage, Answer> own = {{Damage::truncated, T},  {Damage::empty, T},
                                    {Damage::folder, T},     {Damage::fifo, T},
                                    {Damage::unreadable, T}, {Damage::random_100mb, T}};
    std::map<Damage, Answer> key_map = own;
    key_map[Damage::missing] = G;
    std::map<Damage, Answer> user_rom = own;
    user_rom[Damage::missing] = T;
    std::map<Damage, Answer> tape = program;
    tape[Damage::truncated] = G; // any file is a tape; a larger one than 64 MiB is not
    const std::vector<uint8_t> code = {0x3E, 0x41, 0xD3, 0xAF, 0x18, 0xFA, 0x00, 0x00};

    const Loader loaders[] = {
        {"tape", "t.k7", "run --frames 1 --tape t.k7", std::vector<uint8_t>(600, 0xD3), tape},
        {"card", "c.sd", "run --frames 1 --sd-controller --sd c.sd",
         std::vector<uint8_t>(2048, 0xE5), medium},
        {"cartridge", "c.bin", "run --frames 1 --cartridge c.bin", code, medium},
        {"snapshot", "s.mrx", "run --frames 1 --snapshot-load s.mrx", snapshot, structured},
        {"typed text", "t.txt", "run --frames 1 --type-file t.txt", bytes_of("PRINT 1\n"), program},
        {"loaded program", "p.bin", "run --frames 1 --load p.bin@5000", code, program},
        {"disassembly", "d.bin", "disasm d.bin", code, program},
        {"CP/M program",
         "p.com",
         "cpm p.com",
         {},
         {{Damage::folder, R},
          {Damage::fifo, R},
          {Damage::unreadable, R},
          {Damage::random_100mb, R}}},
        {"key map", "tavril.key", "run --frames 1", std::vector<uint8_t>(300, 0x10), key_map},
        {"user ROM", "tavril.rom", "run --frames 1 --rom 2", std::vector<uint8_t>(16394, 0x76),
         user_rom},
    };
    const std::string witness = "witness.txt";
    write_file(witness, bytes_of("the user's own file\n"));

    for (const Loader& l : loaders) {
        for (const auto& [damage, answer] : l.answers) {
            SCOPED_TRACE(std::string(l.name) + ", " + damage_name(damage));
            const fs::path p = dir_ / l.file;
            switch (damage) {
            case Damage::missing: break;
            case Damage::truncated:
                write_file(l.file, std::vector<uint8_t>(l.good.begin(),
                                                        l.good.begin() +
                                                            static_cast<long>(l.good.size() / 2)));
                break;
            case Damage::empty: write_file(l.file, {}); break;
            case Damage::folder: fs::create_directory(p); break;
            case Damage::fifo: ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); break;
            case Damage::unreadable:
                write_file(l.file, l.good);
                fs::permissions(p, fs::perms::none);
                break;
            case Damage::random_100mb: fs::create_hard_link(random, p); break;
            }
            const auto before = contents(dir_);
            const std::string command = l.command.substr(0, l.command.find(' '));
            const std::string args = l.command.substr(l.command.find(' ') + 1);
            const bool bare_run = root && damage == Damage::unreadable;
            const std::string rom_option = bare_run ? bare_roms : roms;
            const std::string options = command == "run" ? rom_option + " " + args : args;
            const Outcome o = bare_run ? run_unprivileged(bare.path() / "tavril-cli", command,
                                                          options, "timeout 60")
                                       : run(command, options, "timeout 60");
            EXPECT_NE(o.status, 124) << "the run did not end";
            const long lines = std::count(o.err.begin(), o.err.end(), '\n');
            switch (answer) {
            case Answer::refused:
                EXPECT_EQ(o.status, 2) << o.err;
                EXPECT_EQ(lines, 1) << o.err;
                EXPECT_NE(o.err.find(l.file), std::string::npos) << o.err;
                break;
            case Answer::runs:
                EXPECT_EQ(o.status, 0) << o.err;
                EXPECT_EQ(o.err.find(l.file), std::string::npos) << o.err;
                break;
            case Answer::told:
                // "tavril-cli: FOLDER/NAME says what", on one line.
                EXPECT_EQ(o.status, 0) << o.err;
                EXPECT_EQ(lines, 1) << o.err;
                EXPECT_TRUE(o.err.starts_with("tavril-cli: ") && o.err.ends_with("\n")) << o.err;
                EXPECT_NE(o.err.find(l.file + told_phrase(damage)), std::string::npos) << o.err;
                break;
            }
            EXPECT_EQ(contents(dir_), before) << "a file changed";
            EXPECT_EQ(test_files::read_text(dir_ / witness), "the user's own file\n");
            std::error_code ec;
            fs::permissions(p, fs::perms::owner_all, ec);
            fs::remove_all(p);
            fs::remove(dir_ / "tavril-printer.txt");
        }
    }
}

TEST_F(CliTest, OwnFileLineIsSaidOnceWhenASnapshotResetsTheMachineAgain) {
    const std::string roms = cli_test::shared_rom_option();
    if (roms.empty())
        GTEST_SKIP() << "BASIC 1.1 and the character ROM are not in "
                     << cli_test::shared_dir() / "roms";
    write_file("tavril.key", std::vector<uint8_t>(10, 0x10));
    ASSERT_EQ(run("run", roms + " --frames 1 --snapshot-save s.mrx").status, 0);
    // Restoring the snapshot resets the machine once more, which reads the
    // key map again.
    const Outcome o = run("run", roms + " --frames 1 --snapshot-load s.mrx");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find("tavril.key holds 10 of 300 bytes"), std::string::npos) << o.err;
}

} // namespace
