#include "window/accessible_controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QShortcutEvent>
#include <QValidator>
#include <QWidget>

#include <memory>

namespace {

constexpr char kRoleProperty[] = "quillane_accessible_role";
constexpr char kPlacedProperty[] = "quillane_accessible_placed";
constexpr char kTabGroupProperty[] = "quillane_tab_group";
constexpr char kDescribedProperty[] = "quillane_described_by_values";

// A control that its template may put outside its window, or a text that may be empty: only
// where the window shows it (and while it has text) is it showing to screen readers.
class PlacedFace : public QAccessibleWidget {
public:
    PlacedFace(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QWidget* w = widget();
        if (const QWidget* parent = w->parentWidget();
            parent && !parent->rect().intersects(w->geometry()))
            s.invisible = s.offscreen = true;
        if (const auto* label = qobject_cast<const QLabel*>(w); label && label->text().isEmpty())
            s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        return QAccessibleWidget::text(t);
    }
};

// A menu item (a QAction in a menu or the menu bar) as Qt's own item shows it, except that
// its press is posted: a command that opens a modal dialog would otherwise hold the bus's
// call until the dialog closes, and the screen reader would wait its time-out.
class MenuItemFace : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemFace(QWidget* owner, QAction* action) : owner_(owner), action_(action) {}

