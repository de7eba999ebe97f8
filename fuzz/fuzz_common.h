// Shared by the fuzz targets: a host that shows nothing, a private folder
// for the files a target hands to the core, machines built as the program
// builds them, and checks that stop the run with a report.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "frontend/boot.h"
#include "frontend/front_end.h"
#include "frontend/session.h"
#include "machine/machine.h"

// A property the core promises; its failure is a finding.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

namespace fs = std::filesystem;

struct QuietHost : FrontEnd {
    int warnings = 0;
    int messages = 0;
    void post_warning(TextId) override { ++warnings; }
    void show_message(const std::string&, const std::string&) override { ++messages; }
};

// One folder per fuzzing process: under TAVRIL_FUZZ_DIR when it is set (the
// fuzz script removes it afterwards), else in memory when the system offers it.
inline const fs::path& work_dir() {
    static const fs::path dir = [] {
        std::error_code ec;
        const char* given = std::getenv("TAVRIL_FUZZ_DIR");
        fs::path base = given && *given                    ? fs::path(given)
                        : fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                           : fs::temp_directory_path();
        fs::path d = base / ("tavril_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(d, ec);
        return d;
    }();
    return dir;
}

// Writes the input's file over the one the last input left: its pages are
// rewritten in place and only what lies past the new end is cut, where
// truncating the whole file first would free and allocate them all again.
inline fs::path write_input(const std::string& name, const uint8_t* data, std::size_t size) {
    const fs::path p = work_dir() / name;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        FUZZ_CHECK(n > 0);
        done += static_cast<std::size_t>(n);
    }
    FUZZ_CHECK(::ftruncate(fd, static_cast<off_t>(size)) == 0);
    FUZZ_CHECK(::close(fd) == 0);
    return p;
}

inline std::vector<uint8_t> read_back(const fs::path& p) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// A machine as the program starts it, on the open firmware (nothing is read
// from the disk but what the target puts in work_dir(), its working folder).
inline std::unique_ptr<Session> make_machine(QuietHost& host) {
    std::error_code ec;
    fs::remove(work_dir() / printer_file_name, ec); // what the last input printed
    auto s = std::make_unique<Session>(host, work_dir());
    install_firmware(s->mc, {});
    return s;
}

// Puts the whole emulated state of from into to, which keeps its own host,
// its frame buffer and what its renderer knows that frame buffer shows: the
// picture is output only, and a cell drawn the same as before is then not
// drawn again, as in a running program. Every row is computed afresh. from's
// printer file must be closed; to's is closed.
inline void copy_machine(Session& to_session, const Session& from_session) {
    Machine& to = to_session.mc;
    const Machine& from = from_session.mc;
    FUZZ_CHECK(!from_session.printer.file && !from.tracer);
    printer_close(to_session.printer);
    to.printer.loss_reported = from.printer.loss_reported;
    to.settings = from.settings;
    to.m = from.m;
    to.cpu = from.cpu;
    // The video chip whole. Of its drawing, the setting and the rows that
    // wait for the frame buffer; the row slots kept were drawn on from's
    // frame buffer, not on to's, whose cells to's renderer goes on knowing.
    to.ef = from.ef;
    to.display.plain_colours = from.display.plain_colours;
    to.display.pending = from.display.pending;
    for (EfSlotCache& cache : to.display.slot_cache) cache.valid = false;
    to.display.frame.dot_width = from.display.frame.dot_width;
    to.key_map = from.key_map;
    to.tape = from.tape;
    to.sd = from.sd;
    to.firmware = from.firmware;
    to.paused = from.paused;
    to.skip_frame_present = from.skip_frame_present;
    to.tracer = nullptr;
    to_session.full_screen = from_session.full_screen;
    to_session.debugger_open = from_session.debugger_open;
    to_session.last_traced_pc = from_session.last_traced_pc;
    to_session.selected_key_slot = from_session.selected_key_slot;
    to_session.last_fast_snapshot = from_session.last_fast_snapshot;
    to.unrecognized_reported = from.unrecognized_reported;
    to.unrecognized_repeats = from.unrecognized_repeats;
    update_memory_map(to); // the copied map points into from
}

// Whether a kept machine's renderer draws into pixels, or only works out
// what each cell shows, as for a frame buffer that is not there: a target
// that redraws the whole screen for each input (a snapshot's restore) then
// spends its time on the cells' inputs, not on a megabyte of pixels.
enum class Pixels { drawn, none };

// A machine kept across the inputs of one fuzzing process, and the state each
// input starts it from: building a machine (a megabyte of frame buffer) and
// installing its firmware cost more than most inputs' whole runs. The start
// state is a machine as make_machine() leaves it, then whatever prepare does
// to it (a hard reset, a few slices run); it is taken once, its rows left
// waiting drawn, so that an input draws only the rows it renders itself.
class KeptMachine {
  public:
    template <class Prepare>
    explicit KeptMachine(Prepare prepare, Pixels pixels = Pixels::drawn)
        : start_(make_machine(start_host_)), mc_(std::make_unique<Session>(host_, work_dir())) {
        if (pixels == Pixels::none) {
            std::vector<uint32_t>().swap(start_->mc.display.frame.pixels);
            std::vector<uint32_t>().swap(mc_->mc.display.frame.pixels);
        }
        prepare(*start_);
        printer_close(start_->printer);
        ef_draw_pending(start_->mc.ef, start_->mc.display);
    }
    explicit KeptMachine(Pixels pixels = Pixels::drawn) : KeptMachine([](Session&) {}, pixels) {}

    // The kept machine in the start state, its host's counts cleared, and
    // nothing left in work_dir() that the last input printed.
    Session& fresh() {
        host_.warnings = host_.messages = 0;
        copy_machine(*mc_, *start_);
        ::unlink(printer_path_.c_str()); // most often not there
        return *mc_;
    }
    QuietHost& host() { return host_; }

  private:
    const std::string printer_path_ = (work_dir() / printer_file_name).string();
    QuietHost start_host_;
    QuietHost host_;
    std::unique_ptr<Session> start_;
    std::unique_ptr<Session> mc_;
};

// Reads consecutive values from the input.
class Bytes {
  public:
    Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::size_t left() const { return size_ - pos_; }
    uint8_t u8() { return empty() ? 0 : data_[pos_++]; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
    const uint8_t* rest() const { return data_ + pos_; }
    void skip(std::size_t n) { pos_ = n > left() ? size_ : pos_ + n; }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace fuzz
