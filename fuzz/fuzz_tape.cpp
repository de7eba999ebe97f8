// Tape images: mounted, read whole by CLOAD through the cassette traps, then
// recorded on by CSAVE and written back, as the program does.
#include "frontend/tape_files.h"

#include <algorithm>

#include "fuzz_common.h"

using namespace fuzz;

// Splits the input into an options byte, a 16-bit record position, a count of bytes to record and
// the tape image, then checks the deck against a plain byte vector. The mounted image is synced,
// read to its end through the read trap, and read once more past it. Recording is mirrored in the
// vector, which the file must equal after the flush and before the unmount empties the deck.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const uint8_t options = in.u8();
    const uint16_t record_at = in.u16();
    const std::size_t recorded = in.u8();
    const std::vector<uint8_t> image(in.rest(), in.rest() + in.left());
    const fs::path path = write_input("tape.k7", image.data(), image.size());

    QuietHost host;
    TapeDeck deck;
    Settings s;
    s.tape_path = path.string();
    s.tape_write_protected = options & 1;
    s.tape_sound = (options >> 1) & 1;
    FUZZ_CHECK(mount_tape(deck, s, host, false));
    FUZZ_CHECK(deck.mounted == 1 && deck.length == static_cast<int>(image.size()));
    FUZZ_CHECK(deck.image.size() == static_cast<std::size_t>(deck.capacity));

    // CLOAD: the tone is found, then every byte comes through the read trap.
    Z80State cpu;
    int stall = 0;
    // The pc stands two bytes past the trap address, as it does once the trap's two-byte
    // instruction has been fetched.
    cpu.pc = builtin_tape_sync_trap + 2;
    tape_trap_dispatch(deck, s, cpu, builtin_tape_write_trap, builtin_tape_sync_trap,
                       builtin_tape_read_trap, stall, host);
    FUZZ_CHECK(cpu.pc == tape_sync_resume);
    for (const uint8_t expected : image) {
        cpu.pc = builtin_tape_read_trap + 2;
        tape_trap_dispatch(deck, s, cpu, builtin_tape_write_trap, builtin_tape_sync_trap,
                           builtin_tape_read_trap, stall, host);
        FUZZ_CHECK(cpu.pc == tape_read_resume && (cpu.af >> 8) == expected);
    }
    const int warnings = host.warnings;
    // One read past the last byte must leave pc where it was and add exactly one warning.
    cpu.pc = builtin_tape_read_trap + 2;
    tape_trap_dispatch(deck, s, cpu, builtin_tape_write_trap, builtin_tape_sync_trap,
                       builtin_tape_read_trap, stall, host);
    FUZZ_CHECK(cpu.pc == builtin_tape_read_trap + 2 && host.warnings == warnings + 1);

    // CSAVE: bytes recorded from a position, then the tape written back.
    seek_tape(deck, host, record_at);
    std::vector<uint8_t> expected = image;
    // A position past the end counts as the end: 500 on a 300-byte image starts at 300, so each
    // byte is appended.
    std::size_t at = std::min<std::size_t>(record_at, image.size());
    for (std::size_t k = 0; k < recorded; ++k) {
        const auto b = static_cast<uint8_t>(k * 37 + options);
        cpu.af = static_cast<uint16_t>(b << 8);
        cpu.pc = builtin_tape_write_trap + 2;
        tape_trap_dispatch(deck, s, cpu, builtin_tape_write_trap, builtin_tape_sync_trap,
                           builtin_tape_read_trap, stall, host);
        // The trap still runs on a protected tape, but the model stays equal to the image, so the
        // file must come back unchanged.
        if (s.tape_write_protected) continue;
        if (at < expected.size())
            expected[at] = b;
        else
            expected.push_back(b);
        ++at;
    }
    FUZZ_CHECK(deck.modified == (!s.tape_write_protected && recorded > 0 ? 1 : 0));
    FUZZ_CHECK(flush_tape(deck, s));
    FUZZ_CHECK(read_back(path) == expected);
    FUZZ_CHECK(unmount_tape(deck, s, host));
    FUZZ_CHECK(deck.image.empty() && deck.mounted == 0);
    return 0;
}
