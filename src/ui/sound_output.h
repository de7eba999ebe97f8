// Sound output through SDL: the default device plays unsigned 8-bit mono at
// 20 000 samples per second from the sound queue, and so paces the emulation.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/sound_queue.h"

class SoundOutput {
  public:
    SoundOutput() = default;
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;
    ~SoundOutput();

    // Opens the default output device. On failure error() names the failing
    // step and the system's reason.
    bool open();
    bool is_open() const { return device_ != 0; }
    const std::string& error() const { return error_; }
    SoundQueue& queue() { return queue_; }

  private:
    static void callback(void* self, uint8_t* stream, int len);

    SoundQueue queue_;
    uint32_t device_ = 0;
    std::string error_;
};
