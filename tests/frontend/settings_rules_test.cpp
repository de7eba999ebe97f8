// The settings dialog's rules: frequency and volume steps with their bounds,
// the volume bar, the values the controls show, and OK/Apply in their order
// with the reboot confirmation.
#include "frontend/settings_rules.h"

#include "common/machine_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Checks the settings dialog's rules from pure functions up to a live machine. The first tests
// feed box text and step choices to functions that need no session, then convert Settings into the
// form the controls show. The SettingsApply tests build a Session in a temporary folder, edit a
// form made from its settings and hand it to apply_settings_form. ApplyRecorder logs the callbacks
// in one list, so the order language, fit, confirm, media can be compared, with confirm present
// when the RAM or ROM choice changed.
TEST(SettingsRules, NumberBoxes) {
    EXPECT_EQ(read_number_box(""), 0);
    EXPECT_EQ(read_number_box("abc"), 0);
    // One bad character spoils the whole box: the leading 12 is not kept.
    EXPECT_EQ(read_number_box("12a"), 0);
    EXPECT_EQ(read_number_box("-5"), 0);
    // Leading zeros do not switch to octal, where 0400 would be 256.
    EXPECT_EQ(read_number_box("0400"), 400);
    EXPECT_EQ(read_number_box("100000"), 100000);
    // Twenty digits overflow even 64 bits, so the reader has to saturate instead of wrapping. The
    // 100000 above passes unchanged because the frequency limit is applied later, by
    // frequency_to_apply.
    EXPECT_EQ(read_number_box("99999999999999999999"), INT_MAX);
}

TEST(SettingsRules, FrequencyStepsAndTheirBounds) {
    using S = FrequencyStep;
    struct Case {
        int khz;
        S step;
        int expected;
    };
    // The two bounds are not applied by every step. Doubling and adding one stop at 40000 but do
    // not lift low values, so 0 doubles to 0 and steps up to 1. Halving and subtracting one stop
    // at 400 but do not cap high values: 700 / 2 = 350 becomes 400, 803 / 2 drops its remainder to
    // give 401, and 100000 gives 50000. The INT_MAX row would overflow int if it were doubled
    // before the cap.
    const std::vector<Case> cases = {
        {30000, S::twice, 40000},
        {20000, S::twice, 40000},
        {19999, S::twice, 39998},
        {4000, S::twice, 8000},
        {0, S::twice, 0},
        {INT_MAX, S::twice, 40000},
        {700, S::halve, 400},
        {801, S::halve, 400},
        {803, S::halve, 401},
        {100000, S::halve, 50000},
        {0, S::halve, 400},
        {401, S::minus_one, 400},
        {400, S::minus_one, 400},
        {0, S::minus_one, 400},
        {45000, S::minus_one, 44999},
        {39999, S::plus_one, 40000},
        {40000, S::plus_one, 40000},
        {0, S::plus_one, 1},
        {123, S::nominal, 4000},
        {40000, S::nominal, 4000},
    };
    for (const Case& c : cases) {
        // The rows share one expectation, so the trace names the failing row.
        SCOPED_TRACE(std::to_string(c.khz) + " step " + std::to_string(static_cast<int>(c.step)));
        EXPECT_EQ(step_frequency(c.khz, c.step), c.expected);
    }
}

TEST(SettingsRules, WhatOkStoresFromTheBoxes) {
    // Here both stages run: the box reads 100000 as typed and the clamp brings it to 40000. An
    // empty box reads 0 and so ends at 400.
    EXPECT_EQ(frequency_to_apply(read_number_box("100000")), 40000);
    EXPECT_EQ(frequency_to_apply(read_number_box("")), 400);
    EXPECT_EQ(frequency_to_apply(399), 400);
    EXPECT_EQ(frequency_to_apply(400), 400);
    EXPECT_EQ(frequency_to_apply(40000), 40000);
    EXPECT_EQ(frequency_to_apply(40001), 40000);
    // Zoom is held to 1..999; the rows sit on both sides of each limit.
    EXPECT_EQ(zoom_to_apply(read_number_box("")), 1);
    EXPECT_EQ(zoom_to_apply(0), 1);
    EXPECT_EQ(zoom_to_apply(1), 1);
    EXPECT_EQ(zoom_to_apply(999), 999);
    EXPECT_EQ(zoom_to_apply(1000), 999);
}

