// The main window's menu commands. Each value is the command's identifier,
// which also names its menu entry ("cmd_9001").
#pragma once

enum class MenuCommand : int {
    // File
    load_tape = 9001,
    unload_tape = 9002,
    load_sd = 9003,
    unload_sd = 9004,
    load_cartridge = 9005,
    unload_cartridge = 9006,
    new_tape = 9007,
    new_sd = 9008,
    simulate_keyboard = 9009,
    save_screenshot = 9010,
    save_snapshot = 9011,
    restore_snapshot = 9012,
    processor_pause = 9020,
    program_reset = 9021,
    hard_reset = 9022,
    exit = 9099,
    // Options
    settings = 9101,
    keyboard_mapping = 9102,
    max_speed = 9103,
    fast_forward_tape = 9104,
    integer_scaling = 9110,
    smooth_picture = 9111,
    // Tools
    graphic_keyboard = 9201,
    tape_unit = 9202,
    debugger = 9203,
    // Help
    help = 9301,
    about = 9302,
};
