/*
 * Paints the recorder, single keys and the keyboard case from vector shapes, so they follow the
 * size of the target. The recorder is drawn in fixed picture units that the painter scales, while
 * a key and the case work out their measures from the rectangle given. A key's slot first goes
 * through key_image_slot, and the result selects its colours and its arrow or legend. Shapes are
 * laid from back to front, so the order of the calls decides what stays visible. Each picture
 * saves the painter and restores it at the end.
 */
#include "ui/tool_pictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

#include "devices/keyboard.h"

namespace {

// Colours are written 0xRRGGBB. fromRgb ignores the alpha byte, so they are all opaque.
QColor rgb(unsigned v) { return QColor::fromRgb(v); }

// Leaves its pen and brush set on the painter; code that draws other shapes afterwards must choose
// its own.
void rounded(QPainter& p, const QRectF& r, double radius, const QBrush& fill, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// The gradient is fixed to the coordinates of r, not to the shape painted with it, so pass the
// rectangle that will be filled.
QLinearGradient vertical(const QRectF& r, unsigned top, unsigned bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, rgb(top));
    g.setColorAt(1, rgb(bottom));
    return g;
}

// The size is px rounded, but at least 1, because QFont does not accept a pixel size of 0. Spacing
// is a percentage: 100 is normal, 160 sets the letters wider.
void text_at(QPainter& p, const QRectF& r, const QString& text, unsigned colour, double px,
             bool bold, Qt::Alignment align = Qt::AlignCenter, double spacing = 100) {
    QFont f;
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    f.setBold(bold);
    f.setLetterSpacing(QFont::PercentageSpacing, spacing);
    p.setFont(f);
    p.setPen(rgb(colour));
    p.drawText(r, align, text);
}

// The bright spot lies r/3 left of and above the centre, as if lit from there. With r = 2.4 that
// is 0.8 each way.
void screw(QPainter& p, QPointF c, double r) {
    QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.4);
    g.setColorAt(0, rgb(0xe6e8eb));
    g.setColorAt(1, rgb(0x6d7178));
    p.setPen(QPen(rgb(0x2a2c30), 0.8));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(rgb(0x3a3d42), 1.0));
    p.drawLine(c + QPointF(-r * 0.6, r * 0.3), c + QPointF(r * 0.6, -r * 0.3));
}

void reel(QPainter& p, QPointF c, double r) {
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x4a3526));
    p.drawEllipse(c, r, r);
    p.setBrush(rgb(0xf3f0e8));
    p.drawEllipse(c, r * 0.45, r * 0.45);
    p.setBrush(rgb(0x2a2c30));
    // Six dots, 60 degrees apart, on a circle of 0.3 r. With their own radius of 0.08 r they reach
    // 0.38 r, inside the pale hub of 0.45 r.
    for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3;
        p.drawEllipse(c + QPointF(std::cos(a), std::sin(a)) * r * 0.3, r * 0.08, r * 0.08);
    }
}

} // namespace

