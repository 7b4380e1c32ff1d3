/*
 * Five ticks over 0 to 100 fall at 0, 25, 50, 75 and 100; the caller owns the new axis.
 */
#include "toolkit/PercentAxis.h"

#include <QValueAxis>

namespace toolkit {

QValueAxis* makePercentAxis(const QString& title) {
    auto* axis = new QValueAxis;
    axis->setRange(0, 100);
    axis->setTickCount(5);
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setTitleText(title);
    return axis;
}

}  // namespace toolkit
