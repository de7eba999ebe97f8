#include "ui/about_dialog.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "frontend/version.h"
#include "ui/dialog_units.h"
#include "ui/tool_widgets.h"

namespace {

// Ends with 2 for the close box and Escape, as the system's cancel does.
class AboutDialog : public QDialog {
  public:
    using QDialog::QDialog;
    void reject() override { done(2); }
};

QLabel* add_label(QGroupBox* box, AboutControl id, const QString& text, Qt::Alignment align) {
    auto* label = new QLabel(text, box);
    label->setObjectName(control_name(id));
    label->setAlignment(align);
    box->layout()->addWidget(label);
    return label;
}

QGroupBox* add_group(QDialog* dialog, AboutControl id, const QString& title,
                     const DialogUnits& du) {
    auto* box = new QGroupBox(title, dialog);
    box->setObjectName(control_name(id));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(du.x(6), du.y(4), du.x(6), du.y(4));
    layout->setSpacing(du.y(5));
    return box;
}

} // namespace

std::unique_ptr<QDialog> make_about_dialog(Shell& shell) {
    auto dialog = std::make_unique<AboutDialog>(shell.main_widget());
    dialog->setObjectName(QStringLiteral("tavrilabout"));
    dialog->setWindowTitle(shell.text(TextId::about_title));
    dialog->setModal(true);
    const DialogUnits du(dialog->font());

    auto* layout = new QVBoxLayout(dialog.get());
    layout->setContentsMargins(du.x(7), du.y(4), du.x(7), du.y(5));
    layout->setSpacing(du.y(4));

    // Upper box: the version as its title, two centred lines.
    const QString version = QString::fromStdString(version_string());
    QGroupBox* upper = add_group(dialog.get(), AboutControl::version_group,
                                 shell.text(TextId::about_version).replace("%s", version), du);
    add_label(upper, AboutControl::description, shell.text(TextId::about_description),
              Qt::AlignCenter);
    add_label(upper, AboutControl::project_page, shell.text(TextId::about_project_page),
              Qt::AlignCenter);
    layout->addWidget(upper);

    // Lower box: the licence, one long paragraph wrapped to the box. It takes
    // the height left; the dialog grows only when the font needs more lines
    // than 330 x 165 dialog units hold, so that none of it is cut off.
    QGroupBox* lower =
        add_group(dialog.get(), AboutControl::license_group, shell.text(TextId::about_license), du);
    QLabel* licence =
        add_label(lower, AboutControl::license_text, shell.text(TextId::about_license_text),
                  Qt::AlignLeft | Qt::AlignTop);
    licence->setWordWrap(true);
    layout->addWidget(lower, 1);

    auto* ok = new QPushButton(QStringLiteral("&OK"), dialog.get());
    ok->setObjectName(control_name(AboutControl::ok));
    ok->setDefault(true);
    ok->setFixedSize(du.x(50), du.y(14));
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), [d = dialog.get()] { d->done(1); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    ok->setFocus();

    const int width = du.x(330);
    const int height = std::max(du.y(165), layout->totalHeightForWidth(width));
    dialog->setFixedSize(width, height);
    return dialog;
}

int run_about_dialog(Shell& shell) {
    const std::unique_ptr<QDialog> dialog = make_about_dialog(shell);
    return dialog->exec();
}
