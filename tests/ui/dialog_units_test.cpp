// Dialog units follow the font: a bigger font gives a bigger layout, in
// proportion, and a rectangle is its four converted numbers.
#include "ui/dialog_units.h"

#include <QFont>
#include <QWidget>

#include <gtest/gtest.h>

TEST(DialogUnits, ScaleWithTheFontAndPlaceWidgets) {
    QFont small;
    small.setPixelSize(10);
    QFont big;
    big.setPixelSize(20);
    const DialogUnits a(small);
    const DialogUnits b(big);
    EXPECT_GT(a.x(100), 0);
    EXPECT_GT(a.y(100), 0);
    EXPECT_NEAR(b.x(400), 2 * a.x(400), 40);
    EXPECT_NEAR(b.y(400), 2 * a.y(400), 40);
    EXPECT_EQ(a.rect(4, 8, 40, 16), QRect(a.x(4), a.y(8), a.x(40), a.y(16)));
    QWidget w;
    a.place(&w, 10, 20, 30, 40);
    EXPECT_EQ(w.geometry(), a.rect(10, 20, 30, 40));
}
