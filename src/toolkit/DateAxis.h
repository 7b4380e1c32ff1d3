#pragma once

#include <QString>
#include <QTimeZone>
#include <QtGlobal>

class QDateTimeAxis;

namespace toolkit {

/// How a date axis shows a span of time: its range, its ticks and their label format.
struct DateAxisFit {
    qint64 minMs = 0;     ///< start of the axis [ms since the epoch]
    qint64 maxMs = 0;     ///< end of the axis [ms since the epoch]
    int tickCount = 2;    ///< ticks spread evenly from minMs to maxMs, both ends included
    QString format;       ///< QDateTime format of the tick labels
    bool oneDay = false;  ///< the whole axis lies in one day of the zone: labels show hours only
};

/// The axis for points from firstMs to lastMs [ms since the epoch, in either order], with a
/// margin either side (half an hour at least; not past the day's ends when the points share a
/// day). The labels are as coarse as
/// the span allows (hours and minutes within a day, then dates, months, years) and, read in
/// zone, do not repeat: ticks are at least one unit of the format apart (only the hour a clock
/// is set back can show one time twice). Dates alone tick at noon, a whole number of days
/// apart, so that each date stands among its own day's points and a clock change cannot move
/// a tick onto another date. At most maxTicks ticks (at least 2). Pure; any thread.
DateAxisFit fitDateAxis(qint64 firstMs, qint64 lastMs, int maxTicks,
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

/// A chart's time axis for points from firstMs to lastMs, fitted by fitDateAxis() to a chart
/// widthPx wide (a tick label per 110 px at most, per 80 px for dates alone). Titled "Date", or
/// "Time on <day>" when its labels show hours only. The caller owns it until a chart takes it. UI
/// thread only.
QDateTimeAxis* makeDateAxis(qint64 firstMs, qint64 lastMs, int widthPx);

}  // namespace toolkit
