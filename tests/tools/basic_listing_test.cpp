/*
 * Checks the BASIC tokenizer and lister in two ways: against byte sequences written out by hand,
 * and against an emulated VG5000 running its real ROM. The first way needs no ROM, because
 * fake_rom builds an image with a made-up keyword table, which find_keyword_table then has to
 * locate. The second types listings into the machine, reads back what it stored or saved, and
 * expects tokenize_listing to give the same bytes. Tests that need the ROM are skipped when it is
 * absent.
 */
#include "tools/basic_listing.h"

#include "basic_machine.h"
#include "common/test_files.h"
#include "devices/tape.h"
#include "tools/tape_blocks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using basic_machine::BasicMachine;
using basic_machine::have_basic11;

constexpr uint16_t program_start = 0x49FC;

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A small ROM image of our own: code that loads the table's address, then
// the table (words with bit 7 on their first letter, ended by 0x80).
std::vector<uint8_t> fake_rom(const std::vector<std::string>& words, bool referenced) {
    std::vector<uint8_t> rom(4096, 0);
    const std::size_t at = 0x800;
    // The address goes in low byte first, so 0x800 follows the opcode as 00 08. Without these
    // three bytes the table is still in the image, but no instruction points at it.
    if (referenced) {
        rom[0x100] = 0x11; // LD DE,table
        rom[0x101] = static_cast<uint8_t>(at);
        rom[0x102] = static_cast<uint8_t>(at >> 8);
    }
    std::size_t p = at;
    for (const std::string& w : words) {
        // Bit 7 marks where a word starts, and so where the one before ends: END is C5 4E 44, and
        // + is the single byte AB. An empty word would write 80, the end mark.
        rom[p++] = static_cast<uint8_t>(w[0] | 0x80);
        for (std::size_t k = 1; k < w.size(); ++k) rom[p++] = static_cast<uint8_t>(w[k]);
    }
    rom[p] = 0x80;
    return rom;
}

// Words enough for a table, with the ones the tokenizer treats apart.
std::vector<std::string> test_words() {
    // A word's token is 0x80 plus its position here: END is 0x80, GOTO 0x88, RUN 0x89, REM 0x8E.
    // Tests below spell out bytes that follow from this order, so inserting a word before REM
    // breaks them.
    std::vector<std::string> w = {"END", "FOR",  "NEXT", "DATA",  "INPUT",   "DIM",   "READ",
                                  "LET", "GOTO", "RUN",  "IF",    "RESTORE", "GOSUB", "RETURN",
                                  "REM", "STOP", "ON",   "PRINT", "THEN",    "TO",    "ET"};
    for (char c : std::string("+-*/^=<>")) w.push_back(std::string(1, c));
    // Pads the 29 words so far to 40 with KWD to KWN. The letter comes from the current size (29 %
    // 26 = 3 gives D), so no two fillers are alike.
    while (w.size() < 40)
        w.push_back("KW" + std::string(1, static_cast<char>('A' + w.size() % 26)));
    return w;
}

KeywordTable test_table() { return *find_keyword_table(fake_rom(test_words(), true)); }

TEST(KeywordTable, IsFoundWhereTheCodePointsAndNowhereElse) {
    const std::optional<KeywordTable> t = find_keyword_table(fake_rom(test_words(), true));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->words, test_words());
    EXPECT_EQ(t->token("GOTO"), 0x88);
    EXPECT_EQ(t->token("NOPE"), -1);
    EXPECT_FALSE(find_keyword_table(fake_rom(test_words(), false)));
    EXPECT_FALSE(find_keyword_table(fake_rom({"END", "FOR"}, true))); // too short for a table
    EXPECT_FALSE(find_keyword_table(std::vector<uint8_t>(16384, 0xFF)));
}

TEST(KeywordTable, OfTheBasicRom) {
    if (!have_basic11())
        GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << basic_machine::rom_folder();
    const std::vector<uint8_t> rom = test_files::read_file(basic_machine::basic11_path());
    const std::optional<KeywordTable> t = find_keyword_table(rom);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->words.front(), "END");
    // The token values are left open and only the presence of each word is checked: token gives -1
    // for a word it lacks, which falls below 0x80.
    for (const char* w : {"GOTO", "GOSUB", "RESTORE", "THEN", "DATA", "REM", "PRINT", "CSAVE"})
        EXPECT_GE(t->token(w), 0x80) << w;
}

