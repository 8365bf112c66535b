#pragma once

// The view of a core list box (TListBox): a QListView over a model that reads the list's own
// lines when it needs them, so a list of a million lines costs no copy. The view follows the
// list's changes, selection, top line and tab stops, and hands the user's selection and
// scrolling back to it. Framework-internal.

#include "core/list_box.h"

#include <QAbstractListModel>
#include <QListView>

class TWindow;
class TabbedDelegate;

// The lines of a core list box as rows. It tells the view of changes only when the list
// has told it, so its row count is what it has announced; rows are read on demand.
class ListBoxModel : public QAbstractListModel {
public:
    ListBoxModel(const TListBox* list, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The list gained or lost lines: a bulk change (the list emptied or filled from empty) is
    // one reset, anything else row inserts or removes.
    void Inserted(int index, int count);
    void Removed(int index, int count);
    // Between the start and the end of a change the view's current row is Qt's guess, not
    // the user's choice.
    bool Changing() const { return changing_; }
    // The list is going away: no rows from now on.
    void Detach();

private:
    const TListBox* list_;
    int rows_ = 0;
    bool changing_ = false;
};

class ListBoxView : public QListView, public TListBox::Observer {
public:
    // Notifications (LBN_SELCHANGE, LBN_DBLCLK) go to owner's response table under id when
    // notify is set.
    ListBoxView(TListBox* list, TWindow* owner, int id, bool notify, QWidget* parent);
    ~ListBoxView() override;

    // Lets go of the list and the owner (they end before the widget may).
    void Detach();

    void LinesInserted(int index, int count) override;
    void LinesRemoved(int index, int count) override;
    void SelectionChanged(int index) override;
    void TopIndexChanged(int index) override;
    void TabStopsChanged() override;

    // Where the lines' field that follows `column` tabs begins, in the view's own
    // coordinates, for lines whose fields before it end short of their tab stops.
    int ColumnX(int column) const;

    // Qt lays the rows out when it must (for a selection's rectangle, say); noted, so that
    // scrolling does not lay them out again.
    void doItemsLayout() override;

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    enum Scroll { kNoScroll, kTop, kEnsureVisible };

    void UserMovedTo(int row);
    void UserScrolledTo(int top);
    void SyncSelection();
    void Pending(Scroll kind, int index);
    void ApplyPending();
    // Tells screen readers that the current line has the focus, while the list has it.
    void AnnounceCurrentLine();

    TListBox* list_;
    TWindow* owner_;
    ListBoxModel* model_;
    TabbedDelegate* delegate_;
    int id_;
    bool notify_;
    Scroll pending_ = kNoScroll;
    int pending_index_ = 0;
    bool laid_out_ = false;   // laid out since the lines last changed
    bool announcing_ = false; // the current line is to be told
};
