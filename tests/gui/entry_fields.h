#pragma once

// The event entry dialog as a test sees and drives it: its fields, found by the template's
// control ids, and typing and clicking as a user does.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

struct EntryFields {
    explicit EntryFields(QWidget* w)
        : month(Edit(w, 102)), day(Edit(w, 103)), year(Edit(w, 104)), name(Edit(w, 105)),
          days(Edit(w, 107)), combo(w->findChild<QComboBox*>("id106")), disabled(Button(w, 108)),
          yearly(Button(w, 109)), monthly(Button(w, 110)), once(Button(w, 111)) {}
    static QLineEdit* Edit(QWidget* w, int id) {
        return w->findChild<QLineEdit*>("id" + QString::number(id));
    }
    static QAbstractButton* Button(QWidget* w, int id) {
        return w->findChild<QAbstractButton*>("id" + QString::number(id));
    }
    QLineEdit *month, *day, *year, *name, *days;
    QComboBox* combo;
    QAbstractButton *disabled, *yearly, *monthly, *once;
};

// Types text as key presses carrying it, characters outside Latin-1 and controls included.
inline void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Replaces an edit's whole text by typing, as a user selecting it all and typing over it.
inline void TypeOver(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    Type(edit, text);
}

// Types into field once the dialog has given it the focus, as a user who types at once.
[[nodiscard]] inline bool TypeAtFocus(QLineEdit* field, const QString& text) {
    if (!QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }, 3000))
        return false;
    QTest::keyClicks(field, text);
    return true;
}

inline void Paste(QLineEdit* edit, const QString& text) {
    QApplication::clipboard()->setText(text);
    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

inline void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}
