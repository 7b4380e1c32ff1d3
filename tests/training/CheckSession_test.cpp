/*
 * Tests that CheckSession turns keyed characters into a record, checks copies against it and hands
 * saves to the CheckStore of a temporary history database. The session must see started(), then
 * keyed() for each character, then ended() before a check is saved; a check during playback is
 * still worked out but not written. Later checks of one record replace its save, and an
 * ExerciseContext set beforehand decides the lesson, pass mark and kind stored with it.
 */
#include "training/CheckSession.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "training/CourseStore.h"

namespace training {
namespace {

// Values that differ from the defaults, so a test can see they reach the saved entry.
const KeyingSettings kSettings{18, 12, 650, engine::OutputDevice::PcSpeaker};

class CheckSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every save the store announces is collected in m_saved, replacements included.
        m_heard = m_checks.onSaved([this](const CheckEntry& e) { m_saved.push_back(e); });
    }

    void key(const std::string& text) {
        // Feeds the text one byte at a time, as keying reports characters.
        for (const char c : text) m_session.keyed(static_cast<std::uint8_t>(c), kSettings);
    }

    // Members are built in this order: the directory before the database in it, the store before
    // the session that uses it.
    QTemporaryDir m_dir;
    HistoryDatabase m_history{m_dir.filePath("h.sqlite")};
    CheckStore& m_checks = m_history.store<CheckStore>();
    CheckSession m_session{m_checks};
    std::vector<CheckEntry> m_saved;

private:
    // Declared last, so it is destroyed first and the listener leaves the store before m_saved and
    // the database go.
    CheckStore::Subscription m_heard;
};

TEST_F(CheckSessionTest, SavesOnlyAfterThePlaybackEnded_ThenReplacesThatSaveOnALaterCheck) {
    // Without started() there is no record to check against.
    EXPECT_EQ(m_session.check("ab"), CheckSaving::NotSaved) << "nothing sent yet";
    m_session.started();
    key("AB c");
    EXPECT_EQ(m_session.check("ab"), CheckSaving::NotSaved) << "still playing";
    // The record is lower-cased; the copy lacks c, so one character is missed.
    EXPECT_EQ(m_session.result().sent, "ab c");
    EXPECT_EQ(m_session.result().missed, 1);
    EXPECT_EQ(m_checks.count(), 0);

    m_session.ended();
    EXPECT_EQ(m_session.check("ab x"), CheckSaving::Saved);
    ASSERT_EQ(m_saved.size(), 1u);
    EXPECT_EQ(m_saved[0].sentRecord, "ab c");
    EXPECT_EQ(m_saved[0].copy, "ab x");
    EXPECT_EQ(m_saved[0].settings.toneHz, 650);
    EXPECT_EQ(m_saved[0].settings.device, engine::OutputDevice::PcSpeaker);
    // No context was set, so neither lesson nor pass mark is stored.
    EXPECT_FALSE(m_saved[0].lesson.has_value());
    EXPECT_FALSE(m_saved[0].passMark.has_value());

    // A corrected copy of the same record replaces its save.
    EXPECT_EQ(m_session.check("ab c"), CheckSaving::Saved);
    // The corrected copy replaces the row rather than adding one.
    EXPECT_EQ(m_checks.count(), 1);
    ASSERT_EQ(m_checks.accuracyOverTime().size(), 1u);
    EXPECT_DOUBLE_EQ(m_checks.accuracyOverTime()[0].accuracy, 1.0);

    // The next playback is a record of its own.
    m_session.started();
    // started() clears the previous record.
    EXPECT_TRUE(m_session.record().empty());
    key("d");
    m_session.ended();
    EXPECT_EQ(m_session.check("d"), CheckSaving::Saved);
    EXPECT_EQ(m_checks.count(), 2);
    // Three announced saves: "ab x", its replacement "ab c", and "d".
    EXPECT_EQ(m_saved.size(), 3u);

    // A playback that keyed nothing leaves nothing to save.
    m_session.started();
    m_session.ended();
    EXPECT_EQ(m_session.check("x"), CheckSaving::NotSaved);
    EXPECT_EQ(m_checks.count(), 2);
}