TEST(SettingsRules, VolumeStepsReachNineAndTheBarFollows) {
    int v = 0;
    EXPECT_EQ(volume_down(v), 0);
    EXPECT_EQ(volume_bar(v), "");
    for (int expected = 1; expected <= 9; ++expected) {
        // The result is fed back in, so the nine steps form one climb from silence.
        v = volume_up(v);
        EXPECT_EQ(v, expected);
        // The bar grows by eight characters a level: level 3 gives 24 and level 9 gives 72.
        EXPECT_EQ(volume_bar(v), std::string(static_cast<std::size_t>(8 * expected), '|'));
    }
    EXPECT_EQ(volume_up(9), 9);
    EXPECT_EQ(volume_bar(9).size(), 72u);
    EXPECT_EQ(volume_down(9), 8);
    EXPECT_EQ(volume_down(1), 0);
}

TEST(SettingsRules, ControlsShowTheSettingsOrTheDefaults) {
    Settings s;
    // Each value differs from the default checked further down, so a field that form_from_settings
    // failed to copy would show.
    s.language = Language::english;
    s.ram_expansion = RamExpansion::plus_32k;
    s.rom_choice = RomChoice::basic10;
    s.tape_sound = false;
    s.tape_write_protected = false;
    s.tape_actual_speed = true;
    s.sd_controller = true;
    s.cpu_khz = 12345;
    s.zoom_width = 7;
    s.zoom_height = 321;
    s.volume = 9;
    const SettingsForm f = form_from_settings(s);
    EXPECT_EQ(f.language, Language::english);
    EXPECT_EQ(f.ram_expansion, RamExpansion::plus_32k);
    EXPECT_EQ(f.rom_choice, RomChoice::basic10);
    EXPECT_FALSE(f.tape_sound);
    // The control has the opposite sense of the setting: tape_write_protected false becomes
    // write_enabled true.
    EXPECT_TRUE(f.write_enabled);
    EXPECT_TRUE(f.actual_speed);
    EXPECT_TRUE(f.sd_controller);
    EXPECT_EQ(f.cpu_khz, "12345");
    EXPECT_EQ(f.zoom_width, "7");
    EXPECT_EQ(f.zoom_height, "321");
    EXPECT_EQ(f.volume, 9);

    const SettingsForm d = default_form();
    EXPECT_EQ(d.language, Language::french);
    EXPECT_EQ(d.ram_expansion, RamExpansion::none);
    EXPECT_EQ(d.rom_choice, RomChoice::basic11);
    EXPECT_TRUE(d.tape_sound);
    EXPECT_FALSE(d.write_enabled);
    EXPECT_FALSE(d.actual_speed);
    EXPECT_FALSE(d.sd_controller);
    EXPECT_EQ(d.cpu_khz, "4000");
    EXPECT_EQ(d.zoom_width, "200");
    EXPECT_EQ(d.zoom_height, "200");
    EXPECT_EQ(d.volume, 4);
}

// Records the calls of OK/Apply in order, and the news of changed settings
// the front end turns into its menus, tape panel and status bar.
struct ApplyRecorder : SettingsApplyHost, machine_test::RecordingHost {
    std::vector<std::string> calls;
    // What confirm_reboot returns; false plays a user who cancels.
    bool answer = true;
    // Not owned, and null until the fixture sets it; apply_language dereferences it.
    Machine* mc = nullptr;
    Settings seen_at_language; // the settings as apply_language saw them

