// One running VG5000 as every front end drives it: the machine, the working
// folder where the program's own files live (tavril.ini, tavril.key,
// tavril.rom, the printer file, the numbered snapshots and screenshots), the
// state the front end keeps beside the machine, and the commands that touch
// files: the hard reset with its re-reading of the media, the pause, the
// cartridge.
//
// The machine tells its Host what happens; the session is that host: it
// writes the printer's bytes to the printer file and passes everything else
// to the front end.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/options_file.h"
#include "frontend/printer_file.h"
#include "machine/machine.h"

class Session {
    // What the machine tells, passed on (the printer's bytes kept here).
    class MachineHost : public Host {
      public:
        explicit MachineHost(Session& s) : session_(s) {}
        void post_warning(TextId text_id) override;
        void media_changed(MediaChange what) override;
        void frame_ready(const FrameBuffer& frame) override;
        bool shows_pictures() const override;
        bool print_byte(uint8_t byte) override;

      private:
        Session& session_;
    };

  public:
    // folder: the working folder (empty: the current directory).
    explicit Session(FrontEnd& front_end, std::filesystem::path folder = {});
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    FrontEnd& ui;

  private:
    MachineHost host_; // before mc, which keeps a pointer to it

  public:
    Machine mc;
    std::filesystem::path folder;
    PrinterFile printer;
    Options options; // tavril-options.ini: what tavril.ini has no room for

    // Kept by the front end while its windows come and go.
    bool full_screen = false;                 // saved in snapshots
    bool debugger_open = false;               // the hard reset then leaves the pause alone
    int selected_key_slot = 0;                // the key mapping window's slot
    std::filesystem::path last_fast_snapshot; // the file saved last with F11 since start-up
    uint16_t last_traced_pc = 0;              // the trace writer's last address, kept across files
    std::vector<std::filesystem::path> firmware_folders; // where the ROM images were looked for
    bool rom_patched = false;                            // the debugger wrote into the ROM in use

    // A file of the working folder ("tavril.rom").
    std::filesystem::path file(std::string_view name) const;
};

// The one pause switch: the machine stops (sound goes on as silence) and the
// front end is told.
void set_paused(Session& s, bool paused);

// The hard reset: the machine's own reset (machine/machine.h) with the files
// it depends on read again, in this order: the display objects rebuilt, the
// user ROM file (when it is the ROM chosen), the key map file, the tape
// (written back first when modified), the SD card, the cartridge. The machine
// is paused meanwhile unless the debugger is open.
void hard_reset(Session& s);

// The box of an SD card too large for the memory.
void tell_sd_no_memory(Session& s);

// The cartridge file of the settings read again: at most 32 768 bytes mapped
// at 0x8000; a file that cannot be read leaves no cartridge and no path.
void reload_cartridge(Session& s);
// File menu: "Load cartridge" (a chooser, then a hard reset) and "Unload".
void load_cartridge_command(Session& s);
void unload_cartridge_command(Session& s);

// Reads the user ROM file "tavril.rom" of the folder into the machine
// (set_user_rom); a file that is missing or cannot be read leaves the ROM as
// it was, without patches. One line for the front end when the file was not
// a whole user ROM with or without its patch addresses; empty otherwise.
std::string read_user_rom(Machine& mc, const std::filesystem::path& path);
