// Files the program reads: regular files only, size limits before any
// allocation, failures as results.
#include "io/input_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(InputFile, ReadsOnlyWhatItShould) {
    test_files::TempDir dir{"tavril_input"};
    const fs::path file = dir.path() / "f.bin";
    test_files::write_file(file, {1, 2, 3, 4});
    const fs::path empty = dir.path() / "empty.bin";
    test_files::write_file(empty, {});
    // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it.
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir.sub("folder");
    const fs::path link = dir.path() / "link";
    fs::create_symlink(file, link);
    const struct {
        const char* name;
        fs::path path;
        // The limit is inclusive: the 4-byte file passes with max 4 and is too large with max 3.
        std::uintmax_t max;
        InputStatus status;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"file", file, 4, InputStatus::ok, {1, 2, 3, 4}},
        {"link to a file", link, 100, InputStatus::ok, {1, 2, 3, 4}},
        {"empty", empty, 0, InputStatus::ok, {}},
        {"one byte over", file, 3, InputStatus::too_large, {9}},
        {"missing", dir.path() / "none", 10, InputStatus::missing, {9}},
        {"empty path", fs::path(), 10, InputStatus::missing, {9}},
        {"FIFO", fifo, 10, InputStatus::not_regular, {9}},
        {"folder", folder, 10, InputStatus::not_regular, {9}},
        {"device", "/dev/zero", 10, InputStatus::not_regular, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a 9 tells an output left alone from one that was cleared; the empty file
        // must really clear it.
        std::vector<uint8_t> out = {9};
        EXPECT_EQ(read_input_file(c.path, c.max, out), c.status);
        EXPECT_EQ(out, c.bytes) << "left as it was on failure";
        EXPECT_EQ(check_input_file(c.path, c.max), c.status);
        // Opening takes no limit, so a file over the limit still opens here.
        EXPECT_EQ(static_cast<bool>(open_input_file(c.path)),
                  c.status == InputStatus::ok || c.status == InputStatus::too_large);
        EXPECT_FALSE(input_status_text(c.status).empty());
    }
}

TEST(InputFile, AReadThatFailsIsNotAnEmptyFile) {
    // A regular file of size 0 that opens, but whose every read fails.
    const fs::path failing = "/proc/self/mem";
    ASSERT_TRUE(fs::is_regular_file(failing));
    // A size of 0 passes the limit of 10, so it takes the failing read itself to give unreadable.
    ASSERT_EQ(fs::file_size(failing), 0u);
    std::vector<uint8_t> out = {9};
    EXPECT_EQ(read_input_file(failing, 10, out), InputStatus::unreadable);
    EXPECT_EQ(out, std::vector<uint8_t>{9});
}

TEST(InputFile, MemoryThatCannotBeHadIsAResult) {
    std::vector<uint8_t> v = {7};
    // One element above max_size() is refused by the vector before it allocates, so the failure
    // does not depend on how much memory the host has.
    EXPECT_FALSE(try_resize(v, v.max_size() + 1));
    EXPECT_EQ(v, std::vector<uint8_t>{7});
    EXPECT_TRUE(try_resize(v, 3));
    // Growing keeps the old element and fills the new ones with zeros.
    EXPECT_EQ(v, (std::vector<uint8_t>{7, 0, 0}));
}

} // namespace
