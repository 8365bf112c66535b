#pragma once

// The controls of a dialog. Each stands for one control of the dialog's template, found by
// its id when the dialog's window is created; until then they hold their settings.
// Text is cp1252, as the program's data; the controls show and take it as Unicode.

#include "core/list_box.h"
#include "window/window.h"

#include <string>
#include <variant>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QString;
class QWidget;

// The widget a control stands for, by what it is (a text control may be an edit or a label):
// known from the template when the widget is made, so no control has to guess it.
using ControlWidget =
    std::variant<std::monostate, QLineEdit*, QLabel*, QAbstractButton*, QComboBox*, QWidget*>;

class TControl : public TWindow {
public:
    TControl(TWindow* parent, int id) : TWindow(parent), id_(id) {}
    int GetId() const { return id_; }
    void Show(bool visible);
    void Enable(bool enabled);
    void SetFocus();

protected:
    template <class W> W* As() const {
        const auto* w = std::get_if<W*>(&face_);
        return w ? *w : nullptr;
    }

private:
    friend class TDialog; // attaches the control to its widget
    void Attach(QWidget* widget, ControlWidget face);
    int id_;
    ControlWidget face_;
};

class TStatic : public TControl {
public:
    TStatic(TWindow* parent, int id, int text_limit = 0)
        : TControl(parent, id), limit_(text_limit) {}
    void SetText(const std::string& cp1252);
    // Shows a text that need not fit cp1252 or the limit (a folder's path, which the
    // program shows and never reads back); GetText gives it back only as far as cp1252 can.
    void SetTextUtf8(const std::string& utf8);
    std::string GetText() const;
    int TextLimit() const { return limit_; }

private:
    void Show(const QString& text);
    int limit_;
};

class TEdit : public TStatic {
public:
    // At most text_limit - 1 characters can be typed (the limit counts the terminator).
    TEdit(TWindow* parent, int id, int text_limit) : TStatic(parent, id, text_limit) {}
    void Clear();
    void Insert(const std::string& cp1252); // replaces the selection
    void SetReadOnly(bool read_only);
    // Offers the names of files and folders as the user types: relative to the working
    // directory, or from the root for a name that starts with "/". A name the edit could not
    // take (a control character, a character outside cp1252) is never offered. Once the
    // control's window exists.
    void CompleteFileNames();
    // Bounds what the user types to text_limit - 1 characters while the program may still
    // set a longer text (up to the edit's own limit), as an edit's limit bounds only typing:
    // such a text is shown whole and can be shortened, never lengthened, by typing.
    void LimitTyping(int text_limit);
};

class TButton : public TControl {
public:
    using TControl::TControl;
};

class TCheckBox : public TButton {
public:
    using TButton::TButton;
    enum : unsigned { BF_UNCHECKED = 0, BF_CHECKED = 1 };
    unsigned GetCheck() const;
    void SetCheck(unsigned state);
};

class TGroupBox : public TControl {
public:
    using TControl::TControl;
};

class TRadioButton : public TCheckBox {
public:
    TRadioButton(TWindow* parent, int id, TGroupBox* group)
        : TCheckBox(parent, id), group_(group) {}
    TGroupBox* Group() const { return group_; }

private:
    TGroupBox* group_;
};

class TComboBox : public TControl {
public:
    TComboBox(TWindow* parent, int id, int text_limit) : TControl(parent, id), limit_(text_limit) {}
    std::string GetText() const; // cp1252
    void SetText(const std::string& cp1252);
    // A transfer's list, selected entry and text, in and out.
    void SetData(const TComboBoxData& data);
    void GetData(TComboBoxData* data) const;
    int TextLimit() const { return limit_; }

private:
    int limit_;
};
