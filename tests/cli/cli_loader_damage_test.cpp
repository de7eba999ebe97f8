// Every loader of the headless runner on a truncated file, an empty file, a
// folder, a FIFO, an unreadable file and 100 MB of random bytes: a file it
// cannot use is refused with one line naming it, before the run starts; a
// file it can use (any file is a tape, for instance) runs. Nothing blocks,
// and no file in the folder changes.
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

enum class Damage { truncated, empty, folder, fifo, unreadable, random_100mb };

const char* damage_name(Damage d) {
    switch (d) {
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
// on standard error naming it), or run (status 0).
enum class Answer { refused, runs };

struct Loader {
    const char* name;
    std::string file;    // the file the loader reads, in the test's folder
    std::string command; // the command and its arguments
    std::vector<uint8_t> good;
    std::map<Damage, Answer> answers; // damages left out are not tried
};

constexpr Answer R = Answer::refused;
constexpr Answer G = Answer::runs;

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
    const bool root = ::geteuid() == 0;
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
    // The machine's own files: a Part that names no message takes the
    // defaults silently, and nothing blocks.
    const std::map<Damage, Answer> own = {{Damage::truncated, G},  {Damage::empty, G},
                                          {Damage::folder, G},     {Damage::fifo, G},
                                          {Damage::unreadable, G}, {Damage::random_100mb, G}};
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
        {"key map", "tavril.key", "run --frames 1", std::vector<uint8_t>(300, 0x10), own},
        {"user ROM", "tavril.rom", "run --frames 1 --rom 2", std::vector<uint8_t>(16394, 0x76),
         own},
    };
    const std::string witness = "witness.txt";
    write_file(witness, bytes_of("the user's own file\n"));

    for (const Loader& l : loaders) {
        for (const auto& [damage, answer] : l.answers) {
            SCOPED_TRACE(std::string(l.name) + ", " + damage_name(damage));
            if (damage == Damage::unreadable && root) continue; // root reads any file
            const fs::path p = dir_ / l.file;
            switch (damage) {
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
            const Outcome o =
                run(command, command == "run" ? roms + " " + args : args, "timeout 60");
            EXPECT_NE(o.status, 124) << "the run did not end";
            if (answer == Answer::refused) {
                EXPECT_EQ(o.status, 2) << o.err;
                EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
                EXPECT_NE(o.err.find(l.file), std::string::npos) << o.err;
            } else {
                EXPECT_EQ(o.status, 0) << o.err;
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

} // namespace
