#include "toolkit/DateAxis.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QLocale>
#include <algorithm>

namespace toolkit {
namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

qint64 noonMs(const QDate& day, const QTimeZone& zone) {
    return QDateTime(day, QTime(12, 0), zone).toMSecsSinceEpoch();
}

// Ticks at noon, a whole number of days apart: each date labels its own day's points, which
// lie around it, and an hour's clock change either side of noon keeps every tick on its date.
DateAxisFit fitWholeDays(qint64 firstMs, qint64 lastMs, int maxTicks, const QTimeZone& zone,
                         DateAxisFit fit) {
    const qint64 fromMs = firstMs - kHourMs;
    const qint64 toMs = lastMs + kHourMs;
    QDate firstDay = QDateTime::fromMSecsSinceEpoch(fromMs, zone).date();
    if (fromMs < noonMs(firstDay, zone)) firstDay = firstDay.addDays(-1);
    QDate lastDay = QDateTime::fromMSecsSinceEpoch(toMs, zone).date();
    if (toMs > noonMs(lastDay, zone)) lastDay = lastDay.addDays(1);
    const qint64 days = firstDay.daysTo(lastDay);
    const qint64 maxSteps = std::max(maxTicks, 2) - 1;
    const qint64 stepDays = (days + maxSteps - 1) / maxSteps;
    const qint64 steps = (days + stepDays - 1) / stepDays;
    lastDay = firstDay.addDays(steps * stepDays);
    fit.minMs = noonMs(firstDay, zone);
    fit.maxMs = noonMs(lastDay, zone);
    fit.tickCount = static_cast<int>(steps) + 1;
    fit.format =
        firstDay.year() == lastDay.year() ? QStringLiteral("d MMM") : QStringLiteral("d MMM yyyy");
    return fit;
}

// Ticks on round times of the clock (13:30, 13:45 ... or every third hour): the smallest step of
// the list whose whole multiples, from the day's start, cover the axis within maxTicks. Every step
// divides a day, so a tick is the same time of day on any date. False when none fits, or when a
// one-day axis would end on the next day's 00:00 (a label its first tick may show already).
bool fitRoundTimes(DateAxisFit& fit, int maxTicks, const QTimeZone& zone) {
    static constexpr int kStepMinutes[] = {1,  2,   5,   10,  15,  20,  30,  60,
                                           90, 120, 180, 240, 360, 480, 720, 1440};
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(fit.minMs, zone);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(fit.maxMs, zone);
    const int fromMinute = from.time().msecsSinceStartOfDay() / static_cast<int>(kMinuteMs);
    for (const int step : kStepMinutes) {
        const qint64 stepMs = step * kMinuteMs;
        const QDateTime start(from.date(), QTime(0, 0).addSecs(fromMinute / step * step * 60),
                              zone);
        const qint64 steps =
            std::max<qint64>(1, (fit.maxMs - start.toMSecsSinceEpoch() + stepMs - 1) / stepMs);
        if (steps > std::max(maxTicks, 2) - 1) continue;
        const qint64 endMs = start.toMSecsSinceEpoch() + steps * stepMs;
        if (fit.oneDay && QDateTime::fromMSecsSinceEpoch(endMs, zone).date() != to.date()) {
            return false;
        }
        fit.minMs = start.toMSecsSinceEpoch();
        fit.maxMs = endMs;
        fit.tickCount = static_cast<int>(steps) + 1;
        return true;
    }
    return false;
}

}  // namespace

DateAxisFit fitDateAxis(qint64 firstMs, qint64 lastMs, int maxTicks, const QTimeZone& zone) {
    if (lastMs < firstMs) std::swap(firstMs, lastMs);
    // A twentieth of the span either side keeps the first and last points off the frame.
    const qint64 marginMs = std::max((lastMs - firstMs) / 20, kHourMs / 2);
    DateAxisFit fit;
    fit.minMs = firstMs - marginMs;
    fit.maxMs = lastMs + marginMs;
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(firstMs, zone).date();
    if (firstDay == QDateTime::fromMSecsSinceEpoch(lastMs, zone).date()) {
        // One day's points keep an axis of hours: the margin stops at the day's ends.
        const QDateTime dayStart = firstDay.startOfDay(zone);
        fit.minMs = std::max(fit.minMs, dayStart.toMSecsSinceEpoch());
        fit.maxMs = std::min(fit.maxMs, firstDay.endOfDay(zone).toMSecsSinceEpoch());
    }
    const qint64 spanMs = fit.maxMs - fit.minMs;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(fit.minMs, zone);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(fit.maxMs, zone);

    // The smallest step that changes every label of the format.
    qint64 unitMs = kMinuteMs;
    if (from.date() == to.date() || spanMs <= 3 * kDayMs) {
        fit.oneDay = from.date() == to.date();
        fit.format = fit.oneDay ? QStringLiteral("HH:mm") : QStringLiteral("d MMM HH:mm");
        if (fitRoundTimes(fit, maxTicks, zone)) return fit;
    } else if (spanMs <= 200 * kDayMs) {
        return fitWholeDays(firstMs, lastMs, maxTicks, zone, fit);
    } else if (spanMs <= 6 * 365 * kDayMs) {
        unitMs = 32 * kDayMs;
        fit.format = QStringLiteral("MMM yyyy");
    } else {
        unitMs = 367 * kDayMs;
        fit.format = QStringLiteral("yyyy");
    }
    const qint64 steps = std::clamp<qint64>(spanMs / unitMs, 1, std::max(maxTicks, 2) - 1);
    fit.tickCount = static_cast<int>(steps) + 1;
    return fit;
}

QDateTimeAxis* makeDateAxis(qint64 firstMs, qint64 lastMs, int widthPx) {
    constexpr int kLabelPx = 110;
    // A date without its year or time needs less room: more of them fit.
    constexpr int kShortDateLabelPx = 80;
    DateAxisFit fit = fitDateAxis(firstMs, lastMs, std::max(2, widthPx / kLabelPx));
    if (fit.format == QLatin1String("d MMM")) {
        fit = fitDateAxis(firstMs, lastMs, std::max(2, widthPx / kShortDateLabelPx));
    }
    auto* axis = new QDateTimeAxis;
    axis->setFormat(fit.format);
    axis->setTickCount(fit.tickCount);
    axis->setRange(QDateTime::fromMSecsSinceEpoch(fit.minMs),
                   QDateTime::fromMSecsSinceEpoch(fit.maxMs));
    // Hours alone do not say which day.
    axis->setTitleText(
        fit.oneDay ? QStringLiteral("Time on %1")
                         .arg(QLocale().toString(QDateTime::fromMSecsSinceEpoch(fit.minMs).date(),
                                                 QLocale::ShortFormat))
                   : QStringLiteral("Date"));
    return axis;
}

}  // namespace toolkit
