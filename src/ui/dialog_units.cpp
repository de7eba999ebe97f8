/*
 * Derives a horizontal and a vertical pixel scale from the font once, then rounds each converted
 * value by itself.
 */
#include "ui/dialog_units.h"

#include <QFontMetricsF>
#include <QWidget>

#include <cmath>

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetricsF fm(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double average = fm.horizontalAdvance(letters) / letters.size();
    // A font reporting no width keeps the default scale. An average of 7 pixels gives 1.75, so 50
    // units become 87.5, rounded to 88.
    if (average > 0) x_scale = average / 4.0;
    if (fm.height() > 0) y_scale = fm.height() / 8.0;
}

int DialogUnits::x(int units) const { return static_cast<int>(std::lround(units * x_scale)); }
int DialogUnits::y(int units) const { return static_cast<int>(std::lround(units * y_scale)); }

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    return {x(left), y(top), x(width), y(height)};
}

void DialogUnits::place(QWidget* w, int left, int top, int width, int height) const {
    w->setGeometry(rect(left, top, width, height));
}
