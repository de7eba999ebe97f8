/*
 * Opens an SDL playback device whose callback, run on SDL's own audio thread, fills each buffer
 * from the queue. The destructor closes the device first, so no callback can touch the queue once
 * it is being destroyed.
 */
#include "ui/sound_output.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

SoundOutput::~SoundOutput() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void SoundOutput::callback(void* self, uint8_t* stream, int len) {
    static_cast<SoundOutput*>(self)->queue_.play(stream, len);
}

bool SoundOutput::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = std::string("SDL_InitSubSystem(SDL_INIT_AUDIO)\n") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = samples_per_buffer;
    want.callback = &SoundOutput::callback;
    want.userdata = this;
    // No change allowed: SDL converts the format for the device if need be.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
        error_ = std::string("SDL_OpenAudioDevice\n") + SDL_GetError();
        return false;
    }
    // SDL opens a device paused, so playing starts only here.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}
