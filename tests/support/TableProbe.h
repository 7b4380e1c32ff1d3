#pragma once

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace uitest {

/// Every shown column of view is as wide as its header and its widest cell need: nothing
/// is cut, wrapped or elided, and no sideways scrolling is needed to read a row.
inline void expectColumnsWhole(QTableView* view) {
    const QHeaderView* header = view->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        SCOPED_TRACE(view->model()->headerData(column, Qt::Horizontal).toString().toStdString());
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex cell = view->model()->index(row, column);
            EXPECT_GE(header->sectionSize(column), view->sizeHintForIndex(cell).width())
                << view->model()->data(cell).toString().toStdString();
        }
    }
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "a row is wider than the view";
}

/// Every row of view lies wholly inside its viewport, none scrolled out of sight.
inline void expectEveryRowShown(QTableView* view) {
    const int rows = view->model()->rowCount();
    for (int row = 0; row < rows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_GE(view->rowViewportPosition(row), 0);
        EXPECT_LE(view->rowViewportPosition(row) + view->rowHeight(row),
                  view->viewport()->height());
    }
}

}  // namespace uitest