// The refused flag alone decides whether a line must fail; stored is not looked at in that case.
struct TokenCase {
    const char* line;
    std::vector<uint8_t> stored; // without the final 0; empty: refused
    bool refused = false;
};

TEST(Tokenizer, StoresLinesAsBasicDoes) {
    const KeywordTable t = test_table();
    const int GOTO = t.token("GOTO"), PRINT = t.token("PRINT"), THEN = t.token("THEN");
    const int DATA = t.token("DATA"), REM = t.token("REM"), GOSUB = t.token("GOSUB");
    const int IF = t.token("IF"), ON = t.token("ON"), ET = t.token("ET"), EQ = t.token("="),
              LET = t.token("LET");
    using B = std::vector<uint8_t>;
    auto u = [](int v) { return static_cast<uint8_t>(v); };
    // Keywords are found in lower case, across spaces and inside names, so BET holds ET. After
    // GOTO, GOSUB and THEN a number becomes 0E and two bytes, low first: 300 is 0x012C, so 44, 1,
    // and the spaces around it go. GOTO 0 stays text. What follows REM, or DATA up to a colon,
    // keeps its case and spaces. ON A GOTO 1,2,3,4 needs 20 stored bytes: the line of 20
    // characters is refused, the one of 22, with two leading spaces, is accepted.
    const std::vector<TokenCase> cases = {
        {"10 PRINT A", {u(PRINT), ' ', 'A'}},
        {"10 print a", {u(PRINT), ' ', 'A'}},
        {"10 ?\"hi\";x", {u(PRINT), '"', 'h', 'i', '"', ';', 'X'}},
        {"10 GOTO 100", {u(GOTO), 0x0E, 100, 0}},
        {"10 GO TO 1 0", {u(GOTO), 0x0E, 10, 0}},
        {"10 go sub 20", {u(GOSUB), 0x0E, 20, 0}},
        {"10 IF A THEN 300 ELSE 5",
         {u(IF), ' ', 'A', ' ', u(THEN), 0x0E, 44, 1, 'E', 'L', 'S', 'E', ' ', '5'}},
        {"10 GOTO A", {u(GOTO), ' ', 'A'}},
        {"10 GOTO 0", {u(GOTO), ' ', '0'}},
        {"10 ON A GOTO 1,2,3",
         {u(ON), ' ', 'A', ' ', u(GOTO), 0x0E, 1, 0, ',', 0x0E, 2, 0, ',', 0x0E, 3, 0}},
        {"10 ON A GOTO 1,2,3,4", {}, true},
        {"  10 ON A GOTO 1,2,3,4", {u(ON), ' ', 'A', ' ',  u(GOTO), 0x0E, 1,   0,    ',', 0x0E,
                                    2,     0,   ',', 0x0E, 3,       0,    ',', 0x0E, 4,   0}},
        {"10 DATA print,\"a\":print",
         {u(DATA), ' ', 'p', 'r', 'i', 'n', 't', ',', '"', 'a', '"', ':', u(PRINT)}},
        {"10 REM goto 10 \"x", {u(REM), ' ', 'g', 'o', 't', 'o', ' ', '1', '0', ' ', '"', 'x'}},
        {"10 BET=1", {'B', u(ET), u(EQ), '1'}},
        {"10 LETX=1", {u(LET), 'X', u(EQ), '1'}},
        {"10 GOTO 65535", {u(GOTO), 0x0E, 0x99, 0x19, '5'}}, // BASIC stops at 6553
        {"10 GOTO 36352", {u(GOTO), 0x0E, 0x00, 0x8E}}, // a high byte that is REM copies the rest
    };
    for (const TokenCase& c : cases) {
        const std::vector<uint8_t> line = bytes_of(c.line);
        const auto number = read_line_number(line);
        ASSERT_TRUE(number) << c.line;
        std::vector<uint8_t> out;
        const bool ok = tokenize_line(line, number->second, t, out);
        EXPECT_EQ(ok, !c.refused) << c.line;
        if (ok) {
            EXPECT_EQ(out, B(c.stored)) << c.line;
        }
    }
}

