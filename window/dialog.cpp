#include "window/dialog.h"

#include "core/geometry.h"
#include "core/resource_set.h"
#include "window/dialog_look.h"
#include "window/dialog_surface.h"
#include "window/dialog_transfer.h"
#include "window/list_view.h"
#include "window/modal_scope.h"
#include "window/qt_support.h"
#include "window/resource_registry.h"
#include "window/screen_fit.h"
#include "window/template_build.h"

#include "services/window_sizes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

// An edit that the dialog itself gives the focus, as it opens or as it becomes the active
// window again (after a message box over it sends the user back), has its whole text
// selected, as Tab selects it: what the user types then replaces it. A click or a closing
// completion list places the caret as usual.
class SelectWhenDialogFocuses : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                edit->selectAll();
        return QObject::eventFilter(watched, event);
    }
};

QRect ScreenRect(const QWidget* w) {
    if (w->isWindow())
        return w->frameGeometry();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The room a dialog's surface has on the screen: a top-level one without its frame, a
// frame's client without the frame and its menu bar.
QSize SurfaceRoom(const QWidget* surface) {
    const QWidget* near = surface->parentWidget() ? surface->parentWidget() : surface;
    QSize room = AvailableArea(near).size() - FrameAllowance();
    if (!surface->isWindow())
        room.rheight() -= 2 * QFontMetrics(QApplication::font()).height();
    return room;
}

} // namespace

// What a dialog keeps beside its template: its control objects in the order made, their
// transfer bindings, its surface and its list views.
struct TDialog::Impl {
    // A control object the dialog made: a control or a core list box, with the text limit
    // its widget takes (0: none).
    struct Made {
        int id;
        TControl* control;
        TListBox* list;
        int text_limit;
    };

    std::vector<std::unique_ptr<TControl>> controls;
    std::vector<std::unique_ptr<TListBox>> lists; // made by the dialog or for unbound list boxes
    std::vector<Made> made;                       // in creation order
    TransferBindings bindings;
    std::vector<ListBoxView*> views;
    OwnedSurface* surface = nullptr;
    QDialog* modal_surface = nullptr; // while Execute runs
    DialogMetrics metrics;
    bool running = false;

    // A dialog the user may resize: its settings, the controls that follow its edges, the
    // list that takes the room, and its sizes.
    struct Resizing {
        std::string name;
        int list_id = 0;
        int right_from = 0;
    };
    struct Follower {
        QWidget* widget;
        bool bottom, right, widen;
    };
    std::optional<Resizing> resizing;
    std::vector<Follower> followers;
    QAbstractItemView* growing = nullptr;
    int growing_room = 0;
    QSize laid_out; // the size the controls' places are for
    QSize opened;   // the size the window opened at
    QPointer<QObject> size_watch;

    // Moves and sizes the followers for the surface's new size.
    void FollowSize(QSize size);

    // The place of a control object in the creation order.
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
    // The surface goes: its views let go of their lists and it of the dialog.
    void ReleaseSurface();
};

TDialog::TDialog(TWindow* parent, const char* resource_name)
    : TWindow(parent), impl_(std::make_unique<Impl>()),
      template_(&ResourceRegistry::Dialog(resource_name ? resource_name : "")) {
    OnCommand(IDOK, [this] { CmOk(); });
    OnCommand(IDCANCEL, [this] { CmCancel(); });
}

void TDialog::Impl::FollowSize(QSize size) {
    const QSize d = size - laid_out;
    if (d.isNull())
        return;
    for (const Follower& f : followers) {
        QRect g = f.widget->geometry();
        g.translate(f.right ? d.width() : 0, f.bottom ? d.height() : 0);
        if (f.widen)
            g.setWidth(g.width() + d.width());
        f.widget->setGeometry(g);
    }
    if (growing) {
        growing->resize(growing->width() + d.width(), growing->height());
        growing_room += d.height();
        SetListRoom(growing, growing_room);
    }
    laid_out = size;
}

void TDialog::Impl::ReleaseSurface() {
    // The size the user left the window at is the one it opens at next time.
    if (resizing && surface && size_watch)
        if (const auto* w = dynamic_cast<const QWidget*>(surface); w && w->size() != opened)
            RememberWindowSize(resizing->name, w->size());
    delete size_watch.data();
    followers.clear();
    growing = nullptr;
    running = false;
    for (ListBoxView* view : views)
        view->Detach();
    views.clear();
    if (surface)
        surface->Disown();
    surface = nullptr;
    modal_surface = nullptr;
}

TDialog::~TDialog() {
    impl_->ReleaseSurface();
    delete Widget();
}

