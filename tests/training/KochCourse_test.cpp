/*
 * Tests the Koch course: the character order and how each lesson grows from it, the weighted
 * drawing of practice groups, lesson text length measured against the keying engine, and lesson
 * unlocking stored in the history database. ClockHost drives engine::PlayNext step by step on a
 * simulated clock, so the engine's own keying time can be compared with keyingMs. The database
 * tests open HistoryDatabase on a temporary file. They save checks through CheckStore and read
 * progress through CourseStore, both in a freshly created file and after reopening one turned back
 * into the first schema.
 */
#include "training/KochCourse.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "engine/KeyingPorts.h"
#include "engine/MorseTable.h"
#include "engine/Playback.h"
#include "engine/PracticeText.h"
#include "engine/Timing.h"
#include "training/CheckStore.h"
#include "training/CourseStore.h"

namespace training {
namespace {

TEST(KochCourse, OrderHasEveryCharacterOnceWithACode_AndEachLessonAddsOne) {
    // The order holds 41 characters, and the set comparison below shows that none repeats.
    EXPECT_EQ(kKochOrder.size(), 41u);
    EXPECT_EQ(std::set<char>(kKochOrder.begin(), kKochOrder.end()).size(), kKochOrder.size());
    for (const char c : kKochOrder) {
        SCOPED_TRACE(c);
        // Every character in the order must have a keyable pattern, so any character a lesson
        // draws can be sent by the engine.
        EXPECT_EQ(engine::MorseTable::Lookup(static_cast<std::uint8_t>(c)).kind,
                  engine::MorseKind::Pattern);
    }
    // Lesson n holds n + 1 characters: lesson 1 is "km", and lesson 40 holds all 41.
    EXPECT_EQ(lessonCharacters(kFirstLesson), "km");
    EXPECT_EQ(kLastLesson, 40);
    EXPECT_EQ(lessonCharacters(kLastLesson), kKochOrder);
    for (std::int32_t lesson = kFirstLesson + 1; lesson <= kLastLesson; ++lesson) {
        // Lesson n is lesson n - 1 with one character appended, and that character is
        // kKochOrder[n]; for lesson 8 it is 'p', checked below.
        EXPECT_EQ(lessonCharacters(lesson).substr(0, lesson), lessonCharacters(lesson - 1));
        EXPECT_EQ(newestCharacter(lesson), kKochOrder[static_cast<std::size_t>(lesson)]);
    }
    EXPECT_EQ(newestCharacter(8), 'p');
}

TEST(KochCourse, DrawUsesOnlyTheLessonsCharacters_NewestTwiceAsOften) {
    // A fixed seed makes the drawn groups the same on every run, so the ratio check below is
    // repeatable.
    practice::Random random([] { return 20261217u; });
    random.reseed();
    for (const std::int32_t lesson : {1, 7, 40}) {
        SCOPED_TRACE(lesson);
        const std::string text =
            practice::buildWeightedGroups(lessonWeights(lesson), 4000, kLessonGroupSize, random);
        const std::string_view allowed = lessonCharacters(lesson);
        std::map<char, int> counts;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Every sixth position is a space: five drawn characters, then a gap.
            if (i % 6 == 5) {
                ASSERT_EQ(text[i], ' ');
                continue;
            }
            ASSERT_NE(allowed.find(text[i]), std::string_view::npos) << text[i];
            ++counts[text[i]];
        }
        // Every character of the lesson must be drawn at least once in the text.
        ASSERT_EQ(counts.size(), allowed.size()) << "every character drawn";
        double others = 0;
        // This is the average count of the older characters, meaning all but the last of the
        // lesson's set, which is the newest. For lesson 1 that is just 'k', so 'm' should come
        // about twice as often as 'k'.
        for (const char c : allowed.substr(0, allowed.size() - 1)) others += counts[c];
        others /= static_cast<double>(allowed.size() - 1);
        EXPECT_NEAR(counts[newestCharacter(lesson)] / others, 2.0, 0.2);
    }
}

// Plays a text through the keying engine on a simulated clock: waits and elements take
// their time, and the step timer starts the next step when it is due or, if the step ran
// longer, as soon as the step is over.
class ClockHost : public engine::PracticeTextView,
                  public engine::SendSettings,
                  public engine::Monitor,
                  public engine::StepTimers,
                  public engine::KeyingSound {
public:
    ClockHost(std::string text, std::int32_t wpm, std::int32_t spacingWpm)
        : m_text(std::move(text)), m_wpm(wpm), m_spacing(spacingWpm) {}

    // Positions are 1-based, as charAt shows. Each PlayNext call keys one step and must arm the
    // Next timer if more steps follow. The loop then jumps the clock to when that timer fires, or
    // leaves it where it is if sounds and waits already ran past that time. A disarmed timer while
    // still running fails the test and breaks the loop rather than spinning.
    std::int64_t play(engine::SenderState& state) {
        state.Position = 1;
        state.Running = true;
        // The host serves as all five ports it implements; the sixth is passed as null.
        const engine::KeyingPorts ports{*this, *this, *this, *this, *this, nullptr};
        engine::PlayNext(state, ports);
        while (state.Running) {
            EXPECT_TRUE(m_armed);
            if (!m_armed) break;
            m_armed = false;
            m_nowMs = std::max(m_nowMs, m_dueMs);
            engine::PlayNext(state, ports);
        }
        return m_nowMs;
    }

    void lowercase() override {}
    std::int32_t length() const override { return static_cast<std::int32_t>(m_text.size()); }
    std::uint8_t charAt(std::int32_t position) const override {
        return static_cast<std::uint8_t>(m_text.at(static_cast<std::size_t>(position - 1)));
    }
    void setPracticeTextHidden(bool) override {}
    // Only the two speeds come from the test case; tone and sample rate are fixed.
    engine::KeyingSettings stepSettings() const override {
        engine::KeyingSettings settings;
        settings.wpm = m_wpm;
        settings.spacingWpm = m_spacing;
        settings.toneHz = 800;
        settings.sampleRate = 800;
        return settings;
    }
    void setSettingsEnabled(bool) override {}
    void setCountText(const std::string&) override {}
    void setPositionText(const std::string&) override {}
    void showCharacter(std::uint8_t) override {}
    // Only the Next timer is simulated. The due time is set only when the timer goes from disarmed
    // to armed, so enabling an already armed timer does not move it later.
    void setTimerEnabled(engine::StepTimer timer, bool enabled) override {
        if (timer != engine::StepTimer::Next) return;
        if (enabled && !m_armed) m_dueMs = m_nowMs + m_intervalMs;
        m_armed = enabled;
    }
    bool isTimerEnabled(engine::StepTimer timer) const override {
        return timer == engine::StepTimer::Next && m_armed;
    }
    // The interval takes effect the next time the timer is armed, since setTimerEnabled reads it
    // then.
    void setStepInterval(std::int32_t intervalMs) override { m_intervalMs = intervalMs; }
    // Element lengths come from the SenderState the engine is running, so m_state must point at it
    // before play; playedMs sets it.
    void SoundDot() override { m_nowMs += m_state->DotMs; }
    void SoundDash() override { m_nowMs += m_state->DashMs; }
    void SpeakText(std::string_view) override {}
    void wait(std::int32_t durationMs) override { m_nowMs += durationMs; }
    void stepTimerStarted(std::int32_t) override {}

    // It is public so playedMs can point it at its own state; the dot and dash sounds read through
    // it.
    const engine::SenderState* m_state = nullptr;

private:
    std::string m_text;
    std::int32_t m_wpm, m_spacing;
    // These hold the simulated time in milliseconds and the time at which the armed step timer
    // fires.
    std::int64_t m_nowMs = 0, m_dueMs = 0;
    std::int32_t m_intervalMs = 0;
    bool m_armed = false;
};

// Runs the text through a fresh engine state and returns the simulated milliseconds from the first
// step to the end of the last.
std::int64_t playedMs(const std::string& text, std::int32_t wpm, std::int32_t spacingWpm) {
    engine::SenderState state;
    ClockHost host(text, wpm, spacingWpm);
    host.m_state = &state;
    return host.play(state);
}

// Each case checks that the lesson text is the shortest whole number of groups reaching the
// target: keyed in full it lasts at least lengthMs, while one group fewer falls short. keyingMs
// must match the simulated engine exactly, so the text's length in time is known without playing
// it.
TEST(KochCourse, LessonTextLastsTheLessonLengthAsTheEngineKeysIt) {
    struct Case {
        std::int32_t lesson, wpm, spacingWpm, minutes;
    };
    for (const Case c :
         {Case{1, 20, 10, 5}, Case{40, 20, 10, 5}, Case{12, 25, 25, 1}, Case{5, 15, 5, 2}}) {
        SCOPED_TRACE(testing::Message() << "lesson " << c.lesson << " at " << c.wpm << "/"
                                        << c.spacingWpm << " wpm, " << c.minutes << " min");
        const engine::ElementTiming timing =
            engine::elementTiming(engine::OutputDevice::SoundCard, c.wpm, c.spacingWpm);
        practice::Random random([] { return 7u; });
        random.reseed();
        // For example, 5 minutes gives 300000 ms.
        const std::int64_t lengthMs = c.minutes * 60'000;
        const std::string text = buildLessonText(c.lesson, lengthMs, timing, random);
        // The text holds only whole groups, each five characters and a space.
        ASSERT_EQ(text.size() % 6, 0u);
        const std::int64_t played = playedMs(text, c.wpm, c.spacingWpm);
        EXPECT_EQ(keyingMs(text, timing), played);
        EXPECT_GE(played, lengthMs);
        const std::string oneGroupLess = text.substr(0, text.size() - 6);
        EXPECT_LT(playedMs(oneGroupLess, c.wpm, c.spacingWpm), lengthMs);
        if (c.lesson == 1 && c.wpm == 20 && c.spacingWpm == 10) {
            // The group count for lesson 1 at 20/10 wpm over 5 minutes is written as a property in
            // the gtest report.
            RecordProperty("groups_lesson1_5min_20_10", static_cast<int>(text.size() / 6));
        }
    }
}

// The pass mark is stored with each check, so a lesson unlocks only when a check's accuracy
// reaches that check's own mark. Progress keeps the highest passed lesson and the best accuracy
// per lesson.
TEST(KochCourse, ALessonCheckAtThePassMarkUnlocksTheNext_BelowItDoesNot) {
    QTemporaryDir dir;
    HistoryDatabase history(dir.filePath("h.sqlite"));
    ASSERT_TRUE(history.isOpen()) << history.message().toStdString();
    CheckStore& store = history.store<CheckStore>();
    CourseStore& course = history.store<CourseStore>();
    const auto save = [&](std::int32_t lesson, std::string sent, QString copy, double mark) {
        CheckEntry e;
        e.checkedAt = QDateTime::currentDateTimeUtc();
        e.settings = {20, 10, 700, engine::OutputDevice::SoundCard};
        e.lesson = lesson;
        e.passMark = mark;
        e.sentRecord = std::move(sent);
        e.copy = std::move(copy);
        e.result = checkCopy(e.sentRecord, engine::toCp1252(e.copy));
        ASSERT_TRUE(store.save(e)) << history.message().toStdString();
    };
    // An empty history starts at lesson 1, which is unlocked without any check.
    EXPECT_EQ(highestUnlocked(course.progress()), 1);
    EXPECT_EQ(currentLesson(course.progress()), 1);
    save(1, "kmkmk mkmkm", "kmkmk mkmkx", 0.9);  // 9 of 10: at the mark
    CourseProgress p = course.progress();
    EXPECT_EQ(p.highestPassed, 1);
    EXPECT_EQ(highestUnlocked(p), 2);
    EXPECT_NEAR(p.bestAccuracy.at(1), 0.9, 1e-9);
    // These two checks score 0.8 against 0.9 and 0.9 against 0.95, so neither passes; the best
    // accuracy kept is 0.9, from the second.
    save(2, "kmuuk mkmuu", "kmuuk mkmxx", 0.9);   // 8 of 10: below
    save(2, "kmuuk mkmuu", "kmuuk mkmux", 0.95);  // 9 of 10, but held to 95 %
    p = course.progress();
    EXPECT_EQ(highestUnlocked(p), 2);
    EXPECT_NEAR(p.bestAccuracy.at(2), 0.9, 1e-9);

    // saveChoice stores the chosen lesson and whether any lesson may be chosen. With chooseAny
    // set, every lesson up to kLastLesson counts as unlocked, and both survive reopening the file.
    ASSERT_TRUE(course.saveChoice(1, false));
    EXPECT_EQ(currentLesson(course.progress()), 1);
    ASSERT_TRUE(course.saveChoice(30, true));
    HistoryDatabase reopened(dir.filePath("h.sqlite"));
    p = reopened.store<CourseStore>().progress();
    EXPECT_TRUE(p.chooseAny);
    EXPECT_EQ(highestUnlocked(p), kLastLesson);
    EXPECT_EQ(currentLesson(p), 30);
    // With chooseAny cleared, the stored 30 lies past the highest unlocked lesson, so
    // currentLesson gives that lesson, 2.
    p.chooseAny = false;
    EXPECT_EQ(currentLesson(p), 2) << "a choice beyond what is unlocked falls back";
}

// A history written with the current schema is stripped back to the first schema and user_version
// 1. Reopening it must succeed without a message, keep its one check and make the course table
// usable again.
TEST(KochCourse, AHistoryOfTheFirstSchemaKeepsItsChecksAndGainsTheCourse) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.sqlite");
    {
        HistoryDatabase history(path);
        CheckEntry e;
        e.checkedAt = QDateTime::currentDateTimeUtc();
        e.settings = {20, 10, 700, engine::OutputDevice::SoundCard};
        e.sentRecord = "kmkmk";
        e.copy = "kmkmk";
        e.result = checkCopy(e.sentRecord, e.sentRecord);
        ASSERT_TRUE(history.store<CheckStore>().save(e)) << history.message().toStdString();
    }
    {
        // Back to what the first schema had: no pass mark, no course table, no drill tables,
        // no band conditions, no class, no kind of exercise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "old");
        // The connection gets a name of its own, "old", so that it can be removed below once db
        // has gone out of scope.
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("ALTER TABLE checks DROP COLUMN pass_mark"));
        ASSERT_TRUE(q.exec("ALTER TABLE checks DROP COLUMN conditions"));
        ASSERT_TRUE(q.exec("ALTER TABLE checks DROP COLUMN class_name"));
        ASSERT_TRUE(q.exec("ALTER TABLE checks DROP COLUMN kind"));
        ASSERT_TRUE(q.exec("DROP TABLE course"));
        ASSERT_TRUE(q.exec("DROP TABLE drill_items"));
        ASSERT_TRUE(q.exec("DROP TABLE drill_runs"));
        // This marks the file as schema version 1.
        ASSERT_TRUE(q.exec("PRAGMA user_version=1"));
        q.finish();
        db.close();
    }
    // It is called only after the block has destroyed db, because Qt's removeDatabase expects no
    // QSqlDatabase object to be using the connection any more.
    QSqlDatabase::removeDatabase("old");
    HistoryDatabase history(path);
    ASSERT_TRUE(history.isOpen()) << history.message().toStdString();
    EXPECT_TRUE(history.message().isEmpty()) << history.message().toStdString();
    EXPECT_EQ(history.store<CheckStore>().count(), 1);
    CourseStore& course = history.store<CourseStore>();
    EXPECT_TRUE(course.saveChoice(1, false)) << history.message().toStdString();
    EXPECT_EQ(course.progress().chosenLesson, 1);
}

}  // namespace
}  // namespace training
