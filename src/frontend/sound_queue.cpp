/*
 * Passes fixed-size sample buffers round a ring between two threads: the filling side calls
 * next_buffer, writes the samples and then calls queue_buffer, play drains the buffers in the same
 * order, and the count free_buffers_, guarded by the mutex, keeps the two sides off the same
 * buffer.
 */
#include "frontend/sound_queue.h"

#include <algorithm>
#include <cstring>

uint8_t* SoundQueue::next_buffer() {
    if (free_buffers() <= 0) return nullptr;
    return buffers_[static_cast<std::size_t>(buffer_index_)].data();
}

void SoundQueue::queue_buffer() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (free_buffers_ <= 0) return;
        --free_buffers_;
    }
    buffer_index_ = (buffer_index_ + 1) % sound_buffer_count;
}

int SoundQueue::free_buffers() {
    std::lock_guard<std::mutex> guard(lock_);
    return free_buffers_;
}

void SoundQueue::play(uint8_t* stream, int len) {
    std::lock_guard<std::mutex> guard(lock_);
    while (len > 0) {
        if (free_buffers_ >= sound_buffer_count) { // nothing queued
            std::memset(stream, last_level_, static_cast<std::size_t>(len));
            return;
        }
        const auto& buffer = buffers_[static_cast<std::size_t>(play_index_)];
        // Stops at the buffer's end, so one request may span several: at offset 500 of 512, a len
        // of 100 takes 12 bytes here and 88 from the next.
        const int n = std::min(len, samples_per_buffer - play_offset_);
        std::memcpy(stream, buffer.data() + play_offset_, static_cast<std::size_t>(n));
        stream += n;
        len -= n;
        play_offset_ += n;
        last_level_ = buffer[static_cast<std::size_t>(play_offset_ - 1)];
        if (play_offset_ == samples_per_buffer) {
            play_offset_ = 0;
            play_index_ = (play_index_ + 1) % sound_buffer_count;
            ++free_buffers_;
        }
    }
}
