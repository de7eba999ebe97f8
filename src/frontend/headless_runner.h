// The VG5000 without a window: a machine booted from the firmware on disk in
// a working folder, with its media, driven by typed text and key presses, run
// for a time or until its screen shows a text, then read (screen text,
// picture, memory) and its media written back. The machine runs through the
// scheduler's own steps (run_sound_step, fill_sound_buffer). No Qt and no
// command line here: tavril-cli and the tests build on it.
#pragma once

#include "frontend/session.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine.h"

// How the machine is built and what is in it when it starts.
struct HeadlessSetup {
    // A binary file put into memory after start-up.
    struct Load {
        std::filesystem::path file;
        uint16_t address = 0;
    };

    static constexpr int default_cpu_khz = 4000;

    std::vector<std::filesystem::path> firmware_folders; // searched in order
    RomChoice rom = RomChoice::basic11;
    RamExpansion ram = RamExpansion::none;
    int cpu_khz = default_cpu_khz; // cpu_khz_min to cpu_khz_max
    // Where "tavril.rom", "tavril.key" and the printer file are; empty: the
    // current folder.
    std::filesystem::path working_folder;

    // Media; an empty path leaves the slot empty. A tape that does not exist
    // is created blank, as the tape chooser does.
    std::filesystem::path tape;
    bool tape_writable = false;
    bool tape_real_speed = false;
    bool tape_sound = true;
    std::filesystem::path cartridge;
    std::filesystem::path sd_card;
    bool sd_controller = false;

    // After the hard reset, in this order.
    std::filesystem::path snapshot; // restored when not empty
    // Put into memory once BASIC waits for its first key (its start-up
    // writes over RAM); at once when a snapshot is restored, pc is set or
    // our open firmware stands in for a missing BASIC.
    std::vector<Load> loads;
    std::optional<uint16_t> pc; // where the processor goes on, at once
};

// A key slot (see key_slots) held down for some frames.
struct HeadlessKey {
    static constexpr int default_frames = 2;
    int slot = 0;
    int frames = default_frames;
};

// How long a run lasts and what happens meanwhile.
struct HeadlessRun {
    static constexpr double default_seconds = 2.0;
    std::optional<long> frames; // frames presented; when absent, seconds
    double seconds = default_seconds;
    // Pressed one after the other, two frames apart, once the ROM reads its
    // keyboard.
    std::vector<HeadlessKey> keys;
    std::optional<std::string> until; // the run stops once the screen shows it
};

enum class TypingOutcome {
    typed,
    stopped, // the machine stopped taking keys before the end of a text
};

enum class RunOutcome {
    time_up,
    text_seen, // the screen showed the text awaited (also just as time ran out)
};

// What could not be kept at the end of a run.
struct HeadlessShutDown {
    std::vector<std::string> errors; // one line each
    bool printer_output_lost = false;
    bool ok() const { return errors.empty() && !printer_output_lost; }
};

class HeadlessRunner {
  public:
    // Where the machine's messages go, one line each without a line end:
    // notices, "CAPTION: TEXT" of message boxes, "warning: TEXT" the first
    // time each warning comes (see repeated_warnings).
    using MessageSink = std::function<void(const std::string& line)>;

    explicit HeadlessRunner(MessageSink messages);
    ~HeadlessRunner();
    HeadlessRunner(const HeadlessRunner&) = delete;
    HeadlessRunner& operator=(const HeadlessRunner&) = delete;

    // Checks the working folder, the files to load and the media, builds the
    // machine, installs the firmware, mounts the media, resets the machine,
    // then restores the snapshot, loads the files (see HeadlessSetup::loads)
    // and sets the processor's address. False, with one line in error, when
    // any of it fails: the machine must not be run then.
    bool boot(const HeadlessSetup& setup, std::string& error);

    // The calls below need a machine booted.

    // Types each text (Windows-1252, "\n" for RETURN) once BASIC waits for
    // a key, one after the other.
    TypingOutcome type_texts(std::span<const std::string> texts);
    // Runs the machine for the run's time, pressing its keys; stops early
    // when the screen shows the text awaited.
    RunOutcome run(const HeadlessRun& run);
    // Runs the machine as the desktop program's sound timer does, count
    // buffers of samples_per_buffer samples.
    void run_sound_buffers(long count);

    std::string screen_text() const;
    // The picture as it stands, with every row drawn.
    const FrameBuffer& picture();
    uint8_t read_memory(uint16_t address) const;
    long frames_presented() const;
    const FirmwareStatus& firmware() const;
    bool save_snapshot(const std::filesystem::path& file) const;
    // How often instructions the processor does not know ran after the first
    // report of each address.
    long unrecognized_repeats() const;
    // The warnings that came more than once, with how often each came.
    std::vector<std::pair<std::string, long>> repeated_warnings() const;

    // Writes the tape and the card back and closes the printer file, as at
    // shutdown. Call once, at the end.
    HeadlessShutDown shut_down();

    // The machine itself, for what the runner does not do.
    Machine& machine();

  private:
    class MachineHost;
    bool restore(const HeadlessSetup& setup, std::string& error);
    // One step of the scheduler within at most room samples; their number.
    long step(long room);

    std::unique_ptr<MachineHost> host_;
    std::unique_ptr<Session> session_;
};