    bool isValid() const override { return owner_ && action_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return owner_ ? QAccessible::queryAccessibleInterface(owner_) : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        QMenu* menu = action_ ? action_->menu() : nullptr;
        return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && action_ && action_->menu() && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* menu = child(0);
        return menu && menu->rect().contains(x, y) ? menu : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (!action_)
            return {};
        if (t == QAccessible::Name) {
            // "&&" stands for "&"; a single "&" marks the mnemonic.
            const QString raw = action_->text();
            QString name;
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw[i] == '&' && i + 1 < raw.size())
                    ++i;
                else if (raw[i] == '&')
                    continue;
                name += raw[i];
            }
            return name;
        }
        if (t == QAccessible::Accelerator)
            return action_->shortcut().toString(QKeySequence::NativeText);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!owner_ || !action_)
            return {};
        QRect r;
        if (auto* bar = qobject_cast<QMenuBar*>(owner_))
            r = bar->actionGeometry(action_);
        else if (auto* menu = qobject_cast<QMenu*>(owner_))
            r = menu->actionGeometry(action_);
        return r.translated(owner_->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!owner_ || !action_) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.disabled = !action_->isEnabled();
        s.invisible = !action_->isVisible() || !owner_->isVisible();
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        s.hasPopup = action_->menu() != nullptr;
        QAction* active = nullptr;
        if (auto* bar = qobject_cast<QMenuBar*>(owner_))
            active = bar->activeAction();
        else if (auto* menu = qobject_cast<QMenu*>(owner_))
            active = menu->activeAction();
        // Highlighted is selected; focused only where the keys go: in a menu on the screen, or
        // in the menu bar while the keyboard works it (the bar has the focus, or the item's
        // menu is open), and not once an item of its open menu is highlighted (that one has
        // the focus then).
        s.selected = active == action_;
        const QMenu* menu = action_->menu();
        const bool open = menu && menu->isVisible();
        const bool in_use =
            qobject_cast<QMenuBar*>(owner_) ? owner_->hasFocus() || open : owner_->isVisible();
        s.focused = s.selected && in_use && !(open && menu->activeAction());
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }

    QStringList actionNames() const override {
        if (!action_ || action_->isSeparator())
            return {};
        return {action_->menu() ? showMenuAction() : pressAction()};
    }
    // A press on an item with a submenu does the same as show menu, and a second request while the
    // submenu is open closes it. Show menu on a plain item makes it active without triggering it.
    void doAction(const QString& name) override {
        if (!action_ || !owner_ || !action_->isEnabled())
            return;
        if (name == pressAction() && !action_->menu()) {
            QMetaObject::invokeMethod(
                action_,
                [action = QPointer<QAction>(action_)] {
                    // This runs later, from the event loop, when the action may have been disabled
                    // or deleted since the request, so both are checked again.
                    if (action && action->isEnabled())
                        action->trigger();
                },
                Qt::QueuedConnection);
        } else if (name == showMenuAction() || name == pressAction()) {
            if (action_->menu() && action_->menu()->isVisible())
                action_->menu()->hide();
            else if (auto* bar = qobject_cast<QMenuBar*>(owner_))
                bar->setActiveAction(action_);
            else if (auto* menu = qobject_cast<QMenu*>(owner_))
                menu->setActiveAction(action_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // A client may still hold this face after the menu or the action is deleted. These pointers
    // then turn null, which is why the methods test them before use and isValid() reports false.
    QPointer<QWidget> owner_;
    QPointer<QAction> action_;
};

// A combo box named by its label, as the other controls are: Qt's own reads its value as its
// name on this desktop.
class ComboFace : public QAccessibleWidget {
public:
    explicit ComboFace(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return Combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    // Its drop-down list, then its edit line, as Qt's own has them.
    int childCount() const override { return Combo()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        QObject* part = index == 0   ? static_cast<QObject*>(Combo()->view())
                        : index == 1 ? static_cast<QObject*>(Combo()->lineEdit())
                                     : nullptr;
        return part ? QAccessible::queryAccessibleInterface(part) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (child->object() == Combo()->view())
            return 0;
        // The first test matters when there is no edit line: a child whose object is gone would
        // otherwise compare null with null and be taken for the edit line.
        return child->object() && child->object() == Combo()->lineEdit() ? 1 : -1;
    }
    QAccessibleInterface* focusChild() const override {
        return Combo()->lineEdit() && Combo()->lineEdit()->hasFocus() ? child(1) : nullptr;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name != showMenuAction() && name != pressAction())
            return QAccessibleWidget::doAction(name);
        if (Combo()->view()->isVisible())
            Combo()->hidePopup();
        else
            Combo()->showPopup();
    }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(object()); }
};

// A dialog described by the texts its labels label (DescribeByLabelledValues).
class DescribedDialogFace : public QAccessibleWidget {
public:
    explicit DescribedDialogFace(QWidget* dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
            return QAccessibleWidget::text(t);
        QStringList parts;
        for (const QLabel* label : widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (const auto* value = qobject_cast<const QLabel*>(label->buddy());
                value && label->isVisibleTo(widget()) && value->isVisibleTo(widget()))
                parts << (label->text().simplified() + QLatin1Char(' ') +
                          value->text().simplified())
                             .trimmed();
        return parts.join(QStringLiteral(", "));
    }
};

// The row of buttons of a message box: focused only when it has the focus itself. (Qt's
// follows the focus to the button, and two objects would claim it.)
class ButtonRowFace : public QAccessibleWidget {
public:
    explicit ButtonRowFace(QWidget* row) : QAccessibleWidget(row, QAccessible::Grouping) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = QApplication::focusWidget() == widget();
        return s;
    }
};

// An action can also belong to widgets that are not menus, such as tool bars, and those are passed
// over. One placed in several menus is shown under the first found.
QWidget* MenuOwnerOf(QAction* action) {
    for (QObject* o : action->associatedObjects()) {
        auto* w = qobject_cast<QWidget*>(o);
        if ((qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) &&
            w->actions().contains(action))
            return w;
    }
    return nullptr;
}

QAccessibleInterface* OurFaces(const QString& class_name, QObject* object) {
    if (!object)
        return nullptr;
    if (object->isWidgetType()) {
        if (class_name == QLatin1String("QComboBox"))
            if (auto* combo = qobject_cast<QComboBox*>(object); combo && combo->isEditable())
                return new ComboFace(combo);
        auto* widget = static_cast<QWidget*>(object);
        if (class_name == QLatin1String("QDialog") && object->property(kDescribedProperty).toBool())
            return new DescribedDialogFace(widget);
        if (class_name == QLatin1String("QDialogButtonBox"))
            return new ButtonRowFace(widget);
        const QVariant placed = object->property(kPlacedProperty);
        if (placed.isValid())
            return new PlacedFace(widget, static_cast<QAccessible::Role>(placed.toInt()));
        const QVariant role = object->property(kRoleProperty);
        if (!role.isValid())
            return nullptr;
        return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    }
    if (class_name == QLatin1String("QAction"))
        if (auto* action = qobject_cast<QAction*>(object))
            if (QWidget* owner = MenuOwnerOf(action))
                return new MenuItemFace(owner, action);
    return nullptr;
}

void InstallFaces() {
    static const bool installed = [] {
        QAccessible::installFactory(&OurFaces);
        return true;
    }();
    (void)installed;
}

} // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) {
    InstallFaces();
    // The property is set before the query because the query may itself make the interface, and
    // OurFaces reads the role then. An interface made earlier under another role is deleted, and
    // the next query builds it anew.
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // Qt may have made the widget's interface already, under the role of its class.
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(widget);
        known && known->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

