// The eight sound buffers between the emulation and the device.
#include "frontend/joystick_filter.h"
#include "frontend/sound_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void fill(SoundQueue& q, uint8_t value) {
    uint8_t* b = q.next_buffer();
    ASSERT_NE(b, nullptr);
    std::fill(b, b + samples_per_buffer, value);
    q.queue_buffer();
}

TEST(SoundQueue, EightBuffersThenWaitForTheDevice) {
    SoundQueue q;
    for (int i = 0; i < sound_buffer_count; ++i) fill(q, static_cast<uint8_t>(0x10 + i));
    EXPECT_EQ(q.free_buffers(), 0);
    EXPECT_EQ(q.next_buffer(), nullptr); // the emulation waits
    // The device plays in order, in pieces of any size; a buffer comes back
    // only once it is played whole.
    std::vector<uint8_t> out(300);
    q.play(out.data(), 300);
    EXPECT_EQ(q.free_buffers(), 0);
    EXPECT_EQ(out.front(), 0x10);
    q.play(out.data(), 300);
    EXPECT_EQ(q.free_buffers(), 1);
    EXPECT_EQ(out[211], 0x10);
    EXPECT_EQ(out[212], 0x11);
    fill(q, 0x20); // the freed buffer is the first one again
    std::vector<uint8_t> rest(7 * samples_per_buffer - 88);
    q.play(rest.data(), static_cast<int>(rest.size()));
    EXPECT_EQ(q.free_buffers(), 7);
    EXPECT_EQ(rest.back(), 0x17);
    out.assign(samples_per_buffer, 0);
    q.play(out.data(), samples_per_buffer);
    EXPECT_EQ(out.front(), 0x20);
    EXPECT_EQ(q.free_buffers(), 8);
    // Nothing queued: the last level goes on.
    q.play(out.data(), 10);
    EXPECT_EQ(out[9], 0x20);
    EXPECT_EQ(q.free_buffers(), 8);
}

TEST(JoystickFilter, AxesAndThreshold) {
    EXPECT_EQ(joystick_position_from_axis(-32768), 0);
    EXPECT_EQ(joystick_position_from_axis(0), 32768);
    EXPECT_EQ(joystick_position_from_axis(32767), 65535);
    JoystickThreshold t;
    EXPECT_FALSE(t.moved(32768 + 2000, 32768)); // not more than 2000
    EXPECT_TRUE(t.moved(32768 + 2001, 32768));
    EXPECT_FALSE(t.moved(32768 + 4001, 32768 - 2000)); // measured from the last report
    EXPECT_TRUE(t.moved(32768, 32768 + 2001 + 1));
    EXPECT_EQ(t.x, 32768);
}

} // namespace
