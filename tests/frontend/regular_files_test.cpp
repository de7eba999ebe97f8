// Every file the program reads is read only when it is a regular file: a
// FIFO, a device or a folder under the name is refused at once, without
// blocking, and changes nothing.
#include "common/machine_fixture.h"
#include "frontend/debugger.h"
#include "frontend/keysim.h"
#include "frontend/keysim_text.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_files.h"
#include "frontend/tape_files.h"

#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using machine_test::MachineFixture;
namespace fs = std::filesystem;

enum class Made { fifo, device, folder };

// Puts a thing that is not a regular file at path.
void make_not_regular(const fs::path& path, Made made) {
    switch (made) {
    case Made::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Made::device: fs::create_symlink("/dev/zero", path); break;
    case Made::folder: fs::create_directory(path); break;
    }
}

struct Reader {
    const char* name;
    const char* file; // the name the reader looks for in its folder
    // Reads path; true when it took anything from it.
    std::function<bool(Session&, const fs::path&)> read;
};

TEST_F(MachineFixture, ReadersRefuseWhatIsNotARegularFile) {
    const Reader readers[] = {
        {"settings", "tavril.ini",
         [](Session& s, const fs::path& p) {
             return load_settings(s.mc.settings, p.parent_path()) != SettingsLoad::first_run;
         }},
        {"debugger binary", "prog.bin",
         [](Session& s, const fs::path& p) {
             s.mc.mem_write(0x5000, 0x77);
             const bool ok = load_binary_file(s.mc, p, 0x5000);
             return ok || s.mc.mem_read(0x5000) != 0x77;
         }},
        {"typed text", "listing.txt",
         [](Session&, const fs::path& p) {
             KeySimulation sim;
             return load_typing_file(sim, p) || !sim.sim_text.empty();
         }},
        {"cartridge", "cart.bin",
         [](Session& s, const fs::path& p) {
             s.mc.settings.cartridge_path = p.string();
             reload_cartridge(s);
             return !s.mc.settings.cartridge_path.empty() || s.mc.m.cartridge_inserted;
         }},
        {"snapshot", "state.mrx",
         [](Session& s, const fs::path& p) {
             return snapshot_read(s, p.string()) != SnapshotResult::cannot_open;
         }},
        {"tape", "tape.k7",
         [](Session& s, const fs::path& p) {
             s.mc.settings.tape_path = p.string();
             return mount_tape(s.mc.tape, s.mc.settings, s.ui, false);
         }},
    };
    int n = 0;
    for (const Reader& r : readers)
        for (Made made : {Made::fifo, Made::device, Made::folder}) {
            SCOPED_TRACE(testing::Message() << r.name << ", kind " << static_cast<int>(made));
            const fs::path folder = dir.path() / std::to_string(n++);
            fs::create_directory(folder);
            make_not_regular(folder / r.file, made);
            EXPECT_FALSE(r.read(*session, folder / r.file));
        }
}

} // namespace
