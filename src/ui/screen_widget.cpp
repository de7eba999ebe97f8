/*
 * Keeps a copy of the last frame as an image and paints it scaled into the widget, while passing
 * key events to the on_key callback. setup() must succeed before present() has any effect; until
 * then the picture area is painted black. Each change of frame, zoom or options only asks for a
 * repaint, and paintEvent works out the placement afresh.
 */
#include "ui/screen_widget.h"

#include <QKeyEvent>
#include <QPainter>

#include <cstring>

#include "video/framebuffer.h"

ScreenWidget::ScreenWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent has to cover the whole widget, bars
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
    // One block copy works because an RGB32 row is 4 bytes a pixel, without padding.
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
    // The :: picks the free function; the method of the same name would hide it.
    const PictureRect r = ::picture_rect({width(), height()}, stretch_, options_.integer_scaling);
    return {r.x, r.y, r.width, r.height};
}

bool ScreenWidget::event(QEvent* e) {
    // Caught here because QWidget::event would use Tab to move the focus.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        if (on_key) on_key(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
        e->accept();
        return true;
    }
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
    if (!options_.smooth || target.size() == source.size()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(target, image_, source);
        return;
    }
    // Sharp-bilinear: whole-factor enlargement first, then a smooth scaling
    // that only blends the edges of the dots.
    const ScreenSize big =
        sharp_prescale_size({source.width(), source.height()}, {target.width(), target.height()});
    // Cutting out the source rows first keeps hidden rows from blending in at the edges.
    prescaled_ = image_.copy(source).scaled(big.width, big.height, Qt::IgnoreAspectRatio,
                                            Qt::FastTransformation);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, prescaled_);
}
