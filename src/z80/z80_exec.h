// Instruction execution. Included by z80.h; not meant to be included alone.
#pragma once

#include <algorithm>
#include <cstdio>

#include "z80/z80_tables.h"

#if defined(__GNUC__)
#define Z80_INLINE __attribute__((always_inline)) inline
#else
#define Z80_INLINE inline
#endif

namespace z80_detail {

// XY selects the register that stands for HL: 0 HL, 1 IX, 2 IY.

Z80_INLINE uint8_t hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
Z80_INLINE uint8_t lo(uint16_t v) { return static_cast<uint8_t>(v); }
Z80_INLINE void set_hi(uint16_t& p, uint8_t v) {
    p = static_cast<uint16_t>((p & 0x00FF) | (v << 8));
}
Z80_INLINE void set_lo(uint16_t& p, uint8_t v) { p = static_cast<uint16_t>((p & 0xFF00) | v); }
Z80_INLINE uint8_t get_a(const Z80State& s) { return hi(s.af); }
Z80_INLINE uint8_t get_f(const Z80State& s) { return lo(s.af); }
Z80_INLINE void set_a(Z80State& s, uint8_t v) { set_hi(s.af, v); }
Z80_INLINE void set_f(Z80State& s, uint8_t v) { set_lo(s.af, v); }
Z80_INLINE void set_af(Z80State& s, int a, int f) {
    s.af = static_cast<uint16_t>(((a & 0xFF) << 8) | (f & 0xFF));
}

template <int XY> Z80_INLINE uint16_t& idx(Z80State& s) {
    if constexpr (XY == 0)
        return s.hl;
    else if constexpr (XY == 1)
        return s.ix;
    else
        return s.iy;
}

// 8-bit registers by their opcode number (6, the memory operand, is handled apart).
template <int XY, int R> Z80_INLINE uint8_t get_r(Z80State& s) {
    static_assert(R != 6);
    if constexpr (R == 0)
        return hi(s.bc);
    else if constexpr (R == 1)
        return lo(s.bc);
    else if constexpr (R == 2)
        return hi(s.de);
    else if constexpr (R == 3)
        return lo(s.de);
    else if constexpr (R == 4)
        return hi(idx<XY>(s));
    else if constexpr (R == 5)
        return lo(idx<XY>(s));
    else
        return get_a(s);
}

template <int XY, int R> Z80_INLINE void set_r(Z80State& s, uint8_t v) {
    static_assert(R != 6);
    if constexpr (R == 0)
        set_hi(s.bc, v);
    else if constexpr (R == 1)
        set_lo(s.bc, v);
    else if constexpr (R == 2)
        set_hi(s.de, v);
    else if constexpr (R == 3)
        set_lo(s.de, v);
    else if constexpr (R == 4)
        set_hi(idx<XY>(s), v);
    else if constexpr (R == 5)
        set_lo(idx<XY>(s), v);
    else
        set_a(s, v);
}

// 16-bit pairs: BC, DE, HL (or IX/IY), SP; with AF in place of SP for PUSH/POP.
template <int XY, int P> Z80_INLINE uint16_t& rp(Z80State& s) {
    if constexpr (P == 0)
        return s.bc;
    else if constexpr (P == 1)
        return s.de;
    else if constexpr (P == 2)
        return idx<XY>(s);
    else
        return s.sp;
}

template <int XY, int P> Z80_INLINE uint16_t& rp2(Z80State& s) {
    if constexpr (P == 3)
        return s.af;
    else
        return rp<XY, P>(s);
}

template <class Bus> Z80_INLINE uint8_t fetch(Z80State& s, Bus& bus) {
    return bus.mem_read(s.pc++);
}

template <class Bus> Z80_INLINE uint16_t fetch16(Z80State& s, Bus& bus) {
    const uint8_t l = bus.mem_read(s.pc++);
    const uint8_t h = bus.mem_read(s.pc++);
    return static_cast<uint16_t>(l | (h << 8));
}

template <class Bus> Z80_INLINE uint16_t read16(Bus& bus, uint16_t a) {
    const uint8_t l = bus.mem_read(a);
    const uint8_t h = bus.mem_read(static_cast<uint16_t>(a + 1));
    return static_cast<uint16_t>(l | (h << 8));
}

template <class Bus> Z80_INLINE void write16(Bus& bus, uint16_t a, uint16_t v) {
    bus.mem_write(a, lo(v));
    bus.mem_write(static_cast<uint16_t>(a + 1), hi(v));
}

template <class Bus> Z80_INLINE void push(Z80State& s, Bus& bus, uint16_t v) {
    bus.mem_write(--s.sp, hi(v));
    bus.mem_write(--s.sp, lo(v));
}

template <class Bus> Z80_INLINE uint16_t pop(Z80State& s, Bus& bus) {
    const uint8_t l = bus.mem_read(s.sp++);
    const uint8_t h = bus.mem_read(s.sp++);
    return static_cast<uint16_t>(l | (h << 8));
}

// Address of the memory operand: (HL), or (IX+d) with d read after the opcode.
template <int XY, class Bus> Z80_INLINE uint16_t mem_operand(Z80State& s, Bus& bus) {
    if constexpr (XY == 0) {
        return s.hl;
    } else {
        const auto d = static_cast<int8_t>(fetch(s, bus));
        return static_cast<uint16_t>(idx<XY>(s) + d);
    }
}

template <int CC> Z80_INLINE bool cond(const Z80State& s) {
    const uint8_t f = get_f(s);
    if constexpr (CC == 0)
        return !(f & FLAG_Z);
    else if constexpr (CC == 1)
        return f & FLAG_Z;
    else if constexpr (CC == 2)
        return !(f & FLAG_C);
    else if constexpr (CC == 3)
        return f & FLAG_C;
    else if constexpr (CC == 4)
        return !(f & FLAG_PV);
    else if constexpr (CC == 5)
        return f & FLAG_PV;
    else if constexpr (CC == 6)
        return !(f & FLAG_S);
    else
        return f & FLAG_S;
}

// The eight accumulator operations: ADD ADC SUB SBC AND XOR OR CP.
template <int OP> Z80_INLINE void alu(Z80State& s, uint8_t v) {
    const int a = get_a(s);
    if constexpr (OP == 0 || OP == 1) {
        const int r = a + v + (OP == 1 ? (get_f(s) & FLAG_C) : 0);
        const int f = sz_flags[r & 0xFF] | ((a ^ v ^ r) & FLAG_H) |
                      (((~(a ^ v)) & (v ^ r) & 0x80) >> 5) | ((r >> 8) & FLAG_C);
        set_af(s, r, f);
    } else if constexpr (OP == 2 || OP == 3 || OP == 7) {
        const int r = a - v - (OP == 3 ? (get_f(s) & FLAG_C) : 0);
        const int f = sz_flags[r & 0xFF] | ((a ^ v ^ r) & FLAG_H) |
                      (((a ^ r) & (a ^ v) & 0x80) >> 5) | ((r >> 8) & FLAG_C) | FLAG_N;
        if constexpr (OP == 7)
            set_f(s, static_cast<uint8_t>(f));
        else
            set_af(s, r, f);
    } else if constexpr (OP == 4) {
        const int r = a & v;
        set_af(s, r, szp_flags[r] | FLAG_H);
    } else if constexpr (OP == 5) {
        const int r = a ^ v;
        set_af(s, r, szp_flags[r]);
    } else {
        const int r = a | v;
        set_af(s, r, szp_flags[r]);
    }
}

Z80_INLINE uint8_t inc8(Z80State& s, uint8_t v) {
    const auto r = static_cast<uint8_t>(v + 1);
    int f = (get_f(s) & FLAG_C) | sz_flags[r];
    if (r == 0x80)
        f |= FLAG_H | FLAG_PV;
    else if ((r & 0x0F) == 0)
        f |= FLAG_H;
    set_f(s, static_cast<uint8_t>(f));
    return r;
}

Z80_INLINE uint8_t dec8(Z80State& s, uint8_t v) {
    const auto r = static_cast<uint8_t>(v - 1);
    int f = (get_f(s) & FLAG_C) | sz_flags[r] | FLAG_N;
    if (r == 0x7F)
        f |= FLAG_H | FLAG_PV;
    else if ((r & 0x0F) == 0x0F)
        f |= FLAG_H;
    set_f(s, static_cast<uint8_t>(f));
    return r;
}

// CB rotates and shifts: RLC RRC RL RR SLA SRA SLL SRL.
template <int Y> Z80_INLINE uint8_t rot(Z80State& s, uint8_t v) {
    int r;
    int c;
    const int old_c = get_f(s) & FLAG_C;
    if constexpr (Y == 0)
        c = v >> 7, r = (v << 1) | c;
    else if constexpr (Y == 1)
        c = v & 1, r = (v >> 1) | (c << 7);
    else if constexpr (Y == 2)
        c = v >> 7, r = (v << 1) | old_c;
    else if constexpr (Y == 3)
        c = v & 1, r = (v >> 1) | (old_c << 7);
    else if constexpr (Y == 4)
        c = v >> 7, r = v << 1;
    else if constexpr (Y == 5)
        c = v & 1, r = (v >> 1) | (v & 0x80);
    else if constexpr (Y == 6)
        c = v >> 7, r = (v << 1) | 1;
    else
        c = v & 1, r = v >> 1;
    r &= 0xFF;
    set_f(s, static_cast<uint8_t>(szp_flags[r] | c));
    return static_cast<uint8_t>(r);
}

Z80_INLINE uint8_t rot_any(Z80State& s, int y, uint8_t v) {
    switch (y) {
    case 0: return rot<0>(s, v);
    case 1: return rot<1>(s, v);
    case 2: return rot<2>(s, v);
    case 3: return rot<3>(s, v);
    case 4: return rot<4>(s, v);
    case 5: return rot<5>(s, v);
    case 6: return rot<6>(s, v);
    default: return rot<7>(s, v);
    }
}

Z80_INLINE void bit_test(Z80State& s, int n, uint8_t v) {
    set_f(s, static_cast<uint8_t>((get_f(s) & FLAG_C) | szp_flags[v & (1 << n)] | FLAG_H));
}

Z80_INLINE void add16(Z80State& s, uint16_t& d, uint16_t v) {
    const int r = d + v;
    set_f(s, static_cast<uint8_t>((get_f(s) & 0xEC) | ((r >> 16) & FLAG_C) |
                                  (((d ^ v ^ r) >> 8) & FLAG_H)));
    d = static_cast<uint16_t>(r);
}

Z80_INLINE void adc16(Z80State& s, uint16_t v) {
    const int hl = s.hl;
    const int r = hl + v + (get_f(s) & FLAG_C);
    const int f = ((r >> 8) & FLAG_S) | ((r & 0xFFFF) == 0 ? FLAG_Z : 0) |
                  (((hl ^ v ^ r) >> 8) & FLAG_H) | (((~(hl ^ v)) & (v ^ r) & 0x8000) >> 13) |
                  ((r >> 16) & FLAG_C);
    set_f(s, static_cast<uint8_t>(f));
    s.hl = static_cast<uint16_t>(r);
}

Z80_INLINE void sbc16(Z80State& s, uint16_t v) {
    const int hl = s.hl;
    const int r = hl - v - (get_f(s) & FLAG_C);
    const int f = ((r >> 8) & FLAG_S) | ((r & 0xFFFF) == 0 ? FLAG_Z : 0) |
                  (((hl ^ v ^ r) >> 8) & FLAG_H) | (((hl ^ r) & (hl ^ v) & 0x8000) >> 13) |
                  (r < 0 ? FLAG_C : 0) | FLAG_N;
    set_f(s, static_cast<uint8_t>(f));
    s.hl = static_cast<uint16_t>(r);
}

Z80_INLINE void halt(Z80State& s) {
    --s.pc; // back onto the 76 byte, not onto a prefix
    s.iff |= IFF_HALTED;
    s.cycles_left = 0;
    s.cycles_saved = 0;
}

Z80_INLINE void ei(Z80State& s) {
    if (s.iff & (IFF_IFF1 | IFF_EI_PENDING)) return;
    s.cycles_saved = s.cycles_left;
    s.iff |= IFF_IFF2 | IFF_EI_PENDING;
    s.cycles_left = 1; // the next instruction always runs before an interrupt
}

Z80_INLINE void di(Z80State& s) {
    if (s.iff & IFF_EI_PENDING) s.cycles_left = s.cycles_left - 1 + s.cycles_saved;
    s.iff &= static_cast<uint8_t>(~(IFF_IFF1 | IFF_IFF2 | IFF_EI_PENDING));
}

template <class Bus> void exec_cb(Z80State& s, Bus& bus);
template <class Bus> void exec_ed(Z80State& s, Bus& bus);
template <int XY, class Bus> void exec_xy(Z80State& s, Bus& bus);
template <int XY, class Bus> void exec_xycb(Z80State& s, Bus& bus);

// The bus of the counted run loop, which keeps the registers in a local copy
// (so that the compiler may hold them in machine registers: no store through
// the memory map can reach a local whose address never leaves the loop). The
// prefixed instructions, out of line, run on the machine's own record,
// brought up to date before and read back after; so do traps, which are
// reached through ED only. Memory and port accesses never see the registers.
template <class Bus>
concept Z80StretchBus = requires(const Bus& bus) {
    { bus.stretch_stop() } -> std::convertible_to<bool>;
};

// A bus whose run is cut into slices (see z80_run_counted), and which may ask
// that the run end with the slice in progress.
template <class Bus>
concept Z80SlicedBus = requires(Bus& bus, const Bus& cb) {
    { bus.slice_log() } -> std::same_as<Z80SliceLog&>;
    { cb.end_with_slice() } -> std::convertible_to<bool>;
};

// R is brought up to date lazily too: after each step its low three bits are
// those of base plus the cycles counted so far (in the slice in progress, for
// a sliced bus), which only the prefixed instructions (LD A,R, traps) and the
// loop's end look at. So is the count of a sliced bus's log, which the loop
// keeps here and gives the bus before each port access and out-of-line step.
template <class Bus> struct LocalRegisters {
    Bus& bus;
    Z80State& home;
    int32_t base;
    int32_t limit; // the budget, or 0 once the bus asks the run to stop
    int32_t counted = 0;
    int32_t* ends = nullptr;
    int32_t* end_slot = nullptr; // where the next slice end is noted, past those noted
    int32_t next_end = 0;        // where the slice in progress ends
    int32_t length = 0;

    Z80_INLINE void open_log() {
        if constexpr (Z80SlicedBus<Bus>) {
            const Z80SliceLog& log = bus.slice_log();
            ends = log.ends;
            end_slot = log.ends + log.count;
            next_end = log.next;
            length = log.length;
        }
    }
    Z80_INLINE void publish() {
        if constexpr (Z80SlicedBus<Bus>) {
            Z80SliceLog& log = bus.slice_log();
            log.count = static_cast<int32_t>(end_slot - ends);
            log.next = next_end;
        }
    }
    // Only an output may make a bus ask to stop.
    Z80_INLINE void check_stop() {
        if constexpr (Z80StretchBus<Bus>) {
            if (bus.stretch_stop()) limit = 0;
        }
    }
    // After a step run out of line (a prefixed instruction, a trap), which
    // may also ask that the run end with its slice.
    Z80_INLINE void check_stop_out_of_line() {
        check_stop();
        if constexpr (Z80SlicedBus<Bus>) {
            if (bus.end_with_slice()) limit = std::min(limit, next_end);
        }
    }
    // The cycles that the step in progress may take and still be counted
    // one by one: to the budget, or to the end of the slice in progress.
    Z80_INLINE int32_t step_limit() const {
        if constexpr (Z80SlicedBus<Bus>)
            return std::min(limit, next_end);
        else
            return limit;
    }
    // Notes a step that ended a slice, without a branch: most do not.
    Z80_INLINE void log_step() {
        if constexpr (Z80SlicedBus<Bus>) {
            const bool slice_ended = counted >= next_end;
            *end_slot = counted;
            end_slot += slice_ended;
            next_end += slice_ended ? length : 0;
        }
    }
    Z80_INLINE void sync_r(Z80State& s) const {
        if (counted <= 0) return;
        int32_t in_slice = base + counted;
        if constexpr (Z80SlicedBus<Bus>) {
            // A slice that has just ended keeps its own count.
            auto k = static_cast<int32_t>(end_slot - ends);
            if (k > 0 && ends[k - 1] == counted) --k;
            if (k > 0) in_slice = counted - ends[k - 1];
        }
        s.r = static_cast<uint8_t>((s.r & 0xF8) | (in_slice & 7));
    }
    Z80_INLINE uint8_t mem_read(uint16_t a) const { return bus.mem_read(a); }
    Z80_INLINE void mem_write(uint16_t a, uint8_t v) { bus.mem_write(a, v); }
    Z80_INLINE uint8_t port_in(uint16_t a) {
        publish();
        return bus.port_in(a);
    }
    Z80_INLINE void port_out(uint16_t a, uint8_t v) {
        publish();
        bus.port_out(a, v);
        check_stop();
    }
    Z80_INLINE void trap_dispatch(Z80State& s) {
        publish();
        home = s;
        bus.trap_dispatch(home);
        s = home;
    }
};

template <class Bus> inline constexpr bool is_local_registers = false;
template <class Bus> inline constexpr bool is_local_registers<LocalRegisters<Bus>> = true;

// A bus whose memory is plain bytes in pages of pointer_page bytes: what
// mem_read and mem_write reach at an address, and through the pointer the
// following addresses up to the end of its page.
template <class Bus>
concept Z80PagedBus = requires(const Bus& cb, Bus& b, uint16_t a) {
    { cb.read_pointer(a) } -> std::same_as<const uint8_t*>;
    { b.write_pointer(a) } -> std::same_as<uint8_t*>;
    { Bus::pointer_page } -> std::convertible_to<int>;
};

// The bytes from position a to the end of its page going in direction D.
template <int D, int Page> Z80_INLINE int32_t page_room(uint16_t a) {
    const int32_t in_page = a & (Page - 1);
    return D > 0 ? Page - in_page : in_page + 1;
}

// Block copy steps that all go on (each a byte that lands away from the
// instruction, with BC still above zero and the budget not reached), taken
// at once through the bus's pointers within a page: the same bytes, in the
// same order, so that a copy over itself repeats as byte by byte.
template <int D, class Bus>
Z80_INLINE void block_copy_run(Z80State& s, LocalRegisters<Bus>& bus, uint16_t at) {
    if constexpr (Z80PagedBus<Bus>) {
        constexpr int page = Bus::pointer_page;
        const int32_t count = s.bc == 0 ? 65536 : s.bc;
        int32_t k = std::min(count - 1, (bus.step_limit() - bus.counted - 1) / 22);
        k = std::min({k, page_room<D, page>(s.hl), page_room<D, page>(s.de)});
        if (k < 2) return;
        // No byte may land on the instruction, which the next step reads.
        for (const int x : {0, 1}) {
            const auto off = static_cast<uint16_t>(D > 0 ? at + x - s.de : s.de - (at + x));
            if (off < k) k = off;
        }
        if (k < 2) return;
        const uint8_t* from = bus.bus.read_pointer(s.hl);
        uint8_t* to = bus.bus.write_pointer(s.de);
        for (int32_t j = 0; j < k; ++j) to[D * j] = from[D * j];
        s.hl = static_cast<uint16_t>(s.hl + D * k);
        s.de = static_cast<uint16_t>(s.de + D * k);
        s.bc = static_cast<uint16_t>(s.bc - k);
        set_f(s, static_cast<uint8_t>((get_f(s) & 0xE9) | FLAG_N));
        bus.counted += 22 * k;
    } else {
        (void)s;
        (void)bus;
        (void)at;
    }
}

// Steps of LDIR (D 1) or LDDR (D -1) in the counted run, one byte each, the
// first finishing the step that fetched ED B0 (or ED B8) with its count
// still unspent: each as z80_run(s, bus, 1) runs it (22 cycles, 17 for the
// last byte). The steps after the first go on while the budget lasts and no
// byte lands on the instruction itself, which the next step must read again;
// the last one is left for the run loop to count.
template <int D, class Bus>
Z80_INLINE void block_copy_steps(Z80State& s, LocalRegisters<Bus>& bus) {
    const auto at = static_cast<uint16_t>(s.pc - 2);
    for (;;) {
        block_copy_run<D>(s, bus, at);
        const uint16_t to = s.de;
        bus.mem_write(to, bus.mem_read(s.hl));
        s.hl = static_cast<uint16_t>(s.hl + D);
        s.de = static_cast<uint16_t>(s.de + D);
        --s.bc;
        if (s.bc == 0) {
            set_f(s, get_f(s) & 0xE9);
            s.cycles_left = 1 - 16;
            s.pc = static_cast<uint16_t>(at + 2);
            return;
        }
        set_f(s, static_cast<uint8_t>((get_f(s) & 0xE9) | FLAG_N));
        s.cycles_left = 1 - 21;
        s.pc = at;
        if (bus.counted + 22 >= bus.step_limit() || static_cast<uint16_t>(to - at) < 2) return;
        bus.counted += 22;
    }
}

// The instruction after prefix CB (P 0), DD (1), ED (2) or FD (3).
template <int P, class Bus> Z80_INLINE void exec_prefixed(Z80State& s, Bus& bus) {
    if constexpr (is_local_registers<Bus>) {
        if constexpr (P == 2) {
            if (s.cycles_left == 1 && !(s.iff & (IFF_EI_PENDING | IFF_HALTED))) {
                const uint8_t op = bus.mem_read(s.pc);
                if (op == 0xB0 || op == 0xB8) {
                    ++s.pc;
                    if (op == 0xB0)
                        block_copy_steps<1>(s, bus);
                    else
                        block_copy_steps<-1>(s, bus);
                    return;
                }
            }
        }
        bus.publish();
        bus.home = s;
        bus.sync_r(bus.home);
        exec_prefixed<P>(bus.home, bus.bus);
        s = bus.home;
        bus.check_stop_out_of_line();
    } else if constexpr (P == 0) {
        exec_cb(s, bus);
    } else if constexpr (P == 1) {
        exec_xy<1>(s, bus);
    } else if constexpr (P == 2) {
        exec_ed(s, bus);
    } else {
        exec_xy<2>(s, bus);
    }
}

// One opcode of the main table, under no prefix (XY 0) or under DD/FD.
template <int XY, int OP, class Bus> Z80_INLINE void exec_main(Z80State& s, Bus& bus) {
    constexpr int x = OP >> 6;
    constexpr int y = (OP >> 3) & 7;
    constexpr int z = OP & 7;
    constexpr int p = y >> 1;
    constexpr int q = y & 1;

    if constexpr (x == 1) {
        if constexpr (OP == 0x76) {
            halt(s);
        } else if constexpr (z == 6) {
            // LD r,(HL): under a prefix H and L stay the real ones
            const uint16_t a = mem_operand<XY>(s, bus);
            set_r<0, y>(s, bus.mem_read(a));
        } else if constexpr (y == 6) {
            const uint16_t a = mem_operand<XY>(s, bus);
            bus.mem_write(a, get_r<0, z>(s));
        } else if constexpr (y != z) {
            set_r<XY, y>(s, get_r<XY, z>(s));
        }
    } else if constexpr (x == 2) {
        if constexpr (z == 6)
            alu<y>(s, bus.mem_read(mem_operand<XY>(s, bus)));
        else
            alu<y>(s, get_r<XY, z>(s));
    } else if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 0) {
            } else if constexpr (y == 1) {
                const uint16_t t = s.af;
                s.af = s.af_alt;
                s.af_alt = t;
            } else if constexpr (y == 2) {
                const auto d = static_cast<int8_t>(fetch(s, bus));
                const auto b = static_cast<uint8_t>(hi(s.bc) - 1);
                set_hi(s.bc, b);
                if (b != 0) {
                    s.pc = static_cast<uint16_t>(s.pc + d);
                    s.cycles_left -= 5;
                }
            } else if constexpr (y == 3) {
                const auto d = static_cast<int8_t>(fetch(s, bus));
                s.pc = static_cast<uint16_t>(s.pc + d);
            } else {
                const auto d = static_cast<int8_t>(fetch(s, bus));
                if (cond<y - 4>(s)) {
                    s.pc = static_cast<uint16_t>(s.pc + d);
                    s.cycles_left -= 5;
                }
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0)
                rp<XY, p>(s) = fetch16(s, bus);
            else
                add16(s, idx<XY>(s), rp<XY, p>(s));
        } else if constexpr (z == 2) {
            if constexpr (q == 0) {
                if constexpr (p == 0)
                    bus.mem_write(s.bc, get_a(s));
                else if constexpr (p == 1)
                    bus.mem_write(s.de, get_a(s));
                else if constexpr (p == 2)
                    write16(bus, fetch16(s, bus), idx<XY>(s));
                else
                    bus.mem_write(fetch16(s, bus), get_a(s));
            } else {
                if constexpr (p == 0)
                    set_a(s, bus.mem_read(s.bc));
                else if constexpr (p == 1)
                    set_a(s, bus.mem_read(s.de));
                else if constexpr (p == 2)
                    idx<XY>(s) = read16(bus, fetch16(s, bus));
                else
                    set_a(s, bus.mem_read(fetch16(s, bus)));
            }
        } else if constexpr (z == 3) {
            if constexpr (q == 0)
                ++rp<XY, p>(s);
            else
                --rp<XY, p>(s);
        } else if constexpr (z == 4 || z == 5) {
            if constexpr (y == 6) {
                const uint16_t a = mem_operand<XY>(s, bus);
                const uint8_t v = bus.mem_read(a);
                bus.mem_write(a, z == 4 ? inc8(s, v) : dec8(s, v));
            } else {
                const uint8_t v = get_r<XY, y>(s);
                set_r<XY, y>(s, z == 4 ? inc8(s, v) : dec8(s, v));
            }
        } else if constexpr (z == 6) {
            if constexpr (y == 6) {
                const uint16_t a = mem_operand<XY>(s, bus); // d comes before n
                bus.mem_write(a, fetch(s, bus));
            } else {
                set_r<XY, y>(s, fetch(s, bus));
            }
        } else {
            const int a = get_a(s);
            const int f = get_f(s);
            if constexpr (y == 0)
                set_af(s, (a << 1) | (a >> 7), (f & 0xEC) | (a >> 7));
            else if constexpr (y == 1)
                set_af(s, (a >> 1) | (a << 7), (f & 0xEC) | (a & 1));
            else if constexpr (y == 2)
                set_af(s, (a << 1) | (f & 1), (f & 0xEC) | (a >> 7));
            else if constexpr (y == 3)
                set_af(s, (a >> 1) | (f << 7), (f & 0xEC) | (a & 1));
            else if constexpr (y == 4)
                s.af =
                    daa_table[a | ((f & FLAG_C) << 8) | ((f & FLAG_H) << 5) | ((f & FLAG_N) << 9)];
            else if constexpr (y == 5)
                set_af(s, ~a, f | FLAG_H | FLAG_N);
            else if constexpr (y == 6)
                set_f(s, static_cast<uint8_t>((f & 0xED) | FLAG_C));
            else
                set_f(s, static_cast<uint8_t>(((f ^ FLAG_C) & 0xED) | ((f & FLAG_C) << 4)));
        }
    } else {
        if constexpr (z == 0) {
            if (cond<y>(s)) {
                s.pc = pop(s, bus);
                s.cycles_left -= 6;
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) {
                rp2<XY, p>(s) = pop(s, bus);
            } else if constexpr (p == 0) {
                s.pc = pop(s, bus);
            } else if constexpr (p == 1) {
                uint16_t t = s.bc;
                s.bc = s.bc_alt;
                s.bc_alt = t;
                t = s.de;
                s.de = s.de_alt;
                s.de_alt = t;
                t = s.hl;
                s.hl = s.hl_alt;
                s.hl_alt = t;
            } else if constexpr (p == 2) {
                s.pc = idx<XY>(s);
            } else {
                s.sp = idx<XY>(s);
            }
        } else if constexpr (z == 2) {
            const uint16_t a = fetch16(s, bus);
            if (cond<y>(s)) s.pc = a;
        } else if constexpr (z == 3) {
            if constexpr (y == 0) {
                s.pc = fetch16(s, bus);
            } else if constexpr (y == 1) {
                if constexpr (XY == 0)
                    exec_prefixed<0>(s, bus);
                else
                    exec_xycb<XY>(s, bus);
            } else if constexpr (y == 2) {
                const uint8_t n = fetch(s, bus);
                bus.port_out(static_cast<uint16_t>((get_a(s) << 8) | n), get_a(s));
            } else if constexpr (y == 3) {
                const uint8_t n = fetch(s, bus);
                set_a(s, bus.port_in(static_cast<uint16_t>((get_a(s) << 8) | n)));
            } else if constexpr (y == 4) {
                uint16_t& r = idx<XY>(s);
                const uint8_t l = bus.mem_read(s.sp);
                bus.mem_write(s.sp, lo(r));
                const uint8_t h = bus.mem_read(static_cast<uint16_t>(s.sp + 1));
                bus.mem_write(static_cast<uint16_t>(s.sp + 1), hi(r));
                r = static_cast<uint16_t>(l | (h << 8));
            } else if constexpr (y == 5) {
                const uint16_t t = s.de; // the real HL, under a prefix too
                s.de = s.hl;
                s.hl = t;
            } else if constexpr (y == 6) {
                di(s);
            } else {
                ei(s);
            }
        } else if constexpr (z == 4) {
            const uint16_t a = fetch16(s, bus);
            if (cond<y>(s)) {
                push(s, bus, s.pc);
                s.pc = a;
                s.cycles_left -= 7;
            }
        } else if constexpr (z == 5) {
            if constexpr (q == 0) {
                push(s, bus, rp2<XY, p>(s));
            } else if constexpr (p == 0) {
                const uint16_t a = fetch16(s, bus);
                push(s, bus, s.pc);
                s.pc = a;
            } else if constexpr (XY == 0) {
                exec_prefixed<p>(s, bus);
            } else if constexpr (p == 2) {
                // DD ED / FD ED: the ED is consumed, the next byte runs unprefixed.
                // FD ED is reported, by the bus when it keeps the reports itself.
                if constexpr (XY == 2) {
                    const auto at = static_cast<uint16_t>(s.pc - 2);
                    if constexpr (requires { bus.unrecognized_instruction(at); })
                        bus.unrecognized_instruction(at);
                    else
                        std::printf("Unrecognized instruction: FD %02X at PC=%04X\n", 0xED,
                                    static_cast<unsigned>(at));
                }
            } else {
                --s.pc; // a second index prefix starts a new instruction (the first cost 4)
            }
        } else if constexpr (z == 6) {
            alu<y>(s, fetch(s, bus));
        } else {
            push(s, bus, s.pc);
            s.pc = static_cast<uint16_t>(y * 8);
        }
    }
}

