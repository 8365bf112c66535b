#include "window/template_build.h"

#include "window/accessible_controls.h"
#include "window/control_names.h"
#include "window/dialog_look.h"
#include "window/drawn_controls.h"
#include "window/list_view.h"
#include "window/resource_registry.h"
#include "window/window.h"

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
#include <string>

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
    default:
        return Qt::NoFocus;
    }
}

QString FaceText(const ControlTemplate& c) {
    // The help face reads Help whatever the template's text (which may be a placeholder such
    // as "Button"); the text only places its mnemonic.
    if (c.kind == ControlKind::kHelpButton) {
        const QString text = MnemonicText(c.text, c.mnemonic);
        return QString(text).remove('&') == QStringLiteral("Help") ? text : QStringLiteral("&Help");
    }
    if (!c.text.empty())
        return MnemonicText(c.text, c.mnemonic);
    if (c.style & kOkFace)
        return QStringLiteral("OK");
    if (c.style & kCancelFace)
        return QStringLiteral("Cancel");
    return QString();
}

// The picture faces of a push button, normal and pressed; none for a plain button.
std::pair<QIcon, QIcon> FacesOf(const ControlTemplate& c) {
    QString normal;
    if (c.kind == ControlKind::kHelpButton)
        normal = QStringLiteral("help");
    else if (c.style & kOkFace)
        normal = QStringLiteral("ok");
    else if (c.style & kCancelFace)
        normal = QStringLiteral("cancel");
    if (!normal.isEmpty())
        return {ResourceRegistry::Image(normal),
                ResourceRegistry::Image(normal + QStringLiteral("_pressed"))};
    if (c.style & kBitmapFace)
        return {ResourceRegistry::Image(QString::number(c.id + 1000)),
                ResourceRegistry::Image(QString::number(c.id + 3000))};
    return {};
}

// The radio buttons of one exclusive choice run from a control marked kGroup up to the
// next one.
struct RadioGroups {
    QButtonGroup* current = nullptr;
};

