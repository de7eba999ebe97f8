// Small pieces the tool windows share: controls named after their
// identifier, placed in dialog units, and list boxes of listing lines.
#pragma once

#include <QFont>
#include <QString>
#include <QValidator>

#include <string>
#include <vector>

#include "ui/dialog_units.h"

class QListWidget;
class QWidget;

// The object name of control id ("ctl_911"), by which tests find it.
QString control_name(int id);

// Creates a child of parent of type W named after id and places it.
template <class W>
W* make_control(QWidget* parent, const DialogUnits& du, int id, int x, int y, int w, int h) {
    auto* c = new W(parent);
    if (id != 0) c->setObjectName(control_name(id));
    du.place(c, x, y, w, h);
    return c;
}

// Turns typed letters to upper case.
class UpperCaseValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// A monospaced system font about 14 pixels high and 8 wide.
QFont listing_font();

// Replaces the list's lines: each shown with its tabs expanded to the stop,
// its own text kept in Qt::UserRole (what a copy takes). Selects the first.
void fill_listing(QListWidget* list, const std::vector<std::string>& lines, int tab_stop);
// The own texts of the selected lines, in list order.
std::vector<std::string> selected_lines(const QListWidget* list);

QString from_utf8(const std::string& s);
std::string to_utf8(const QString& s);
