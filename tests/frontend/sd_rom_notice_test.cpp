// The missing SD extension ROM is told in plain words when the extension is
// on at start-up or switched on, and at most once per start.
#include "frontend/boot.h"

#include "common/machine_fixture.h"
#include "frontend/settings_rules.h"

#include <gtest/gtest.h>

namespace {

struct NoticeHost : machine_test::RecordingHost {
    std::vector<std::string> notices;
    void notice(const std::string& text) override { notices.push_back(text); }
};

struct NoApply : SettingsApplyHost {
    void apply_language() override {}
    void fit_window_to_zoom() override {}
    bool confirm_reboot() override { return false; }
};

// Each test gets a new session, so the once-per-start state begins unused. `roms` is the only
// folder given to `install_firmware` and starts without `sdext.rom`; the session has its own
// folder, `dir`. `session` is declared after `host` and the folders, so it is destroyed before
// them.
struct SdNoticeFixture : ::testing::Test {
    NoticeHost host;
    machine_test::TempDir dir;
    machine_test::TempDir roms{"tavril_no_roms"};
    std::unique_ptr<Session> session = std::make_unique<Session>(host, dir.path());
    NoApply apply;

    int sd_notices() const {
        int n = 0;
        // Adds 1 for each notice naming the ROM file, so unrelated notices do not disturb the
        // count.
        for (const std::string& t : host.notices) n += t.find("sdext.rom") != std::string::npos;
        return n;
    }
    // Starts from the current settings and changes one field, so applying the form can only switch
    // the extension.
    void switch_extension(bool on) {
        SettingsForm form = form_from_settings(session->mc.settings);
        form.sd_controller = on;
        apply_settings_form(*session, form, apply);
    }
};

TEST_F(SdNoticeFixture, SwitchedOnSaysWhatWhereAndHowLargeOnce) {
    // The extension must be off before the firmware is installed, or the start-up notice would use
    // up the single one allowed.
    if (session->mc.settings.sd_controller) session->mc.settings.sd_controller = false;
    install_firmware(*session, {roms.path()});
    // The ROM can be found even with an empty folder, and then there is no notice to test.
    if (session->mc.firmware.sd_rom_found) GTEST_SKIP() << "this build embeds an SD extension ROM";
    EXPECT_EQ(sd_notices(), 0); // off: nothing to say
    session->mc.settings.language = Language::english;
    switch_extension(true);
    ASSERT_EQ(sd_notices(), 1);
    const std::string& text = host.notices.back();
    EXPECT_NE(text.find("SD extension's ROM is missing"), std::string::npos) << text;
    EXPECT_NE(text.find("sdext.rom (4096 bytes)"), std::string::npos) << text;
    EXPECT_NE(text.find(roms.path().string()), std::string::npos) << text;
    // Off and on again repeats the switch that gave the notice; the count must stay 1.
    switch_extension(false);
    switch_extension(true);
    EXPECT_EQ(sd_notices(), 1); // once per start
}

TEST_F(SdNoticeFixture, OnAtStartUpIsToldThenNotAgain) {
    session->mc.settings.sd_controller = true;
    session->mc.settings.language = Language::french;
    install_firmware(*session, {roms.path()});
    if (session->mc.firmware.sd_rom_found) GTEST_SKIP() << "this build embeds an SD extension ROM";
    ASSERT_EQ(sd_notices(), 1);
    EXPECT_NE(host.notices.back().find("sdext.rom (4096 octets)"), std::string::npos);
    switch_extension(false);
    switch_extension(true);
    EXPECT_EQ(sd_notices(), 1);
    // Asked directly, the function also returns nothing once the notice has been given.
    EXPECT_FALSE(sd_rom_notice(session->mc, {roms.path()}).has_value());
}

TEST_F(SdNoticeFixture, NothingWhenTheRomIsThere) {
    // 4096 bytes is the size the notice asks for.
    std::vector<uint8_t> rom(4096, 0xC9);
    machine_test::write_file(roms.path() / "sdext.rom", rom);
    session->mc.settings.sd_controller = true;
    install_firmware(*session, {roms.path()});
    EXPECT_TRUE(session->mc.firmware.sd_rom_found);
    EXPECT_EQ(sd_notices(), 0);
    EXPECT_FALSE(sd_rom_notice(session->mc, {roms.path()}).has_value());
}

} // namespace
