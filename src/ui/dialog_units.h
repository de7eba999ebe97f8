// Dialog units to pixels: every window lays its controls out from the
// positions and sizes given in dialog units, converted here from the average
// character size of the dialog's font (a horizontal unit is a quarter of the
// average character width, a vertical one an eighth of the character height).
#pragma once

#include <QFont>
#include <QRect>

class QWidget;

struct DialogUnits {
    double x_scale = 1.5;   // pixels per horizontal dialog unit
    double y_scale = 1.625; // pixels per vertical dialog unit

    explicit DialogUnits(const QFont& font);
    int x(int units) const;
    int y(int units) const;
    // A rectangle given as position and size in dialog units.
    QRect rect(int left, int top, int width, int height) const;
    // Places w at that rectangle.
    void place(QWidget* w, int left, int top, int width, int height) const;
};
