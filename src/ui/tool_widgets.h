// Small pieces the tool windows share: controls named after their
// identifier, placed in dialog units, and list boxes of listing lines.
#pragma once

#include <QFont>
#include <QString>
#include <QValidator>

#include <string>
#include <type_traits>
#include <vector>

#include "ui/dialog_units.h"

class QListWidget;
class QWidget;

// A window's control identifiers: an enum class per window whose values are
// the controls' numbers.
template <class Id>
concept ControlId = std::is_enum_v<Id>;

// The object name of control number ("ctl_911"), by which tests find it.
QString control_name(int number);
// The object name of control id, or of the control `offset` numbers after it
// (the buttons of a row of keys follow their first one).
template <ControlId Id> QString control_name(Id id, int offset = 0) {
    return control_name(static_cast<int>(id) + offset);
}

// Creates a child of parent of type W and places it, without a name.
template <class W>
W* make_plain_control(QWidget* parent, const DialogUnits& du, int x, int y, int w, int h) {
    auto* c = new W(parent);
    du.place(c, x, y, w, h);
    return c;
}
// Creates a child of parent of type W named after id and places it.
template <class W, ControlId Id>
W* make_control(QWidget* parent, const DialogUnits& du, Id id, int x, int y, int w, int h) {
    auto* c = make_plain_control<W>(parent, du, x, y, w, h);
    c->setObjectName(control_name(id));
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