TEST(Tokenizer, LineNumbersAndProgramOrder) {
    const KeywordTable t = test_table();
    TokenizedProgram p;
    std::string error;
    ASSERT_TRUE(
        tokenize_listing("30 END\r\n10 PRINT\n20 STOP\n\n   \n10 RUN\n20\n", t, 0x4000, p, error))
        << error;
    // Line 10 replaced, 20 deleted, sorted; links point at the next line.
    const std::vector<uint8_t> want = {0x06, 0x40, 10, 0,    0x89, 0, 0x0C,
                                       0x40, 30,   0,  0x80, 0,    0, 0};
    EXPECT_EQ(p.bytes, want);
    EXPECT_EQ(p.lines, 2u);
    EXPECT_FALSE(tokenize_listing("10 PRINT\nPRINT 1\n", t, 0x4000, p, error));
    // Searching backwards from position 0 can match only at the start, so the message has to begin
    // with this prefix. The number counts lines of the text and is not a BASIC line number, which
    // the offending line does not even have.
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    EXPECT_FALSE(tokenize_listing("10 PRINT\n20 ON A GOTO 1,2,3,4\n", t, 0x4000, p, error));
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
}

TEST(Tokenizer, TakesLinesLongerThanTheInputBuffer) {
    const KeywordTable t = test_table();
    std::string line = "10 PRINT A";
    for (int k = 0; k < 80; ++k) line += ":PRINT A";
    TokenizedProgram p;
    std::string error;
    ASSERT_TRUE(tokenize_listing(line, t, 0x4000, p, error)) << error;
    // link, number, 81 statements of 3 bytes and 80 colons, the 0, the end link
    EXPECT_EQ(p.bytes.size(), 4u + 81 * 3 + 80 + 1 + 2);
}

TEST(Listing, DecodesUtf8AndCp1252Alike) {
    std::vector<std::vector<uint8_t>> a, b;
    std::string error;
    // The literal is split after the byte order mark because a hex escape takes in all the hex
    // digits that follow it, so the 10 would become part of the last escape.
    ASSERT_TRUE(decode_listing("\xEF\xBB\xBF"
                               "10 PRINT \"\xC3\xA9t\xC3\xA9 \xC2\xA3\"\r\n\t20 END",
                               a, error));
    // Here E9 and A3 stand alone, which is not valid UTF-8, so they have to be read as cp1252. The
    // e acute is C3 A9 above and E9 here, and becomes 18 from both.
    ASSERT_TRUE(decode_listing("10 PRINT \"\xE9t\xE9 \xA3\"\r\n\t20 END", b, error));
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], (std::vector<uint8_t>{'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', ' ', '"', 18, 't',
                                          18, ' ', 28, '"'}));
    EXPECT_EQ(a[1], bytes_of("20 END"));
    // Characters the machine lacks, in either encoding, name their line.
    EXPECT_FALSE(decode_listing("10 END\n20 PRINT \"\xE2\x82\xAC\"\n", a, error)); // the euro sign
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    EXPECT_FALSE(decode_listing("10 END\n\n30 PRINT \"\xDF\"\n", a, error)); // cp1252 sharp s
    EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
}

// Each way of ending a line ends one: LF, CR LF and a CR alone, mixed too.
TEST(Listing, EveryLineEndEndsALine) {
    const std::vector<std::vector<uint8_t>> expected = {bytes_of("10 PRINT 1"),
                                                        bytes_of("20 PRINT 2"), bytes_of("30 END")};
    for (const std::string_view text : {
             "10 PRINT 1\n20 PRINT 2\n30 END\n",
             "10 PRINT 1\r\n20 PRINT 2\r\n30 END\r\n",
             "10 PRINT 1\r20 PRINT 2\r30 END\r",
             "10 PRINT 1\r20 PRINT 2\r\n30 END",
             "10 PRINT 1\n20 PRINT 2\r30 END\n",
         }) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        std::vector<std::vector<uint8_t>> lines;
        std::string error;
        ASSERT_TRUE(decode_listing(text, lines, error)) << error;
        EXPECT_EQ(lines, expected);
        TokenizedProgram p;
        ASSERT_TRUE(tokenize_listing(text, test_table(), 0x4000, p, error)) << error;
        EXPECT_EQ(p.lines, 3u);
    }
    // A character the machine lacks names its line when lines end with CR.
    std::vector<std::vector<uint8_t>> lines;
    std::string error;
    EXPECT_FALSE(decode_listing("10 END\r20 PRINT \"\xE2\x82\xAC\"\r", lines, error));
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
}

