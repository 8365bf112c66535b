#include "window/list_view.h"

#include "window/qt_support.h"
#include "window/window.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

namespace {

// The pixel position of the next tab stop after x; stops are in quarters of the average
// character width, and past the last one (or with none) every eight characters.
int NextTabStop(int x, const std::vector<int>& stops, int average) {
    for (int stop : stops) {
        int px = stop * average / 4;
        if (px > x)
            return px;
    }
    int step = std::max(1, 8 * average);
    return (x / step + 1) * step;
}

// The room left of a line's text and right of it within its row.
constexpr int kLineMargin = 2;

// The blanks that pad a field out to its width in characters: they place nothing in a
// proportional font, where a padded field would reach past its column and push the next
// field on to a later tab stop than the lines without that padding.
int TextWidth(const QFontMetrics& metrics, const QString& field) {
    qsizetype end = field.size();
    while (end > 0 && field[end - 1] == QLatin1Char(' '))
        --end;
    return metrics.horizontalAdvance(field.left(end));
}

} // namespace

// Draws a line's tab-separated fields at the list's tab stops.
class TabbedDelegate : public QStyledItemDelegate {
public:
    TabbedDelegate(const TListBox* list, QObject* parent)
        : QStyledItemDelegate(parent), list_(list) {}
    void Forget() { list_ = nullptr; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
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
        const std::vector<int>& stops = list_ ? list_->GetTabStops() : kNone;
        QRect line = o.rect.adjusted(kLineMargin, 0, -kLineMargin, 0);
        int x = 0;
        const QStringList fields = text.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                x = NextTabStop(x, stops, average);
            QRect r(line.left() + x, line.top(), std::max(0, line.width() - x), line.height());
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fields[i]);
            x += TextWidth(metrics, fields[i]);
        }
        painter->restore();
    }

private:
    const TListBox* list_;
};

ListBoxModel::ListBoxModel(const TListBox* list, QObject* parent)
    : QAbstractListModel(parent), list_(list), rows_(list ? list->GetCount() : 0) {}

int ListBoxModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
    if ((role != Qt::DisplayRole && role != Qt::AccessibleTextRole) || !list_ || !index.isValid() ||
        index.row() >= rows_)
        return QVariant();
    const std::string& line = list_->GetString(index.row());
    if (role == Qt::DisplayRole)
        return ToQt(line);
    // Read as its columns, not as the tabs and padding that place them: in the words made
    // with the line, or else its fields.
    if (const std::string_view spoken = list_->GetSpoken(index.row()); !spoken.empty())
        return ToQt(spoken);
    QStringList words;
    for (const QString& field : ToQt(line).split(QLatin1Char('\t')))
        if (const QString word = field.trimmed(); !word.isEmpty())
            words << word;
    return words.join(QStringLiteral(", "));
}

void ListBoxModel::Inserted(int index, int count) {
    changing_ = true;
    if (rows_ == 0) {
        beginResetModel();
        rows_ = list_->GetCount();
        endResetModel();
    } else {
        beginInsertRows(QModelIndex(), index, index + count - 1);
        rows_ += count;
        endInsertRows();
    }
    changing_ = false;
}

void ListBoxModel::Removed(int index, int count) {
    changing_ = true;
    if (count >= rows_) {
        beginResetModel();
        rows_ = 0;
        endResetModel();
    } else {
        beginRemoveRows(QModelIndex(), index, index + count - 1);
        rows_ -= count;
        endRemoveRows();
    }
    changing_ = false;
}

void ListBoxModel::Detach() {
    beginResetModel();
    list_ = nullptr;
    rows_ = 0;
    endResetModel();
}

ListBoxView::ListBoxView(TListBox* list, TWindow* owner, int id, bool notify, QWidget* parent)
    : QListView(parent), list_(list), owner_(owner), model_(new ListBoxModel(list, this)),
      delegate_(new TabbedDelegate(list, this)), id_(id), notify_(notify) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Every line is as high as the first, so a million lines lay out without measuring each.
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(delegate_);
    setModel(model_);
    list->SetObserver(this);
    SyncSelection();
    Pending(kTop, list->GetTopIndex());

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { UserMovedTo(current.row()); });
    // A screen reader selects a line without making it current: the line it selects becomes
    // the current one, and so the list's selection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!list_ || model_->Changing() || selected.indexes().isEmpty())
                    return;
                const QModelIndex chosen = selected.indexes().constLast();
                if (chosen != currentIndex())
                    setCurrentIndex(chosen);
            });
    connect(this, &QListView::doubleClicked, this, [this] {
        if (notify_ && owner_)
            owner_->ControlNotify(id_, LBN_DBLCLK);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { UserScrolledTo(value); });
}

