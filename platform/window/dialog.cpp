/*
 * Builds a dialog's Qt widgets from its template, ties them to the program's control and list
 * objects, and copies data between these and the caller's fields. Make and Transfer calls come
 * first and only record objects and bindings; Create or Execute then builds the surface, matches
 * widgets to objects by id, copies the fields in and calls SetupWindow. Clicks, keys and list
 * events go back to the dialog as Command and Notify. OK copies the fields out before the dialog
 * ends, Cancel leaves them alone. List objects outlive the views that show them, so views are
 * detached when a surface goes.
 */
#include "platform/window/dialog.h"

#include "platform/window/application.h"
#include "platform/window/geometry.h"
#include "platform/window/qt_support.h"
#include "platform/window/resource_set.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// The keys every dialog answers the same way: Escape is Cancel; Enter clicks the push
// button with the focus, or else is OK. Both go through the response table.
template <class Base> class DialogSurface : public Base {
public:
    DialogSurface(TDialog* owner, QWidget* parent) : Base(parent), owner_(owner) {}
    // From here on keys and closes go to the Qt base class, so a surface that is being deleted, or
    // waits for deleteLater, no longer calls a dialog that may be gone.
    void Disown() { owner_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Qt marks the Enter key of the number pad with KeypadModifier, so that one modifier is
        // let through. With Shift, Ctrl or Alt held, the key is left to the Qt base class.
        if (!owner_ || (event->modifiers() & ~Qt::KeypadModifier)) {
            Base::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Escape:
            owner_->Command(IDCANCEL);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // focusWidget() is the focus of the whole application, hence the test that the button
            // lies in this dialog. With a disabled button, or the focus in an edit or a list,
            // Enter means OK.
            if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                button && this->isAncestorOf(button) && button->isEnabled())
                button->click();
            else
                owner_->Command(IDOK);
            return;
        default:
            Base::keyPressEvent(event);
        }
    }
    // Ignoring the event stops Qt from closing the window by itself; it goes away only when
    // CloseWindow leads to EndDialog.
    void closeEvent(QCloseEvent* event) override {
        if (!owner_) {
            Base::closeEvent(event);
            return;
        }
        // The close box is Cancel, as the dialog's own close handling decides.
        event->ignore();
        owner_->CloseWindow(IDCANCEL);
    }
    TDialog* owner_;
};

class ModalSurface : public DialogSurface<QDialog> {
public:
    using DialogSurface::DialogSurface;
    // QDialog calls this when it wants to cancel by itself. The owner's way ends in done(), which
    // does not come back to reject(), so there is no loop; without an owner the plain QDialog
    // behaviour is left.
    void reject() override {
        if (owner_)
            owner_->CloseWindow(IDCANCEL);
        else
            QDialog::reject();
    }
};

using ChildSurface = DialogSurface<QWidget>;

// A push button with a picture face (the normal and the pressed picture) above its text;
// without a picture it is a plain button.
class FaceButton : public QPushButton {
public:
    FaceButton(const QString& text, QIcon normal, QIcon pressed, QWidget* parent)
        : QPushButton(text, parent), normal_(std::move(normal)), pressed_(std::move(pressed)) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Qt would then pick
        // one for Enter; DialogSurface decides that key instead.
        setAutoDefault(false);
    }
    bool HasFace() const { return !normal_.isNull(); }