TEST(Listing, ListsAsListShowsAndRefusesWhatIsNoProgram) {
    const KeywordTable t = test_table();
    const int GOTO = t.token("GOTO");
    const std::vector<uint8_t> program = {
        0x0C, 0x40, 10, 0, static_cast<uint8_t>(GOTO), 0x0E, 0x2C, 0x01, 'E', 18, 0, 0x00, 0x00};
    std::string text, error;
    ASSERT_TRUE(list_program(program, t, text, error)) << error;
    // The spaces after the line number and before 300 are not stored; the lister adds them. The
    // bytes 2C 01 read as 0x012C, which is 300, and character 18 comes out as UTF-8.
    EXPECT_EQ(text, "10 GOTO 300E\xC3\xA9\n");
    std::vector<uint8_t> cut(program.begin(), program.end() - 4);
    EXPECT_FALSE(list_program(cut, t, text, error));
    std::vector<uint8_t> unknown = program;
    // Puts 0xFE in place of the E. As a token it would be position 126 of a table that holds 40
    // words, 0x80 to 0xA7.
    unknown[8] = 0xFE;
    EXPECT_FALSE(list_program(unknown, t, text, error));
    EXPECT_NE(error.find("0xfe"), std::string::npos) << error;
}

// Every cut of a program, and bytes of no program at all, are refused
// without reading past their end.
TEST(Listing, RefusesEveryCutOfAProgram) {
    const KeywordTable t = test_table();
    TokenizedProgram p;
    std::string error, text;
    ASSERT_TRUE(tokenize_listing("10 PRINT \"A\":GOTO 20\n20 GOSUB 10,20\n", t, 0x4000, p, error));
    // Starts with an empty program and goes up to one that lacks only the last byte of its end
    // link. The whole program is listed after the loop, which shows that the cuts cause the
    // refusals.
    for (std::size_t n = 0; n < p.bytes.size(); ++n) {
        const std::vector<uint8_t> cut(p.bytes.begin(),
                                       p.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(list_program(cut, t, text, error)) << n;
    }
    EXPECT_TRUE(list_program(p.bytes, t, text, error)) << error;
}

// ---- against the machine ----

// A stored program's lines: number and stored bytes (the link left out,
// since it follows from the lines before).
std::map<unsigned, std::vector<uint8_t>> lines_of(const std::vector<uint8_t>& program) {
    std::map<unsigned, std::vector<uint8_t>> lines;
    std::size_t pos = 0;
    while (pos + 4 <= program.size() && (program[pos] | program[pos + 1]) != 0) {
        const unsigned number = program[pos + 2] | (program[pos + 3] << 8);
        // A 0E byte is skipped together with the two after it, since these may hold a 0 that does
        // not end the line: GOTO 10 is stored as the token, 0E, 0A, 00. On a cut program this step
        // can overshoot, so end is limited before it is used.
        std::size_t end = pos + 4;
        while (end < program.size() && program[end] != 0) end += program[end] == 0x0E ? 3 : 1;
        lines[number].assign(program.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                             program.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(end, program.size())));
        pos = end + 1;
    }
    return lines;
}

// Listings typed into BASIC, each line short enough for its input buffer.
const std::vector<std::string> machine_listings = {
    "10 PRINT \"HELLO\":GOTO 10\n20 IF A=1 THEN 10 ELSE 20\n30 REM  hello \"x\" GOTO 5\n",
    "10 ?\"A\";:a=b+c:print a\n40 DATA print,\"goto\",3\n50 data goto 10:PRINT\n60 ON X GOTO 10, "
    "20,30\n",
    "5 GO TO 1 0:go sub 20:g o t o 3\n7 FOR I=1TO10STEP2:NEXT I\n9 BET=LET+1:Z$=LEFT$(\"AB\",1)\n",
    "100 RESTORE 40:GOSUB 900,800:IF X THEN 20\n20 PRINT \"\xE9\xE8\xE0\xE7\" \xE9t\xE9\n100 END\n",
    "  30 ON A GOTO 1,2,3,4\n40 GOTO 0:GOTO 65535:GOTO 00012\n10 PRINT 1\n10\n",
    "1 A=1\n2 REM\n3 DATA\n4 PRINT\"unclosed\n65529 END\n50 GOTO 36352:print x\n",
};