namespace {

// Tells the dialog of each new size of its surface.
class SizeWatch : public QObject {
public:
    SizeWatch(QWidget* surface, std::function<void(QSize)> resized)
        : QObject(surface), resized_(std::move(resized)) {
        surface->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parent())
            resized_(static_cast<QWidget*>(watched)->size());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QSize)> resized_;
};

bool IsFrame(ControlKind kind) {
    return kind == ControlKind::kGroupBox || kind == ControlKind::kRecessedFrame;
}

bool Holds(const ControlTemplate& outer, const ControlTemplate& inner) {
    return &outer != &inner && inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.cx <= outer.x + outer.cx && inner.y + inner.cy <= outer.y + outer.cy;
}

// A top-level dialog's title bar: a caption always, the system menu and close box only when
// the template asks for them.
Qt::WindowFlags TitleBarFlags(Qt::WindowFlags kind, unsigned style) {
    Qt::WindowFlags flags = kind | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (style & kSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

} // namespace

bool TDialog::Create() {
    if (Widget())
        return true;
    QWidget* parent_widget = Parent() ? Parent()->Widget() : nullptr;
    auto* surface = new ChildSurface(this, parent_widget);
    if (!parent_widget) {
        surface->setWindowFlags(TitleBarFlags(Qt::Window, template_->style));
        surface->setWindowTitle(QString::fromStdString(template_->caption));
    }
    impl_->surface = surface;
    SetUpSurface(surface);
    TransferData(true);
    SetupWindow();
    impl_->running = true;
    if (template_->style & kVisible)
        surface->show();
    return true;
}

int TDialog::Execute() {
    if (Widget())
        return -1;
    QWidget* parent_widget = Parent() && Parent()->Widget() ? Parent()->Widget()->window()
                                                            : QApplication::activeWindow();
    auto* surface = new ModalSurface(this, parent_widget);
    const Qt::WindowFlags kind =
        impl_->resizing ? Qt::Dialog : Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
    surface->setWindowFlags(TitleBarFlags(kind, template_->style));
    surface->setWindowTitle(QString::fromStdString(template_->caption));
    impl_->surface = surface;
    impl_->modal_surface = surface;
    SetUpSurface(surface);
    TransferData(true);
    SetupWindow();
    impl_->running = true;
    int result = 0;
    {
        ModalScope modal;
        result = surface->exec();
    }
    impl_->ReleaseSurface();
    delete surface;
    return result;
}

void TDialog::SetUpSurface(QWidget* surface) {
    impl_->metrics = MetricsFor(*template_, SurfaceRoom(surface));
    const DialogMetrics& m = impl_->metrics;
    surface->setObjectName(QString::fromStdString(template_->name));
    surface->setFont(m.font);
    surface->setFixedSize(m.ToPixelsX(template_->cx), m.ToPixelsY(template_->cy));
    ApplyDialogLook(surface, template_->style & kGreyDialog);
    SetWidget(surface);

    impl_->views.clear();
    BuildContext context{this,
                         surface,
                         template_,
                         &m,
                         [this](const ControlTemplate& c) {
                             if (TListBox* list = impl_->ListFor(c.id))
                                 return list;
                             impl_->lists.push_back(std::make_unique<TListBox>(c.style & kSorted));
                             return impl_->lists.back().get();
                         },
                         &impl_->running};
    const std::vector<BuiltControl> built = BuildControls(context, &impl_->views);
    // A window manager cuts a title longer than its bar has room for: a window of its own
    // is at least as wide as its title needs, its controls kept in the middle.
    if (surface->isWindow()) {
        const int wanted =
            TitleBarWidth(surface->windowTitle()) - FrameAllowance().width() - surface->width();
        if (wanted > 0) {
            surface->setFixedSize(surface->width() + wanted, surface->height());
            for (const BuiltControl& b : built)
                b.widget->move(b.widget->pos() + QPoint(wanted / 2, 0));
        }
    }

    if (impl_->resizing)
        MakeResizable(surface, built);

    for (const BuiltControl& b : built)
        if (b.text_entry)
            b.text_entry->installEventFilter(new SelectWhenDialogFocuses(b.text_entry));
    // F1 asks for the dialog's help as its Help button does; a dialog without one has no help
    // of its own. Only in a dialog that is a window of its own: a frame's client leaves F1 to
    // the frame's accelerators.
    if (surface->isWindow())
        for (const BuiltControl& b : built) {
            auto* const* button = std::get_if<QAbstractButton*>(&b.face);
            const bool help =
                std::any_of(template_->controls.begin(), template_->controls.end(),
                            [&](const ControlTemplate& c) {
                                return c.id == b.id && c.kind == ControlKind::kHelpButton;
                            });
            if (!button || !help)
                continue;
            auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), surface);
            QObject::connect(f1, &QShortcut::activated, *button, [face = *button] {
                if (face->isEnabled())
                    face->click();
            });
            break;
        }

    // Each control object takes the first widget with its id.
    for (const Impl::Made& made : impl_->made) {
        if (!made.control)
            continue;
        auto it = std::find_if(built.begin(), built.end(),
                               [&](const BuiltControl& b) { return b.id == made.id; });
        if (it == built.end())
            continue;
        made.control->Attach(it->widget, it->face);
        if (made.text_limit > 0 && it->text_entry)
            it->text_entry->setMaxLength(made.text_limit - 1);
    }
}