void draw_recorder_picture(QPainter& p, const QRectF& target) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Moving before scaling keeps the target's corner in the caller's units; from here on
    // everything is in picture units. A target of other proportions stretches the picture.
    p.translate(target.topLeft());
    p.scale(target.width() / recorder_picture_width, target.height() / recorder_picture_height);

    // The case.
    const QRectF body(3, 3, 294, 434);
    rounded(p, body, 20, vertical(body, 0x565b63, 0x2a2d32), QPen(rgb(0x1c1e21), 2));
    rounded(p, body.adjusted(3, 3, -3, -3), 17, Qt::NoBrush, QPen(rgb(0x757b84), 1));

    // Speaker grille.
    const QRectF grille(20, 15, 260, 80);
    rounded(p, grille, 12, vertical(grille, 0x1d1f22, 0x2b2e33), QPen(rgb(0x15171a), 1.5));
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x0e0f11));
    // Every other row is shifted by half a step of 8. At y = 25, 25 / 8 gives 3, which is odd, so
    // x starts at 36; at y = 33 it gives 4 and x starts at 32.
    for (double y = 25; y < 90; y += 8)
        for (double x = 32 + (static_cast<int>(y) / 8 % 2) * 4; x < 272; x += 8)
            p.drawEllipse(QPointF(x, y), 2.0, 2.0);
    text_at(p, QRectF(20, 96, 260, 12), QStringLiteral("TAVRIL  K7"), 0xc9ced6, 9, true,
            Qt::AlignCenter, 160);

    // Counter, winding and speed strip.
    const QRectF strip(76, 110, 200, 26);
    rounded(p, strip, 6, rgb(0x1b1d20), QPen(rgb(0x0f1012), 1));
    rounded(p, QRectF(82.5, 112.5, 39, 21), 3, rgb(0x0b0c0d), QPen(rgb(0xaab0b8), 1.2));

    // The cassette behind its window.
    const QRectF bay(24, 140, 252, 158);
    rounded(p, bay, 8, vertical(bay, 0x121315, 0x2c2f34), QPen(rgb(0x0d0e10), 2));
    const QRectF shell(31, 143.5, 238, 151);
    rounded(p, shell, 7, vertical(shell, 0xe9e4d6, 0xc9c2b0), QPen(rgb(0x8e8775), 1));
    for (QPointF c :
         {QPointF(35.5, 148), QPointF(264.5, 148), QPointF(35.5, 290), QPointF(264.5, 290)})
        screw(p, c, 2.4);
    const QRectF tape_window(92, 276.5, 116, 15.5);
    rounded(p, tape_window, 4, rgb(0x2b2620), QPen(rgb(0x6e6758), 1));
    p.setPen(QPen(rgb(0x4a3526), 2.4));
    p.drawLine(QPointF(110, 290.5), QPointF(190, 290.5));
    // The reels go over the ends of the tape line. Centred at 284.2 with radius 6.6 they span
    // 277.6 to 290.8, within the window's 276.5 to 292.
    reel(p, QPointF(112, 284.2), 6.6);
    reel(p, QPointF(188, 284.2), 6.6);

    // Keys: load and unload lie where the panel's buttons are; stop and play
    // between them.
    const QRectF bed(24, 300, 252, 24);
    rounded(p, bed, 5, rgb(0x17181b), QPen(rgb(0x0d0e10), 1));
    for (double x : {117.0, 152.0}) {
        const QRectF key(x, 302.5, 31, 19);
        rounded(p, key, 3, vertical(key, 0xd7dbe0, 0x8f959d), QPen(rgb(0x3a3d42), 1));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x33363b));
    // Centred on the first key: 128.5 + 4 equals 117 + 15.5. The triangle is centred on the second
    // key in the same way, from 163 to 172 around 167.5.
    p.drawRect(QRectF(128.5, 308, 8, 8));
    QPainterPath play;
    play.moveTo(163, 307);
    play.lineTo(172, 312);
    play.lineTo(163, 317);
    play.closeSubpath();
    p.drawPath(play);

    // Lower panel: level meter, tone slider, the write tab and block keys.
    const QRectF lower(20, 332, 260, 96);
    rounded(p, lower, 10, vertical(lower, 0x2f3237, 0x23262a), QPen(rgb(0x16171a), 1.2));
    const QRectF meter(32, 342, 116, 58);
    rounded(p, meter, 5, vertical(meter, 0xf4eedc, 0xdcd3b8), QPen(rgb(0x9c9276), 1.2));
    p.setPen(QPen(rgb(0x4b463a), 1));
    p.setBrush(Qt::NoBrush);
    const QPointF pivot(90, 398);
    // drawArc counts in sixteenths of a degree, counter-clockwise from the right: this arc starts
    // at 35 degrees and covers 110, ending at 145.
    p.drawArc(QRectF(pivot.x() - 44, pivot.y() - 44, 88, 88), 35 * 16, 110 * 16);
    for (int k = 0; k <= 10; ++k) {
        // Ten steps of 11 degrees cover the same arc, from 35 at k = 0 to 145 at k = 10. The sine
        // is negated because y grows downwards.
        const double a = (35 + k * 11) * M_PI / 180;
        const QPointF d(std::cos(a), -std::sin(a));
        p.setPen(QPen(k >= 8 ? rgb(0xc0392b) : rgb(0x4b463a), k % 5 == 0 ? 1.6 : 1));
        // Ticks run inwards from the arc's radius of 44; those at k = 0, 5 and 10 are longer,
        // reaching 36 instead of 39.
        p.drawLine(pivot + d * 44, pivot + d * (k % 5 == 0 ? 36 : 39));
    }
    p.setPen(QPen(rgb(0x1f1f1f), 1.4));
    // The needle stands at 1.95 radians, about 112 degrees, and its length of 42 stops just short
    // of the arc.
    p.drawLine(pivot, pivot + QPointF(std::cos(1.95), -std::sin(1.95)) * 42);
    text_at(p, QRectF(36, 372, 30, 10), QStringLiteral("VU"), 0x4b463a, 8, true);

    // Tone slider and a level wheel.
    rounded(p, QRectF(168, 352, 96, 6), 3, rgb(0x101113), Qt::NoPen);
    rounded(p, QRectF(200, 346, 12, 18), 2, vertical(QRectF(200, 346, 12, 18), 0xe3e6ea, 0x8a9098),
            QPen(rgb(0x2a2c30), 1));
    const QRectF wheel(168, 374, 96, 18);
    rounded(p, wheel, 4, vertical(wheel, 0x1b1d20, 0x3a3d43), QPen(rgb(0x101113), 1));
    p.setPen(QPen(rgb(0x5c6169), 1));
    for (double x = 172; x < 262; x += 5) p.drawLine(QPointF(x, 377), QPointF(x, 389));

    // The write tab and the two block keys sit in recesses.
    rounded(p, QRectF(36, 411, 24, 25), 4, rgb(0x141517), QPen(rgb(0x0b0c0d), 1));
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0xd63a2f));
    p.drawEllipse(QPointF(70, 423.8), 4.2, 4.2);
    rounded(p, QRectF(114, 411, 74, 25), 4, rgb(0x141517), QPen(rgb(0x0b0c0d), 1));
    p.setPen(QPen(rgb(0x6a7078), 1));
    p.drawLine(QPointF(151, 415), QPointF(151, 432));
    for (QPointF c : {QPointF(212, 424), QPointF(230, 424), QPointF(248, 424)}) {
        p.setPen(QPen(rgb(0x0b0c0d), 1));
        p.setBrush(rgb(0x44484f));
        p.drawEllipse(c, 3.5, 3.5);
    }
    p.restore();
}