protected:
    // The style draws only the empty bevel, since text and icon are taken out of the option; the
    // picture and the caption are then painted over it, the caption along the bottom and the
    // picture in what is left above.
    void paintEvent(QPaintEvent* event) override {
        if (!HasFace()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        bool down = isDown() || isChecked();
        // The 3 pixels keep the face off the bevel's edge. Without a pressed picture the whole
        // face moves by one pixel instead, so that a press still shows.
        QRect area = rect().adjusted(3, 3, -3, -3);
        if (down && pressed_.isNull())
            area.translate(1, 1);
        // A caption wider than the face is set a little smaller rather than cut.
        QFont caption_font = font();
        const QString caption = QString(text()).remove('&');
        // Goes down in half points and stops at 6: a caption of 8 points is tried at 7.5, 7, 6.5
        // and 6, and is drawn at 6 even if still too wide. A font set in pixels reports a point
        // size of -1, so it is never shrunk. The width is measured without the '&', which marks
        // the mnemonic and takes no room.
        while (QFontMetrics(caption_font).horizontalAdvance(caption) > area.width() &&
               caption_font.pointSizeF() > 6.0)
            caption_font.setPointSizeF(caption_font.pointSizeF() - 0.5);
        painter.setFont(caption_font);
        int text_height = text().isEmpty() ? 0 : QFontMetrics(caption_font).height();
        QRect picture = area.adjusted(0, 0, 0, -text_height);
        const QIcon& face = down && !pressed_.isNull() ? pressed_ : normal_;
        face.paint(&painter, picture, Qt::AlignCenter,
                   isEnabled() ? QIcon::Normal : QIcon::Disabled);
        if (text_height > 0)
            painter.drawItemText(area, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextShowMnemonic,
                                 palette(), isEnabled(), text(), QPalette::ButtonText);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(4, 4, -4, -4);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

private:
    QIcon normal_, pressed_;
};

// A sunken frame around other controls, with an optional caption at its top.
class RecessedFrame : public QFrame {
public:
    RecessedFrame(const QString& caption, bool centred, QWidget* parent)
        : QFrame(parent), caption_(caption), centred_(centred) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        if (caption_.isEmpty())
            return;
        QPainter painter(this);
        QRect text_rect = rect().adjusted(4, 2, -4, 0);
        painter.drawText(text_rect, (centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop,
                         caption_);
    }

private:
    QString caption_;
    bool centred_;
};

// The pixel position of the next tab stop after x; stops are in quarters of the average
// character width, and past the last one (or with none) every eight characters.
int NextTabStop(int x, const std::vector<int>& stops, int average) {
    // Takes the first stop beyond x in the order given, so stops must ascend. With an average of 8
    // and stops 20 and 60, the stops lie at 40 and 120 pixels: x = 0 gives 40, and x = 40 gives
    // 120, as a stop at x itself does not count. Past them the step is 64, so x = 130 gives (130 /
    // 64 + 1) * 64 = 192. The floor of 1 keeps the division valid for an average of 0.
    for (int stop : stops) {
        int px = stop * average / 4;
        if (px > x)
            return px;
    }
    int step = std::max(1, 8 * average);
    return (x / step + 1) * step;
}

// Draws a line's tab-separated fields at the list's tab stops.
class TabbedDelegate : public QStyledItemDelegate {
public:
    TabbedDelegate(const TListBox* model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}
    void Forget() { model_ = nullptr; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // The text is taken out before the style draws the item, so that the style paints just the
        // background and selection; otherwise the line would show twice, once without its tab
        // stops.
        QString text = o.text;
        o.text.clear();
        const QWidget* widget = o.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);

        painter->save();
        bool selected = o.state & QStyle::State_Selected;
        painter->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(o.font);
        QFontMetrics metrics(o.font);
        int average = AverageLetterWidth(o.font);
        static const std::vector<int> kNone;
        const std::vector<int>& stops = model_ ? model_->GetTabStops() : kNone;
        QRect line = o.rect.adjusted(2, 0, -2, 0);
        int x = 0;
        const QStringList fields = text.split(QLatin1Char('\t'));
        // x is where the last field ended, so a field that runs past a stop pushes the next one to
        // a later stop instead of being overdrawn. A field that starts beyond the right edge gets
        // a width of 0.
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                x = NextTabStop(x, stops, average);
            QRect r(line.left() + x, line.top(), std::max(0, line.width() - x), line.height());
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fields[i]);
            x += metrics.horizontalAdvance(fields[i]);
        }
        painter->restore();
    }

private:
    const TListBox* model_;
};

