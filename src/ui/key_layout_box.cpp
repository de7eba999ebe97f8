/*
 * Fills a drop-down list from the items table and translates between its rows and key layouts. A
 * row number is an index into items, so the rows must keep the table's order. make_key_layout_box
 * leaves the labels empty; set_key_layout_texts has to follow before the list is readable.
 */
#include "ui/key_layout_box.h"

#include <array>

namespace {

struct Item {
    KeyLayout layout;
    TextId text;
};

constexpr std::array<Item, 3> items = {{
    {KeyLayout::azerty, TextId::key_layout_azerty},
    {KeyLayout::qwerty, TextId::key_layout_qwerty},
    {KeyLayout::character, TextId::key_layout_character},
}};

} // namespace

QComboBox* make_key_layout_box(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setFocusPolicy(Qt::NoFocus);
    for (const Item& item : items) box->addItem(QString(), static_cast<int>(item.layout));
    return box;
}

void set_key_layout_texts(QComboBox* box, Shell& shell) {
    for (std::size_t i = 0; i < items.size(); ++i)
        box->setItemText(static_cast<int>(i), shell.text(items[i].text));
}

KeyLayout chosen_key_layout(const QComboBox* box) {
    // currentIndex is -1 when nothing is chosen; that gives AZERTY.
    const int index = box->currentIndex();
    return index >= 0 && index < static_cast<int>(items.size())
               ? items[static_cast<std::size_t>(index)].layout
               : KeyLayout::azerty;
}

void show_key_layout(QComboBox* box, KeyLayout layout) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].layout == layout) box->setCurrentIndex(static_cast<int>(i));
}
