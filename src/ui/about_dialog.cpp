#include "ui/about_dialog.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "tools/version.h"
#include "ui/dialog_units.h"

namespace {

// Ends with 2 for the close box and Escape, as the system's cancel does.
class AboutDialog : public QDialog {
  public:
    using QDialog::QDialog;
    void reject() override { done(2); }
};

// Sizes in dialog units.
constexpr int box_width = 330;
constexpr int box_height = 165;
constexpr int licence_left = 14;
constexpr int licence_top = 56;
constexpr int licence_width = 302;
constexpr int licence_height = 82;

QLabel* add_label(QWidget* parent, int id, const QString& text, Qt::Alignment align) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("ctl_%1").arg(id));
    label->setAlignment(align);
    return label;
}

} // namespace

std::unique_ptr<QDialog> make_about_dialog(Shell& shell) {
    auto dialog = std::make_unique<AboutDialog>(shell.main_widget());
    dialog->setObjectName(QStringLiteral("tavrilabout"));
    dialog->setWindowTitle(shell.text(1));
    dialog->setModal(true);
    const DialogUnits du(dialog->font());

    auto* upper = new QGroupBox(dialog.get());
    upper->setObjectName(QStringLiteral("ctl_700"));
    upper->setTitle(
        shell.text(2).replace(QStringLiteral("%s"), QString::fromStdString(version_string())));
    du.place(upper, 7, 4, 316, 42);
    du.place(add_label(dialog.get(), 702, shell.text(3), Qt::AlignCenter), 14, 16, 302, 10);
    du.place(add_label(dialog.get(), 703, shell.text(4), Qt::AlignCenter), 14, 30, 302, 10);

    // The licence is one long paragraph: the lower box grows with the
    // dialog when the font wraps it into more lines than its place holds,
    // so that none of it is cut off.
    auto* lower = new QGroupBox(shell.text(5), dialog.get());
    lower->setObjectName(QStringLiteral("ctl_704"));
    auto* licence = add_label(dialog.get(), 705, shell.text(6), Qt::AlignLeft | Qt::AlignTop);
    licence->setWordWrap(true);
    const QRect licence_rect = du.rect(licence_left, licence_top, licence_width, licence_height);
    const int needed = licence->heightForWidth(licence_rect.width());
    const int extra = std::max(0, needed - licence_rect.height());
    licence->setGeometry(licence_rect.adjusted(0, 0, 0, extra));
    lower->setGeometry(du.rect(7, 46, 316, 96).adjusted(0, 0, 0, extra));

    auto* ok = new QPushButton(QStringLiteral("&OK"), dialog.get());
    ok->setObjectName(QStringLiteral("ctl_1"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setGeometry(du.rect(140, 146, 50, 14).translated(0, extra));
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), [d = dialog.get()] { d->done(1); });
    ok->setFocus();

    dialog->setFixedSize(du.x(box_width), du.y(box_height) + extra);
    return dialog;
}

int run_about_dialog(Shell& shell) {
    const std::unique_ptr<QDialog> dialog = make_about_dialog(shell);
    return dialog->exec();
}
