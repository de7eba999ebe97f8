// The sound buffers between the emulation and the audio device: eight buffers
// of 512 unsigned 8-bit samples circulate. The emulation fills a buffer only
// when the device has given one back, so the device paces the emulation; the
// device's thread plays the queued buffers in order and gives each one back
// once it has played it whole.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "machine/machine.h"

inline constexpr int sound_buffer_count = 8;

class SoundQueue {
  public:
    // The buffer to fill next, or null while all are queued to the device.
    uint8_t* next_buffer();
    // Hands the buffer just filled (the one next_buffer gave) to the device.
    void queue_buffer();
    int free_buffers();

    // The device's side: fills len bytes with the queued samples in order;
    // once nothing is queued, the last level goes on (no click).
    void play(uint8_t* stream, int len);

  private:
    std::array<std::array<uint8_t, samples_per_buffer>, sound_buffer_count> buffers_{};
    std::mutex lock_;
    int free_buffers_ = sound_buffer_count; // guarded by lock_
    int buffer_index_ = 0;                  // next buffer to fill (emulation's side)
    int play_index_ = 0;                    // buffer being played (device's side)
    int play_offset_ = 0;                   // bytes of it already played
    uint8_t last_level_ = 0x80;
};
