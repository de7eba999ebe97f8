// The emulated screen: the frame buffer's picture scaled into the widget,
// nearest neighbour or sharp-bilinear. In the window it keeps the emulated
// screen's shape (black bars fill the rest); in full-screen mode it fills the
// screen; integer scaling keeps it to whole multiples.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "frontend/screen_fit.h"
#include "frontend/shell_commands.h"

struct FrameBuffer;
class QKeyEvent;

class ScreenWidget : public QWidget {
    Q_OBJECT
  public:
    explicit ScreenWidget(QWidget* parent = nullptr);

    // (Re)creates the picture; false when it cannot be had.
    bool setup();
    // Takes the finished frame; double_height: only rows 5-139 are shown,
    // each twice as high (MAT bit 7).
    void present(const FrameBuffer& frame, bool double_height);

    // The size the zoom settings ask for (the widget's size hint).
    void set_zoom_size(ScreenSize size);
    void set_stretch(bool stretch) {
        stretch_ = stretch;
        update();
    }
    void set_display_options(DisplayOptions options) {
        options_ = options;
        update();
    }
    QSize sizeHint() const override { return {zoom_size_.width, zoom_size_.height}; }
    // Where the picture goes in the widget.
    QRect picture_rect() const;
    const QImage& picture() const { return image_; }

    // Every key press and release (Tab included) goes here, not to Qt's focus
    // handling.
    std::function<void(QKeyEvent*, bool pressed)> on_key;

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    QImage image_;
    bool double_height_ = false;
    bool stretch_ = false;
    ScreenSize zoom_size_{672, 540};
    DisplayOptions options_;
    QImage prescaled_; // the sharp-bilinear filter's first, whole-factor step
};
