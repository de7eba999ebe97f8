// The choice of key layout as a drop-down list, shared by the settings dialog
// and the keyboard mapping window.
#pragma once

#include <QComboBox>

#include "frontend/key_layout.h"
#include "ui/shell.h"

// A list of the three layouts; it takes no keyboard focus, so that the key
// presses of the window it sits in go on reaching that window.
QComboBox* make_key_layout_box(QWidget* parent);
// The labels again in the current language, keeping the choice.
void set_key_layout_texts(QComboBox* box, Shell& shell);
KeyLayout chosen_key_layout(const QComboBox* box);
void show_key_layout(QComboBox* box, KeyLayout layout);