#define Z80_CASE4(n) Z80_CASE(n) Z80_CASE(n + 1) Z80_CASE(n + 2) Z80_CASE(n + 3)
#define Z80_CASE16(n) Z80_CASE4(n) Z80_CASE4(n + 4) Z80_CASE4(n + 8) Z80_CASE4(n + 12)
#define Z80_CASE64(n) Z80_CASE16(n) Z80_CASE16(n + 16) Z80_CASE16(n + 32) Z80_CASE16(n + 48)
#define Z80_CASE256 Z80_CASE64(0) Z80_CASE64(64) Z80_CASE64(128) Z80_CASE64(192)

template <int XY, class Bus> Z80_INLINE void dispatch_main(Z80State& s, Bus& bus, uint8_t op) {
    switch (op) {
#define Z80_CASE(n)                                                                                \
    case (n): exec_main<XY, (n)>(s, bus); break;
        Z80_CASE256
#undef Z80_CASE
    }
}

template <int XY, class Bus> void exec_xy(Z80State& s, Bus& bus) {
    const uint8_t op = fetch(s, bus);
    s.cycles_left -= cycles_xy[op];
    dispatch_main<XY>(s, bus, op);
}

template <int OP, class Bus> Z80_INLINE void exec_cb_op(Z80State& s, Bus& bus) {
    constexpr int x = OP >> 6;
    constexpr int y = (OP >> 3) & 7;
    constexpr int z = OP & 7;
    if constexpr (z == 6) {
        const uint8_t v = bus.mem_read(s.hl);
        if constexpr (x == 0)
            bus.mem_write(s.hl, rot<y>(s, v));
        else if constexpr (x == 1)
            bit_test(s, y, v);
        else if constexpr (x == 2)
            bus.mem_write(s.hl, static_cast<uint8_t>(v & ~(1 << y)));
        else
            bus.mem_write(s.hl, static_cast<uint8_t>(v | (1 << y)));
    } else {
        const uint8_t v = get_r<0, z>(s);
        if constexpr (x == 0)
            set_r<0, z>(s, rot<y>(s, v));
        else if constexpr (x == 1)
            bit_test(s, y, v);
        else if constexpr (x == 2)
            set_r<0, z>(s, static_cast<uint8_t>(v & ~(1 << y)));
        else
            set_r<0, z>(s, static_cast<uint8_t>(v | (1 << y)));
    }
}

