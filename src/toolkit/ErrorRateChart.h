#pragma once

#include <QString>
#include <vector>

class QChartView;

namespace toolkit {

/// One bar of an error-rate chart.
struct ErrorBar {
    QString character;  ///< as the learner reads it: "Q", "space"
    double rate;        ///< errors per character sent, 0 to 1
};

/// Replaces the chart of view (deleting the old one) with bars titled title: the error rate of
/// each character in percent, in the order given, on a 0 to 100 axis. UI thread.
void showErrorRates(QChartView& view, const QString& title, const std::vector<ErrorBar>& bars);

}  // namespace toolkit
