// Memory bounded by the input: no loader allocates more than what the file
// and its format justify, whatever size the file has or its fields claim.
// This file replaces the global allocation functions of the test program
// with ones that record the largest single request.
#include "common/machine_fixture.h"
#include "frontend/keysim.h"
#include "frontend/sd_files.h"
#include "frontend/snapshot_files.h"
#include "frontend/tape_files.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Measures the largest single block that a loader asks for and compares it with what the input
// justifies. Every replaced operator new passes through note, which raises this shared maximum;
// largest_during clears it, runs one call and reads it back. The tests feed the loaders oversized
// sparse files and false length fields. Memory that does not come from operator new, such as a
// file mapping or a direct malloc, is not counted.
std::atomic<std::size_t> largest{0};

void note(std::size_t size) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends as soon as another thread has recorded
    // something at least as large. Nothing here may allocate, or operator new would call itself.
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void* noted_malloc(std::size_t size) noexcept {
    note(size);
    // malloc(0) may return null, which noted_alloc would take for a lack of memory, so an empty
    // request gets one byte.
    return std::malloc(size ? size : 1);
}

void* noted_aligned_malloc(std::size_t size, std::align_val_t align) noexcept {
    note(size);
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc is given a multiple of the alignment: 100 bytes at alignment 64 become 163 /
    // 64 * 64 = 128. A size of zero gets one whole unit. The record keeps the size asked for,
    // before rounding.
    const std::size_t rounded = (size + a - 1) / a * a;
    return std::aligned_alloc(a, rounded ? rounded : a);
}

void* noted_alloc(std::size_t size) {
    if (void* p = noted_malloc(size)) return p;
    // The ordinary forms of operator new may not return null; only the nothrow forms pass it on.
    throw std::bad_alloc();
}

void* noted_aligned_alloc(std::size_t size, std::align_val_t align) {
    if (void* p = noted_aligned_malloc(size, align)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return noted_alloc(size); }
void* operator new[](std::size_t size) { return noted_alloc(size); }
void* operator new(std::size_t size, std::align_val_t a) { return noted_aligned_alloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return noted_aligned_alloc(size, a); }
// The nothrow forms too (the standard library's temporary buffers use them),
// so that every block is freed by the family that gave it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return noted_malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return noted_malloc(size);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return noted_aligned_malloc(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return noted_aligned_malloc(size, a);
}
// One free serves all the forms below, since malloc and aligned_alloc both give blocks that free
// accepts. The size and alignment arguments are therefore ignored.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace machine_test;

// The largest single allocation made by f.
template <class F> std::size_t largest_during(F&& f) {
    // Clearing first leaves out whatever the test allocated while preparing. The result is the
    // largest request and not a sum, and it includes small strings and paths built inside f, which
    // the spare bytes in the limits allow for.
    largest.store(0);
    f();
    return largest.load();
}

void put32(std::vector<uint8_t>& b, int at, uint32_t v) {
    // Low byte first: 1000, or 0x3E8, is stored as E8 03 00 00. The four bytes must already exist
    // in b.
    for (int k = 0; k < 4; ++k)
        b[static_cast<std::size_t>(at + k)] = static_cast<uint8_t>(v >> (8 * k));
}

// A sparse file of the given size: no disk space taken.
fs::path sparse(const fs::path& p, std::uintmax_t size) {
    write_file(p, {});
    // Growing the empty file adds a hole that reads back as zeros.
    fs::resize_file(p, size);
    return p;
}

constexpr std::uintmax_t k100mb = 100u * 1024 * 1024;

struct MemoryBound : MachineFixture {};

TEST_F(MemoryBound, TapeTakesItsSizeAndTheSpareBytes) {
    write_file(dir.path() / "t.k7", std::vector<uint8_t>(1000, 0xD3));
    mc->settings.tape_path = (dir.path() / "t.k7").string();
    EXPECT_LE(largest_during([&] { EXPECT_TRUE(mount_tape(mc->tape, mc->settings, host, false)); }),
              1000u + tape_spare_bytes);
    // One byte above the maximum: the refusal has to come before any buffer of the file's size is
    // requested.
    mc->settings.tape_path = sparse(dir.path() / "big.k7", tape_max_length + 1u).string();
    EXPECT_LT(
        largest_during([&] { EXPECT_FALSE(mount_tape(mc->tape, mc->settings, host, false)); }),
        64u * 1024);
}