namespace {

enum class KeyStyle { plain, grey, red };

// Expects a slot already mapped by key_image_slot, so a joystick direction gets the grey of its
// arrow key. Slots not listed are plain.
KeyStyle key_style(int slot) {
    switch (slot) {
    case 11: return KeyStyle::red; // DELTA
    case 0:
    case 18:
    case 21:
    case 34:
    case 46:
    case 47:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 60:
    case 61:
    case 62: return KeyStyle::grey;
    default: return KeyStyle::plain;
    }
}

// Replaces the table's name where the key shows something else. Slot 59 gives an empty string,
// which makes draw_key_image skip the text. The default indexes key_slots unchecked, so the slot
// must be a valid one.
QString key_legend(int slot) {
    switch (slot) {
    case 15: return QStringLiteral("..");
    case 32: return QStringLiteral("\u00d7");
    case 33: return QStringLiteral("\u00f7");
    case 54: return QStringLiteral("MIN");
    case 58:
    case 60: return QStringLiteral("MAJ");
    case 59: return QString();
    default: return QString::fromUtf8(key_slots[static_cast<std::size_t>(slot)].name);
    }
}

// An arrow for HAUT, BAS, GAUCHE and DROITE (0 up, 1 down, 2 left, 3 right).
void draw_arrow(QPainter& p, const QRectF& face, int direction, const QColor& colour) {
    // Taken from the shorter side, so the arrow keeps its shape on a wide key.
    const double s = std::min(face.width(), face.height()) * 0.32;
    const QPointF c = face.center();
    QPainterPath path;
    const std::array<QPointF, 3> up = {QPointF(0, -s), QPointF(s * 0.9, s * 0.5),
                                       QPointF(-s * 0.9, s * 0.5)};
    for (std::size_t k = 0; k < up.size(); ++k) {
        // Each corner of the upward arrow is mirrored or turned. The tip (0, -s) becomes (0, s)
        // for down, (-s, 0) for left and (s, 0) for right.
        QPointF v = up[k];
        if (direction == 1) v = QPointF(v.x(), -v.y());
        if (direction == 2) v = QPointF(v.y(), v.x());
        if (direction == 3) v = QPointF(-v.y(), v.x());
        if (k == 0)
            path.moveTo(c + v);
        else
            path.lineTo(c + v);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

} // namespace

// Gives the slot whose image is drawn: a keyboard slot stands for itself, a joystick slot borrows
// a keyboard key, and anything out of range gives -1.
int key_image_slot(int slot) {
    if (slot >= 0 && slot < first_joystick_slot) return slot;
    if (slot >= first_joystick_slot && slot < key_slot_count) {
        // The remainder drops the pad number, so all pads share the same images. The second pad's
        // east, first_joystick_slot + joystick_slots_per_pad + 1, leaves 1 and gives 62.
        switch ((slot - first_joystick_slot) % joystick_slots_per_pad) {
        case 0: return 56; // north: HAUT
        case 1: return 62; // east: DROITE
        case 2: return 57; // south: BAS
        case 3: return 61; // west: GAUCHE
        default: return delta_slot;
        }
    }
    return -1;
}

void draw_key_image(QPainter& p, const QRectF& rect, int slot, bool down) {
    slot = key_image_slot(slot);
    // Leaves before save(), so that save and restore stay paired.
    if (slot < 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const KeyStyle style = key_style(slot);
    // The plain colours; the grey and red styles replace all five.
    unsigned side_top = 0x2a2c30, side_bottom = 0x141517, face_top = 0x484c53,
             face_bottom = 0x34373c, ink = 0xf4f4f2;
    if (style == KeyStyle::grey) {
        side_top = 0x8b9098, side_bottom = 0x4e5258, face_top = 0xc5c9cf, face_bottom = 0xa6abb2;
        ink = 0x202226;
    } else if (style == KeyStyle::red) {
        side_top = 0x8e2a22, side_bottom = 0x51150f, face_top = 0xd0483c, face_bottom = 0xb3352a;
        ink = 0xffffff;
    }
    const double h = rect.height();
    const double w = rect.width();
    const double radius = std::min(w, h) * 0.16;
    // Half a unit inwards, so the outline, one unit wide and centred on the edge, stays within
    // rect.
    const QRectF cap = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    rounded(p, cap, radius, vertical(cap, side_top, side_bottom), QPen(rgb(0x0c0d0e), 1));
    // The top face: set back from the lower edge while up, sunk while pressed.
    const double side = std::max(1.5, w * 0.07);
    // With h = 40, the face of a raised key starts 2 below the cap's top and ends 6.8 above its
    // bottom; pressed, it starts at 4.8 and ends at 2.4, so it seems to move down.
    const QRectF face = down ? cap.adjusted(side * 0.8, h * 0.12, -side * 0.8, -h * 0.06)
                             : cap.adjusted(side, h * 0.05, -side, -h * 0.17);
    QLinearGradient g = vertical(face, face_top, face_bottom);
    if (down) {
        // Setting a colour at an existing position replaces it. A factor of 118 divides the
        // brightness by 1.18.
        g.setColorAt(0, rgb(face_top).darker(118));
        g.setColorAt(1, rgb(face_bottom).darker(118));
    }
    // lighter(100) leaves the colour as it is, so only a raised key has a brighter rim.
    rounded(p, face, radius * 0.8, g, QPen(rgb(side_top).lighter(down ? 100 : 125), 0.8));

    const QColor ink_colour = down ? rgb(ink).darker(110) : rgb(ink);
    // The four arrow keys, and with them the joystick directions that key_image_slot mapped here,
    // get a drawn arrow instead of a legend.
    if (slot == 56 || slot == 57 || slot == 61 || slot == 62) {
        const int direction = slot == 56 ? 0 : slot == 57 ? 1 : slot == 61 ? 2 : 3;
        draw_arrow(p, face, direction, ink_colour);
    } else {
        const QString legend = key_legend(slot);
        if (!legend.isEmpty()) {
            QFont f;
            f.setBold(true);
            // Legends of one or two characters are set larger: on a face 30 high they start at 18
            // pixels, longer ones at 12.
            double px = face.height() * (legend.size() <= 2 ? 0.62 : 0.42);
            f.setPixelSize(std::max(1, static_cast<int>(px)));
            // Smaller until it fits the face.
            while (px > 5 && QFontMetricsF(f).horizontalAdvance(legend) > face.width() * 0.88) {
                // The loop runs only while px is above 5, so the truncated size never drops below
                // 4, even if the legend is still too wide.
                px -= 0.5;
                f.setPixelSize(static_cast<int>(px));
            }
            p.setFont(f);
            p.setPen(ink_colour);
            p.drawText(face, Qt::AlignCenter, legend);
        }
    }
    p.restore();
}

// The wells use the same coordinates as target. With a well_count of 0 the array is not read and
// no key plate is drawn.
void draw_keyboard_picture(QPainter& p, const QRectF& target, const QRectF* wells, int well_count) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The case, in the target's own coordinates so the wells fit the buttons.
    const double sx = target.width() / keyboard_picture_width;
    // The factors are applied to each measure instead of to the painter, which would also scale
    // the wells.
    const double sy = target.height() / keyboard_picture_height;
    const QRectF body = target.adjusted(2 * sx, 2 * sy, -2 * sx, -2 * sy);
    rounded(p, body, 14 * sx, vertical(body, 0x3a3e45, 0x1f2226), QPen(rgb(0x101113), 2 * sx));
    rounded(p, body.adjusted(3 * sx, 3 * sy, -3 * sx, -3 * sy), 12 * sx, Qt::NoBrush,
            QPen(rgb(0x5a6069), sx));
    // A coloured band along the top edge.
    const QRectF band(target.left() + 18 * sx, target.top() + 9 * sy, target.width() - 36 * sx,
                      5 * sy);
    // This gradient runs from left to right, which vertical() cannot give.
    QLinearGradient stripe(band.topLeft(), band.topRight());
    stripe.setColorAt(0.0, rgb(0xc0392b));
    stripe.setColorAt(0.5, rgb(0xe67e22));
    stripe.setColorAt(1.0, rgb(0xf1c40f));
    rounded(p, band, 2 * sy, stripe, Qt::NoPen);
    // The key plate around all the wells.
    QRectF plate;
    // Grows to the smallest rectangle around all the wells: two that span 10 to 30 and 50 to 70
    // across give 10 to 70.
    for (int k = 0; k < well_count; ++k) plate = plate.isNull() ? wells[k] : plate.united(wells[k]);
    if (!plate.isNull()) {
        plate = plate.adjusted(-8 * sx, -6 * sy, 8 * sx, 4 * sy);
        rounded(p, plate, 8 * sx, vertical(plate, 0x15171a, 0x202328), QPen(rgb(0x0b0c0d), sx));
    }
    // Each recess is 2 picture units larger than its well on every side and must follow the plate,
    // which would otherwise cover it.
    for (int k = 0; k < well_count; ++k) {
        rounded(p, wells[k].adjusted(-2 * sx, -2 * sy, 2 * sx, 2 * sy), 4 * sx, rgb(0x0c0d0f),
                Qt::NoPen);
    }
    // The name plate under the keys, at the right.
    const QRectF name(target.right() - 170 * sx, target.bottom() - 19 * sy, 150 * sx, 14 * sy);
    text_at(p, name, QStringLiteral("VG 5000"), 0xd9dde3, 12 * sy, true,
            Qt::AlignRight | Qt::AlignVCenter, 130);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x27ae60));
    // Both radii use sx, so the dot stays round when the two factors differ.
    p.drawEllipse(QPointF(target.left() + 26 * sx, target.bottom() - 12 * sy), 3 * sx, 3 * sx);
    p.restore();
}