template <class Bus> void exec_cb(Z80State& s, Bus& bus) {
    const uint8_t op = fetch(s, bus);
    s.cycles_left -= cycles_cb[op];
    switch (op) {
#define Z80_CASE(n)                                                                                \
    case (n): exec_cb_op<(n)>(s, bus); break;
        Z80_CASE256
#undef Z80_CASE
    }
}

template <int XY, class Bus> void exec_xycb(Z80State& s, Bus& bus) {
    const auto d = static_cast<int8_t>(fetch(s, bus));
    const auto a = static_cast<uint16_t>(idx<XY>(s) + d);
    const uint8_t op = fetch(s, bus);
    s.cycles_left -= cycles_xycb[op];
    const int y = (op >> 3) & 7;
    if (op >= 0x40 && op < 0x80) {
        bit_test(s, y, bus.mem_read(a));
    } else if ((op & 7) == 6) {
        const uint8_t v = bus.mem_read(a);
        if (op < 0x40)
            bus.mem_write(a, rot_any(s, y, v));
        else if (op < 0xC0)
            bus.mem_write(a, static_cast<uint8_t>(v & ~(1 << y)));
        else
            bus.mem_write(a, static_cast<uint8_t>(v | (1 << y)));
    }
}

// The block instructions: D is +1 or -1.
template <int D, class Bus> Z80_INLINE void block_ld(Z80State& s, Bus& bus, bool repeat) {
    const uint8_t f0 = get_f(s);
    for (;;) {
        const int32_t before = s.cycles_left;
        bus.mem_write(s.de, bus.mem_read(s.hl));
        s.hl = static_cast<uint16_t>(s.hl + D);
        s.de = static_cast<uint16_t>(s.de + D);
        --s.bc;
        if (!repeat) {
            set_f(s, static_cast<uint8_t>((f0 & 0xE9) | (s.bc != 0 ? FLAG_PV : 0)));
            return;
        }
        s.cycles_left -= 21;
        if (s.bc == 0) {
            s.cycles_left = before - 16;
            set_f(s, f0 & 0xE9);
            return;
        }
        if (s.cycles_left <= 0) {
            s.pc = static_cast<uint16_t>(s.pc - 2);
            set_f(s, static_cast<uint8_t>((f0 & 0xE9) | FLAG_N));
            return;
        }
    }
}