TEST_F(CheckSessionTest, CarriesTheLessonAndItsPassMark_UntilTheLessonIsCleared) {
    m_session.setContext(ExerciseContext::ofLesson(3, 0.9));
    m_session.started();
    key("kmkmk mkmkm");
    m_session.ended();
    // 9 of 10 characters are right, 0.9, which meets the pass mark of 0.9 exactly, so lesson 3
    // counts as passed.
    ASSERT_EQ(m_session.check("kmkmk mkmkx"), CheckSaving::Saved);
    ASSERT_EQ(m_saved.size(), 1u);
    EXPECT_EQ(m_saved[0].lesson, 3);
    EXPECT_EQ(m_saved[0].passMark, 0.9);
    EXPECT_EQ(m_saved[0].kind, ExerciseKind::Lesson);
    const CourseProgress progress = m_history.store<CourseStore>().progress();
    EXPECT_EQ(progress.highestPassed, 3);

    // An empty context makes the next checks practice again.
    m_session.setContext({});
    m_session.started();
    key("ab");
    m_session.ended();
    ASSERT_EQ(m_session.check("ab"), CheckSaving::Saved);
    EXPECT_FALSE(m_saved.back().lesson.has_value());
    EXPECT_FALSE(m_saved.back().passMark.has_value());
    EXPECT_EQ(m_saved.back().kind, ExerciseKind::Practice);
    EXPECT_EQ(m_history.store<CheckStore>().checks().front().kind, ExerciseKind::Practice);
}

TEST_F(CheckSessionTest, SaysSoWhenTheCheckCannotBeWritten_AndShowsTheResultAnyway) {
    // Dropping a table the save writes makes the save fail inside the store.
    QSqlQuery(m_history.connection()).exec("DROP TABLE check_chars");
    m_session.started();
    key("ab");
    m_session.ended();
    EXPECT_EQ(m_session.check("ax"), CheckSaving::Failed);
    // The result is still worked out: of "ab" against "ax" only a is right.
    EXPECT_EQ(m_session.result().correct, 1);
    EXPECT_TRUE(m_history.message().contains("could not be saved"))
        << m_history.message().toStdString();
    EXPECT_TRUE(m_saved.empty());
}

TEST_F(CheckSessionTest, ACheckOfARecordCheckedAgainWhileItWasHeld_IsSavedOnceAsTheLastCheck) {
    // Runs twice; the second pass makes a new record, so the check count below includes the first
    // pass's one.
    for (const bool savedBetween : {false, true}) {
        SCOPED_TRACE(savedBetween);
        m_session.started();
        key("ab");
        m_session.ended();
        {
            // Another copy of the program writing.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
            db.setDatabaseName(m_history.path());
            ASSERT_TRUE(db.open());
            // Another connection holds the write lock, so saves can only be held.
            ASSERT_TRUE(QSqlQuery(db).exec("BEGIN IMMEDIATE"));
            EXPECT_EQ(m_session.check("ax"), CheckSaving::Held);
            EXPECT_EQ(m_session.check("a"), CheckSaving::Held);
            // The second check of the same record replaces the held one rather than queueing
            // beside it.
            EXPECT_EQ(m_checks.heldCount(), 1u);
            db.close();
        }
        // Removed only after the block ends, once no QSqlDatabase object for it is left.
        QSqlDatabase::removeDatabase("other");
        if (savedBetween) {
            // Writes the held check first, so the next check must replace a row rather than a held
            // entry.
            ASSERT_TRUE(m_checks.saveHeld());
        }
        EXPECT_EQ(m_session.check("ab"), CheckSaving::Saved);
        EXPECT_EQ(m_checks.heldCount(), 0u);
        const auto checks = m_checks.checks();
        ASSERT_EQ(checks.size(), savedBetween ? 2u : 1u) << "one per record";
        EXPECT_DOUBLE_EQ(checks.front().accuracy, 1.0);
        EXPECT_EQ(m_saved.back().copy, "ab");
    }
}

}  // namespace
}  // namespace training
