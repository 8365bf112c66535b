#include "window/controls.h"

#include "window/accessible_controls.h"
#include "window/qt_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QValidator>
#include <QWidget>
#include <QWindow>

#include <algorithm>

void TControl::Attach(QWidget* widget, ControlWidget face) {
    SetWidget(widget);
    face_ = face;
}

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
std::string Limited(std::string text, int limit) {
    if (limit > 0 && text.size() > static_cast<std::size_t>(limit - 1))
        text.resize(static_cast<std::size_t>(limit - 1));
    return text;
}

// Refuses a typed change that leaves the text longer than the bound and not shorter than it
// was; otherwise the edit's own validator decides. The text as it stands is always
// acceptable, and so is a text the program sets (told beforehand through Expect). The edit
// tells its new text only after validating it, so the text before the change is kept here.
class TypingBound : public QValidator {
public:
    TypingBound(QLineEdit* edit, int most, const QValidator* inner)
        : QValidator(edit), most_(most), inner_(inner), before_(edit->text()) {
        // The edit's text, not the signal's: where a change is refused after the fact (text
        // from the accessibility bus), the text put back is told first and the refused one
        // last.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { before_ = edit->text(); });
    }
    State validate(QString& input, int& pos) const override {
        const State state = inner_ ? inner_->validate(input, pos) : Acceptable;
        if (state == Invalid || input == before_)
            return state;
        if (input.size() > most_ && input.size() >= before_.size())
            return Invalid;
        return state;
    }
    void fixup(QString& input) const override {
        if (inner_)
            inner_->fixup(input);
    }
    // The program is about to set this text.
    void Expect(const QString& text) const { before_ = text; }

private:
    int most_;
    const QValidator* inner_;
    mutable QString before_;
};

} // namespace

void TStatic::SetText(const std::string& cp1252) {
    Show(ToQt(Limited(cp1252, limit_)));
}

void TStatic::SetTextUtf8(const std::string& utf8) {
    Show(QString::fromUtf8(utf8));
}

void TStatic::Show(const QString& text) {
    ProgramChange program;
    if (auto* edit = As<QLineEdit>()) {
        if (const auto* bound = dynamic_cast<const TypingBound*>(edit->validator()))
            bound->Expect(text);
        edit->setText(text);
        // Where nothing can be typed the caret only decides which part of a long text is
        // seen: its start, not its end.
        if (edit->isReadOnly())
            edit->setCursorPosition(0);
    } else if (auto* label = As<QLabel>()) {
        label->setText(text);
        // A label shows its whole text: one that outgrows its place grows to the right, as
        // far as the window allows.
        const int wanted = label->sizeHint().width();
        if (wanted > label->width() && label->parentWidget()) {
            const int room = label->parentWidget()->width() - label->x();
            label->resize(std::min(wanted, std::max(room, label->width())), label->height());
        }
    }
}

std::string TStatic::GetText() const {
    QString text;
    if (auto* edit = As<QLineEdit>())
        text = edit->text();
    else if (auto* label = As<QLabel>())
        text = label->text();
    return Limited(FromQt(text), limit_);
}

void TEdit::Clear() {
    ProgramChange program;
    if (auto* edit = As<QLineEdit>())
        edit->clear();
}

void TEdit::Insert(const std::string& cp1252) {
    ProgramChange program;
    if (auto* edit = As<QLineEdit>())
        edit->insert(ToQt(cp1252));
}

void TEdit::SetReadOnly(bool read_only) {
    if (auto* edit = As<QLineEdit>())
        edit->setReadOnly(read_only);
}

namespace {

// The file system, with the names an edit cannot take disabled: the completer never offers
// them (a completion is put in without the edit's validator).
class FileNameModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QFileSystemModel::flags(index);
        if (index.isValid() && !EditTakes(fileName(index)))
            f &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return f;
    }
};

// Completes a relative name in the working directory and gives it back relative.
class FileNameCompleter : public QCompleter {
public:
    FileNameCompleter(QFileSystemModel* model, QLineEdit* edit) : QCompleter(model, edit) {}
    QStringList splitPath(const QString& path) const override {
        relative_ = !path.isEmpty() && QDir::isRelativePath(path);
        return QCompleter::splitPath(relative_ ? QDir::currentPath() + '/' + path : path);
    }
    QString pathFromIndex(const QModelIndex& index) const override {
        QString path = QCompleter::pathFromIndex(index);
        const QString base = QDir::currentPath() + '/';
        if (relative_ && path.startsWith(base))
            path = path.mid(base.size());
        return path;
    }

private:
    mutable bool relative_ = false;
};