// Shows a core list box: follows its lines, selection, top line and tab stops, and hands the
// user's selection and scrolling back to it.
class ListBoxView : public QListWidget, public TListBox::Observer {
public:
    // The lines present are copied before the view becomes the observer, and the signals are
    // connected last, so none of this set-up reaches the model or the owner as if the user had
    // done it.
    ListBoxView(TListBox* model, TWindow* owner, int id, bool notify, QWidget* parent)
        : QListWidget(parent), model_(model), owner_(owner), id_(id), notify_(notify) {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setUniformItemSizes(true);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        delegate_ = new TabbedDelegate(model, this);
        setItemDelegate(delegate_);
        for (int i = 0; i < model->GetCount(); ++i)
            addItem(ToQt(model->GetString(i)));
        model->SetObserver(this);
        SyncSelection();
        Pending(kTop, model->GetTopIndex());

        connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
            if (guard_ || !model_)
                return;
            // guard_ marks a change that the view is making itself: the model answers SetSelIndex
            // with SelectionChanged, which must not act on the widget again. It is cleared before
            // Notify, so that a handler may change the list and the view still follows.
            guard_ = true;
            model_->SetSelIndex(row);
            guard_ = false;
            if (notify_ && owner_)
                owner_->Notify(id_, LBN_SELCHANGE);
        });
        connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
            if (notify_ && owner_)
                owner_->Notify(id_, LBN_DBLCLK);
        });
        // With ScrollPerItem the bar's value is the index of the top line, so it goes to the model
        // as it is. Movements before the view is shown come from layout, not from the user, and
        // are left out.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (guard_ || !model_ || !isVisible())
                return;
            guard_ = true;
            model_->SetTopIndex(value);
            guard_ = false;
        });
    }
    ~ListBoxView() override { Detach(); }

    // Cuts the links both ways: the list stops calling this view, and the view and its delegate
    // stop using the list and the dialog. Calling it twice does no harm, and the destructor relies
    // on that.
    void Detach() {
        if (model_)
            model_->SetObserver(nullptr);
        model_ = nullptr;
        owner_ = nullptr;
        delegate_->Forget();
    }

    // Qt may move its current row while items come or go; the guard keeps that out of the model,
    // and SyncSelection then sets the row that the model holds. LinesRemoved works the same way.
    void LinesInserted(int index, int count) override {
        guard_ = true;
        if (count == 1) {
            insertItem(index, ToQt(model_->GetString(index)));
        } else {
            QStringList lines;
            lines.reserve(count);
            for (int k = 0; k < count; ++k)
                lines << ToQt(model_->GetString(index + k));
            insertItems(index, lines);
        }
        guard_ = false;
        SyncSelection();
    }
    void LinesRemoved(int index, int count) override {
        guard_ = true;
        if (index == 0 && count == this->count()) {
            clear();
        } else {
            // The items below move up after each removal, so the same index is taken every time:
            // removing 3 lines at 5 takes row 5 three times. takeItem hands over ownership, hence
            // the delete.
            for (int k = 0; k < count; ++k)
                delete takeItem(index);
        }
        guard_ = false;
        SyncSelection();
    }
    void SelectionChanged(int index) override {
        if (guard_)
            return;
        SyncSelection();
        if (index >= 0)
            Pending(kEnsureVisible, index);
    }
    void TopIndexChanged(int index) override {
        if (!guard_)
            Pending(kTop, index);
    }
    void TabStopsChanged() override { viewport()->update(); }

protected:
    void showEvent(QShowEvent* event) override {
        QListWidget::showEvent(event);
        ApplyPending();
    }

private:
    enum Scroll { kNoScroll, kTop, kEnsureVisible };

    // Always leaves guard_ false, so it must be called after a guarded step and not within one. An
    // index without an item here clears both the current row and the highlight, which Qt keeps
    // apart.
    void SyncSelection() {
        guard_ = true;
        int sel = model_ ? model_->GetSelIndex() : -1;
        if (sel >= 0 && sel < count()) {
            setCurrentRow(sel);
        } else {
            setCurrentRow(-1);
            clearSelection();
        }
        guard_ = false;
    }
    // Scrolling needs the laid-out view: before the window is shown it waits.
    void Pending(Scroll kind, int index) {
        // Only the latest request is kept: a selection made after SetTopIndex, while the view is
        // still hidden, replaces the wish for a top line.
        pending_ = kind;
        pending_index_ = index;
        if (isVisible())
            ApplyPending();
    }
    void ApplyPending() {
        if (pending_ == kNoScroll || !model_)
            return;
        // The request is cleared first, so it is used up even when its line no longer exists. Qt
        // puts off the layout of new items, and scrolling before doItemsLayout() would go by old
        // positions. The guard keeps the scroll bar's signal from writing the resulting top line
        // back to the model.
        Scroll kind = pending_;
        pending_ = kNoScroll;
        QListWidgetItem* it = item(pending_index_);
        if (!it)
            return;
        guard_ = true;
        doItemsLayout();
        scrollToItem(it, kind == kTop ? PositionAtTop : EnsureVisible);
        guard_ = false;
    }

    TListBox* model_;
    TWindow* owner_;
    TabbedDelegate* delegate_;
    int id_;
    bool notify_;
    bool guard_ = false;
    Scroll pending_ = kNoScroll;
    int pending_index_ = 0;
};