    void apply_language() override {
        calls.push_back("language");
        // A copy, since later steps may go on changing the live settings.
        seen_at_language = mc->settings;
    }
    void fit_window_to_zoom() override { calls.push_back("fit"); }
    bool confirm_reboot() override {
        calls.push_back("confirm");
        return answer;
    }
    // Goes into the same list as the apply callbacks, so its place among them can be checked.
    void media_changed(MediaChange) override { calls.push_back("media"); }
};

struct SettingsApply : ::testing::Test {
    // Must stay ahead of session: the session is built on this host and, as members die in reverse
    // order, is destroyed before it.
    ApplyRecorder rec;
    test_files::TempDir dir;
    std::unique_ptr<Session> session =
        std::make_unique<Session>(static_cast<FrontEnd&>(rec), dir.path());
    // Points into the session, so it has to be declared after it.
    Machine* mc = &session->mc;

    SettingsApply() {
        rec.mc = mc;
        // The path and the breakpoint are not edited through the form in these tests; they are
        // here to show that applying a form leaves them alone.
        mc->settings.tape_path = "/k7/a.k7";
        mc->settings.debug_breakpoint = 0x1234;
        // Non-zero marks that a reset clears; was_reset looks for both being 0.
        mc->cpu.pc = 0x1111;
        mc->m.ram[0x10] = 0x5A;
    }
    bool was_reset() const { return mc->cpu.pc == 0 && mc->m.ram[0x10] == 0; }
};

TEST_F(SettingsApply, EverythingButRamAndRomTakesEffectWithoutAsking) {
    // Starting from the current settings leaves only the edits below as changes.
    SettingsForm f = form_from_settings(mc->settings);
    f.cpu_khz = "100000";
    f.language = Language::english;
    f.zoom_width = "300";
    f.zoom_height = "150";
    f.tape_sound = false;
    f.write_enabled = true;
    f.actual_speed = true;
    f.volume = 9;
    // False means that no restart took place.
    EXPECT_FALSE(apply_settings_form(*session, f, rec));
    const Settings& s = mc->settings;
    EXPECT_EQ(s.cpu_khz, 40000);
    EXPECT_EQ(s.language, Language::english);
    EXPECT_EQ(s.zoom_width, 300);
    EXPECT_EQ(s.zoom_height, 150);
    EXPECT_EQ(s.tape_sound, 0);
    EXPECT_EQ(s.tape_write_protected, 0);
    EXPECT_EQ(s.tape_actual_speed, 1);
    EXPECT_EQ(s.volume, 9);
    EXPECT_EQ(s.tape_path, "/k7/a.k7");
    EXPECT_EQ(s.debug_breakpoint, 0x1234);
    // The new clock must reach the machine's timing too, not just the settings: 40000 * 20 / 31 is
    // 25806 in integer arithmetic.
    EXPECT_EQ(mc->m.line_period, 40000 * 20 / 31);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"language", "fit", "media"}));
    EXPECT_EQ(rec.seen_at_language.cpu_khz, 40000); // step 1 came before
    EXPECT_FALSE(was_reset());
}

TEST_F(SettingsApply, AnEmptyFrequencyBoxStoresTheLowestFrequency) {
    SettingsForm f = form_from_settings(mc->settings);
    f.cpu_khz = "";
    apply_settings_form(*session, f, rec);
    EXPECT_EQ(mc->settings.cpu_khz, 400);
    // 400 * 20 / 31 gives 258.
    EXPECT_EQ(mc->m.line_period, 400 * 20 / 31);
}

TEST_F(SettingsApply, ANewRamChoiceRestartsTheMachineOnceConfirmed) {
    SettingsForm f = form_from_settings(mc->settings);
    f.ram_expansion = RamExpansion::plus_16k;
    f.language = Language::english;
    rec.answer = true;
    EXPECT_TRUE(apply_settings_form(*session, f, rec));
    EXPECT_EQ(mc->settings.ram_expansion, RamExpansion::plus_16k);
    // The machine's RAM limit moves with the setting: 0x7FFF without expansion, 0xBFFF with 16K
    // more.
    EXPECT_EQ(mc->m.ram_top, 0xBFFF);
    EXPECT_TRUE(was_reset());
    EXPECT_EQ(mc->settings.language, Language::english);
    // Just the first three calls and the last are fixed, which leaves room for further media news
    // during the restart.
    const std::vector<std::string> head(rec.calls.begin(), rec.calls.begin() + 3);
    EXPECT_EQ(head, (std::vector<std::string>{"language", "fit", "confirm"}));
    EXPECT_EQ(rec.calls.back(), "media");
}

