// The status bar's fields: what each must show whole, how narrow it may be,
// and the file name shortened in the middle so that nothing overlaps.
#include "frontend/status_bar.h"

#include "common/machine_fixture.h"
#include "devices/tape.h"
#include "machine/machine.h"

#include <gtest/gtest.h>

namespace {

using machine_test::MachineFixture;

// A font of 7 pixels a character, wide letters 11 (UTF-8 characters counted once).
int test_width(std::string_view text) {
    int w = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes (10xxxxxx) add no width, so "é", two bytes long, measures 7 and
        // not 14.
        if ((c & 0xC0) == 0x80) continue;
        w += (c == 'M' || c == 'W') ? 11 : 7;
    }
    return w;
}
// Passing this to the layout functions makes each expected width plain arithmetic, independent of
// an installed font.
const TextWidth width_of = test_width;

TEST(StatusBarFit, MiddleElisionKeepsBothEndsAndFits) {
    const std::string name = "une_tres_longue_cassette_de_jeux_2024.k7";
    // The name has 40 characters of 7 pixels, 280 in all: 279 is the widest case that must elide
    // and 280 the first that fits exactly. 7 leaves room for the ellipsis alone.
    for (int width : {7, 20, 50, 100, 200, 279, 280, 400}) {
        const std::string e = elide_middle(name, width, width_of);
        if (test_width(name) <= width) {
            EXPECT_EQ(e, name);
            continue;
        }
        // The ellipsis itself takes 7 pixels, so the bound never drops below that.
        EXPECT_LE(test_width(e), std::max(width, 7)) << width;
        const std::size_t dots = e.find("\u2026");
        ASSERT_NE(dots, std::string::npos) << e;
        const std::string front = e.substr(0, dots);
        // The ellipsis is one character on screen but three bytes in UTF-8, hence the 3.
        const std::string back = e.substr(dots + 3);
        EXPECT_EQ(name.compare(0, front.size(), front), 0) << e;
        EXPECT_EQ(name.compare(name.size() - back.size(), back.size(), back), 0) << e;
        // An odd character goes to the front. At width 50 seven characters fit, the ellipsis and 3
        // + 3; at width 20 only two fit, so the front gets 1 and the back 0.
        EXPECT_GE(front.size(), back.size());
        // As long as fits: one character more would not.
        EXPECT_GT(test_width(e) + 7, width) << e;
    }
    // UTF-8 characters are never split.
    const std::string accents = "éèàçùéèàçùéèàçù.k7";
    // 60 pixels hold 8 characters of the 18, so cuts fall among the two-byte letters.
    const std::string e = elide_middle(accents, 60, width_of);
    // 0xC3 leads each accented letter used here; a cut inside one would leave it without its
    // continuation byte.
    for (std::size_t i = 0; i + 1 < e.size(); ++i)
        if (static_cast<unsigned char>(e[i]) == 0xC3) {
            EXPECT_EQ(static_cast<unsigned char>(e[i + 1]) & 0xC0, 0x80);
        }
}