// Tells the dialog when an edit loses the focus (not to its own pop-ups).
class KillFocusFilter : public QObject {
public:
    KillFocusFilter(std::function<void()> notify, QObject* parent)
        : QObject(parent), notify_(std::move(notify)) {}
    // The event is only watched: it is passed on, so the edit still does its own work on losing
    // the focus.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            notify_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> notify_;
};

// A window is measured with its frame, since move() also places a window by its frame; a child has
// none and is mapped to the screen.
QRect ScreenRect(const QWidget* w) {
    if (w->isWindow())
        return w->frameGeometry();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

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
    if (!c.text.empty())
        return QString::fromStdString(c.text);
    if (c.kind == ControlKind::kHelpButton)
        return QStringLiteral("Help");
    if (c.style & kOkFace)
        return QStringLiteral("OK");
    if (c.style & kCancelFace)
        return QStringLiteral("Cancel");
    return QString();
}

} // namespace

struct TDialog::Impl {
    enum class Kind { kList, kText, kCheck, kCombo };
    // One field bound to one object; kind tells which of the four pointers is set. The field
    // belongs to the caller and is kept by address alone, so it must stay valid until the last
    // transfer. Only text uses size.
    struct Binding {
        Kind kind;
        int order; // creation index of the control
        TStatic* text = nullptr;
        TCheckBox* check = nullptr;
        TComboBox* combo = nullptr;
        TListBox* list = nullptr;
        void* field = nullptr;
        std::size_t size = 0;
    };
    struct Made {
        int id;
        TControl* control; // or
        TListBox* list;
    };

    std::vector<std::unique_ptr<TControl>> controls;
    std::vector<std::unique_ptr<TListBox>> lists; // made by the dialog or for unbound list boxes
    std::vector<Made> made;                       // in creation order
    std::vector<Binding> bindings;
    std::vector<ListBoxView*> views;
    DialogMetrics metrics;
    bool modal = false;
    // True from the end of SetupWindow until the dialog starts to end. Edits read it through a
    // pointer when they lose the focus, so EN_KILLFOCUS is not sent during set-up or closing.
    bool running = false;

    // An object that was not made by this dialog gets the number of those made so far, which
    // places it after them in a transfer.
    int OrderOf(const void* object) const {
        for (std::size_t i = 0; i < made.size(); ++i)
            if (made[i].control == object || made[i].list == object)
                return static_cast<int>(i);
        return static_cast<int>(made.size());
    }
    TListBox* ListFor(int id) {
        for (const Made& m : made)
            if (m.list && m.id == id)
                return m.list;
        return nullptr;
    }
};

TDialog::TDialog(TWindow* parent, const char* resource_name)
    : TWindow(parent), impl_(std::make_unique<Impl>()),
      template_(TApplication::Resources().FindDialog(resource_name ? resource_name : "")) {
    OnCommand(IDOK, [this] { CmOk(); });
    OnCommand(IDCANCEL, [this] { CmCancel(); });
}

// The order matters: focus notices are switched off, views let go of the lists and the surface of
// its owner, and only then is the widget deleted, as its destruction can still raise events. impl_
// is alive throughout, so the edits' pointer to running stays valid.
TDialog::~TDialog() {
    impl_->running = false;
    for (ListBoxView* view : impl_->views)
        view->Detach();
    if (QWidget* w = Widget()) {
        if (auto* modal = dynamic_cast<ModalSurface*>(w))
            modal->Disown();
        else if (auto* child = dynamic_cast<ChildSurface*>(w))
            child->Disown();
        delete w;
    }
}

