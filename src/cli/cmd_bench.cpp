// tavril-cli bench: boots BASIC 1.1 and measures emulated seconds per wall second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/cli.h"
#include "frontend/boot.h"
#include "frontend/firmware_files.h"
#include "frontend/session.h"
#include "machine/machine.h"

namespace {

class BenchHost : public FrontEnd {
  public:
    long frames = 0;
    void frame_ready(const FrameBuffer&) override { ++frames; }
    bool shows_pictures() const override { return false; }
    void notice(const std::string& text) override {
        std::fprintf(stderr, "tavril-cli: %s\n", text.c_str());
    }
};

} // namespace

int cli_bench(std::span<const std::string_view> args) {
    double seconds = 60;
    std::optional<std::filesystem::path> rom_dir;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--seconds" && k + 1 < args.size()) {
            const std::string v(args[++k]);
            char* end = nullptr;
            seconds = std::strtod(v.c_str(), &end);
            if (v.empty() || end != v.c_str() + v.size() || !(seconds > 0 && seconds <= 1e6)) {
                std::fprintf(stderr, "tavril-cli bench: bad value for --seconds: %s\n", v.c_str());
                return 2;
            }
        } else if (args[k] == "--rom-dir" && k + 1 < args.size()) {
            rom_dir = std::filesystem::path(args[++k]);
        } else {
            std::fprintf(stderr, "tavril-cli bench: unknown option %.*s\n",
                         static_cast<int>(args[k].size()), args[k].data());
            return 2;
        }
    }
    BenchHost host;
    auto session = std::make_unique<Session>(host);
    Machine& mc = session->mc;
    install_firmware(*session, firmware_folders(rom_dir, executable_folder()));
    if (!mc.firmware.basic11_found) {
        std::fputs("tavril-cli bench: the BASIC 1.1 ROM is needed (see --rom-dir)\n", stderr);
        return 2;
    }
    hard_reset(*session);
    std::array<uint8_t, samples_per_buffer> buffer{};
    const long buffers = static_cast<long>(seconds * sample_rate / samples_per_buffer);
    const auto start = std::chrono::steady_clock::now();
    for (long b = 0; b < buffers; ++b) fill_sound_buffer(mc, buffer);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double emulated = static_cast<double>(buffers) * samples_per_buffer / sample_rate;
    std::printf("emulated %.1f s in %.3f s wall: %.2f emulated seconds per second (%ld frames)\n",
                emulated, wall, emulated / wall, host.frames);
    return 0;
}
