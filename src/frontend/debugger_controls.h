// The controls of the debugger window by name; each value is the control's
// number, which also names it ("ctl_911"). The register edits are here, with
// the rest, because the table of registers (frontend/debugger.h) gives each
// register its edit.
#pragma once

enum class DebuggerControl : int {
    // The EF9345's registers in words (read only).
    ef_tgs = 900,
    ef_mat = 901,
    ef_pat = 902,
    ef_dor = 903,
    ef_ror = 904,
    ef_status = 905,
    ef_index = 906,
    // The processor's registers.
    registers_group = 910,
    reg_pc = 911,
    reg_sp = 912,
    reg_iy = 913,
    reg_ix = 914,
    reg_i = 915,
    reg_r = 916,
    reg_af = 917,
    reg_bc = 918,
    reg_de = 919,
    reg_hl = 920,
    reg_af_alt = 921,
    reg_bc_alt = 922,
    reg_de_alt = 923,
    reg_hl_alt = 924,
    reg_iff = 925,
    flags = 926,
    flags_alt = 927,
    confirm_change = 928,
    cancel_change = 929,
    // Execution.
    execution_group = 930,
    breakpoint_label = 931,
    breakpoint = 932,
    stop = 934,
    breakpoint_disabled = 935,
    run_to_breakpoint = 936,
    next_step = 937,
    subroutine_jump = 938,
    // Disassembly, dump, patch.
    memory_group = 940,
    disassembly = 941,
    dump = 942,
    dump_address_label = 943,
    dump_address = 944,
    refresh = 945,
    value_label = 946,
    value = 947,
    modify = 948,
    load_address_label = 949,
    load_address = 950,
    load_file = 951,
    fill_byte_label = 952,
    fill_byte = 953,
    load_4k = 954,
    // The line along the bottom edge.
    copy_hint = 956,
    // The EF9345: its group and the video memory.
    ef_group = 958,
    vram = 959,
    // Ports.
    ports_group = 960,
    ports = 961,
    // Disassembly at PC.
    pc_group = 970,
    pc_listing = 971,
    // The EF9345's registers R0-R7 (read only).
    ef_r0 = 980,
    ef_r1 = 981,
    ef_r2 = 982,
    ef_r3 = 983,
    ef_r4 = 984,
    ef_r5 = 985,
    ef_r6 = 986,
    ef_r7 = 987,
    // Cycles (read only).
    cycles_group = 990,
    irq_cycle = 991,
    line_cycle = 992,
    line_number = 993,
    trace = 995,
};