// Makes one control's widget, of the kind its template says, at its place.
BuiltControl MakeControlWidget(const BuildContext& context, const ControlTemplate& c,
                               RadioGroups* radios, std::vector<ListBoxView*>* views) {
    QWidget* surface = context.surface;
    TWindow* owner = context.owner;
    const int id = c.id;
    QRect r = context.metrics->ToPixels(c.x, c.y, c.cx, c.cy);
    const QString text = QString::fromStdString(c.text);
    const QString caption = MnemonicText(c.text, c.mnemonic);
    BuiltControl made;
    made.id = id;
    switch (c.kind) {
    case ControlKind::kPushButton:
    case ControlKind::kHelpButton: {
        auto [normal, pressed] = FacesOf(c);
        auto* button = new FaceButton(FaceText(c), normal, pressed, surface);
        if (id != -1)
            QObject::connect(button, &QPushButton::clicked, button,
                             [owner, id] { owner->ControlCommand(id); });
        made.widget = button;
        made.face = static_cast<QAbstractButton*>(button);
        break;
    }
    case ControlKind::kRadioButton: {
        // Exclusive through its group; left auto-exclusive, it is a radio button to screen
        // readers too.
        auto* radio = new QRadioButton(caption, surface);
        if (!radios->current) {
            radios->current = new QButtonGroup(surface);
            radios->current->setExclusive(true);
        }
        radios->current->addButton(radio);
        if (id != -1)
            NotifyOutsideToggles(radio, [owner, id] { owner->Command(id); });
        if (id != -1)
            QObject::connect(radio, &QRadioButton::clicked, radio,
                             [owner, id] { owner->ControlCommand(id); });
        made.widget = radio;
        made.face = static_cast<QAbstractButton*>(radio);
        break;
    }
    case ControlKind::kCheckBox: {
        auto* check = new QCheckBox(caption, surface);
        if (id != -1)
            NotifyOutsideToggles(check, [owner, id] { owner->Command(id); });
        if (id != -1)
            QObject::connect(check, &QCheckBox::clicked, check,
                             [owner, id] { owner->ControlCommand(id); });
        made.widget = check;
        made.face = static_cast<QAbstractButton*>(check);
        break;
    }
    case ControlKind::kListBox: {
        auto* view = new ListBoxView(context.list_for(c), owner, id, c.style & kNotify, surface);
        if (!(c.style & kVScroll))
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!(c.style & kBorder))
            view->setFrameShape(QFrame::NoFrame);
        views->push_back(view);
        made.widget = view;
        made.face = static_cast<QWidget*>(view);
        break;
    }
    case ControlKind::kComboBox: {
        auto* combo = new QComboBox(surface);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // What is typed is what is kept: no completion from the list to take "Wed" for
        // "Wedding".
        combo->setCompleter(nullptr);
        combo->lineEdit()->setValidator(new Cp1252Validator(combo, c.style & kUpperCase));
        CheckOutsideText(combo->lineEdit());
        // The template's height includes the drop-down list.
        r.setHeight(combo->sizeHint().height());
        made.widget = combo;
        made.face = combo;
        made.text_entry = combo->lineEdit();
        break;
    }
    case ControlKind::kEdit: {
        // A read-only edit without a border is a text the program shows: it shows it whole.
        const bool shown_text = (c.style & kReadOnly) && !(c.style & kBorder);
        auto* edit = shown_text ? new WrappingTextField(surface) : new QLineEdit(surface);
        edit->setFrame(c.style & kBorder);
        edit->setReadOnly(c.style & kReadOnly);
        edit->setValidator(new Cp1252Validator(edit, c.style & kUpperCase));
        CheckOutsideText(edit);
        if (id != -1)
            edit->installEventFilter(new KillFocusFilter(
                [owner, id, running = context.running] {
                    if (*running)
                        owner->ControlNotify(id, EN_KILLFOCUS);
                },
                edit));
        made.widget = edit;
        made.face = edit;
        made.text_entry = edit;
        break;
    }
    case ControlKind::kStatic: {
        // Plain text from the start: a label told its format after its text lays it out again.
        auto* label = new QLabel(surface);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(((c.style & kCentered) ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignTop);
        label->setText(text);
        made.widget = label;
        made.face = label;
        break;
    }
    case ControlKind::kGroupBox:
        made.widget = new QGroupBox(text, surface);
        made.face = made.widget;
        break;
    case ControlKind::kRecessedFrame:
        made.widget = new RecessedFrame(text, c.style & kCentered, surface);
        made.face = made.widget;
        break;
    case ControlKind::kHorizontalLine:
    case ControlKind::kVerticalLine: {
        auto* line = new QFrame(surface);
        bool vertical = c.kind == ControlKind::kVerticalLine;
        line->setFrameStyle((vertical ? QFrame::VLine : QFrame::HLine) | QFrame::Sunken);
        if (vertical)
            r.setWidth(std::max(2, r.width()));
        else
            r.setHeight(std::max(2, r.height()));
        made.widget = line;
        made.face = made.widget;
        break;
    }
    }
    QWidget* w = made.widget;
    w->setGeometry(r);
    w->setFocusPolicy(FocusPolicyOf(c));
    if (c.style & kHidden)
        w->setHidden(true);
    if (c.style & kDisabled)
        w->setEnabled(false);
    return made;
}

// Frames and lines lie beneath the controls they surround and let clicks through.
bool LiesBeneath(ControlKind kind) {
    switch (kind) {
    case ControlKind::kGroupBox:
    case ControlKind::kRecessedFrame:
    case ControlKind::kHorizontalLine:
    case ControlKind::kVerticalLine:
        return true;
    default:
        return false;
    }
}

// A check box's, radio button's or text's label shows whole, as a text set later does: one
// that outgrows its place grows to the right, up to the next control on its line, the frame around
// it or the dialog's edge, whichever comes first.
void GrowToShowLabel(std::vector<BuiltControl>& built, const DialogTemplate& dialog, std::size_t at,
                     int surface_width) {
    QWidget* w = built[at].widget;
    const QRect r = w->geometry();
    const int wanted = w->sizeHint().width();
    if (wanted <= r.width())
        return;
    // A frame's line lies a little inside its rectangle.
    constexpr int kFrameInset = 2;
    int limit = surface_width;
    for (std::size_t j = 0; j < built.size(); ++j) {
        const QRect other = built[j].widget->geometry();
        if (j == at || other.bottom() < r.top() || other.top() > r.bottom())
            continue;
        const ControlKind kind = dialog.controls[j].kind;
        if (kind == ControlKind::kGroupBox || kind == ControlKind::kRecessedFrame) {
            if (other.left() <= r.left() && other.right() >= r.right())
                limit = std::min(limit, other.right() + 1 - kFrameInset);
        } else if (!LiesBeneath(kind) && other.left() > r.left()) {
            limit = std::min(limit, other.left());
        }
    }
    const int width = std::min(wanted, limit - r.left());
    if (width > r.width())
        w->resize(width, r.height());
}

