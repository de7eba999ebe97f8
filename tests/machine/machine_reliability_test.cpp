// The machine on programs and files that used to flood, block or loop.
#include "machine/machine_fixture.h"

#include <sys/stat.h>

namespace {

using namespace machine_test;

struct WarningHost : RecordingHost {
    std::vector<int> warnings;
    void post_warning(int text_id) override { warnings.push_back(text_id); }
};

// Both directory settings point at the temporary folder, so each test can plant the files that the
// machine will look for there.
struct MachineReliability : ::testing::Test {
    WarningHost host;
    TempDir dir{"tavril_machine_rel"};
    std::unique_ptr<Machine> mc = std::make_unique<Machine>(host);

    MachineReliability() {
        mc->current_directory = dir.path().string();
        mc->settings.working_directory = dir.path().string();
    }
    // Loads the code into RAM at 0x5000 and runs it in slices of 200 cycles. The code must loop by
    // itself, since nothing stops PC at its end.
    void run_code(const std::vector<uint8_t>& code, int slices) {
        for (std::size_t k = 0; k < code.size(); ++k)
            mc->mem_write(static_cast<uint16_t>(0x5000 + k), code[k]);
        mc->cpu.pc = 0x5000;
        for (int k = 0; k < slices; ++k) run_slice(*mc, 200);
    }
};

TEST_F(MachineReliability, FdEdIsReportedOncePerAddress) {
    testing::internal::CaptureStdout();
    // FD ED at 5000 and at 5004, over and over.
    run_code({0xFD, 0xED, 0x18, 0x00, 0xFD, 0xED, 0x18, 0xF8}, 2000);
    // The first jump (18 00) goes on to 5004; the second ends at 5008 and goes back 8, to 5000.
    // Both addresses therefore come round many times, yet each gives one line.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Unrecognized instruction: FD ED at PC=5000\n"
                   "Unrecognized instruction: FD ED at PC=5004\n");
    EXPECT_GT(mc->unrecognized_repeats, 1000);
}

TEST_F(MachineReliability, LostPrinterOutputIsPostedOnce) {
    fs::create_directory(dir.path() / printer_file_name); // the file cannot be opened
    // Sends 'A' and a carriage return to port 0x11, then jumps back 10 bytes from 0x500A to
    // 0x5000, so the output fails again and again while one warning is expected.
    run_code({0x3E, 0x41, 0xD3, 0x11, 0x3E, 0x0D, 0xD3, 0x11, 0x18, 0xF6}, 200);
    EXPECT_EQ(host.warnings, std::vector<int>{printer_text_lost});
    EXPECT_TRUE(mc->printer.loss_reported);
}

TEST_F(MachineReliability, FifosInTheWorkingDirectoryAreNotOpened) {
    for (const char* name : {"tavril.key", "tavril.rom", printer_file_name})
        ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0600), 0) << name;
    mc->settings.rom_choice = 2;
    hard_reset(*mc); // reads tavril.key and tavril.rom: neither blocks
    EXPECT_TRUE(key_map_is_default(mc->key_map));
    // The printer file is a FIFO too: the write must report failure rather than wait for a reader.
    EXPECT_FALSE(printer_write(mc->printer, dir.path(), 'A'));
}

TEST_F(MachineReliability, UserRomTrapsOnResumeAddressesAreNotPatched) {
    // The user ROM's trailer: read, write, sync traps, then the two patches.
    std::vector<uint8_t> rom(rom_size, 0);
    // The first two entries put the read and write traps on resume addresses. These are refused
    // and come out as 0, while the sync trap at 0x3AF3 is accepted.
    const uint16_t traps[5] = {tape_sync_resume, tape_read_resume, 0x3AF3, 0x1E00, 0x3A81};
    for (uint16_t t : traps) {
        // Trailer addresses are stored high byte first.
        rom.push_back(static_cast<uint8_t>(t >> 8));
        rom.push_back(static_cast<uint8_t>(t));
    }
    write_file(dir.path() / "tavril.rom", rom);
    mc->settings.rom_choice = 2;
    select_rom(*mc);
    EXPECT_EQ(mc->m.tape_read_trap, 0);
    EXPECT_EQ(mc->m.tape_write_trap, 0);
    EXPECT_EQ(mc->m.tape_sync_trap, 0x3AF3);
    // The refused address keeps its ROM byte, and the accepted one gets the first byte of the
    // trap, 0xED.
    EXPECT_EQ(mc->m.user_rom[tape_sync_resume], 0x00);
    EXPECT_EQ(mc->m.user_rom[0x3AF3], 0xED);
}

} // namespace