TEST(TokenizerAgainstBasic, StoresEachLineAsTheMachine) {
    if (!have_basic11())
        GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << basic_machine::rom_folder();
    const KeywordTable t =
        *find_keyword_table(test_files::read_file(basic_machine::basic11_path()));
    for (const std::string& listing : machine_listings) {
        test_files::TempDir dir("tavril_listing");
        BasicMachine m(dir.path());
        ASSERT_TRUE(m.type(listing)) << listing;
        // Gives BASIC some emulated time to finish with the last line before its memory is read.
        m.run(0.2);
        const std::vector<uint8_t> machine = m.program(program_start);
        TokenizedProgram ours;
        std::string error;
        ASSERT_TRUE(tokenize_listing(listing, t, program_start, ours, error)) << error;
        // Line by line first, for a message that says where they differ.
        const auto machine_lines = lines_of(machine);
        const auto our_lines = lines_of(ours.bytes);
        EXPECT_EQ(our_lines.size(), machine_lines.size()) << listing;
        // Goes through the machine's lines only; a line that we alone have shows in the count
        // compared above.
        for (const auto& [number, bytes] : machine_lines) {
            const auto it = our_lines.find(number);
            ASSERT_NE(it, our_lines.end()) << "line " << number << " missing\n" << listing;
            EXPECT_EQ(it->second, bytes) << "line " << number << "\n" << listing;
        }
        // Covers what lines_of leaves out: the links, the order of the lines and the end link.
        EXPECT_EQ(ours.bytes, machine) << listing;
    }
}

TEST(TokenizerAgainstBasic, RefusesTheLinesBasicRefuses) {
    if (!have_basic11())
        GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << basic_machine::rom_folder();
    const KeywordTable t =
        *find_keyword_table(test_files::read_file(basic_machine::basic11_path()));
    test_files::TempDir dir("tavril_listing");
    BasicMachine m(dir.path());
    ASSERT_TRUE(m.type("10 ON A GOTO 1,2,3,4\n"));
    m.run(0.2);
    EXPECT_EQ(m.program(program_start), (std::vector<uint8_t>{0, 0})); // nothing stored
    TokenizedProgram ours;
    std::string error;
    EXPECT_FALSE(tokenize_listing("10 ON A GOTO 1,2,3,4\n", t, program_start, ours, error));
}

// Typed and saved with CSAVE; listed and stored again: the same tape.
TEST(TokenizerAgainstBasic, ExportThenImportGivesTheTapeCsaveWrote) {
    if (!have_basic11())
        GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << basic_machine::rom_folder();
    const KeywordTable t =
        *find_keyword_table(test_files::read_file(basic_machine::basic11_path()));
    for (const std::string& listing : machine_listings) {
        test_files::TempDir dir("tavril_listing");
        const auto tape_path = dir.path() / "t.k7";
        BasicMachine m(dir.path(), tape_path);
        // The name has to be the one given to make_tape_block below, because it is part of the
        // block and the two tapes are compared byte for byte.
        ASSERT_TRUE(m.type(listing + "CSAVE \"PROG\"\n"));
        m.run(0.5);
        const std::vector<uint8_t> tape = m.tape();
        const std::vector<TapeBlock> blocks = find_tape_blocks(tape);
        ASSERT_EQ(blocks.size(), 1u) << listing;
        ASSERT_TRUE(blocks[0].complete()) << tape_block_state(blocks[0]);
        std::string text, error;
        ASSERT_TRUE(list_program(blocks[0].data(tape), t, text, error)) << error;
        TokenizedProgram again;
        ASSERT_TRUE(tokenize_listing(text, t, program_start, again, error)) << error << "\n"
                                                                            << text;
        // Compares the entire tape, so the type, name and start address have to match as well as
        // the program.
        EXPECT_EQ(make_tape_block(k7_type_basic, bytes_of("PROG"), program_start, again.bytes),
                  tape)
            << text;
    }
}

} // namespace
