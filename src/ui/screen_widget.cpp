/*
 * Keeps its own copy of the last frame and paints it, scaled, whenever Qt asks, while key events
 * go to the on_key callback. setup() has to create the image first: until then present() drops
 * frames and the picture area is painted black.
 */
#include "ui/screen_widget.h"

#include <QKeyEvent>
#include <QPainter>

#include <cstring>

#include "video/framebuffer.h"

ScreenWidget::ScreenWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent must cover the whole widget itself, bars
    // included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(84, 68);
}

bool ScreenWidget::setup() {
    image_ = QImage(FrameBuffer::width, FrameBuffer::height, QImage::Format_RGB32);
    if (image_.isNull()) return false;
    image_.fill(Qt::black);
    return true;
}

void ScreenWidget::present(const FrameBuffer& frame, bool double_height) {
    if (image_.isNull() || !frame.valid()) return;
    // One block copy works because RGB32 rows are 32 bits a pixel with no padding between them.
    std::memcpy(image_.bits(), frame.pixels.data(), frame.pixels.size() * sizeof(uint32_t));
    double_height_ = double_height;
    update();
}

void ScreenWidget::set_zoom_size(ScreenSize size) {
    zoom_size_ = size;
    updateGeometry();
    update();
}

QRect ScreenWidget::picture_rect() const {
    if (stretch_ || zoom_size_.width <= 0 || zoom_size_.height <= 0) return rect();
    // The largest rectangle of the zoom's shape, centred.
    const int w = width();
    const int h = height();
    // Compares the two shapes by cross-multiplying, without fractions. Zoom 672x540 in an 800x540
    // widget: 432000 against 362880, so height is the limit; the picture is 362880 / 540 = 672
    // wide and starts at x = (800 - 672) / 2 = 64.
    const long long by_width = static_cast<long long>(w) * zoom_size_.height;
    const long long by_height = static_cast<long long>(h) * zoom_size_.width;
    if (by_width <= by_height) {
        const int ph = static_cast<int>(by_width / zoom_size_.width);
        return {0, (h - ph) / 2, w, ph};
    }
    const int pw = static_cast<int>(by_height / zoom_size_.height);
    return {(w - pw) / 2, 0, pw, h};
}

bool ScreenWidget::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        if (on_key) on_key(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
        e->accept();
        return true;
    }
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead of
    // firing a shortcut.
    if (e->type() == QEvent::ShortcutOverride &&
        !(static_cast<QKeyEvent*>(e)->modifiers() & Qt::AltModifier)) {
        // Keys are the machine's; only Alt combinations reach the menu bar.
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void ScreenWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect target = picture_rect();
    if (target != rect()) {
        // Black bars around the picture.
        p.fillRect(rect(), Qt::black);
    }
    if (image_.isNull()) {
        p.fillRect(target, Qt::black);
        return;
    }
    const QRect source = double_height_ ? QRect(0, 5, FrameBuffer::width, 135)
                                        : QRect(0, 0, FrameBuffer::width, FrameBuffer::height);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, image_, source);
}
