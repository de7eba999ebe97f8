// What a machine tells the world: a finished frame, a warning posted from
// inside an instruction, a change of its media, the printer's bytes, and
// (InstructionTracer) each instruction it is about to run. The front-end
// layer turns these into what it shows and the files it writes; a test may
// listen itself. Nothing here runs inside the processor's inner loop except
// post_warning, which only queues a message, and print_byte.
#pragma once

#include <cstdint>

struct FrameBuffer;
struct Machine;
enum class TextId : int;

// What changed: the tape's position (its counter), the tape itself (mounted,
// ejected, options), the SD card, the cartridge, or the machine's model.
enum class MediaChange : uint8_t { tape_position, tape, sd_card, cartridge, model };

class Host {
  public:
    virtual ~Host() = default;

    // Queues a warning (a text of the bilingual table) to be shown later, one
    // at a time. Called from inside emulated instructions: must not block.
    virtual void post_warning(TextId text_id) { (void)text_id; }
    // The mounted media or the machine model changed: whatever shows them
    // may show something else now.
    virtual void media_changed(MediaChange what) { (void)what; }
    // A finished frame is ready to be shown. Its pixels are all drawn when
    // shows_pictures() is true; a front end that shows none (the headless
    // runner) only learns that a frame ended, and asks for the picture when it
    // wants one (machine_frame).
    virtual void frame_ready(const FrameBuffer& frame) { (void)frame; }
    virtual bool shows_pictures() const { return true; }
    // A byte written to the printer port. False when it was lost (nowhere to
    // put it); the machine then warns once.
    virtual bool print_byte(uint8_t byte) {
        (void)byte;
        return true;
    }
};

// Sees the memory and port accesses of every instruction the scheduler runs,
// and the interrupts it takes (the debugger's watchpoints and its history).
// While one is set (Machine::watcher), run_slice steps instruction by
// instruction as for a tracer; while none is, nothing of this is looked at.
class BusWatcher {
  public:
    virtual ~BusWatcher() = default;
    virtual void memory_read(uint16_t address, uint8_t value) = 0;
    // before is the byte that the write replaces where the write goes (a ROM
    // page's writes go to a sink).
    virtual void memory_write(uint16_t address, uint8_t before, uint8_t value) = 0;
    virtual void port_read(uint16_t port, uint8_t value) = 0;
    virtual void port_write(uint16_t port, uint8_t value) = 0;
    // The frame interrupt (code 0xFF) or the NMI (Z80_NMI) was raised; taken
    // is false for a maskable interrupt that the processor refused.
    virtual void interrupt(uint16_t code, bool taken) = 0;
};

// Sees every instruction the scheduler is about to run (the debugger's trace
// file). While one is set (Machine::tracer), run_slice steps instruction by
// instruction, halted steps included, so that nothing it should see is
// skipped.
class InstructionTracer {
  public:
    virtual ~InstructionTracer() = default;
    // Called before each instruction with the registers as they are then.
    virtual void trace_instruction(const Machine& mc) = 0;
};