void TDialog::SetResizable(const char* name, int list_id, int right_from) {
    impl_->resizing = Impl::Resizing{name ? name : "", list_id, right_from};
}

void TDialog::MakeResizable(QWidget* surface, const std::vector<BuiltControl>& built) {
    Impl& impl = *impl_;
    const DialogTemplate& t = *template_;
    const auto list = std::find_if(t.controls.begin(), t.controls.end(), [&](const auto& c) {
        return c.id == impl.resizing->list_id && c.kind == ControlKind::kListBox;
    });
    if (list == t.controls.end())
        return;
    const int below = list->y + list->cy;
    const int right_from = impl.resizing->right_from;
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const ControlTemplate& c = t.controls[i];
        if (&c == &*list) {
            impl.growing = qobject_cast<QAbstractItemView*>(built[i].widget);
            impl.growing_room = impl.metrics.ToPixelsY(c.cy);
            continue;
        }
        if (c.y < below)
            continue;
        // What a frame holds goes where the frame goes.
        const ControlTemplate* frame = nullptr;
        for (const ControlTemplate& f : t.controls)
            if (IsFrame(f.kind) && Holds(f, c))
                frame = &f;
        const bool right = (frame ? frame->x : c.x) >= right_from;
        const bool across =
            c.kind == ControlKind::kHorizontalLine && c.x <= 0 && c.x + c.cx >= t.cx;
        impl.followers.push_back({built[i].widget, true, right && !across, across});
    }
    // From the template's size up, which it opens at until the user gives it another.
    const QSize smallest = surface->size();
    surface->setMinimumSize(smallest);
    surface->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize opening = smallest;
    if (const std::optional<QSize> kept = RememberedWindowSize(impl.resizing->name))
        opening = kept->boundedTo(SurfaceRoom(surface)).expandedTo(smallest);
    impl.laid_out = smallest;
    impl.opened = opening;
    impl.surface->SetOpeningSize(opening);
    surface->resize(opening);
    impl.FollowSize(opening);
    impl.size_watch = new SizeWatch(surface, [&impl](QSize size) { impl.FollowSize(size); });
}

void TDialog::PlaceColumnHeadings(int list_id, std::span<const ColumnHeading> headings) {
    QWidget* surface = Widget();
    if (!surface)
        return;
    const DialogTemplate& t = *template_;
    ListBoxView* list = nullptr;
    for (std::size_t i = 0; i < t.controls.size() && !list; ++i)
        if (t.controls[i].id == list_id && t.controls[i].kind == ControlKind::kListBox)
            for (ListBoxView* view : impl_->views)
                if (view->objectName() == ControlObjectName(t, i))
                    list = view;
    if (!list)
        return;
    list->ensurePolished();
    for (const ColumnHeading& heading : headings)
        for (std::size_t i = 0; i < t.controls.size(); ++i)
            if (t.controls[i].kind == ControlKind::kStatic && t.controls[i].text == heading.text)
                if (QWidget* label = surface->findChild<QWidget*>(ControlObjectName(t, i)))
                    label->move(list->x() + list->ColumnX(heading.column), label->y());
}

void TDialog::EndDialog(int retval) {
    QWidget* w = Widget();
    if (!w)
        return;
    if (impl_->modal_surface) {
        impl_->running = false;
        impl_->modal_surface->done(retval);
        return;
    }
    // A modeless dialog ends by being destroyed; later, as a button of it may be running.
    impl_->ReleaseSurface();
    w->hide();
    w->deleteLater();
}

void TDialog::CloseWindow(int retval) {
    EndDialog(retval);
}

void TDialog::CmOk() {
    TransferData(false);
    EndDialog(IDOK);
}

void TDialog::CmCancel() {
    EndDialog(IDCANCEL);
}