TEST_F(MachineFixture, FieldsAtTheirNarrowestNeverOverlapOrCut) {
    Machine& m = *mc;
    m.settings.rom_choice = RomChoice::user_rom;
    m.settings.ram_expansion = RamExpansion::plus_32k;
    m.settings.cpu_khz = 40000;
    // The spare bytes lie beyond the length given to tape_insert, so they must not count in the
    // displayed total.
    std::vector<uint8_t> image(70000 + tape_spare_bytes, 0);
    tape_insert(m.tape, std::move(image), 70000);
    m.tape.position = 69000;
    m.settings.tape_path = "/home/me/k7/" + std::string(120, 'W') + ".k7";
    m.settings.tape_write_protected = false;
    m.sd.sd_path = "/home/me/sd/carte_de_jeux_numero_un.sd";
    m.sd.sd_capacity = 2000u * 1024 * 1024;
    m.sd.sd_address = 1999u * 1024 * 1024;
    m.settings.cartridge_path = "/carts/" + std::string(60, 'M') + ".bin";

    const auto fields = status_fields(m);
    EXPECT_EQ(fields[0].text(), "VG5000 v1.2  48K  40000kHz");
    // Counters are in whole blocks of 512 bytes: 69000 / 512 gives 134 and 70000 / 512 gives 136,
    // both rounded down.
    EXPECT_EQ(fields[1].fixed, "0134/0136 (W) ");
    EXPECT_EQ(fields[1].full_path, m.settings.tape_path);
    // The card's position and capacity are in units of 1024 bytes: 1999 * 1024 = 2046976 and 2000
    // * 1024 = 2048000.
    EXPECT_EQ(fields[2].fixed, "2046976/2048000 ");
    EXPECT_EQ(fields[3].full_path, m.settings.cartridge_path);
    const int padding = 8;
    // Minimum widths include the padding, so it is taken off again before text is fitted.
    const auto widths = status_min_widths(fields, width_of, padding);
    for (int i = 0; i < status_field_count; ++i) {
        const std::string shown =
            fit_status_field(fields[static_cast<std::size_t>(i)],
                             widths[static_cast<std::size_t>(i)] - padding, width_of);
        EXPECT_LE(test_width(shown), widths[static_cast<std::size_t>(i)] - padding) << shown;
        // rfind from position 0 is a prefix test: the fixed part must survive uncut, and only the
        // name may be shortened.
        EXPECT_EQ(shown.rfind(fields[static_cast<std::size_t>(i)].fixed, 0), 0u) << shown;
        if (!fields[static_cast<std::size_t>(i)].name.empty()) {
            // The 3 covers the ellipsis bytes, so something of the name itself must remain.
            EXPECT_GT(shown.size(), fields[static_cast<std::size_t>(i)].fixed.size() + 3)
                << "a few characters of the name stay: " << shown;
        }
    }
}

TEST_F(MachineFixture, RoomGoesToShortNamesFirst) {
    Machine& m = *mc;
    std::vector<uint8_t> image(600 + tape_spare_bytes, 0);
    tape_insert(m.tape, std::move(image), 600);
    m.settings.tape_path = "/k7/" + std::string(200, 'W') + ".k7";
    m.sd.sd_path = "/sd/carte_de_jeux.sd";
    const auto fields = status_fields(m);
    const auto mins = status_min_widths(fields, width_of, 10);
    int total_min = 0;
    for (int w : mins) total_min += w;
    // From too little room to plenty. Below total_min the fields keep their minimums, so the sum
    // may exceed what is available, but never total_min.
    for (int available : {total_min - 50, total_min, total_min + 40, total_min + 300, 5000}) {
        const auto w = status_field_widths(fields, available, width_of, 10);
        int sum = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            EXPECT_GE(w[i], mins[i]);
            sum += w[i];
        }
        EXPECT_LE(sum, std::max(available, total_min)) << available;
        EXPECT_EQ(w[3], 10) << "no cartridge: no room";
        // The card's name needs 16 * 7 = 112 pixels, well within the extra 300, while the tape's
        // needs 200 * 11 + 21 = 2221.
        if (available == total_min + 300) {
            // The card's whole name shows before the tape's long one.
            EXPECT_EQ(fit_status_field(fields[2], w[2] - 10, width_of), fields[2].text());
            EXPECT_NE(fit_status_field(fields[1], w[1] - 10, width_of), fields[1].text());
        }
        if (available == 5000) {
            EXPECT_EQ(fit_status_field(fields[1], w[1] - 10, width_of), fields[1].text());
        }
    }
}

TEST_F(MachineFixture, MachineFieldFitsEveryModelAndFrequency) {
    Machine* m = mc;
    const auto empty = status_min_widths(status_fields(*m), width_of, 3);
    EXPECT_EQ(empty[1], 3); // no tape, card or cartridge: no room taken
    EXPECT_EQ(empty[2], 3);
    EXPECT_EQ(empty[3], 3);
    // Taken before any setting changes: this one width must hold all 45 combinations below, so
    // that the field need not grow when the machine is reconfigured.
    const int w0 = empty[0] - 3;
    for (RomChoice rom : {RomChoice::basic10, RomChoice::basic11, RomChoice::user_rom})
        for (RamExpansion ram :
             {RamExpansion::none, RamExpansion::plus_16k, RamExpansion::plus_32k})
            for (int khz : {400, 999, 4000, 39999, 40000}) {
                m->settings.rom_choice = rom;
                m->settings.ram_expansion = ram;
                m->settings.cpu_khz = khz;
                const StatusField f = status_fields(*m)[0];
                // With no name part there is nothing to elide, so the whole text has to fit.
                EXPECT_TRUE(f.name.empty());
                EXPECT_LE(test_width(f.text()), w0) << f.text();
            }
}

} // namespace