// CPDR runs to its end whatever the budget; CPIR stops when the budget is spent.
template <int D, class Bus>
Z80_INLINE void block_cp(Z80State& s, Bus& bus, bool repeat, bool to_end) {
    const uint8_t f0 = get_f(s);
    const int a = get_a(s);
    for (;;) {
        const int32_t before = s.cycles_left;
        const uint8_t v = bus.mem_read(s.hl);
        s.hl = static_cast<uint16_t>(s.hl + D);
        const int r = a - v;
        --s.bc;
        const auto f = static_cast<uint8_t>(sz_flags[r & 0xFF] | ((a ^ v ^ r) & FLAG_H) |
                                            (f0 & FLAG_C) | FLAG_N);
        if (!repeat) {
            set_f(s, static_cast<uint8_t>(f | (s.bc != 0 ? FLAG_PV : 0)));
            return;
        }
        s.cycles_left -= 21;
        if (s.bc == 0) {
            s.cycles_left = before - 16;
            set_f(s, f);
            return;
        }
        if (r == 0) {
            s.cycles_left = before - 16;
            set_f(s, static_cast<uint8_t>((f0 & FLAG_C) | FLAG_Z | FLAG_PV | FLAG_N));
            return;
        }
        if (!to_end && s.cycles_left <= 0) {
            s.pc = static_cast<uint16_t>(s.pc - 2);
            set_f(s, static_cast<uint8_t>(f | FLAG_PV));
            return;
        }
    }
}

