/*
 * Keeps up to two joysticks open and turns SDL events into moves and button changes on the
 * machine's port latch. A slot, 0 or 1, pairs a device handle with its SDL instance id and its
 * last two axis values; index_of leads from the id in an event to the slot. Stick and hat events
 * store their axes and go on to report, which filters them through the slot's threshold; button
 * events skip that filter.
 */
#include "ui/joysticks.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "machine/machine.h"

Joysticks::Joysticks() {
    // Remembered so that poll does nothing after a failed start and the destructor quits the
    // subsystem only if it was started here.
    ready_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!ready_) return;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && i < 2; ++i) {
        sticks_[static_cast<std::size_t>(i)] = SDL_JoystickOpen(i);
        if (sticks_[static_cast<std::size_t>(i)])
            instance_[static_cast<std::size_t>(i)] =
                SDL_JoystickInstanceID(sticks_[static_cast<std::size_t>(i)]);
    }
}

Joysticks::~Joysticks() {
    for (SDL_Joystick* s : sticks_)
        if (s) SDL_JoystickClose(s);
    if (ready_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

int Joysticks::index_of(int instance_id) const {
    for (int i = 0; i < 2; ++i)
        if (instance_[static_cast<std::size_t>(i)] == instance_id) return i;
    return -1;
}

// Both axes are sent together, from the stored values, because an SDL axis event carries one axis.
// The latch counts joysticks from 1, so slot 0 is reported as 1.
void Joysticks::report(Machine& mc, int index) {
    const auto i = static_cast<std::size_t>(index);
    const uint16_t x = joystick_position_from_axis(axis_x_[i]);
    const uint16_t y = joystick_position_from_axis(axis_y_[i]);
    if (threshold_[i].moved(x, y)) joystick_move(mc.m.port_latch, index + 1, x, y);
}

void Joysticks::poll(Machine& mc) {
    if (!ready_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_JOYDEVICEADDED:
            for (std::size_t i = 0; i < 2; ++i)
                if (!sticks_[i]) {
                    sticks_[i] = SDL_JoystickOpen(e.jdevice.which);
                    if (sticks_[i]) instance_[i] = SDL_JoystickInstanceID(sticks_[i]);
                    break;
                }
            break;
        case SDL_JOYDEVICEREMOVED: {
            const int i = index_of(e.jdevice.which);
            if (i >= 0) {
                SDL_JoystickClose(sticks_[static_cast<std::size_t>(i)]);
                sticks_[static_cast<std::size_t>(i)] = nullptr;
                // -1 marks a free slot, so a late event with the old id finds no slot.
                instance_[static_cast<std::size_t>(i)] = -1;
            }
            break;
        }
        case SDL_JOYAXISMOTION: {
            const int i = index_of(e.jaxis.which);
            if (i < 0 || e.jaxis.axis > 1) break;
            (e.jaxis.axis == 0 ? axis_x_ : axis_y_)[static_cast<std::size_t>(i)] = e.jaxis.value;
            report(mc, i);
            break;
        }
        case SDL_JOYHATMOTION: { // a hat (d-pad) stands for the first two axes
            const int i = index_of(e.jhat.which);
            if (i < 0 || e.jhat.hat != 0) break;
            const int v = e.jhat.value;
            // A diagonal sets both axes: left with up gives -32768 twice. A centred hat gives 0
            // for both.
            axis_x_[static_cast<std::size_t>(i)] = (v & SDL_HAT_LEFT)    ? -32768
                                                   : (v & SDL_HAT_RIGHT) ? 32767
                                                                         : 0;
            axis_y_[static_cast<std::size_t>(i)] = (v & SDL_HAT_UP)     ? -32768
                                                   : (v & SDL_HAT_DOWN) ? 32767
                                                                        : 0;
            report(mc, i);
            break;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            const int i = index_of(e.jbutton.which);
            if (i >= 0) joystick_button(mc.m.port_latch, i + 1, e.type == SDL_JOYBUTTONDOWN);
            break;
        }
        default: break;
        }
    }
}