TListBox* TDialog::MakeListBox(int id) {
    bool sorted = true;
    for (const ControlTemplate& c : template_->controls)
        if (c.id == id && c.kind == ControlKind::kListBox)
            sorted = c.style & kSorted;
    impl_->lists.push_back(std::make_unique<TListBox>(sorted));
    TListBox* list = impl_->lists.back().get();
    impl_->made.push_back({id, nullptr, list, 0});
    return list;
}

namespace {
// Keeps a control object and notes its place in the creation order.
template <class T>
T* Keep(TDialog::Impl* impl, int id, std::unique_ptr<T> control, int text_limit = 0) {
    T* raw = control.get();
    impl->made.push_back({id, raw, nullptr, text_limit});
    impl->controls.push_back(std::move(control));
    return raw;
}
} // namespace

TEdit* TDialog::MakeEdit(int id, int text_limit) {
    return Keep(impl_.get(), id, std::make_unique<TEdit>(this, id, text_limit), text_limit);
}
TStatic* TDialog::MakeStatic(int id, int text_limit) {
    return Keep(impl_.get(), id, std::make_unique<TStatic>(this, id, text_limit), text_limit);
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
    return Keep(impl_.get(), id, std::make_unique<TComboBox>(this, id, text_limit), text_limit);
}

TDialog::Rect TDialog::WindowRect() const {
    QWidget* w = Widget();
    if (!w)
        return {0, 0, 0, 0};
    QRect r = ScreenRect(w);
    return {r.left(), r.top(), r.width(), r.height()};
}

void TDialog::MoveTo(int left, int top) {
    if (QWidget* w = Widget()) {
        if (w->isWindow())
            w->move(KeptOnScreen(QRect(QPoint(left, top), OuterSize(w)), AvailableArea(w)));
        else
            w->move(w->parentWidget()->mapFromGlobal(QPoint(left, top)));
    }
}

void TDialog::CentreOverParent() {
    QWidget* parent = Parent() ? Parent()->Widget() : nullptr;
    QWidget* w = Widget();
    if (!parent || !w)
        return;
    QRect p = ScreenRect(parent);
    Rect d = WindowRect();
    MoveTo(CentredEdge(p.left(), p.width(), d.width), CentredEdge(p.top(), p.height(), d.height));
    // A window not shown yet has no frame: it is centred by its inner size now, and again
    // the first time its outer size is known, before the user can have moved it.
    if (w->isWindow() && !w->isVisible())
        WhenFramed(
            w, [this] { CentreOverParent(); }, true);
}

int TDialog::DialogBaseUnitX() const {
    if (Widget())
        return impl_->metrics.base_x;
    return MetricsFor(*template_).base_x;
}

long GetDialogBaseUnits() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi_x = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dpi_y = screen ? screen->logicalDotsPerInchY() : 96.0;
    const auto base_x = static_cast<unsigned long>(std::lround(8.0 * dpi_x / 96.0));
    const auto base_y = static_cast<unsigned long>(std::lround(16.0 * dpi_y / 96.0));
    return static_cast<long>(((base_y & 0xFFFF) << 16) | (base_x & 0xFFFF));
}

void TDialog::Transfer(TListBox* control, TListBoxData* field) {
    impl_->bindings.Add(impl_->OrderOf(control), ListBinding{control, field});
}

void TDialog::TransferText(TStatic* control, char* field, std::size_t size) {
    impl_->bindings.Add(impl_->OrderOf(control), TextBinding{control, field, size});
}

void TDialog::Transfer(TCheckBox* control, std::uint16_t* field) {
    impl_->bindings.Add(impl_->OrderOf(control), CheckBinding{control, field});
}

void TDialog::Transfer(TRadioButton* control, std::uint16_t* field) {
    Transfer(static_cast<TCheckBox*>(control), field);
}

void TDialog::Transfer(TComboBox* control, TComboBoxData* field) {
    impl_->bindings.Add(impl_->OrderOf(control), ComboBinding{control, field});
}

void TDialog::TransferData(bool in) {
    if (Widget())
        impl_->bindings.Transfer(in);
}

unsigned DialogWidthUnits() {
    return static_cast<unsigned>(GetDialogBaseUnits() & 0xFFFF) >> 2;
}

void SetListTabStops(TListBox* list, unsigned width_units, std::span<const unsigned> multiples,
                     std::span<unsigned> tabs) {
    std::vector<int> stops;
    for (std::size_t i = 0; i < multiples.size() && i < tabs.size(); ++i) {
        tabs[i] = width_units * multiples[i];
        stops.push_back(static_cast<int>(tabs[i]));
    }
    list->SetTabStops(stops);
}