// A text field that wraps may grow down to the next control below it, or to the dialog's
// bottom edge.
void GiveTextFieldRoom(std::vector<BuiltControl>& built, std::size_t at, int surface_height) {
    auto* field = dynamic_cast<WrappingTextField*>(built[at].widget);
    if (!field)
        return;
    const QRect r = field->geometry();
    int limit = surface_height;
    for (std::size_t j = 0; j < built.size(); ++j) {
        const QRect other = built[j].widget->geometry();
        if (j != at && other.top() > r.bottom() && other.left() <= r.right() &&
            other.right() >= r.left())
            limit = std::min(limit, other.top());
    }
    field->SetRoom(limit - r.top());
}

} // namespace

QString ControlObjectName(const DialogTemplate& dialog, std::size_t position) {
    const int id = dialog.controls[position].id;
    const QString by_place = QStringLiteral("pos") + QString::number(position);
    if (id == -1)
        return by_place;
    for (std::size_t k = 0; k < position; ++k)
        if (dialog.controls[k].id == id)
            return QStringLiteral("id") + QString::number(id) + by_place;
    return QStringLiteral("id") + QString::number(id);
}

void NameControlWidget(QWidget* widget, const DialogTemplate& dialog, std::size_t position) {
    widget->setObjectName(ControlObjectName(dialog, position));
}

std::vector<BuiltControl> BuildControls(const BuildContext& context,
                                        std::vector<ListBoxView*>* views) {
    const DialogTemplate& dialog = *context.dialog;
    std::vector<BuiltControl> built;
    built.reserve(dialog.controls.size());
    RadioGroups radios;
    QWidget* first_list = nullptr;
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlTemplate& c = dialog.controls[i];
        if (c.style & kGroup)
            radios.current = nullptr;
        built.push_back(MakeControlWidget(context, c, &radios, views));
        QWidget* w = built.back().widget;
        NameControlWidget(w, dialog, i);
        NameForScreenReaders(w, dialog, i);
        if (c.kind == ControlKind::kListBox) {
            KeepWholeLines(static_cast<QAbstractItemView*>(w));
            if (!first_list && (c.style & kTabStop) && !(c.style & (kHidden | kDisabled)))
                first_list = w;
        }
    }
    // A text the program sets is read with the fixed text that labels it.
    RelateValuesToLabels(context.surface, dialog,
                         [&built](std::size_t i) { return built[i].widget; });
    // What the keyboard does with check boxes and radio groups, once their focus policies
    // and groups are set.
    for (const BuiltControl& b : built)
        if (auto* const* button = std::get_if<QAbstractButton*>(&b.face);
            button && (*button)->isCheckable()) {
            CheckBeforeFocusOnMnemonic(*button);
            if (qobject_cast<QRadioButton*>(*button))
                TabEntersAtTheCheckedButton(*button);
        }
    // A dialog with a list opens with the focus on it, where the user reads and scrolls, not
    // on a button that a stray Space would press; others on their first tab stop.
    if (first_list)
        first_list->setFocus(Qt::OtherFocusReason);
    // The marks of a large font grow with it, before the labels are measured.
    std::vector<QAbstractButton*> marked;
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlKind kind = dialog.controls[i].kind;
        if (kind == ControlKind::kCheckBox || kind == ControlKind::kRadioButton)
            marked.push_back(static_cast<QAbstractButton*>(built[i].widget));
    }
    SizeMarksWithFont(marked, context.metrics->font, context.surface);
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlKind kind = dialog.controls[i].kind;
        const bool plain_text =
            kind == ControlKind::kStatic && !(dialog.controls[i].style & kCentered);
        if (kind == ControlKind::kCheckBox || kind == ControlKind::kRadioButton || plain_text)
            GrowToShowLabel(built, dialog, i, context.surface->width());
    }
    for (std::size_t i = 0; i < dialog.controls.size(); ++i)
        GiveTextFieldRoom(built, i, context.surface->height());
    for (std::size_t i = 0; i < dialog.controls.size(); ++i)
        if (LiesBeneath(dialog.controls[i].kind)) {
            built[i].widget->lower();
            built[i].widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    return built;
}
