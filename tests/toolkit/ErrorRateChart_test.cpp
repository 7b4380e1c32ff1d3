/*
 * Checks showErrorRates, which replaces a chart view's chart with a titled bar chart of rates
 * given as fractions. A second call on the same view must delete the first chart and draw one bar
 * set with each rate times 100, in the order given. Its categories must carry the given names, and
 * the value axis must reach 100.
 */
#include "toolkit/ErrorRateChart.h"

#include <gtest/gtest.h>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QPointer>
#include <QValueAxis>

namespace toolkit {
namespace {

TEST(ErrorRateChart, DrawsEachRateInPercentInTheOrderGiven_AndReplacesTheOldChart) {
    QChartView view;
    showErrorRates(view, QStringLiteral("first"), {{QStringLiteral("Q"), 0.5}});
    // A QPointer turns null once the object it watches is deleted, which shows whether the old
    // chart was freed on replacement.
    const QPointer<QChart> first = view.chart();
    showErrorRates(
        view, QStringLiteral("Weak characters"),
        {{QStringLiteral("space"), 0.25}, {QStringLiteral("A"), 1.0}, {QStringLiteral("5"), 0.0}});
    EXPECT_TRUE(first.isNull()) << "the old chart is deleted";
    QChart* chart = view.chart();
    EXPECT_EQ(chart->title(), "Weak characters");
    ASSERT_EQ(chart->series().size(), 1);
    auto* bars = qobject_cast<QBarSeries*>(chart->series()[0]);
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().size(), 1);
    const QBarSet* set = bars->barSets()[0];
    ASSERT_EQ(set->count(), 3);
    // 0.25, 1.0 and 0.0 come back as 25, 100 and 0, at the positions they were given in.
    EXPECT_DOUBLE_EQ(set->at(0), 25.0);
    EXPECT_DOUBLE_EQ(set->at(1), 100.0);
    EXPECT_DOUBLE_EQ(set->at(2), 0.0);
    const auto categories = chart->axes(Qt::Horizontal);
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(qobject_cast<QBarCategoryAxis*>(categories[0])->categories(),
              (QStringList{"space", "A", "5"}));
    const auto values = chart->axes(Qt::Vertical);
    ASSERT_EQ(values.size(), 1);
    EXPECT_DOUBLE_EQ(qobject_cast<QValueAxis*>(values[0])->max(), 100.0);
}

}  // namespace
}  // namespace toolkit
