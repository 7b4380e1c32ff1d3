/*
 * Tests that CheckSpool writes held checks to a file beside the history database and reads them
 * back field for field. The lock is taken before writing, each held check takes a line, a line
 * that cannot be read is skipped, and writing an empty list removes the file.
 */
#include "training/CheckSpool.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "HistoryFixture.h"

namespace training {
namespace {

TEST(CheckSpool, KeepsEveryPartOfAHeldCheck_AndSkipsALineItCannotRead) {
    // Quotes, a comma, high bytes and a line break in the copy all have to survive a line-based
    // file.
    CheckEntry lesson = entry("\xF8l, \"ja\"\x80", QStringLiteral("øl, \"ja\"\nnej"), 18, 5);
    lesson.lesson = 7;
    lesson.passMark = 0.85;
    lesson.conditions = QStringLiteral("seed 2; flutter 10 Hz");
    lesson.className = QStringLiteral("morse1");
    lesson.kind = ExerciseKind::Class;
    lesson.settings.device = engine::OutputDevice::PcSpeaker;
    // Each held check has a key, its entry and optionally the id of a saved row it replaces.
    const HeldCheck held[] = {{"k1", lesson, 42}, {"k2", entry("ab", "ab", 12), std::nullopt}};

    QTemporaryDir dir;
    CheckSpool spool(dir.filePath("h.sqlite"));
    // The spool lives at the database path with ".pending" added.
    EXPECT_EQ(spool.path(), dir.filePath("h.sqlite.pending"));
    const auto lock = spool.lock();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(spool.write({held[0], held[1]}));
    {
        QFile file(spool.path());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // An unfinished line, as a write cut short would leave.
        file.write("{\"key\": \"k3\", \"checkedAt\": \"half a line\n");
    }
    // The broken line is dropped and the two good ones come back in order.
    const std::vector<HeldCheck> read = spool.read();
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const CheckEntry& e = read[i].entry;
        const CheckEntry& x = held[i].entry;
        EXPECT_EQ(read[i].key, held[i].key);
        EXPECT_EQ(read[i].replaces, held[i].replaces);
        EXPECT_EQ(e.checkedAt, x.checkedAt);
        EXPECT_EQ(e.settings.wpm, x.settings.wpm);
        EXPECT_EQ(e.settings.spacingWpm, x.settings.spacingWpm);
        EXPECT_EQ(e.settings.toneHz, x.settings.toneHz);
        EXPECT_EQ(e.settings.device, x.settings.device);
        EXPECT_EQ(e.lesson, x.lesson);
        EXPECT_EQ(e.passMark, x.passMark);
        EXPECT_EQ(e.sentRecord, x.sentRecord);
        EXPECT_EQ(e.copy, x.copy);
        EXPECT_EQ(e.conditions, x.conditions);
        EXPECT_EQ(e.className, x.className);
        EXPECT_EQ(e.kind, x.kind);
        EXPECT_EQ(e.result.correct, x.result.correct);
        EXPECT_EQ(e.result.extra, x.result.extra);
        // Per-character results are compared only by their count.
        EXPECT_EQ(e.result.perCharacter.size(), x.result.perCharacter.size());
    }
    ASSERT_TRUE(spool.write({}));
    EXPECT_FALSE(QFile::exists(spool.path())) << "an empty spool is no file";
}

}  // namespace
}  // namespace training