template <int D, class Bus> Z80_INLINE void block_in(Z80State& s, Bus& bus, bool repeat) {
    for (;;) {
        const int32_t before = s.cycles_left;
        const uint8_t v = bus.port_in(s.bc);
        bus.mem_write(s.hl, v);
        s.hl = static_cast<uint16_t>(s.hl + D);
        const auto b = static_cast<uint8_t>(hi(s.bc) - 1);
        set_hi(s.bc, b);
        if (!repeat) {
            set_f(s, static_cast<uint8_t>(FLAG_N | (b == 0 ? FLAG_Z : 0)));
            return;
        }
        s.cycles_left -= 21;
        if (b == 0) {
            s.cycles_left = before - 16;
            set_f(s, FLAG_Z | FLAG_N);
            return;
        }
        if (s.cycles_left <= 0) {
            s.pc = static_cast<uint16_t>(s.pc - 2);
            set_f(s, FLAG_N);
            return;
        }
    }
}

template <int D, class Bus> Z80_INLINE void block_out(Z80State& s, Bus& bus, bool repeat) {
    for (;;) {
        const int32_t before = s.cycles_left;
        const auto b = static_cast<uint8_t>(hi(s.bc) - 1);
        set_hi(s.bc, b);
        const uint8_t v = bus.mem_read(s.hl);
        s.hl = static_cast<uint16_t>(s.hl + D);
        bus.port_out(s.bc, v);
        const bool carry = v + lo(s.hl) > 0xFF;
        if (!repeat) {
            set_f(s, static_cast<uint8_t>(FLAG_N | (b == 0 ? FLAG_Z : 0) |
                                          (carry ? FLAG_H | FLAG_C : 0)));
            return;
        }
        s.cycles_left -= 21;
        if (b == 0) {
            s.cycles_left = before - 16;
            set_f(s, carry ? 0x53 : 0x42);
            return;
        }
        if (s.cycles_left <= 0) {
            s.pc = static_cast<uint16_t>(s.pc - 2);
            set_f(s, carry ? 0x13 : 0x02);
            return;
        }
    }
}

