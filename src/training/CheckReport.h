#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "training/CopyCheck.h"
#include "training/CopyRecord.h"

namespace training {

/// A ratio (0 to 1) as a percentage with one decimal, rounded down: "66.6" for 2/3. Rounded
/// down (within the tolerance of passes()) so that a score never shows a pass mark or 100 it
/// did not reach. Every percentage the learner sees or exports is written this way.
QString percentFigure(double ratio);

/// percentFigure with its sign: "92.0 %".
QString formatPercent(double ratio);

/// How a character is shown to the learner: capitals, so "q" is "Q".
QString displayCharacter(std::uint8_t code);

/// Per-character findings, the characters with the most errors first: "Q missed 2 of 3",
/// "5 copied as 4 once", "Extra E twice".
QStringList findings(const CheckResult& result);

/// The words of one check, as plain text and as HTML. Holds references: result must outlive
/// the report. Any thread.
class CheckReport {
public:
    CheckReport(const CheckResult& result, const KeyingSettings& settings);
    CheckReport(CheckResult&&, const KeyingSettings&) = delete;

    /// The accuracy in one line, the first of plainText(): "Accuracy: 92.0 % (46 of 50
    /// characters correct)", or "Nothing has been sent yet.".
    QString summary() const;

    /// Plain lines for a screen reader: accuracy, speed and spacing, counts, findings, then
    /// the sent and the copied text.
    QString plainText() const;

    /// Legend, summary, findings, then rows of the sent record with each character marked
    /// (correct green; wrong red, underlined; missed orange, struck out) above the aligned
    /// copy (extra characters blue, overlined).
    QString html() const;

private:
    const CheckResult& m_result;
    KeyingSettings m_settings;
    QStringList m_findings;
};

}  // namespace training
