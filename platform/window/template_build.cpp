/*
 * Turns a dialog template into live Qt widgets on a surface. BuildControls goes through the
 * controls in template order, creates the widget for each kind, and then applies geometry, focus
 * policy, accessible name and state in one common tail. Clicks go to the owner as Command calls,
 * and edits and lists report through Notify. Widgets are found later through by_id, and list views
 * are also collected in views. Initial focus and the stacking of frames are settled after the
 * loop, once all the widgets exist.
 */
#include "platform/window/template_build.h"

#include "platform/window/control_names.h"
#include "platform/window/dialog.h"
#include "platform/window/dialog_look.h"
#include "platform/window/drawn_controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// Tells the dialog when an edit loses the focus (not to its own pop-ups).
class KillFocusFilter : public QObject {
public:
    KillFocusFilter(std::function<void()> notify, QObject* parent)
        : QObject(parent), notify_(std::move(notify)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            notify_();
        // The base class returns false, so the edit still handles the event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> notify_;
};

// Tab stops and the controls that take typing get the focus by Tab; other buttons only by a
// click; text, frames and lines never.
Qt::FocusPolicy FocusPolicyOf(const ControlTemplate& c) {
    switch (c.kind) {
    case ControlKind::kEdit:
    case ControlKind::kComboBox:
    case ControlKind::kListBox:
        return Qt::StrongFocus;
    case ControlKind::kPushButton:
    case ControlKind::kHelpButton:
    case ControlKind::kRadioButton:
    case ControlKind::kCheckBox:
        return (c.style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
    // Static text, group boxes, frames and lines end here.
    default:
        return Qt::NoFocus;
    }
}

// The template's own text wins over the standard captions. A button with a numbered picture and no
// text gets an empty caption, which leaves its whole face to the picture.
QString FaceText(const ControlTemplate& c) {
    if (!c.text.empty())
        return MnemonicText(c.text, c.mnemonic);
    if (c.kind == ControlKind::kHelpButton)
        return QStringLiteral("&Help");
    if (c.style & kOkFace)
        return QStringLiteral("OK");
    if (c.style & kCancelFace)
        return QStringLiteral("Cancel");
    return QString();
}

} // namespace

// The surface owns every widget made here; by_id and views hold plain pointers that are valid only
// while it lives. The handlers keep owner and running as raw pointers, so both must outlive the
// widgets. The function list_for supplies the model for each list box, and that model must stay
// alive until its view is detached or destroyed.
void BuildControls(TDialog* owner, QWidget* surface, const DialogTemplate& t,
                   const DialogMetrics& m, std::map<int, QWidget*>* by_id,
                   const std::function<TListBox*(const ControlTemplate&)>& list_for,
                   std::vector<ListBoxView*>* views, const bool* running) {
    QButtonGroup* radio_group = nullptr;
    std::vector<QWidget*> lowered;
    QWidget* first_list = nullptr;
    for (std::size_t index = 0; index < t.controls.size(); ++index) {
        const ControlTemplate& c = t.controls[index];
        // Any kind of control can start a group, and other controls between radio buttons do not
        // end it. Radios A (kGroup), B, C (kGroup), D form the exclusive sets {A, B} and {C, D}.
        if (c.style & kGroup)
            radio_group = nullptr; // a group runs up to the next control that starts one
        QRect r = m.ToPixels(c.x, c.y, c.cx, c.cy);
        // Template text is read as UTF-8, unlike list lines, which go through ToQt.
        const QString text = QString::fromStdString(c.text);
        const QString caption = MnemonicText(c.text, c.mnemonic);
        QWidget* w = nullptr;
        const int id = c.id;
        switch (c.kind) {
        case ControlKind::kPushButton:
        case ControlKind::kHelpButton: {
            QIcon normal, pressed;
            if (c.kind == ControlKind::kHelpButton) {
                normal = LoadImage(QStringLiteral("help"));
                pressed = LoadImage(QStringLiteral("help_pressed"));
            } else if (c.style & kOkFace) {
                normal = LoadImage(QStringLiteral("ok"));
                pressed = LoadImage(QStringLiteral("ok_pressed"));
            } else if (c.style & kCancelFace) {
                normal = LoadImage(QStringLiteral("cancel"));
                pressed = LoadImage(QStringLiteral("cancel_pressed"));
            } else if (c.style & kBitmapFace) {
                // The picture's name is built from the control's id: id 5 loads "1005" for the
                // normal face and "3005" for the pressed one.
                normal = LoadImage(QString::number(id + 1000));
                pressed = LoadImage(QString::number(id + 3000));
            }
            auto* button = new FaceButton(FaceText(c), normal, pressed, surface);
            // An id of -1 marks a control that sends no commands and is not entered in by_id.
            if (id != -1)
                QObject::connect(button, &QPushButton::clicked, button,
                                 [owner, id] { owner->Command(id); });
            w = button;
            break;
        }
        case ControlKind::kRadioButton: {
            // Exclusive through its group; left auto-exclusive, it is a radio button to
            // screen readers too.
            auto* radio = new QRadioButton(caption, surface);
            if (!radio_group) {
                // Created at the first radio button of a group and parented to the surface, so it
                // outlasts this function.
                radio_group = new QButtonGroup(surface);
                radio_group->setExclusive(true);
            }
            radio_group->addButton(radio);
            if (id != -1)
                QObject::connect(radio, &QRadioButton::clicked, radio,
                                 [owner, id] { owner->Command(id); });
            w = radio;
            break;
        }
        case ControlKind::kCheckBox: {
            auto* check = new QCheckBox(caption, surface);
            if (id != -1)
                QObject::connect(check, &QCheckBox::clicked, check,
                                 [owner, id] { owner->Command(id); });
            w = check;
            break;
        }
        case ControlKind::kListBox: {
            // The view copies the model's lines and registers as its observer at once, so list_for
            // must return a usable list. Without kNotify it still updates the model but tells the
            // owner nothing.
            auto* view = new ListBoxView(list_for(c), owner, id, c.style & kNotify, surface);
            if (!(c.style & kVScroll))
                view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            if (!(c.style & kBorder))
                view->setFrameShape(QFrame::NoFrame);
            views->push_back(view);
            w = view;
            break;
        }
        case ControlKind::kComboBox: {
            auto* combo = new QComboBox(surface);
            // Must come before lineEdit() is used, which returns null for a combo box that is not
            // editable.
            combo->setEditable(true);
            // Text typed and confirmed with Enter stays in the edit and is not added to the lines.
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->lineEdit()->setValidator(new Cp1252Validator(combo, c.style & kUpperCase));
            // The template's height includes the drop-down list.
            r.setHeight(combo->sizeHint().height());
            w = combo;
            break;
        }
        case ControlKind::kEdit: {
            auto* edit = new QLineEdit(surface);
            edit->setFrame(c.style & kBorder);
            edit->setReadOnly(c.style & kReadOnly);
            edit->setValidator(new Cp1252Validator(edit, c.style & kUpperCase));
            if (id != -1)
                edit->installEventFilter(new KillFocusFilter(
                    [owner, id, running] {
                        // Read when the focus is lost, not when the edit is built: while the flag
                        // is false, focus changes such as those during setup or closing are not
                        // reported.
                        if (*running)
                            owner->Notify(id, EN_KILLFOCUS);
                    },
                    edit));
            w = edit;
            break;
        }
        case ControlKind::kStatic: {
            auto* label = new QLabel(text, surface);
            label->setAlignment(((c.style & kCentered) ? Qt::AlignHCenter : Qt::AlignLeft) |
                                Qt::AlignTop);
            // Otherwise QLabel could take text that looks like markup for rich text.
            label->setTextFormat(Qt::PlainText);
            w = label;
            break;
        }
        case ControlKind::kGroupBox: {
            w = new QGroupBox(text, surface);
            lowered.push_back(w);
            break;
        }
        case ControlKind::kRecessedFrame: {
            w = new RecessedFrame(text, c.style & kCentered, surface);
            lowered.push_back(w);
            break;
        }
        case ControlKind::kHorizontalLine:
        case ControlKind::kVerticalLine: {
            auto* line = new QFrame(surface);
            bool vertical = c.kind == ControlKind::kVerticalLine;
            line->setFrameStyle((vertical ? QFrame::VLine : QFrame::HLine) | QFrame::Sunken);
            // A template may give a line no thickness, or so little that it rounds to 0 or 1
            // pixel; at least 2 leaves room for the dark and light edges of the sunken look.
            if (vertical)
                r.setWidth(std::max(2, r.width()));
            else
                r.setHeight(std::max(2, r.height()));
            w = line;
            lowered.push_back(w);
            break;
        }
        }
        // Set after the switch because combo boxes and lines adjust the rectangle there.
        w->setGeometry(r);
        w->setFocusPolicy(FocusPolicyOf(c));
        // Screen readers name a control by its label; a frame that draws its caption itself
        // by that.
        if (const std::string label = LabelFor(t, index); !label.empty())
            w->setAccessibleName(QString::fromStdString(label));
        else if (c.kind == ControlKind::kRecessedFrame)
            w->setAccessibleName(text);
        // An explicitly hidden child stays hidden when its parent is shown, until it is shown by
        // its own call.
        if (c.style & kHidden)
            w->setHidden(true);
        if (c.style & kDisabled)
            w->setEnabled(false);
        // When ids repeat, the first control in the template keeps the entry; later ones still
        // send commands under that id.
        if (id != -1 && !by_id->count(id))
            (*by_id)[id] = w;
        // A hidden or disabled list cannot take the focus, so the search goes on to the next one
        // that can.
        if (c.kind == ControlKind::kListBox && !first_list && (c.style & kTabStop) &&
            !(c.style & (kHidden | kDisabled)))
            first_list = w;
    }
    // A dialog with a list opens with the focus on it, where the user reads and scrolls, not
    // on a button that a stray Space would press; others on their first tab stop.
    if (first_list)
        first_list->setFocus(Qt::OtherFocusReason);
    // Frames and lines lie beneath the controls they surround and let clicks through.
    for (QWidget* w : lowered) {
        // Each call puts the widget at the very bottom, so of two overlapping frames the later one
        // in the template ends up beneath the earlier.
        w->lower();
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}
