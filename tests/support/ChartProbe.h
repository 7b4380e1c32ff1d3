#pragma once

#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsTextItem>
#include <QLegend>
#include <set>
#include <vector>

namespace uitest {

/// The visible text items of view's scene that read exactly title, the legend's left out.
inline std::vector<QGraphicsTextItem*> titleItems(QChartView* view, const QString& title) {
    std::vector<QGraphicsTextItem*> found;
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text != nullptr && text->isVisible() && text->toPlainText() == title &&
            !view->chart()->legend()->isAncestorOf(text)) {
            found.push_back(text);
        }
    }
    return found;
}

/// Every axis title of view's chart is drawn whole (not elided) and inside the view.
inline void expectAxisTitlesWhole(QChartView* view) {
    const QRectF viewRect = view->mapToScene(view->viewport()->rect()).boundingRect();
    for (QAbstractAxis* axis : view->chart()->axes()) {
        SCOPED_TRACE(axis->titleText().toStdString());
        const auto items = titleItems(view, axis->titleText());
        ASSERT_EQ(items.size(), 1u) << "drawn whole, not shortened";
        EXPECT_TRUE(viewRect.contains(items[0]->sceneBoundingRect()));
    }
}

/// Each of labels is drawn in view's chart, e.g. tick labels as the axis formats them.
inline void expectLabelsDrawn(QChartView* view, const std::vector<QString>& labels) {
    for (const QString& label : labels) {
        EXPECT_FALSE(titleItems(view, label).empty()) << label.toStdString();
    }
}

/// The tick labels of a date axis, as it spreads its ticks evenly over its range.
inline std::vector<QString> tickLabels(const QDateTimeAxis& axis) {
    std::vector<QString> labels;
    const qint64 spanMs = axis.max().toMSecsSinceEpoch() - axis.min().toMSecsSinceEpoch();
    for (int tick = 0; tick < axis.tickCount(); ++tick) {
        labels.push_back(
            axis.min().addMSecs(spanMs * tick / (axis.tickCount() - 1)).toString(axis.format()));
    }
    return labels;
}

/// No two tick labels of the axis read the same.
inline void expectDistinctTickLabels(const QDateTimeAxis& axis) {
    const std::vector<QString> labels = tickLabels(axis);
    const std::set<QString> distinct(labels.begin(), labels.end());
    EXPECT_EQ(distinct.size(), labels.size())
        << labels.front().toStdString() << " ... " << labels.back().toStdString();
}

}  // namespace uitest
