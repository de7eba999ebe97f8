// What a row of text hands on to the rows below it (double size, the latched
// background, serial conceal and underline), compared between two copies of
// the video processor.
#pragma once

#include <gtest/gtest.h>

#include "video/ef9345.h"

inline ::testing::AssertionResult same_row_carry(const Ef9345State& a, const Ef9345State& b) {
    if (a.double_size != b.double_size)
        return ::testing::AssertionFailure() << "double size differs";
    if (a.latched_background != b.latched_background)
        return ::testing::AssertionFailure() << "latched background " << int{a.latched_background}
                                             << " against " << int{b.latched_background};
    if (a.serial_conceal != b.serial_conceal)
        return ::testing::AssertionFailure() << "serial conceal " << a.serial_conceal;
    if (a.serial_underline != b.serial_underline)
        return ::testing::AssertionFailure() << "serial underline " << a.serial_underline;
    return ::testing::AssertionSuccess();
}
