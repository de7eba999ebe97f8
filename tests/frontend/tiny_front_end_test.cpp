// A whole front end in a few dozen lines, with nothing but the front-end
// layer and the machine's records: it boots BASIC, types, saves a program on
// a tape that exists only as bytes, loads it into another machine and reads
// the screen. A new front end (a web page, a test) needs no more than this.
#include "common/test_files.h"
#include "core/text_id.h"
#include "frontend/boot.h"
#include "frontend/session.h"
#include "frontend/tape_files.h"
#include "frontend/typing.h"
#include "video/screen_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The front end: it counts frames, and is told of warnings and media.
struct TinyFrontEnd : FrontEnd {
    long frames = 0;
    std::vector<TextId> warnings;
    void frame_ready(const FrameBuffer&) override { ++frames; }
    void post_warning(TextId text_id) override { warnings.push_back(text_id); }
};

struct Tiny {
    TinyFrontEnd ui;
    test_files::TempDir dir;
    Session session{ui, dir.path()};

    Tiny() {
        install_firmware(session, {fs::path(TAVRIL_SHARED_DIR) / "roms"});
        hard_reset(session);
    }
    // The timer tick of a front end: one buffer of sound, 25.6 ms.
    void run(double seconds) {
        std::array<uint8_t, samples_per_buffer> sound;
        for (double t = 0; t < seconds; t += double{samples_per_buffer} / sample_rate)
            fill_sound_buffer(session.mc, sound);
    }
    // Types a line once BASIC waits for a key, then lets it run.
    void type(std::string_view line) {
        ASSERT_TRUE(wait_for_keyboard_scan(session.mc));
        EXPECT_EQ(type_text(session.mc, line), Typed::all) << line;
        run(1);
    }
    std::string screen() const { return ef_screen_text(session.mc.ef); }
};

TEST(TinyFrontEnd, BootsTypesAndTakesATapeAsBytes) {
    std::error_code ec;
    if (fs::file_size(fs::path(TAVRIL_SHARED_DIR) / "roms" / "basic11.rom", ec) != 16384)
        GTEST_SKIP() << "the BASIC 1.1 ROM is not in " TAVRIL_SHARED_DIR "/roms";
    Tiny a;
    a.run(3);
    EXPECT_NE(a.screen().find("Ok"), std::string::npos) << a.screen();
    EXPECT_GT(a.ui.frames, 100);
    a.type("PRINT 6*7");
    EXPECT_NE(a.screen().find("42"), std::string::npos) << a.screen();

    // A blank tape from no file at all, recorded on, and its bytes taken out.
    ASSERT_TRUE(mount_tape_bytes(a.session.mc.tape, a.session.mc.settings, a.ui, {}, "blank"));
    a.session.mc.settings.tape_write_protected = false;
    a.type("10 PRINT 123*2");
    a.type("CSAVE \"P\"");
    const std::span<const uint8_t> recorded = tape_contents(a.session.mc.tape);
    ASSERT_GT(recorded.size(), 42u);
    const std::vector<uint8_t> bytes(recorded.begin(), recorded.end());

    // Another machine loads the program from those bytes and runs it.
    Tiny b;
    b.run(3);
    ASSERT_TRUE(mount_tape_bytes(b.session.mc.tape, b.session.mc.settings, b.ui, bytes, "p.k7"));
    b.type("CLOAD");
    b.type("RUN");
    EXPECT_NE(b.screen().find("246"), std::string::npos) << b.screen();
    EXPECT_EQ(b.ui.warnings, std::vector<TextId>{});
}

} // namespace
