#pragma once

// Reading a list box's view in tests: its rows as the user sees them.

#include <QAbstractItemModel>
#include <QListView>
#include <QStringList>

inline int RowCount(const QListView* view) {
    return view->model()->rowCount();
}
inline QModelIndex Row(const QListView* view, int row) {
    return view->model()->index(row, 0);
}
inline QString RowText(const QListView* view, int row) {
    return Row(view, row).data().toString();
}
inline QStringList RowTexts(const QListView* view) {
    QStringList lines;
    for (int i = 0; i < RowCount(view); ++i)
        lines << RowText(view, i);
    return lines;
}
