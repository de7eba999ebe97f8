// Texts to type in UTF-8 or Windows-1252 end up as the same Windows-1252
// characters before the translation table.
#include "frontend/keysim_text.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

namespace {

// Follows text from file or clipboard bytes to the codes the machine is fed. typing_text turns
// UTF-8 into one Windows-1252 byte per character, and the loaders translate that and close it with
// a line break and a zero. The file test runs several loads through one simulation, so a load has
// to replace the text left by the one before.
TEST(KeysimText, Utf8IsTurnedIntoCp1252) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},             // é
        {"\xE2\x82\xAC 5", "\x80 5"},           // euro sign, from the 80h-9Fh range
        {"\xC5\x93uf", "\x9Cuf"},               // œ
        {"\xE6\x97\xA5!", "?!"},                // a character cp1252 lacks
        {"\xF0\x9F\x98\x80", "?"},              // beyond the basic plane
        {"\xEF\xBB\xBFok \xC3\xA0", "ok \xE0"}, // byte order mark dropped
        {"plain\r\n", "plain\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(typing_text(c.in), c.out) << c.in;
}

TEST(KeysimText, BytesThatAreNotUtf8TextStayAsTheyAre) {
    // The bytes cover a lead byte with no follower, an overlong form and a surrogate. The last
    // string is valid UTF-8 beside control bytes, and needs its length of 4 because a zero would
    // end it early.
    for (std::string raw :
         {std::string("\xE9t\xE9"), std::string("\xC3"), std::string("a\xC0\x80"),
          std::string("\xED\xA0\x80"), std::string("ascii only"), std::string("\xC3\xA9\0\x01", 4)})
        EXPECT_EQ(typing_text(raw), raw);
}

struct KeysimFiles : ::testing::Test {
    test_files::TempDir dir;
    KeySimulation sim;
    std::vector<uint8_t> loaded(const std::string& bytes) {
        const auto path = dir.path() / "listing.txt";
        test_files::write_text(path, bytes);
        EXPECT_TRUE(load_typing_file(sim, path));
        return sim.sim_text;
    }
};

TEST_F(KeysimFiles, Cp1252AndUtf8FilesLoadTheSameText) {
    const std::vector<uint8_t> expected = {'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', ' ', '"',
                                           18,  't', 18,  '"', 13,  10,  13,  10,  0};
    // The file's own line break is kept and the loader adds one more, hence 13, 10 twice.
    EXPECT_EQ(loaded("10 PRINT \"\xE9t\xE9\"\r\n"), expected);
    EXPECT_EQ(loaded("10 PRINT \"\xC3\xA9t\xC3\xA9\"\r\n"), expected);
    EXPECT_EQ(loaded(""), (std::vector<uint8_t>{13, 10, 0}));
    EXPECT_EQ(loaded("\xEF\xBB\xBF"), (std::vector<uint8_t>{13, 10, 0}));
    // A failed load also empties the text of the previous one.
    EXPECT_FALSE(load_typing_file(sim, dir.path() / "missing.txt"));
    EXPECT_TRUE(sim.sim_text.empty());
}

TEST(KeysimClipboard, Utf8TextLoadsAndAnEmptyOneLoadsNothing) {
    KeySimulation sim;
    // Split in two because the compiler would read "\xA7a" as a single hex escape.
    EXPECT_TRUE(load_typing_utf8(sim, "\xC3\xA7"
                                      "a"));
    EXPECT_EQ(sim.sim_text, (std::vector<uint8_t>{21, 'a', 13, 10, 0}));
    EXPECT_FALSE(load_typing_utf8(sim, ""));
    EXPECT_TRUE(sim.sim_text.empty());
}

} // namespace