TEST_F(MemoryBound, SnapshotTakesWhatItsFileHolds) {
    ASSERT_TRUE(snapshot_write(*session, (dir.path() / "s.mrx").string()));
    std::vector<uint8_t> b = read_file(dir.path() / "s.mrx");
    // A tape length field of 64 MiB in a file that holds 10 bytes of tape.
    put32(b, snapshot_offset::tape_length, tape_max_length);
    // Only the file grows by 10 bytes while the field claims far more, so a buffer sized from the
    // field would break the limit below.
    b.resize(b.size() + 10, 0);
    write_file(dir.path() / "claims.mrx", b);
    EXPECT_LE(largest_during([&] {
                  EXPECT_EQ(snapshot_read(*session, (dir.path() / "claims.mrx").string()),
                            SnapshotResult::bad_length);
              }),
              static_cast<std::size_t>(snapshot_fixed_size) + 4096);
    // A valid one with 1000 bytes of tape.
    put32(b, snapshot_offset::tape_length, 1000);
    // The file now ends exactly 1000 bytes after the fixed part, in agreement with the field, and
    // is accepted.
    b.resize(static_cast<std::size_t>(snapshot_fixed_size) + 1000, 0);
    write_file(dir.path() / "good.mrx", b);
    EXPECT_LE(largest_during([&] {
                  EXPECT_EQ(snapshot_read(*session, (dir.path() / "good.mrx").string()),
                            SnapshotResult::ok);
              }),
              static_cast<std::size_t>(snapshot_fixed_size) + 1000 + 4096);
    // 100 MB: refused by its size alone.
    const fs::path huge = sparse(dir.path() / "huge.mrx", k100mb);
    EXPECT_LT(largest_during([&] {
                  EXPECT_EQ(snapshot_read(*session, huge.string()), SnapshotResult::bad_length);
              }),
              64u * 1024);
}

TEST_F(MemoryBound, CardTakesItsSizeAndTheHeader) {
    write_file(dir.path() / "c.sd", std::vector<uint8_t>(10000, 0xE5));
    // reload_sd is given only the card, so the path goes there and not into the settings.
    mc->sd.sd_path = (dir.path() / "c.sd").string();
    EXPECT_LE(largest_during([&] { EXPECT_EQ(reload_sd(mc->sd), SdResult::ok); }),
              10000u + sd_header_size);
}

TEST_F(MemoryBound, FixedSizeFilesReadNoMoreThanTheirFormat) {
    sparse(dir.path() / key_map_file_name, k100mb);
    sparse(dir.path() / "tavril.rom", k100mb);
    const fs::path cartridge = sparse(dir.path() / "c.bin", k100mb);
    // With these two settings, a single reset is measured against all three oversized files.
    mc->settings.rom_choice = RomChoice::user_rom;
    mc->settings.cartridge_path = cartridge.string();
    EXPECT_LT(largest_during([&] { hard_reset(*session); }), 64u * 1024);
    // The mapping does not pass through operator new, so the limit above does not see it.
    EXPECT_EQ(mc->settings.cartridge_path, cartridge.string()); // mapped, cut at 32 KB
}

TEST_F(MemoryBound, TypedTextFileStopsAtItsLimit) {
    const fs::path text = sparse(dir.path() / "t.txt", k100mb);
    KeySimulation sim;
    // Twice the limit leaves room for a buffer that doubles as it grows, yet stays tied to the
    // limit and not to the 100 MB.
    EXPECT_LE(largest_during([&] { EXPECT_FALSE(load_text_file(sim, text)); }),
              2 * sim_text_limit + 4096);
}

} // namespace
