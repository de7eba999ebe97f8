// What paces the emulation: the audio device giving buffers back, or the
// clock when there is no device.
#include "ui/main_window.h"
#include "ui/sound_output.h"

#include "common/test_files.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(SoundOutput, TheDeviceGivesEachPlayedBufferBack) {
    SoundOutput sound; // SDL's dummy driver plays at the real rate
    ASSERT_TRUE(sound.open()) << sound.error();
    for (int i = 0; i < sound_buffer_count; ++i) {
        ASSERT_NE(sound.queue().next_buffer(), nullptr);
        sound.queue().queue_buffer();
    }
    EXPECT_LE(sound.queue().free_buffers(), 1); // the device may have taken one already
    QElapsedTimer clock;
    clock.start();
    while (sound.queue().free_buffers() < 2 && clock.elapsed() < 2000) QThread::msleep(5);
    EXPECT_GE(sound.queue().free_buffers(), 2);
    // Eight buffers are 204.8 ms of sound: they do not all come back at once.
    EXPECT_GT(clock.elapsed(), 20);
}

TEST(SoundPacing, WithoutADeviceTheClockGivesOneBufferPer25ms) {
    test_files::TempDir dir;
    MainWindow w; // not started: no sound device is open
    Machine& mc = w.machine();
    w.session().folder = dir.path();
    // The ROM is zeros: the processor runs NOPs, and the flash counter
    // counts every cycle run (102 400 per buffer at 4 MHz).
    const int before = mc.m.flash_counter;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 130) {
        w.timer_tick();
        QThread::msleep(1);
    }
    const int buffers = (mc.m.flash_counter - before + 51200) / 102400;
    EXPECT_GE(buffers, 3); // 130 ms are five buffers; a busy machine may lag a little
    EXPECT_LE(buffers, 6);
}

} // namespace
