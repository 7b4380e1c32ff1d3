/*
 * Checks fitDateAxis, which takes the two ends of a series, a tick limit and a time zone and
 * returns an axis range, a tick count and a label format. Each test rebuilds the ticks the way a
 * chart spaces them, evenly from minMs to maxMs by integer division. It then checks them as
 * labelled in the zone: no label repeats, and the range holds both ends with a margin. Time-of-day
 * steps divide a day and fall on round times, and day steps land near noon a whole number of days
 * apart, also across daylight-saving changes.
 */
#include "toolkit/DateAxis.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdlib>
#include <set>
#include <vector>

namespace toolkit {
namespace {

// Reads an ISO date-time with no offset as a wall-clock time and puts that same date and time in
// zone, so a Berlin case means that time on the clocks in Berlin, whatever the machine's own zone.
qint64 at(const char* iso, const QTimeZone& zone) {
    const QDateTime wall = QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
    return QDateTime(wall.date(), wall.time(), zone).toMSecsSinceEpoch();
}

TEST(FitDateAxis, LabelsFollowTheSpan_NeverRepeat_AndTheAxisHoldsEveryPoint) {
    const QTimeZone utc = QTimeZone::utc();
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // format is the label format fitDateAxis must choose; oneDay is whether it must report the
    // span as lying within one day.
    struct Case {
        const char* first;
        const char* last;
        int maxTicks;
        QTimeZone zone;
        const char* format;
        bool oneDay;
    };
    // The spans grow from a single instant to more than sixteen years, moving the format from
    // times of day through dates and dates with a year to months and years; maxTicks is the room
    // given for labels.
    const Case cases[] = {
        {"2026-12-17T14:05:00", "2026-12-17T14:05:00", 6, utc, "HH:mm", true},  // one run
        {"2026-12-17T14:05:00", "2026-12-17T14:06:30", 6, utc, "HH:mm", true},
        {"2026-12-17T08:00:00", "2026-12-17T20:00:00", 8, utc, "HH:mm", true},
        {"2026-12-17T00:10:00", "2026-12-17T23:50:00", 50, utc, "HH:mm", true},
        {"2026-12-17T23:00:00", "2026-12-18T01:00:00", 6, utc, "d MMM HH:mm", false},
        {"2026-12-16T09:00:00", "2026-12-18T21:00:00", 6, utc, "d MMM HH:mm", false},
        {"2026-12-01T09:00:00", "2026-12-10T21:00:00", 50, utc, "d MMM", false},
        {"2026-11-20T09:00:00", "2027-01-10T21:00:00", 6, utc, "d MMM yyyy", false},
        // Clocks go back an hour on 25 October: ticks 24 hours apart from just after midnight
        // would put two on one date after it.
        {"2026-10-20T12:10:00", "2026-10-30T12:10:00", 50, berlin, "d MMM", false},
        {"2025-03-01T09:00:00", "2026-12-17T21:00:00", 30, utc, "MMM yyyy", false},
        {"2010-06-01T09:00:00", "2026-12-17T21:00:00", 30, utc, "yyyy", false},
        {"2010-06-01T09:00:00", "2026-12-17T21:00:00", 1, utc, "yyyy", false},  // too narrow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " to " + c.last + " in " + c.zone.id().toStdString());
        const qint64 firstMs = at(c.first, c.zone);
        const qint64 lastMs = at(c.last, c.zone);
        // The ends are passed last first here, and the expectations match those of the tests that
        // pass them in order, so the fit must not depend on which end comes first.
        const DateAxisFit fit = fitDateAxis(lastMs, firstMs, c.maxTicks, c.zone);
        EXPECT_EQ(fit.format.toStdString(), c.format);
        EXPECT_EQ(fit.oneDay, c.oneDay);
        // Strict bounds: the axis must leave a margin on both sides, even when both ends are the
        // same instant.
        EXPECT_LT(fit.minMs, firstMs);
        EXPECT_GT(fit.maxMs, lastMs);
        EXPECT_GE(fit.tickCount, 2);
        // Spacing ticks needs at least two, so the case with room for only one still gets two.
        EXPECT_LE(fit.tickCount, std::max(c.maxTicks, 2));
        std::set<QString> labels;
        // Ticks are spaced evenly from minMs; the integer division can leave the last tick a few
        // milliseconds short of maxMs.
        const qint64 stepMs = (fit.maxMs - fit.minMs) / (fit.tickCount - 1);
        for (int tick = 0; tick < fit.tickCount; ++tick) {
            const QString label = QDateTime::fromMSecsSinceEpoch(fit.minMs + tick * stepMs, c.zone)
                                      .toString(fit.format);
            // insert reports false for a label already seen, such as a second tick on one date
            // after the clocks go back.
            EXPECT_TRUE(labels.insert(label).second) << "repeated: " << label.toStdString();
        }
    }
}

TEST(FitDateAxis, UsesAsManyTicksAsFitWhenTheSpanAllows) {
    const qint64 noonMs = at("2026-03-01T12:00:00", QTimeZone::utc());
    // Six hours (plus margins) in minutes leaves room for every tick asked for.
    EXPECT_EQ(
        fitDateAxis(noonMs - 3 * 3600'000, noonMs + 3 * 3600'000, 7, QTimeZone::utc()).tickCount,
        7);
    // Five weeks in days: the ticks are limited by the days, not by the room.
    const DateAxisFit days =
        fitDateAxis(noonMs, noonMs + 35LL * 24 * 3600'000, 100, QTimeZone::utc());
    EXPECT_EQ(days.format.toStdString(), "d MMM");
    // With one tick a day, the 38.5 days covered with margins hold at most 39 ticks; at least 30
    // shows the count is not cut far below what the days allow.
    EXPECT_LE(days.tickCount, 39) << "38.5 days with the margins";
    EXPECT_GE(days.tickCount, 30);
}

TEST(FitDateAxis, TimesOfDayTickOnRoundMinutes) {
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        const char* first;
        const char* last;
        int maxTicks;
    };
    const Case cases[] = {
        {"2026-12-17T14:05:00", "2026-12-17T14:05:00", 6},
        {"2026-12-17T18:05:00", "2026-12-17T18:50:00", 6},  // two checks of an evening
        {"2026-12-17T08:07:00", "2026-12-17T20:13:00", 8},
        {"2026-12-17T23:00:00", "2026-12-18T01:00:00", 6},
        {"2026-12-16T09:00:00", "2026-12-18T21:00:00", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " to " + c.last);
        const DateAxisFit fit = fitDateAxis(at(c.first, utc), at(c.last, utc), c.maxTicks, utc);
        ASSERT_GE(fit.tickCount, 2);
        const qint64 stepMs = (fit.maxMs - fit.minMs) / (fit.tickCount - 1);
        // A step that divides 24 hours puts the ticks at the same clock times every day.
        EXPECT_EQ((24LL * 3600'000) % stepMs, 0) << "a step of " << stepMs / 60'000 << " min";
        for (int tick = 0; tick < fit.tickCount; ++tick) {
            const QTime time =
                QDateTime::fromMSecsSinceEpoch(fit.minMs + tick * stepMs, utc).time();
            // Each tick's time since midnight must be a multiple of the step: with a 30 minute
            // step, ticks fall only on :00 and :30.
            EXPECT_EQ(time.msecsSinceStartOfDay() % stepMs, 0) << time.toString().toStdString();
        }
    }
}

TEST(FitDateAxis, DaysTickAtNoonWholeDaysApart_SoEachDateLabelsItsOwnDaysPoints) {
    const QTimeZone utc = QTimeZone::utc();
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        const char* first;
        const char* last;
        int maxTicks;
        QTimeZone zone;
        qint64 stepDays;
    };
    // stepDays is the whole number of days expected between ticks. In the second case the margins
    // stretch 2 to 6 March to 1 to 7 March, whose noon ticks on 1, 3, 5 and 7 March fit in six.
    const Case cases[] = {
        {"2026-03-02T18:05:00", "2026-03-06T18:45:00", 6, utc, 1},
        {"2026-03-02T08:00:00", "2026-03-06T23:30:00", 6, utc, 2},  // 1 to 7 March
        {"2026-03-02T20:10:00", "2026-03-06T19:20:00", 4, utc, 2},
        {"2026-03-20T09:00:00", "2026-04-02T21:00:00", 6, berlin, 3},   // clocks go forward
        {"2026-10-20T12:10:00", "2026-10-30T12:10:00", 50, berlin, 1},  // and back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " to " + c.last);
        const qint64 firstMs = at(c.first, c.zone);
        const qint64 lastMs = at(c.last, c.zone);
        const DateAxisFit fit = fitDateAxis(firstMs, lastMs, c.maxTicks, c.zone);
        ASSERT_EQ(fit.format.toStdString(), "d MMM");
        EXPECT_LT(fit.minMs, firstMs);
        EXPECT_GT(fit.maxMs, lastMs);
        EXPECT_LE(fit.tickCount, c.maxTicks);
        const qint64 stepMs = (fit.maxMs - fit.minMs) / (fit.tickCount - 1);
        std::vector<QDateTime> ticks;
        for (int tick = 0; tick < fit.tickCount; ++tick) {
            ticks.push_back(QDateTime::fromMSecsSinceEpoch(fit.minMs + tick * stepMs, c.zone));
            // Each tick must lie within an hour of noon, which leaves room for the hour the clocks
            // move on a changeover day.
            EXPECT_LE(std::abs(ticks.back().time().secsTo(QTime(12, 0))), 3600)
                << ticks.back().toString(Qt::ISODate).toStdString();
        }
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            // Consecutive tick dates must differ by exactly stepDays; dates are compared rather
            // than milliseconds because a day across a clock change lasts 23 or 25 hours.
            EXPECT_EQ(ticks[i - 1].date().daysTo(ticks[i].date()), c.stepDays);
        }
        // The last point's date is labelled, or lies within the last step before it.
        const QDate lastDay = QDateTime::fromMSecsSinceEpoch(lastMs, c.zone).date();
        // With stepDays 2 and a last point on 6 March, the last tick may fall no later than 8
        // March.
        EXPECT_LT(lastDay.daysTo(ticks.back().date()), c.stepDays + 1);
    }
}

}  // namespace
}  // namespace toolkit
