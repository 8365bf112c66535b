/*
 * Mirrors a TListBox in a Qt list widget and keeps the two in step both ways. Changes in the model
 * arrive through the Observer methods, while the user's selection and scrolling arrive as Qt
 * signals and are written to the model. Both directions share guard_, which is set while one side
 * updates the other so that the change does not echo back. Scroll requests wait in a single
 * pending slot until the widget is visible. TabbedDelegate reads the tab stops from the same model
 * at each paint.
 */
#pragma once

// The view of a core list box: its lines, selection, top line and tab stops.
// Framework-internal.

#include "platform/list_box.h"
#include "platform/window/qt_support.h"
#include "platform/window/window.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

// The pixel position of the next tab stop after x; stops are in quarters of the average
// character width, and past the last one (or with none) every eight characters.
inline int NextTabStop(int x, const std::vector<int>& stops, int average) {
    // Takes the first stop in list order that lies beyond x, so the stops are expected in
    // ascending order. With an average of 6, a stop of 16 is at pixel 24: x = 10 moves to 24. From
    // x = 30 the default step of 48 applies and gives 48; x = 48 itself moves on to 96.
    for (int stop : stops) {
        int px = stop * average / 4;
        if (px > x)
            return px;
    }
    // At least 1, as the next line divides by it.
    int step = std::max(1, 8 * average);
    return (x / step + 1) * step;
}

// Draws a line's tab-separated fields at the list's tab stops.
class TabbedDelegate : public QStyledItemDelegate {
public:
    TabbedDelegate(const TListBox* model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}
    // After this the delegate paints with the default stops, so a late repaint does not touch a
    // model that is gone.
    void Forget() { model_ = nullptr; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        QString text = o.text;
        // The style draws the background and selection with the text blanked; otherwise it would
        // draw the whole line, tabs included, beneath the fields drawn below.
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
        // x runs from the left edge of the text area. Each tab moves it strictly forward, so an
        // empty field still uses up a stop, and a field that overruns its stop pushes the next one
        // to a later stop.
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
        // Registered once the existing lines are copied, and the signals are connected after the
        // first selection sync, so building the view sends the owner no notification.
        model->SetObserver(this);
        SyncSelection();
        Pending(kTop, model->GetTopIndex());

        connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
            if (guard_ || !model_)
                return;
            guard_ = true;
            model_->SetSelIndex(row);
            guard_ = false;
            // The guard is already down here, so if the owner's handler changes the list, the view
            // follows.
            if (notify_ && owner_)
                owner_->Notify(id_, LBN_SELCHANGE);
        });
        connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
            if (notify_ && owner_)
                owner_->Notify(id_, LBN_DBLCLK);
        });
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            // Until the view is visible its scroll bar does not reflect the model, and its values
            // must not overwrite the top index. With ScrollPerItem the value is a row number.
            if (guard_ || !model_ || !isVisible())
                return;
            guard_ = true;
            model_->SetTopIndex(value);
            guard_ = false;
        });
    }
    ~ListBoxView() override { Detach(); }

    // Cuts the links to the model and the owner; it must run before either is destroyed. The
    // destructor calls it too, and a second call does no harm.
    void Detach() {
        if (model_)
            model_->SetObserver(nullptr);
        model_ = nullptr;
        owner_ = nullptr;
        delegate_->Forget();
    }

    // The model must already hold the new lines, as they are read back from it. The guard keeps
    // the row changes Qt makes while inserting from reaching the model as a user's choice.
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
            // Later rows move up after each removal, so the same index is taken count times;
            // takeItem hands over ownership, hence the delete.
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

    // Ends with guard_ false whatever it was before, so a caller that still needs the guard must
    // set it again.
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
        // Only the latest request is kept: a top line asked for before showing is dropped if a
        // selection change follows it.
        pending_ = kind;
        pending_index_ = index;
        if (isVisible())
            ApplyPending();
    }
    void ApplyPending() {
        if (pending_ == kNoScroll || !model_)
            return;
        Scroll kind = pending_;
        pending_ = kNoScroll;
        QListWidgetItem* it = item(pending_index_);
        if (!it)
            return;
        guard_ = true;
        // Items need their positions before scrollToItem can work; the guard keeps the resulting
        // scroll bar movement from being written to the model.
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