template <class Bus> Z80_INLINE void in_c(Z80State& s, Bus& bus, uint8_t& v) {
    v = bus.port_in(s.bc);
    set_f(s, static_cast<uint8_t>((get_f(s) & FLAG_C) | szp_flags[v]));
}

template <class Bus> void exec_ed(Z80State& s, Bus& bus) {
    const uint8_t op = fetch(s, bus);
    s.cycles_left -= cycles_ed[op];
    uint8_t v = 0;
    switch (op) {
    case 0x40: in_c(s, bus, v), set_r<0, 0>(s, v); break;
    case 0x48: in_c(s, bus, v), set_r<0, 1>(s, v); break;
    case 0x50: in_c(s, bus, v), set_r<0, 2>(s, v); break;
    case 0x58: in_c(s, bus, v), set_r<0, 3>(s, v); break;
    case 0x60: in_c(s, bus, v), set_r<0, 4>(s, v); break;
    case 0x68: in_c(s, bus, v), set_r<0, 5>(s, v); break;
    case 0x70: in_c(s, bus, v); break;
    case 0x78: in_c(s, bus, v), set_r<0, 7>(s, v); break;
    case 0x41: bus.port_out(s.bc, get_r<0, 0>(s)); break;
    case 0x49: bus.port_out(s.bc, get_r<0, 1>(s)); break;
    case 0x51: bus.port_out(s.bc, get_r<0, 2>(s)); break;
    case 0x59: bus.port_out(s.bc, get_r<0, 3>(s)); break;
    case 0x61: bus.port_out(s.bc, get_r<0, 4>(s)); break;
    case 0x69: bus.port_out(s.bc, get_r<0, 5>(s)); break;
    case 0x79: bus.port_out(s.bc, get_r<0, 7>(s)); break;
    case 0x42: sbc16(s, s.bc); break;
    case 0x52: sbc16(s, s.de); break;
    case 0x62: sbc16(s, s.hl); break;
    case 0x72: sbc16(s, s.sp); break;
    case 0x4A: adc16(s, s.bc); break;
    case 0x5A: adc16(s, s.de); break;
    case 0x6A: adc16(s, s.hl); break;
    case 0x7A: adc16(s, s.sp); break;
    case 0x43: write16(bus, fetch16(s, bus), s.bc); break;
    case 0x53: write16(bus, fetch16(s, bus), s.de); break;
    case 0x63: write16(bus, fetch16(s, bus), s.hl); break;
    case 0x73: write16(bus, fetch16(s, bus), s.sp); break;
    case 0x4B: s.bc = read16(bus, fetch16(s, bus)); break;
    case 0x5B: s.de = read16(bus, fetch16(s, bus)); break;
    case 0x6B: s.hl = read16(bus, fetch16(s, bus)); break;
    case 0x7B: s.sp = read16(bus, fetch16(s, bus)); break;
    case 0x44:
        v = get_a(s);
        set_a(s, 0);
        alu<2>(s, v);
        break;
    case 0x45:
    case 0x4D:
        s.iff = static_cast<uint8_t>((s.iff & ~IFF_IFF1) | ((s.iff & IFF_IFF2) ? IFF_IFF1 : 0));
        s.pc = pop(s, bus);
        break;
    case 0x46: s.iff &= static_cast<uint8_t>(~(IFF_IM1 | IFF_IM2)); break;
    case 0x56: s.iff = static_cast<uint8_t>((s.iff & ~(IFF_IM1 | IFF_IM2)) | IFF_IM1); break;
    case 0x5E: s.iff = static_cast<uint8_t>((s.iff & ~(IFF_IM1 | IFF_IM2)) | IFF_IM2); break;
    case 0x47: s.i = get_a(s); break;
    case 0x4F: s.r = get_a(s); break;
    case 0x57:
        set_a(s, s.i);
        set_f(s, static_cast<uint8_t>((get_f(s) & FLAG_C) | sz_flags[s.i] |
                                      ((s.iff & IFF_IFF2) ? FLAG_PV : 0)));
        break;
    case 0x5F:
        s.r = static_cast<uint8_t>((s.r & 0x80) | ((s.r - s.cycles_left) & 0x7F));
        set_a(s, s.r);
        set_f(s, static_cast<uint8_t>((get_f(s) & FLAG_C) | sz_flags[s.r] |
                                      ((s.iff & IFF_IFF2) ? FLAG_PV : 0)));
        break;
    case 0x67: {
        const uint8_t m = bus.mem_read(s.hl);
        const int a = get_a(s);
        bus.mem_write(s.hl, static_cast<uint8_t>((m >> 4) | ((a & 0x0F) << 4)));
        const int na = (a & 0xF0) | (m & 0x0F);
        set_af(s, na, (get_f(s) & FLAG_C) | szp_flags[na]);
        break;
    }
    case 0x6F: {
        const uint8_t m = bus.mem_read(s.hl);
        const int a = get_a(s);
        bus.mem_write(s.hl, static_cast<uint8_t>(((m & 0x0F) << 4) | (a & 0x0F)));
        const int na = (a & 0xF0) | (m >> 4);
        set_af(s, na, (get_f(s) & FLAG_C) | szp_flags[na]);
        break;
    }
    case 0xA0: block_ld<1>(s, bus, false); break;
    case 0xA8: block_ld<-1>(s, bus, false); break;
    case 0xB0: block_ld<1>(s, bus, true); break;
    case 0xB8: block_ld<-1>(s, bus, true); break;
    case 0xA1: block_cp<1>(s, bus, false, false); break;
    case 0xA9: block_cp<-1>(s, bus, false, false); break;
    case 0xB1: block_cp<1>(s, bus, true, false); break;
    case 0xB9: block_cp<-1>(s, bus, true, true); break;
    case 0xA2: block_in<1>(s, bus, false); break;
    case 0xAA: block_in<-1>(s, bus, false); break;
    case 0xB2: block_in<1>(s, bus, true); break;
    case 0xBA: block_in<-1>(s, bus, true); break;
    case 0xA3: block_out<1>(s, bus, false); break;
    case 0xAB: block_out<-1>(s, bus, false); break;
    case 0xB3: block_out<1>(s, bus, true); break;
    case 0xBB: block_out<-1>(s, bus, true); break;
    case 0xED: --s.pc; break; // read again as a new prefix
    case 0xFE: {
        // A trap that served the ROM costs nothing; one that matched nothing,
        // or sent the processor back onto itself, is the 8 T-state no-op the
        // processor runs, so that no stretch of memory can loop for free.
        const uint16_t after = s.pc;
        bus.trap_dispatch(s);
        if (s.pc == after || s.pc == static_cast<uint16_t>(after - 2)) s.cycles_left -= 8;
        break;
    }
    default: break; // undefined: a two-byte no-op
    }
}

} // namespace z80_detail