ListBoxView::~ListBoxView() {
    Detach();
}

void ListBoxView::Detach() {
    if (list_)
        list_->SetObserver(nullptr);
    list_ = nullptr;
    owner_ = nullptr;
    delegate_->Forget();
    model_->Detach();
}

// The list's own selection is the truth: a current row that differs from it is the user's
// choice, unless the rows are being changed under it.
void ListBoxView::UserMovedTo(int row) {
    if (!list_ || model_->Changing() || row == list_->GetSelIndex())
        return;
    list_->SetSelIndex(row);
    if (notify_ && owner_)
        owner_->ControlNotify(id_, LBN_SELCHANGE);
}

// Likewise the top line: the view scrolled where the list does not say is the user's (or the
// view's own clamping at the end of the list).
void ListBoxView::UserScrolledTo(int top) {
    if (!list_ || model_->Changing() || !isVisible() || top == list_->GetTopIndex())
        return;
    list_->SetTopIndex(top);
}

void ListBoxView::LinesInserted(int index, int count) {
    laid_out_ = false;
    model_->Inserted(index, count);
    SyncSelection();
}

void ListBoxView::LinesRemoved(int index, int count) {
    laid_out_ = false;
    model_->Removed(index, count);
    SyncSelection();
}

void ListBoxView::SelectionChanged(int index) {
    SyncSelection();
    if (index >= 0)
        Pending(kEnsureVisible, index);
}

void ListBoxView::TopIndexChanged(int index) {
    Pending(kTop, index);
}

void ListBoxView::TabStopsChanged() {
    viewport()->update();
}

int ListBoxView::ColumnX(int column) const {
    const std::vector<int> none;
    const std::vector<int>& stops = list_ ? list_->GetTabStops() : none;
    const int average = AverageLetterWidth(font());
    int x = 0;
    for (int i = 0; i < column; ++i)
        x = NextTabStop(x, stops, average);
    return contentsRect().left() + viewportMargins().left() + kLineMargin + x;
}

void ListBoxView::doItemsLayout() {
    QListView::doItemsLayout();
    laid_out_ = true;
}

void ListBoxView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    ApplyPending();
}

// A list that takes the focus is read by its current line, as an arrow key reads the line it
// moves to: the line is where the focus is.
void ListBoxView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    AnnounceCurrentLine();
}

// Qt's list view tells of a new current line as the focus moving to it even while the focus
// is elsewhere: a list refilled behind a radio button would be read out over it. Only a list
// that has the focus tells.
void ListBoxView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    AnnounceCurrentLine();
}

// Told once control returns to the event loop: after Qt has told of the list's own focus
// (which it does once the focus event is handled), once for a whole refill, and not at all
// when the focus has moved on meanwhile (a radio button chosen by its mnemonic refills the
// list and then takes the focus).
void ListBoxView::AnnounceCurrentLine() {
    if (announcing_ || !QAccessible::isActive())
        return;
    announcing_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            announcing_ = false;
            const QModelIndex current = currentIndex();
            if (!hasFocus() || !current.isValid())
                return;
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(current.row()); // one column and no headings: a line's child is its row
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
}

void ListBoxView::SyncSelection() {
    const int sel = list_ ? list_->GetSelIndex() : -1;
    if (sel >= 0 && sel < model_->rowCount()) {
        setCurrentIndex(model_->index(sel));
    } else {
        setCurrentIndex(QModelIndex());
        clearSelection();
    }
}

// Scrolling needs the laid-out view: before the window is shown it waits.
void ListBoxView::Pending(Scroll kind, int index) {
    pending_ = kind;
    pending_index_ = index;
    if (isVisible())
        ApplyPending();
}

void ListBoxView::ApplyPending() {
    if (pending_ == kNoScroll || !list_)
        return;
    const Scroll kind = pending_;
    pending_ = kNoScroll;
    const QModelIndex at = model_->index(pending_index_);
    if (!at.isValid())
        return;
    // A layout visits every row; one after each change of the lines is enough (it also
    // takes the place of the layout Qt has put off until later).
    if (!laid_out_)
        doItemsLayout();
    scrollTo(at, kind == kTop ? PositionAtTop : EnsureVisible);
}
