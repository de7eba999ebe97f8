// A VG5000 running the BASIC 1.1 ROM from the shared folder, for the tests
// that compare the tape tools with what the machine itself does: typing a
// listing, saving it with CSAVE, loading and running it, and recording the
// signal of its cassette output line.
#pragma once

#include "common/test_files.h"
#include "core/text_id.h"
#include "frontend/boot.h"
#include "frontend/front_end.h"
#include "frontend/session.h"
#include "frontend/typing.h"
#include "machine/machine.h"
#include "video/screen_text.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace basic_machine {

namespace fs = std::filesystem;

inline fs::path rom_folder() { return fs::path(TAVRIL_SHARED_DIR) / "roms"; }
inline fs::path basic11_path() { return rom_folder() / "basic11.rom"; }
inline bool have_basic11() {
    std::error_code ec;
    return fs::file_size(basic11_path(), ec) == 16384;
}

struct QuietHost : FrontEnd {
    std::vector<TextId> warnings;
    void post_warning(TextId id) override { warnings.push_back(id); }
};

class BasicMachine {
  public:
    // Boots in `workdir` (the user ROM choice reads tavril.rom from there) with a tape when
    // `tape` is not empty.
    BasicMachine(const fs::path& workdir, const fs::path& tape = {}, bool writable = true,
                 RomChoice rom_choice = RomChoice::basic11)
        : session_(std::make_unique<Session>(host_, workdir)) {
        Machine& mc = session_->mc;
        mc.settings.language = Language::english;
        mc.settings.rom_choice = rom_choice;
        if (!tape.empty()) {
            if (!fs::exists(tape)) std::ofstream(tape, std::ios::binary).flush(); // a blank tape
            mc.settings.tape_path = tape.string();
            mc.settings.tape_write_protected = !writable;
            mc.settings.tape_sound = false;
        }
        apply_ram_setting(mc);
        apply_cpu_frequency(mc);
        install_firmware(mc, {rom_folder()});
        hard_reset(*session_);
        wait_for_keyboard_scan(mc);
    }

    Machine& mc() { return session_->mc; }
    QuietHost& host() { return host_; }

    // Types the text (cp1252) and lets each line run; false when the machine
    // stops taking keys.
    bool type(std::string_view text) { return type_text(session_->mc, text) == Typed::all; }

    // Runs `seconds` of emulated time at 20 000 slices a second; with
    // `line`, one sample per slice of the output line's mean level (0 to 1).
    void run(double seconds, std::vector<float>* line = nullptr) {
        Machine& mc = session_->mc;
        const int period = mc.settings.cpu_khz / 20;
        const long slices = static_cast<long>(seconds * 20000);
        for (long k = 0; k < slices; ++k) {
            if (mc.m.tape_stall > 0)
                mc.m.tape_stall -= period;
            else
                run_slice(mc, period);
            if (line)
                line->push_back(static_cast<float>(mc.m.sound_acc) / static_cast<float>(period));
        }
    }

    std::string screen() { return ef_screen_text(session_->mc.ef); }

    // What the deck holds.
    std::vector<uint8_t> tape() const {
        const TapeDeck& d = session_->mc.tape;
        return {d.image.begin(), d.image.begin() + d.length};
    }

    // The program's bytes as BASIC keeps them, from the ROM's start address
    // `start` to the end of its last line (the 0 link included).
    std::vector<uint8_t> program(uint16_t start) {
        std::vector<uint8_t> out;
        uint16_t at = start;
        for (int guard = 0; guard < 10000; ++guard) {
            const uint16_t link = static_cast<uint16_t>(session_->mc.mem_read(at) |
                                                        (session_->mc.mem_read(at + 1) << 8));
            if (link == 0) break;
            at = link;
        }
        for (uint16_t a = start; a != static_cast<uint16_t>(at + 2); ++a)
            out.push_back(session_->mc.mem_read(a));
        return out;
    }

  private:
    QuietHost host_;
    std::unique_ptr<Session> session_;
};

} // namespace basic_machine
