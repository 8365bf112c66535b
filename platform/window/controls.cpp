/*
 * Carries the program's calls on a control over to the Qt widget behind it. A method asks Widget()
 * for the widget and casts it to the Qt class it needs; with no widget, or one of another class, a
 * setter does nothing and a getter gives empty text or BF_UNCHECKED. Text is cp1252 on the
 * program's side and a QString on Qt's, and SetText and GetText cut the cp1252 form to the
 * control's limit in both directions.
 */
#include "platform/window/controls.h"

#include "platform/window/qt_support.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

void TControl::Show(bool visible) {
    if (QWidget* w = Widget())
        w->setVisible(visible);
}

void TControl::Enable(bool enabled) {
    if (QWidget* w = Widget())
        w->setEnabled(enabled);
}

void TControl::SetFocus() {
    if (QWidget* w = Widget())
        w->setFocus(Qt::OtherFocusReason);
}

namespace {
// The limit is one more than the characters kept: limit 5 leaves 4 of them, limit 1 leaves none,
// and 0 or less means no limit.
std::string Limited(std::string text, int limit) {
    if (limit > 0 && text.size() > static_cast<std::size_t>(limit - 1))
        text.resize(static_cast<std::size_t>(limit - 1));
    return text;
}
} // namespace

void TStatic::SetText(const std::string& cp1252) {
    QString text = ToQt(Limited(cp1252, limit_));
    if (auto* edit = qobject_cast<QLineEdit*>(Widget()))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(Widget()))
        label->setText(text);
}

std::string TStatic::GetText() const {
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(Widget()))
        text = edit->text();
    else if (auto* label = qobject_cast<QLabel*>(Widget()))
        text = label->text();
    return Limited(FromQt(text), limit_);
}

void TEdit::Clear() {
    if (auto* edit = qobject_cast<QLineEdit*>(Widget()))
        edit->clear();
}

void TEdit::Insert(const std::string& cp1252) {
    if (auto* edit = qobject_cast<QLineEdit*>(Widget()))
        edit->insert(ToQt(cp1252));
}

void TEdit::SetReadOnly(bool read_only) {
    if (auto* edit = qobject_cast<QLineEdit*>(Widget()))
        edit->setReadOnly(read_only);
}

unsigned TCheckBox::GetCheck() const {
    auto* button = qobject_cast<QAbstractButton*>(Widget());
    return button && button->isChecked() ? BF_CHECKED : BF_UNCHECKED;
}

void TCheckBox::SetCheck(unsigned state) {
    auto* button = qobject_cast<QAbstractButton*>(Widget());
    if (!button)
        return;
    // Any state other than BF_CHECKED counts as unchecked. Checking a button of an exclusive group
    // also unchecks the one checked before it, so the last SetCheck(BF_CHECKED) in a group wins.
    bool checked = state == BF_CHECKED;
    QButtonGroup* group = button->group();
    if (!checked && group && group->exclusive() && button->isChecked()) {
        // An exclusive group keeps one button checked; the program may clear them all.
        group->setExclusive(false);
        button->setChecked(false);
        group->setExclusive(true);
        return;
    }
    button->setChecked(checked);
}

std::string TComboBox::GetText() const {
    auto* combo = qobject_cast<QComboBox*>(Widget());
    return combo ? Limited(FromQt(combo->currentText()), limit_) : std::string();
}

void TComboBox::SetText(const std::string& cp1252) {
    if (auto* combo = qobject_cast<QComboBox*>(Widget()))
        combo->setEditText(ToQt(Limited(cp1252, limit_)));
}
