/*
 * Backs list boxes whose rows show one text and hold another. fill_listing displays each line with
 * its tabs expanded and stores the untouched line beside it; selected_lines gives back the stored
 * text, so a copy keeps its tabs. Both pass text through the UTF-8 conversions at the end. The
 * rest are helpers for control names, the listing font and upper-case input.
 */
#include "ui/tool_widgets.h"

#include <QFontDatabase>
#include <QListWidget>

#include "frontend/debugger.h"

QString control_name(int number) { return QStringLiteral("ctl_%1").arg(number); }

QValidator::State UpperCaseValidator::validate(QString& input, int& pos) const {
    (void)pos;
    input = input.toUpper();
    return Acceptable;
}

QFont listing_font() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(13);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

void fill_listing(QListWidget* list, const std::vector<std::string>& lines, int tab_stop) {
    list->setUpdatesEnabled(false);
    list->clear();
    for (const std::string& line : lines) {
        auto* item = new QListWidgetItem(from_utf8(expand_tabs(line, tab_stop)));
        item->setData(Qt::UserRole, from_utf8(line));
        list->addItem(item);
    }
    if (list->count() > 0) {
        list->setCurrentRow(0);
        list->item(0)->setSelected(true);
    }
    list->setUpdatesEnabled(true);
}

std::vector<std::string> selected_lines(const QListWidget* list) {
    std::vector<std::string> lines;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (item->isSelected()) lines.push_back(to_utf8(item->data(Qt::UserRole).toString()));
    }
    return lines;
}

QString from_utf8(const std::string& s) {
    // The length is passed, so a zero byte inside the text does not end it.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string to_utf8(const QString& s) { return s.toUtf8().toStdString(); }
