// System joysticks 0 and 1 through SDL, fed to the VG5000's joystick bytes.
// Without a joystick nothing happens and nothing is said: the keypad keys of
// the key map stand in.
#pragma once

#include <array>

#include "frontend/joystick_filter.h"

struct Machine;
struct _SDL_Joystick;

class Joysticks {
  public:
    Joysticks();
    Joysticks(const Joysticks&) = delete;
    Joysticks& operator=(const Joysticks&) = delete;
    ~Joysticks();

    // Takes the joystick events that came since the last call.
    void poll(Machine& mc);

  private:
    int index_of(int instance_id) const;
    void report(Machine& mc, int index);

    bool ready_ = false;
    std::array<_SDL_Joystick*, 2> sticks_{};
    std::array<int, 2> instance_{-1, -1};
    std::array<int, 2> axis_x_{};
    std::array<int, 2> axis_y_{};
    std::array<JoystickThreshold, 2> threshold_{};
};
