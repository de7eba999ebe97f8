/*
 * Splits a text resource into lines and shows them in a scrolling list that fills its own window.
 * create_help_window picks the resource from the shell's language, reads it whole, passes the
 * bytes through help_lines and adds the result to the list. When no resource matches or the file
 * cannot be opened, the window still appears, with an empty list. Closing it tells the shell.
 */
#include "ui/help_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/dialog_units.h"
#include "ui/resources.h"
#include "ui/tool_widgets.h"

namespace {

// A list that shows lines and nothing more: no current line is drawn, and
// the arrow and page keys scroll it, as the mouse wheel does.
class LineList : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    // Keys move the scroll bar directly, because the base class would move the current item, which
    // is not drawn here. A handled key is accepted so that it goes no further.
    void keyPressEvent(QKeyEvent* event) override {
        QScrollBar* bar = verticalScrollBar();
        switch (event->key()) {
        case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
        case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
        default: QListWidget::keyPressEvent(event); return;
        }
        event->accept();
    }
};

// Draws entries without the focus frame by clearing that flag after the base class has filled in
// the style option; cleared earlier, it could be set again.
class PlainLines : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

class HelpWindow : public QWidget {
  public:
    HelpWindow(Shell& shell, QWidget* owner) : QWidget(owner, Qt::Window), shell_(shell) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        shell_.tool_window_closed(ToolWindow::help);
        event->accept();
    }

  private:
    Shell& shell_;
};

} // namespace

QString help_resource(Language language) {
    switch (language) {
    case Language::french: return QStringLiteral(":/help/help_fr.txt");
    case Language::english: return QStringLiteral(":/help/help_en.txt");
    default: return {};
    }
}

// For "a", CR, LF, "b" the first pass has end 2, stop 1 and next 3 and gives "a"; the second finds
// no LF, so end and next are both 4, and gives "b". A text that ends with LF gets no extra empty
// entry, since start then equals the size.
QStringList help_lines(const QByteArray& text) {
    QByteArray shown = text;
    const qsizetype nul = shown.indexOf('\0');
    if (nul >= 0) shown.truncate(nul);
    QStringList lines;
    qsizetype start = 0;
    while (start < shown.size()) {
        qsizetype end = shown.indexOf('\n', start);
        const qsizetype next = end < 0 ? shown.size() : end + 1;
        if (end < 0) end = shown.size();
        qsizetype stop = end;
        // The test against start keeps an empty line from looking at the byte before it.
        if (stop > start && shown[stop - 1] == '\r') --stop;
        lines.push_back(QString::fromUtf8(shown.constData() + start, stop - start));
        start = next;
    }
    return lines;
}

QWidget* create_help_window(Shell& shell) {
    auto* window = new HelpWindow(shell, shell.main_widget());
    window->setObjectName(QStringLiteral("tavrilhelp"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(shell.text(TextId::help_title));

    auto* list = new LineList(window);
    list->setItemDelegate(new PlainLines(list));
    list->setObjectName(control_name(HelpControl::lines));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the list measure one entry for all, which holds because each is a single line in the
    // same font.
    list->setUniformItemSizes(true);
    // The text is laid out in columns with spaces.
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    init_tavril_resources();
    const QString resource = help_resource(shell.language());
    if (!resource.isEmpty()) {
        QFile file(resource);
        if (file.open(QIODevice::ReadOnly)) list->addItems(help_lines(file.readAll()));
    }

    // The list fills the client area and follows its size.
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);

    const DialogUnits du(window->font());
    window->resize(du.x(290), du.y(219));
    window->show();
    return window;
}