namespace {

// Makes one widget for each control of the template, as a child of surface. by_id receives them
// for the later match with control objects, list_for supplies the list that a view shows, and
// running is read when an edit loses the focus, not here, so it must outlive the surface.
void BuildControls(TDialog* owner, QWidget* surface, const DialogTemplate& t,
                   const DialogMetrics& m, std::map<int, QWidget*>* by_id,
                   const std::function<TListBox*(const ControlTemplate&)>& list_for,
                   std::vector<ListBoxView*>* views, const bool* running) {
    QButtonGroup* radio_group = nullptr;
    std::vector<QWidget*> lowered;
    for (const ControlTemplate& c : t.controls) {
        if (c.style & kGroup)
            radio_group = nullptr; // a group runs up to the next control that starts one
        QRect r = m.ToPixels(c.x, c.y, c.cx, c.cy);
        QString text = QString::fromStdString(c.text);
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
                // A control with id 5 takes the images "1005" and "3005".
                normal = LoadImage(QString::number(id + 1000));
                pressed = LoadImage(QString::number(id + 3000));
            }
            auto* button = new FaceButton(FaceText(c), normal, pressed, surface);
            // An id of -1 stands for a control that sends nothing. Qt raises clicked for the
            // user's clicks and for click(), but not for setChecked(), so filling the check boxes
            // and radio buttons from their fields sends no commands.
            if (id != -1)
                QObject::connect(button, &QPushButton::clicked, button,
                                 [owner, id] { owner->Command(id); });
            w = button;
            break;
        }
        case ControlKind::kRadioButton: {
            auto* radio = new QRadioButton(text, surface);
            // Left on, Qt would treat all radio buttons of the surface as one group, as they share
            // a parent. The QButtonGroup made at the first radio button after a group start does
            // the job for its group alone.
            radio->setAutoExclusive(false);
            if (!radio_group) {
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
            auto* check = new QCheckBox(text, surface);
            if (id != -1)
                QObject::connect(check, &QCheckBox::clicked, check,
                                 [owner, id] { owner->Command(id); });
            w = check;
            break;
        }
        case ControlKind::kListBox: {
            // The view registers itself as the list's observer on creation; it is also noted in
            // views so that the dialog can detach it.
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
            // lineEdit() is null until the combo box is editable, so this comes before the
            // validator. NoInsert keeps Enter from adding the typed text to the list, which
            // ComboOut would otherwise hand back as a new entry.
            combo->setEditable(true);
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
            // The filter is a child of the edit and goes with it.
            if (id != -1)
                edit->installEventFilter(new KillFocusFilter(
                    [owner, id, running] {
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
            // A sunken line needs a dark and a light row of pixels, so one that scales to 0 or 1
            // pixel is brought up to 2.
            if (vertical)
                r.setWidth(std::max(2, r.width()));
            else
                r.setHeight(std::max(2, r.height()));
            w = line;
            lowered.push_back(w);
            break;
        }
        }
        w->setGeometry(r);
        w->setFocusPolicy(FocusPolicyOf(c));
        // Hidden explicitly, a control stays hidden when its surface is shown later.
        if (c.style & kHidden)
            w->setHidden(true);
        if (c.style & kDisabled)
            w->setEnabled(false);
        // When an id occurs more than once, the first control in the template has it, and a
        // control object is tied to that one.
        if (id != -1 && !by_id->count(id))
            (*by_id)[id] = w;
    }
    // Frames and lines lie beneath the controls they surround and let clicks through.
    for (QWidget* w : lowered) {
        w->lower();
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

} // namespace

namespace {

// A top-level dialog's title bar: a caption always, the system menu and close box only when
// the template asks for them.
Qt::WindowFlags TitleBarFlags(Qt::WindowFlags kind, unsigned style) {
    // CustomizeWindowHint turns off Qt's default title bar buttons, so that only those named here
    // appear.
    Qt::WindowFlags flags = kind | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (style & kSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

} // namespace

// Builds a modeless dialog and returns at once: inside the parent's widget if there is one, else
// as a window with its own title bar. A second call while the widget exists changes nothing and
// returns true; without a template it returns false.
bool TDialog::Create() {
    if (Widget())
        return true;
    if (!template_)
        return false;
    impl_->modal = false;
    QWidget* parent_widget = Parent() ? Parent()->Widget() : nullptr;
    auto* surface = new ChildSurface(this, parent_widget);
    if (!parent_widget) {
        surface->setWindowFlags(TitleBarFlags(Qt::Window, template_->style));
        surface->setWindowTitle(QString::fromStdString(template_->caption));
    }
    SetUpSurface(surface);
    TransferData(true);
    SetupWindow();
    impl_->running = true;
    if (template_->style & kVisible)
        surface->show();
    return true;
}

// Runs the dialog until EndDialog and returns its value, or -1 when there is no template or the
// dialog already has a widget. The fields go in before SetupWindow, so that SetupWindow finds the
// controls filled and can still change them.
int TDialog::Execute() {
    if (Widget() || !template_)
        return -1;
    impl_->modal = true;
    QWidget* parent_widget = Parent() && Parent()->Widget() ? Parent()->Widget()->window()
                                                            : QApplication::activeWindow();
    auto* surface = new ModalSurface(this, parent_widget);
    surface->setWindowFlags(
        TitleBarFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint, template_->style));
    surface->setWindowTitle(QString::fromStdString(template_->caption));
    SetUpSurface(surface);
    TransferData(true);
    SetupWindow();
    impl_->running = true;
    TApplication::EnterModal();
    int result = surface->exec();
    TApplication::LeaveModal();
    impl_->running = false;
    // The lists stay with the dialog for a later run, while their views are deleted with the
    // surface below.
    for (ListBoxView* view : impl_->views)
        view->Detach();
    impl_->views.clear();
    surface->Disown();
    delete surface;
    return result;
}

void TDialog::SetUpSurface(QWidget* surface) {
    impl_->metrics = MetricsFor(*template_);
    const DialogMetrics& m = impl_->metrics;
    // Set before the controls are made: they inherit the font, and the height of a combo box is
    // taken from its size hint.
    surface->setFont(m.font);
    surface->setFixedSize(m.ToPixelsX(template_->cx), m.ToPixelsY(template_->cy));
    if (template_->style & kGreyDialog) {
        QPalette palette = surface->palette();
        palette.setColor(QPalette::Window, QColor(192, 192, 192));
        palette.setColor(QPalette::Button, QColor(192, 192, 192));
        surface->setPalette(palette);
        surface->setAutoFillBackground(true);
    }
    SetWidget(surface);

    std::map<int, QWidget*> by_id;
    impl_->views.clear();
    // A list from MakeListBox is shown where its id stands in the template, so it must be made
    // before the surface is. Other list boxes get a list of their own, owned by the dialog.
    auto list_for = [this](const ControlTemplate& c) {
        if (TListBox* list = impl_->ListFor(c.id))
            return list;
        impl_->lists.push_back(std::make_unique<TListBox>(c.style & kSorted));
        return impl_->lists.back().get();
    };
    BuildControls(this, surface, *template_, m, &by_id, list_for, &impl_->views, &impl_->running);

    // Hands each control object its widget. Lists are passed over, as their views already know
    // them, and so are objects whose id is not in the template.
    for (const Impl::Made& made : impl_->made) {
        if (!made.control)
            continue;
        auto it = by_id.find(made.id);
        if (it == by_id.end())
            continue;
        made.control->SetWidget(it->second);
        int limit = 0;
        if (auto* text = dynamic_cast<TStatic*>(made.control))
            limit = text->TextLimit();
        else if (auto* combo = dynamic_cast<TComboBox*>(made.control))
            limit = combo->TextLimit();
        if (limit <= 0)
            continue;
        // The same rule as when text is set or read: a limit of 9 lets the user type 8 characters.
        if (auto* edit = qobject_cast<QLineEdit*>(it->second))
            edit->setMaxLength(limit - 1);
        else if (auto* combo = qobject_cast<QComboBox*>(it->second))
            combo->lineEdit()->setMaxLength(limit - 1);
    }
}

void TDialog::EndDialog(int retval) {
    QWidget* w = Widget();
    if (!w)
        return;
    // done() only hides the dialog and makes exec() return retval; Execute, still on the stack,
    // does the clean-up. In the modeless case that falls to the code below, and the return value
    // is not used.
    if (impl_->modal) {
        impl_->running = false;
        static_cast<QDialog*>(w)->done(retval);
        return;
    }
    // A modeless dialog ends by being destroyed; later, as a button of it may be running.
    impl_->running = false;
    for (ListBoxView* view : impl_->views)
        view->Detach();
    impl_->views.clear();
    static_cast<ChildSurface*>(w)->Disown();
    w->hide();
    w->deleteLater();
}

void TDialog::CloseWindow(int retval) {
    EndDialog(retval);
}

// The fields must be read while the controls still have their widgets, so the transfer comes
// before the end.
void TDialog::CmOk() {
    TransferData(false);
    EndDialog(IDOK);
}

void TDialog::CmCancel() {
    EndDialog(IDCANCEL);
}

TListBox* TDialog::MakeListBox(int id) {
    // Whether a list sorts is fixed when it is made, so the template is consulted here, before any
    // widget exists. Without a template or a list box of this id, the list is sorted.
    bool sorted = true;
    if (template_)
        for (const ControlTemplate& c : template_->controls)
            if (c.id == id && c.kind == ControlKind::kListBox)
                sorted = c.style & kSorted;
    impl_->lists.push_back(std::make_unique<TListBox>(sorted));
    TListBox* list = impl_->lists.back().get();
    impl_->made.push_back({id, nullptr, list});
    return list;
}

namespace {
// Keeps a control object and notes its place in the creation order.
template <class T> T* Keep(TDialog::Impl* impl, int id, std::unique_ptr<T> control) {
    // The caller gets a plain pointer that it must not delete; the dialog owns the object. The
    // place in made decides when its field is transferred.
    T* raw = control.get();
    impl->made.push_back({id, raw, nullptr});
    impl->controls.push_back(std::move(control));
    return raw;
}
} // namespace

TEdit* TDialog::MakeEdit(int id, int text_limit) {
    return Keep(impl_.get(), id, std::make_unique<TEdit>(this, id, text_limit));
}
TStatic* TDialog::MakeStatic(int id, int text_limit) {
    return Keep(impl_.get(), id, std::make_unique<TStatic>(this, id, text_limit));
}
TButton* TDialog::MakeButton(int id) {
    return Keep(impl_.get(), id, std::make_unique<TButton>(this, id));
}
TCheckBox* TDialog::MakeCheckBox(int id) {
    return Keep(impl_.get(), id, std::make_unique<TCheckBox>(this, id));
}
TRadioButton* TDialog::MakeRadioButton(int id, TGroupBox* group) {
    return Keep(impl_.get(), id, std::make_unique<TRadioButton>(this, id, group));
}
TGroupBox* TDialog::MakeGroupBox(int id) {
    return Keep(impl_.get(), id, std::make_unique<TGroupBox>(this, id));
}
TComboBox* TDialog::MakeComboBox(int id, int text_limit) {
    return Keep(impl_.get(), id, std::make_unique<TComboBox>(this, id, text_limit));
}

// Only notes the pair. The copying is done by TransferData, inwards when the dialog is built and
// outwards on OK.
void TDialog::Transfer(TListBox* control, TListBoxData* field) {
    Impl::Binding b{Impl::Kind::kList, impl_->OrderOf(control)};
    b.list = control;
    b.field = field;
    impl_->bindings.push_back(b);
}

void TDialog::TransferText(TStatic* control, char* field, std::size_t size) {
    Impl::Binding b{Impl::Kind::kText, impl_->OrderOf(control)};
    b.text = control;
    b.field = field;
    b.size = size;
    impl_->bindings.push_back(b);
}

void TDialog::Transfer(TCheckBox* control, std::uint16_t* field) {
    Impl::Binding b{Impl::Kind::kCheck, impl_->OrderOf(control)};
    b.check = control;
    b.field = field;
    impl_->bindings.push_back(b);
}

void TDialog::Transfer(TRadioButton* control, std::uint16_t* field) {
    // The cast selects the check box version; without it this would call itself.
    Transfer(static_cast<TCheckBox*>(control), field);
}

void TDialog::Transfer(TComboBox* control, TComboBoxData* field) {
    Impl::Binding b{Impl::Kind::kCombo, impl_->OrderOf(control)};
    b.combo = control;
    b.field = field;
    impl_->bindings.push_back(b);
}

namespace {

void ListIn(TListBox* list, const TListBoxData& data) {
    list->ClearList();
    // Where each line of the data stands in the (sorted) list.
    std::vector<int> position;
    for (const std::string& line : data.Strings) {
        int at = list->AddString(line);
        for (int& p : position)
            if (p >= at)
                ++p;
        position.push_back(at);
    }
    int selected = -1;
    // The list holds a single selection, so the first index that is in range counts and the others
    // are ignored.
    for (int index : data.SelIndices)
        if (index >= 0 && index < static_cast<int>(position.size())) {
            selected = position[static_cast<std::size_t>(index)];
            break;
        }
    list->SetSelIndex(selected);
}

// The lines come back in list order, not in the order they were given: "pear", "apple", "fig" with
// pear selected returns from a sorted list as "apple", "fig", "pear" with index 2.
void ListOut(const TListBox& list, TListBoxData* data) {
    data->Clear();
    for (int i = 0; i < list.GetCount(); ++i)
        data->AddString(list.GetString(i), i == list.GetSelIndex());
}

void ComboIn(TComboBox* control, const TComboBoxData& data) {
    auto* combo = qobject_cast<QComboBox*>(control->Widget());
    if (!combo)
        return;
    combo->clear();
    for (const std::string& s : data.GetStrings())
        combo->addItem(ToQt(s));
    // Adding items to an empty combo box makes Qt select the first, so the index is set even when
    // it is -1. It also changes the edit text, which is why the text, which need not match any
    // entry, is set last.
    combo->setCurrentIndex(data.GetSelIndex());
    control->SetText(data.GetSelection());
}

void ComboOut(TComboBox* control, TComboBoxData* data) {
    auto* combo = qobject_cast<QComboBox*>(control->Widget());
    if (!combo)
        return;
    data->Clear();
    for (int i = 0; i < combo->count(); ++i)
        data->AddString(FromQt(combo->itemText(i)));
    // The index is found again from the text: typed text that equals an entry selects it, and any
    // other text is kept without one.
    data->SelectString(control->GetText());
}

} // namespace

void TDialog::TransferData(bool in) {
    if (!Widget())
        return;
    // Transfers run in the order the controls were made, whatever the order of the Transfer calls;
    // a stable sort keeps repeated bindings of one control in call order. This has an effect
    // inwards: if two radio buttons of a group both have a nonzero field, the one made later ends
    // up checked.
    std::vector<Impl::Binding> order = impl_->bindings;
    std::stable_sort(
        order.begin(), order.end(),
        [](const Impl::Binding& a, const Impl::Binding& b) { return a.order < b.order; });
    for (const Impl::Binding& b : order) {
        switch (b.kind) {
        case Impl::Kind::kList:
            if (in)
                ListIn(b.list, *static_cast<TListBoxData*>(b.field));
            else
                ListOut(*b.list, static_cast<TListBoxData*>(b.field));
            break;
        case Impl::Kind::kText: {
            char* field = static_cast<char*>(b.field);
            if (in) {
                // strnlen stops at the field's size, so a field filled to its last byte without a
                // zero is read whole and no further.
                b.text->SetText(std::string(field, strnlen(field, b.size)));
            } else {
                std::string text = b.text->GetText();
                // One byte is kept for the closing zero: a field of 8 takes at most 7 characters.
                // The size must therefore be at least 1.
                std::size_t n = std::min(text.size(), b.size - 1);
                std::memcpy(field, text.data(), n);
                field[n] = '\0';
            }
            break;
        }
        case Impl::Kind::kCheck: {
            auto* field = static_cast<std::uint16_t*>(b.field);
            if (in)
                b.check->SetCheck(*field ? TCheckBox::BF_CHECKED : TCheckBox::BF_UNCHECKED);
            else
                *field = static_cast<std::uint16_t>(b.check->GetCheck());
            break;
        }
        case Impl::Kind::kCombo:
            if (in)
                ComboIn(b.combo, *static_cast<TComboBoxData*>(b.field));
            else
                ComboOut(b.combo, static_cast<TComboBoxData*>(b.field));
            break;
        }
    }
}

TDialog::Rect TDialog::WindowRect() const {
    QWidget* w = Widget();
    if (!w)
        return {0, 0, 0, 0};
    QRect r = ScreenRect(w);
    return {r.left(), r.top(), r.width(), r.height()};
}

// The position is in screen coordinates, as WindowRect gives it; a child widget is moved in its
// parent's coordinates, so it is converted first.
void TDialog::MoveTo(int left, int top) {
    if (QWidget* w = Widget()) {
        if (w->isWindow())
            w->move(left, top);
        else
            w->move(w->parentWidget()->mapFromGlobal(QPoint(left, top)));
    }
}

void TDialog::CentreOverParent() {
    QWidget* parent = Parent() ? Parent()->Widget() : nullptr;
    if (!parent || !Widget())
        return;
    QRect p = ScreenRect(parent);
    Rect d = WindowRect();
    MoveTo(CentredEdge(p.left(), p.width(), d.width), CentredEdge(p.top(), p.height(), d.height));
}

// Before the dialog is built the unit is worked out from the template, so it can be asked for
// early; without a template it is 0.
int TDialog::DialogBaseUnitX() const {
    if (Widget())
        return impl_->metrics.base_x;
    return template_ ? MetricsFor(*template_).base_x : 0;
}

// Packs both units into one value, the vertical one in the high 16 bits. They are 8 and 16 at 96
// dpi and scale with the primary screen: 120 dpi gives 10 and 20, so the result is 20 * 65536 + 10
// = 1310730. Without a screen, 96 dpi is assumed.
long GetDialogBaseUnits() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi_x = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dpi_y = screen ? screen->logicalDotsPerInchY() : 96.0;
    const auto base_x = static_cast<unsigned long>(std::lround(8.0 * dpi_x / 96.0));
    const auto base_y = static_cast<unsigned long>(std::lround(16.0 * dpi_y / 96.0));
    return static_cast<long>(((base_y & 0xFFFF) << 16) | (base_x & 0xFFFF));
}