void InstallAccessibleFaces() {
    InstallFaces();
}

void ShowOnlyWhereShown(QWidget* widget, QAccessible::Role role) {
    InstallFaces();
    // Roles are not compared here: an existing interface may have the right role and still not be
    // a PlacedFace, so it is dropped whatever its role.
    widget->setProperty(kPlacedProperty, static_cast<int>(role));
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

void DescribeByLabelledValues(QWidget* surface) {
    InstallFaces();
    surface->setProperty(kDescribedProperty, true);
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(surface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

void NotifyOutsideToggles(QAbstractButton* button, std::function<void()> notify) {
    // A click toggles the button and then tells of the click: the toggle waits for that.
    auto pending = std::make_shared<bool>(false);
    // Qt emits toggled before clicked, so a click clears the flag before the posted call runs.
    // Connected ahead of the button's own click handler, this holds even if that handler opens a
    // dialog whose event loop runs the posted call.
    QObject::connect(button, &QAbstractButton::clicked, button, [pending] { *pending = false; });
    QObject::connect(button, &QAbstractButton::toggled, button,
                     [button, pending, notify = std::move(notify)](bool on) {
                         // A radio button is cleared by the one chosen, which tells.
                         if (ProgramChange::Active() ||
                             (!on && qobject_cast<QRadioButton*>(button)))
                             return;
                         *pending = true;
                         // ProgramChange is asked about above, at the toggle itself, since it may
                         // be gone by the time this call runs. Two outside toggles before then
                         // give one notify: the first call clears the flag and the second finds it
                         // false. With button as the context, the call is dropped if the button is
                         // destroyed.
                         QMetaObject::invokeMethod(
                             button,
                             [pending, notify] {
                                 if (!*pending)
                                     return;
                                 *pending = false;
                                 notify();
                             },
                             Qt::QueuedConnection);
                     });
}

namespace {

// Takes a button's mnemonic: the click at once, then the focus.
class MnemonicChecksFirst : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A button receives the shortcut events of its own mnemonic only; an ambiguous one
        // (two controls with the letter) only moves the focus, as Qt does it.
        if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent*>(event)->isAmbiguous())
            return QObject::eventFilter(watched, event);
        auto* button = static_cast<QAbstractButton*>(watched);
        if (!button->isEnabled())
            return true;
        QPointer<QAbstractButton> alive(button);
        button->click();
        if (alive && alive->isEnabled() && alive->isVisible() &&
            (alive->focusPolicy() & Qt::ClickFocus)) {
            alive->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            alive->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    }
};

// The button of the group that Tab enters by.
QAbstractButton* GroupEntry(const QButtonGroup* group) {
    QAbstractButton* checked = group->checkedButton();
    if (checked && checked->isEnabled())
        return checked;
    for (QAbstractButton* b : group->buttons())
        if (b->isEnabled())
            return b;
    return nullptr;
}

void GiveTabStopToEntry(const QButtonGroup* group) {
    QAbstractButton* entry = GroupEntry(group);
    if (!entry)
        return;
    for (QAbstractButton* b : group->buttons())
        b->setFocusPolicy(static_cast<Qt::FocusPolicy>(
            b == entry ? b->focusPolicy() | Qt::TabFocus : b->focusPolicy() & ~Qt::TabFocus));
}

// Qt moves the tab stop to the button that takes the focus; as the focus leaves it, the
// tab stop goes back to the entry.
class GroupTabStop : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A button being destroyed loses the focus too, and is no button by then.
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::EnabledChange)
            if (const auto* button = qobject_cast<QAbstractButton*>(watched))
                if (const QButtonGroup* group = button->group())
                    GiveTabStopToEntry(group);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace {

// Keys come to the window twice over: each press is first offered to the shortcuts as the
// display reports it, and then delivered. When a busy program takes Alt, a letter and their
// releases in one go, Alt's delivery comes after the letter's mnemonic was taken, and Qt's menu
// bar took that late Alt for a new one pressed alone, and its release for the way into the
// menus: the focus left the button the mnemonic had just chosen for the File menu. An Alt
// older than a key already offered is not offered to the menu bar again.
class LateAltIsNoNewPress : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool alt = key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta;
            if (!alt) {
                if (key->timestamp() > latest_)
                    latest_ = key->timestamp();
            } else if (latest_ != 0 && key->timestamp() <= latest_) {
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    quint64 latest_ = 0;
};

} // namespace

void CheckBeforeFocusOnMnemonic(QAbstractButton* button) {
    if (!button->isCheckable())
        return;
    button->installEventFilter(new MnemonicChecksFirst(button));
    static QPointer<LateAltIsNoNewPress> late;
    if (!late && qApp) {
        late = new LateAltIsNoNewPress(qApp);
        qApp->installEventFilter(late);
    }
}

void TabEntersAtTheCheckedButton(QAbstractButton* radio) {
    QButtonGroup* group = radio->group();
    if (!group)
        return;
    // The group is a tab stop when its first button is; one that is not stays out of Tab.
    if (!group->property(kTabGroupProperty).isValid())
        group->setProperty(kTabGroupProperty,
                           static_cast<bool>(radio->focusPolicy() & Qt::TabFocus));
    if (!group->property(kTabGroupProperty).toBool())
        return;
    radio->installEventFilter(new GroupTabStop(radio));
    QObject::connect(radio, &QAbstractButton::toggled, radio, [radio] {
        if (radio->group() && !radio->group()->buttons().contains(
                                  qobject_cast<QAbstractButton*>(QApplication::focusWidget())))
            GiveTabStopToEntry(radio->group());
    });
    GiveTabStopToEntry(group);
}

// Code that sets the text itself needs a live ProgramChange around the call. Without one the
// change is treated as coming from outside: the validator may refuse it, and a read-only edit goes
// back to the text it had.
void CheckOutsideText(QLineEdit* edit) {
    auto kept = std::make_shared<QString>(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, kept](const QString& now) {
        if (ProgramChange::Active() || now == *kept) {
            *kept = now;
            return;
        }
        // Typing has been through the validator already and passes again.
        QString text = now;
        int pos = static_cast<int>(text.size());
        // Only Invalid refuses; an Intermediate text is taken, as it is while typing. validate()
        // may also alter text in place: if it turns "ab" into "AB", text differs from now and "AB"
        // is written back.
        const QValidator* validator = edit->validator();
        const bool takes = !edit->isReadOnly() &&
                           (!validator || validator->validate(text, pos) != QValidator::Invalid);
        if (!takes || text != now) {
            // setText emits textChanged again inside this handler. The ProgramChange makes that
            // inner run store the text and return instead of validating it once more.
            ProgramChange program;
            edit->setText(takes ? text : *kept);
        }
        *kept = edit->text();
    });
}
