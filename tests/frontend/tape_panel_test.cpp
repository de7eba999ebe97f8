// The tape panel's listing of the programs on a tape and its winding.
#include "frontend/tape_panel.h"

#include "common/machine_fixture.h"

#include <gtest/gtest.h>

namespace {

// A header block as the BASIC ROM writes it, at offset `at` of the tape.
void put_header(std::vector<uint8_t>& tape, std::size_t at, const std::string& name, uint8_t type) {
    if (tape.size() < at + 60) tape.resize(at + 60, 0x55);
    for (int k = 0; k < 10; ++k) tape[at + k] = 0xD3;
    tape[at + 10] = type;
    for (std::size_t k = 0; k < 7; ++k) tape[at + 11 + k] = k < name.size() ? name[k] : 0;
    tape[at + 32] = 0xD6;
    tape[at + 41] = 0xD6;
}

TapeDeck deck_of(std::vector<uint8_t> bytes) {
    TapeDeck deck;
    deck.mounted = true;
    deck.length = static_cast<int>(bytes.size());
    deck.image = std::move(bytes);
    deck.image.resize(deck.image.size() + 100, 0xD3); // spare bytes are not tape
    deck.capacity = static_cast<int>(deck.image.size());
    return deck;
}

TEST(TapePanel, ListsEachHeaderWithItsPlaceNameAndType) {
    std::vector<uint8_t> tape;
    put_header(tape, 0, "JEU", 0x20);
    put_header(tape, 1200, "ROUTIN", 0x01);
    const std::vector<std::string> lines = tape_program_lines(deck_of(tape));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0000 : JEU\t20");
    EXPECT_EQ(lines[1], "0002 : ROUTIN\t01");
}

TEST(TapePanel, OnlyBytesOnTheTapeMakeAHeader) {
    std::vector<uint8_t> tape(100, 0);
    put_header(tape, 58, "CUT", 0x20); // its last sync byte, at 99, is the tape's last byte
    tape.resize(100);
    EXPECT_EQ(tape_program_lines(deck_of(tape)).size(), 1u);
    tape.resize(99); // now it would lie past the end
    EXPECT_TRUE(tape_program_lines(deck_of(tape)).empty());
    EXPECT_TRUE(tape_program_lines(deck_of(std::vector<uint8_t>(32, 0xD3))).empty());
    std::vector<uint8_t> broken;
    put_header(broken, 0, "X", 0x20);
    broken[17] = 'Y'; // no 0 after the name
    EXPECT_TRUE(tape_program_lines(deck_of(broken)).empty());
}

TEST(TapePanel, NameOfTheMountedFile) {
    Settings s;
    s.tape_path = "/home/me/k7/jeu.k7";
    TapeDeck deck;
    EXPECT_FALSE(tape_file_name(deck, s));
    deck.mounted = true;
    EXPECT_EQ(tape_file_name(deck, s), "jeu.k7");
}

struct TapeWinding : machine_test::MachineFixture {};

TEST_F(TapeWinding, BlocksStartAndEnd) {
    TapeDeck deck = deck_of(std::vector<uint8_t>(2000, 0));
    deck.position = 1024;
    EXPECT_EQ(tape_counter_text(deck), "0002");
    tape_panel_wind(deck, host, TapeWind::block_forward);
    EXPECT_EQ(tape_counter_text(deck), "0003");
    tape_panel_wind(deck, host, TapeWind::block_forward);
    EXPECT_EQ(deck.position, 2000);
    tape_panel_wind(deck, host, TapeWind::to_start);
    EXPECT_EQ(tape_counter_text(deck), "0000");
    tape_panel_wind(deck, host, TapeWind::to_end);
    EXPECT_EQ(tape_counter_text(deck), "0003");
    deck.position = 100;
    tape_panel_wind(deck, host, TapeWind::block_back);
    EXPECT_EQ(deck.position, 0);
    EXPECT_GE(host.status_refreshes, 5);
}

TEST(TapePanelOptions, WriteTabAndActualSpeed) {
    Settings s;
    set_tape_write_enabled(s, true);
    EXPECT_EQ(s.tape_write_protected, 0);
    set_tape_write_enabled(s, false);
    EXPECT_EQ(s.tape_write_protected, 1);
    set_tape_actual_speed(s, true);
    EXPECT_EQ(s.tape_actual_speed, 1);
    set_tape_actual_speed(s, false);
    EXPECT_EQ(s.tape_actual_speed, 0);
}

} // namespace

// Bytes recorded as CSAVE does: one write trap per byte at the position.
struct TapeRecording : machine_test::MachineFixture {
    Settings settings;
    int stall = 0;
    void record(TapeDeck& deck, const std::vector<uint8_t>& bytes, TapeListing& listing,
                std::vector<std::size_t>& sizes) {
        settings.tape_write_protected = false;
        for (uint8_t b : bytes) {
            Z80State cpu{};
            cpu.af = static_cast<uint16_t>(b << 8);
            tape_write_handler(deck, settings, cpu, stall, host);
            listing.follow(deck); // the panel follows each move (the counter's refresh)
            sizes.push_back(listing.programs().size());
        }
    }
};

TEST_F(TapeRecording, ListFollowsWhatCsaveWritesAndWindsToAProgram) {
    std::vector<uint8_t> first;
    put_header(first, 0, "JEU", 0x20);
    TapeDeck deck;
    std::vector<uint8_t> image = first;
    image.resize(first.size() + 4096);
    tape_insert(deck, std::move(image), static_cast<int>(first.size()));
    TapeListing listing;
    listing.relist(deck);
    ASSERT_EQ(listing.programs().size(), 1u);

    // A second program saved at the end: it appears once its header is whole.
    seek_tape(deck, host, deck.length);
    std::vector<uint8_t> header;
    put_header(header, 0, "ROUTIN", 0x01);
    header.resize(42);
    std::vector<std::size_t> sizes;
    record(deck, header, listing, sizes);
    EXPECT_EQ(sizes[40], 1u);
    EXPECT_EQ(sizes[41], 2u);
    EXPECT_EQ(listing.programs(), tape_programs(deck));
    EXPECT_EQ(listing.programs()[1].line, "0000 : ROUTIN\t01");
    EXPECT_EQ(listing.programs()[1].offset, 60);

    // Saved again over the first one, the tape rewound: the list changes in place.
    seek_tape(deck, host, 0);
    std::vector<uint8_t> over;
    put_header(over, 0, "NEUF", 0x20);
    over.resize(42);
    sizes.clear();
    record(deck, over, listing, sizes);
    ASSERT_EQ(listing.programs().size(), 2u);
    EXPECT_EQ(listing.programs()[0].line, "0000 : NEUF\t20");
    EXPECT_EQ(listing.programs(), tape_programs(deck));

    // A double click winds to the program.
    tape_wind_to_program(deck, host, listing.programs()[1]);
    EXPECT_EQ(deck.position, 60);
    EXPECT_FALSE(listing.follow(deck)); // winding changes no program

    tape_eject(deck);
    EXPECT_TRUE(listing.follow(deck));
    EXPECT_TRUE(listing.programs().empty());
}
