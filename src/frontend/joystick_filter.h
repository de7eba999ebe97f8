// From a system joystick to the VG5000's joystick routines: positions in the
// range 0-65535, reported only after a move of more than 2000 units.
#pragma once

#include <cstdint>
#include <cstdlib>

inline constexpr int joystick_threshold = 2000;

// An axis value of -32768 to 32767 as a position of 0 to 65535.
constexpr uint16_t joystick_position_from_axis(int axis) {
    return static_cast<uint16_t>(axis < -32768 ? 0 : axis > 32767 ? 65535 : axis + 32768);
}

// One joystick's last reported position.
struct JoystickThreshold {
    uint16_t x = 32768;
    uint16_t y = 32768;

    // True (and the position is taken) when either axis moved more than the
    // threshold since the last report.
    bool moved(uint16_t new_x, uint16_t new_y) {
        if (std::abs(new_x - x) <= joystick_threshold && std::abs(new_y - y) <= joystick_threshold)
            return false;
        x = new_x;
        y = new_y;
        return true;
    }
};