namespace z80_detail {

// Runs instructions while cycles_left is positive, then lets a pending EI
// take effect (which may give the loop more to run).
template <class Bus> Z80_INLINE void run_to_budget(Z80State& s, Bus& bus) {
    for (;;) {
        while (s.cycles_left > 0) {
            const uint8_t op = bus.mem_read(s.pc++);
            s.cycles_left -= cycles_main[op];
            dispatch_main<0>(s, bus, op);
        }
        if (!(s.iff & IFF_EI_PENDING)) return;
        s.iff = static_cast<uint8_t>((s.iff & ~IFF_EI_PENDING) | IFF_IFF1);
        s.cycles_left = s.cycles_left + s.cycles_saved - 1;
    }
}

} // namespace z80_detail

template <Z80Bus Bus> Z80_INLINE int32_t z80_run(Z80State& s, Bus& bus, int32_t budget) {
    if (budget <= 0) return budget;
    s.cycles_left = budget;
    z80_detail::run_to_budget(s, bus);
    return s.cycles_left;
}

namespace z80_detail {

// Finishes a step of the counted run the general way, as run_to_budget does,
// on the machine's own record (out of line: it is rare, and the loop keeps
// one copy of the instruction set).
template <class Bus> void finish_step_on(Z80State& s, Bus& bus) { run_to_budget(s, bus); }

template <class Bus> Z80_INLINE void finish_step(Z80State& s, LocalRegisters<Bus>& bus) {
    bus.publish();
    bus.home = s;
    bus.sync_r(bus.home);
    finish_step_on(bus.home, bus.bus);
    s = bus.home;
    bus.check_stop_out_of_line();
    bus.counted += 2 - s.cycles_left;
}

// One step of the counted run that starts on main opcode OP, with neither
// an EI pending nor the processor halted. Each step runs as under a budget
// of one T-state, so that every instruction sees the count it sees there
// (LD A,R, EI, the block instructions, HALT). All but HALT, EI and the
// prefixes are one instruction that leaves the count spent (an instruction
// costs at least 4 T-states) and the two flags as they were; the others may
// not. True when the step is not over (finish_step ends it); else it is
// counted.
template <int OP, class Bus> Z80_INLINE bool counted_step(Z80State& s, LocalRegisters<Bus>& bus) {
    constexpr bool may_go_on =
        OP == 0x76 || OP == 0xFB || OP == 0xCB || OP == 0xDD || OP == 0xED || OP == 0xFD;
    static_assert(may_go_on || cycles_main[OP] >= 4);
    s.cycles_left = 1 - cycles_main[OP];
    exec_main<0, OP>(s, bus);
    if constexpr (may_go_on) {
        if (s.cycles_left > 0 || (s.iff & (IFF_EI_PENDING | IFF_HALTED))) return true;
    }
    bus.counted += 2 - s.cycles_left;
    return false;
}

template <class Bus>
Z80_INLINE bool dispatch_counted(Z80State& s, LocalRegisters<Bus>& bus, uint8_t op) {
    switch (op) {
#define Z80_CASE(n)                                                                                \
    case (n): return counted_step<(n)>(s, bus);
        Z80_CASE256
#undef Z80_CASE
    }
    return false;
}

} // namespace z80_detail