TEST_F(SettingsApply, CancelKeepsRamAndRomButAppliesTheRest) {
    SettingsForm f = form_from_settings(mc->settings);
    f.ram_expansion = RamExpansion::plus_32k;
    f.rom_choice = RomChoice::basic10;
    f.language = Language::english;
    f.cpu_khz = "8000";
    rec.answer = false;
    EXPECT_FALSE(apply_settings_form(*session, f, rec));
    // The refused choices must be absent from both the settings and the machine, or a later reset
    // could bring them in.
    EXPECT_EQ(mc->settings.ram_expansion, RamExpansion::none);
    EXPECT_EQ(mc->settings.rom_choice, RomChoice::basic11);
    EXPECT_EQ(mc->m.ram_top, 0x7FFF);
    EXPECT_FALSE(was_reset());
    // Language and frequency do not depend on the answer, so cancelling does not undo them.
    EXPECT_EQ(mc->settings.language, Language::english);
    EXPECT_EQ(mc->settings.cpu_khz, 8000);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"language", "fit", "confirm", "media"}));
}

TEST_F(SettingsApply, ANewRomChoiceAloneAsksToo) {
    SettingsForm f = form_from_settings(mc->settings);
    f.rom_choice = RomChoice::basic10;
    EXPECT_TRUE(apply_settings_form(*session, f, rec));
    EXPECT_EQ(mc->settings.rom_choice, RomChoice::basic10);
    // The setting alone would not prove the swap; this is the ROM the machine is using.
    EXPECT_EQ(mc->m.rom_in_use, RomChoice::basic10);
    EXPECT_TRUE(was_reset());
}

TEST_F(SettingsApply, AGroupWithNoCheckedButtonKeepsItsValue) {
    mc->settings.ram_expansion = RamExpansion::plus_32k;
    // Brings the machine in line with the setting before the form is made.
    apply_ram_setting(*mc);
    SettingsForm f = form_from_settings(mc->settings);
    // No checked button is not a choice of "none": it must neither alter the value nor raise the
    // question.
    f.ram_expansion = std::nullopt;
    f.rom_choice = std::nullopt;
    EXPECT_FALSE(apply_settings_form(*session, f, rec));
    EXPECT_EQ(mc->settings.ram_expansion, RamExpansion::plus_32k);
    EXPECT_EQ(mc->settings.rom_choice, RomChoice::basic11);
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "confirm"), 0);
}

TEST_F(SettingsApply, TheSdControllerMapsItsRomAtOnce) {
    machine_test::fill_pattern(mc->m.sd_rom, 7);
    // RAM starts at address 0x4000, so this is the byte behind 0xE000. Its complement guarantees
    // that the ROM and RAM reads below cannot match by chance.
    mc->m.ram[0xE000 - 0x4000] = static_cast<uint8_t>(~mc->m.sd_rom[0]);
    // Without the expansion RAM ends at 0x7FFF and there would be none under 0xE000 to uncover.
    mc->settings.ram_expansion = RamExpansion::plus_32k;
    apply_ram_setting(*mc);
    SettingsForm f = form_from_settings(mc->settings);
    f.sd_controller = true;
    apply_settings_form(*session, f, rec);
    EXPECT_EQ(mc->settings.sd_controller, 1);
    EXPECT_EQ(mc->mem_read(0xE000), mc->m.sd_rom[0]);
    f.sd_controller = false;
    apply_settings_form(*session, f, rec);
    // Switching the controller off uncovers the RAM again.
    EXPECT_EQ(mc->mem_read(0xE000), mc->m.ram[0xE000 - 0x4000]);
}

} // namespace