// A press outside the open completion list closes the list, as ever, and is then the press
// it was meant to be: the control under the pointer in the edit's window gets it, and the
// moves and the release that follow (which the closed list would leave to nobody), so that a
// click on a button acts at once instead of only closing the list.
class PassPressOnFromList : public QObject {
public:
    PassPressOnFromList(QWidget* list, QLineEdit* edit) : QObject(list), list_(list), edit_(edit) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && event->type() == QEvent::MouseButtonPress)
            return PressOnList(static_cast<QMouseEvent*>(event));
        if (watched == window_ &&
            (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease))
            return Follow(static_cast<QMouseEvent*>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    bool PressOnList(const QMouseEvent* press) {
        if (list_->rect().contains(press->position().toPoint()))
            return false;
        list_->hide();
        QWidget* window = edit_->window();
        QWidget* target = window->childAt(window->mapFromGlobal(press->globalPosition().toPoint()));
        if (!target || !target->isEnabled() || !window->windowHandle())
            return true;
        if (target->focusPolicy() & Qt::ClickFocus)
            target->setFocus(Qt::MouseFocusReason);
        pressed_ = target;
        window_ = window->windowHandle();
        window_->installEventFilter(this);
        Send(press);
        return true;
    }
    bool Follow(const QMouseEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease || !pressed_) {
            window_->removeEventFilter(this);
            window_ = nullptr;
        }
        if (!pressed_)
            return false;
        Send(event);
        if (!window_)
            pressed_ = nullptr;
        return true;
    }
    void Send(const QMouseEvent* event) {
        QMouseEvent again(event->type(), pressed_->mapFromGlobal(event->globalPosition()),
                          event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers());
        QApplication::sendEvent(pressed_, &again);
    }

    QWidget* list_;
    QLineEdit* edit_;
    QPointer<QWidget> pressed_;
    QPointer<QWindow> window_;
};

} // namespace

void TEdit::CompleteFileNames() {
    auto* edit = As<QLineEdit>();
    if (!edit)
        return;
    auto* model = new FileNameModel(edit);
    model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    model->setRootPath(QDir::currentPath());
    auto* completer = new FileNameCompleter(model, edit);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
    // Installed after the completer's own filter, so that it runs first: the completer's would
    // swallow the press.
    completer->popup()->installEventFilter(new PassPressOnFromList(completer->popup(), edit));
}

void TEdit::LimitTyping(int text_limit) {
    auto* edit = As<QLineEdit>();
    if (!edit || text_limit < 1)
        return;
    edit->setValidator(new TypingBound(edit, text_limit - 1, edit->validator()));
}

unsigned TCheckBox::GetCheck() const {
    auto* button = As<QAbstractButton>();
    return button && button->isChecked() ? BF_CHECKED : BF_UNCHECKED;
}

void TCheckBox::SetCheck(unsigned state) {
    auto* button = As<QAbstractButton>();
    if (!button)
        return;
    ProgramChange program;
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
    auto* combo = As<QComboBox>();
    return combo ? Limited(FromQt(combo->currentText()), limit_) : std::string();
}

void TComboBox::SetText(const std::string& cp1252) {
    ProgramChange program;
    if (auto* combo = As<QComboBox>())
        combo->setEditText(ToQt(Limited(cp1252, limit_)));
}

void TComboBox::SetData(const TComboBoxData& data) {
    auto* combo = As<QComboBox>();
    if (!combo)
        return;
    ProgramChange program;
    combo->clear();
    for (const std::string& s : data.GetStrings())
        combo->addItem(ToQt(s));
    combo->setCurrentIndex(data.GetSelIndex());
    SetText(data.GetSelection());
}

void TComboBox::GetData(TComboBoxData* data) const {
    auto* combo = As<QComboBox>();
    if (!combo)
        return;
    data->Clear();
    for (int i = 0; i < combo->count(); ++i)
        data->AddString(FromQt(combo->itemText(i)));
    data->SelectString(GetText());
}