template <Z80Bus Bus>
Z80_INLINE int32_t z80_run_counted(Z80State& s, Bus& bus, int32_t budget, int32_t base) {
    using namespace z80_detail;
    if (budget <= 0) return 0;
    Z80State l = s;
    LocalRegisters<Bus> local{bus, s, base, budget};
    local.open_log();
    local.check_stop_out_of_line(); // a stop asked before the run ends it after one step
    bool go = true;
    if (l.iff & (IFF_EI_PENDING | IFF_HALTED)) [[unlikely]] {
        // A first step from a state the steps below do not start from.
        l.cycles_left = 1;
        finish_step(l, local);
        local.log_step();
        go = !(l.iff & IFF_HALTED) && local.counted < local.limit;
    }
    while (go) {
        const uint8_t op = local.mem_read(l.pc++);
        if (dispatch_counted(l, local, op)) [[unlikely]] {
            finish_step(l, local);
            if (l.iff & IFF_HALTED) {
                local.log_step();
                break;
            }
        }
        local.log_step();
        go = local.counted < local.limit;
    }
    local.sync_r(l);
    local.publish();
    s = l;
    return local.counted;
}

template <Z80Bus Bus> void z80_interrupt(Z80State& s, Bus& bus, uint16_t code) {
    if (s.iff & IFF_HALTED) {
        s.iff &= static_cast<uint8_t>(~IFF_HALTED);
        ++s.pc;
    }
    if (code != Z80_NMI && !(s.iff & IFF_IFF1)) return;
    z80_detail::push(s, bus, s.pc);
    if (code == Z80_NMI) {
        s.iff &= static_cast<uint8_t>(~(IFF_IFF1 | IFF_EI_PENDING));
        s.pc = 0x0066;
        return;
    }
    s.iff &= static_cast<uint8_t>(~(IFF_IFF1 | IFF_IFF2 | IFF_EI_PENDING));
    const auto data = static_cast<uint8_t>(code);
    if (s.iff & IFF_IM2)
        s.pc = z80_detail::read16(bus, static_cast<uint16_t>((s.i << 8) | data));
    else if (s.iff & IFF_IM1)
        s.pc = 0x0038;
    else if ((data & 0xC7) == 0xC7)
        s.pc = data & 0x38;
}
