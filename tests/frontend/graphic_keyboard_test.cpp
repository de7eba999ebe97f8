// Keys pressed with the mouse: held keys, the shared shift bit and DELTA.
#include "frontend/graphic_keyboard.h"

#include <gtest/gtest.h>

namespace {

struct GraphicKeys : ::testing::Test {
    GraphicKeyboard kb;
    PortLatch latch{};
    GraphicKeys() { keyboard_release_all(latch); }
    uint8_t row(int r) { return latch[0x80 + r]; }
};

TEST_F(GraphicKeys, AKeyHeldWhileReleasedElsewhereThenClickedAway) {
    EXPECT_EQ(graphic_key_press(kb, latch, 0), KeyEffect::changed); // CTRL down, released off it
    EXPECT_EQ(row(0) & 0x40, 0);
    EXPECT_TRUE(kb.held(0));
    graphic_key_press(kb, latch, 22); // a click on A
    EXPECT_EQ(row(1) & 0x80, 0);
    graphic_key_release(kb, latch, 22);
    EXPECT_EQ(row(1) & 0x80, 0x80);
    EXPECT_EQ(row(0) & 0x40, 0);     // CTRL still down
    graphic_key_press(kb, latch, 0); // a click on CTRL releases it
    graphic_key_release(kb, latch, 0);
    EXPECT_EQ(row(0), 0xFF);
    EXPECT_FALSE(kb.held(0));
}

TEST_F(GraphicKeys, TheTwoShiftKeysShareTheirBit) {
    graphic_key_press(kb, latch, left_shift_slot); // held
    graphic_key_press(kb, latch, right_shift_slot);
    EXPECT_EQ(graphic_key_release(kb, latch, right_shift_slot), KeyEffect::none);
    EXPECT_EQ(row(0) & 0x04, 0); // shift still held
    graphic_key_press(kb, latch, left_shift_slot);
    EXPECT_EQ(graphic_key_release(kb, latch, left_shift_slot), KeyEffect::changed);
    EXPECT_EQ(row(0), 0xFF);
}

TEST_F(GraphicKeys, DeltaInterruptsOnPressOnly) {
    EXPECT_EQ(graphic_key_press(kb, latch, delta_slot), KeyEffect::raise_nmi);
    EXPECT_EQ(graphic_key_release(kb, latch, delta_slot), KeyEffect::none);
    EXPECT_EQ(graphic_key_press(kb, latch, 63), KeyEffect::invalid_slot); // joysticks are not here
    EXPECT_EQ(graphic_key_release(kb, latch, -1), KeyEffect::invalid_slot);
}

} // namespace
