/*
 * Builds a bar chart of per-character error rates and swaps it into the view: each rate from 0 to
 * 1 becomes a percentage bar, one category per character in the given order, against a fixed 0 to
 * 100 axis.
 */
#include "toolkit/ErrorRateChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QValueAxis>

#include "toolkit/PercentAxis.h"

namespace toolkit {

void showErrorRates(QChartView& view, const QString& title, const std::vector<ErrorBar>& bars) {
    auto* chart = new QChart;
    chart->setTitle(title);
    auto* set = new QBarSet(QStringLiteral("Error rate (%)"));
    QStringList characters;
    for (const ErrorBar& bar : bars) {
        // Categories and bar values are appended in step, so bar n stands under character n; a
        // rate of 0.073 becomes a 7.3 bar.
        characters << bar.character;
        *set << bar.rate * 100.0;
    }
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* characterAxis = new QBarCategoryAxis;
    characterAxis->append(characters);
    QValueAxis* rateAxis = makePercentAxis(QStringLiteral("Errors (%)"));
    chart->addAxis(characterAxis, Qt::AlignBottom);
    chart->addAxis(rateAxis, Qt::AlignLeft);
    series->attachAxis(characterAxis);
    series->attachAxis(rateAxis);
    chart->legend()->hide();
    // Taken before the swap and deleted after it, so the view never refers to a deleted chart.
    QChart* old = view.chart();
    view.setChart(chart);
    delete old;
}

}  // namespace toolkit
