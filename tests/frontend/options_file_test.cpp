// Our own options file: values that survive a round trip whatever they hold,
// the typed readings and their fallbacks, keys of other versions kept, and
// files that are refused without being touched.
#include "frontend/options_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/test_files.h"

namespace {

using test_files::read_text;
using test_files::TempDir;
using test_files::write_text;

TEST(OptionsFile, ValuesOfAnyTextComeBackAfterSaving) {
    TempDir dir;
    Options saved;
    saved.set_text("recent.tape.0", "/home/me/a=b\\c\nd\r.k7");
    saved.set_text("unknown.key", "from a newer program");
    saved.set_flag("speed.max", true);
    saved.set_number("keyboard.mode", 2);
    ASSERT_TRUE(save_options(saved, dir.path()));

    // One line a key: the line break in the value is escaped.
    std::string text = read_text(options_file_path(dir.path()));
    EXPECT_NE(text.find("recent.tape.0=/home/me/a=b\\\\c\\nd\\r.k7\n"), std::string::npos) << text;

    Options loaded;
    ASSERT_EQ(load_options(loaded, dir.path()), OptionsLoad::loaded);
    EXPECT_EQ(loaded.values, saved.values);
}

TEST(OptionsFile, TypedReadingsFallBackOnAnythingElse) {
    Options o;
    decode_options(o, std::vector<uint8_t>{});
    const std::string text = "# comment\r\n"
                             "no equals sign\n"
                             "=no key\n"
                             "a=1\r\n"
                             "b=false\n"
                             "c=yes\n"
                             "n=42\n"
                             "big=99999999999\n"
                             "neg=-3\n"
                             "junk=12x\n"
                             "a=true\n"; // the last one holds
    decode_options(o, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(o.values.size(), 7u); // a, b, c, n, big, neg, junk
    EXPECT_TRUE(o.flag("a", false));
    EXPECT_FALSE(o.flag("b", true));
    EXPECT_TRUE(o.flag("c", true));
    EXPECT_FALSE(o.flag("c", false));
    EXPECT_FALSE(o.flag("absent", false));
    EXPECT_EQ(o.number("n", 7, 0, 100), 42);
    EXPECT_EQ(o.number("n", 7, 0, 41), 7);
    EXPECT_EQ(o.number("big", 7, 0, 100), 7);
    EXPECT_EQ(o.number("neg", 7, -5, 5), -3);
    EXPECT_EQ(o.number("junk", 7, 0, 100), 7);
    EXPECT_EQ(o.text("absent", "x"), "x");
}

TEST(OptionsFile, ListsAreReplacedWhole) {
    Options o;
    o.set_list("recent", {"a", "b", "c"});
    EXPECT_EQ(o.list("recent"), (std::vector<std::string>{"a", "b", "c"}));
    o.set_list("recent", {"z"});
    EXPECT_EQ(o.list("recent"), std::vector<std::string>{"z"});
    EXPECT_EQ(o.values.size(), 1u);
    o.set_list("recent", {});
    EXPECT_TRUE(o.values.empty());
}

TEST(OptionsFile, FilesThatCannotBeReadAreRefusedAndLeftAlone) {
    TempDir dir;
    Options o;
    o.set_text("kept", "1");
    EXPECT_EQ(load_options(o, dir.path()), OptionsLoad::missing);

    // Too large: refused, the defaults stay, the file is not rewritten.
    const std::string large(options_file_limit + 1, 'x');
    write_text(options_file_path(dir.path()), large);
    EXPECT_EQ(load_options(o, dir.path()), OptionsLoad::refused);
    EXPECT_EQ(o.values.size(), 1u);

    // A FIFO is not opened (it would block), and not replaced.
    std::filesystem::remove(options_file_path(dir.path()));
    ASSERT_EQ(mkfifo(options_file_path(dir.path()).c_str(), 0600), 0);
    EXPECT_EQ(load_options(o, dir.path()), OptionsLoad::refused);
    EXPECT_FALSE(save_options(o, dir.path()));
    EXPECT_TRUE(std::filesystem::is_fifo(options_file_path(dir.path())));
}

} // namespace
