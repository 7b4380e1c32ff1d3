/*
 * Turns one CheckResult and the keying settings into words for the learner: a one-line accuracy
 * summary, a plain-text report for a screen reader, and an HTML report. The constructor works out
 * the per-character findings once and keeps them, while the result itself is read through a
 * reference each time a text is asked for. The HTML report walks the alignment in rows of fixed
 * width and feeds each place to two MarkedLine builders, one for the sent row and one for the
 * copied row. Each builder merges neighbouring places that carry the same mark into one styled
 * span. Every percentage goes through percentFigure.
 */
#include "training/CheckReport.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "engine/PracticeText.h"
#include "engine/SpeedFigures.h"

namespace training {
namespace {

// Counts of 1 and 2 read as words, and any other count, 0 included, as a number: 3 gives "3
// times".
QString times(std::int32_t n) {
    if (n == 1) return QStringLiteral("once");
    if (n == 2) return QStringLiteral("twice");
    return QStringLiteral("%1 times").arg(n);
}

QString correctOfSent(const CheckResult& result) {
    return QStringLiteral("(%1 of %2 characters correct)")
        .arg(result.correct)
        .arg(result.sentChars);
}

struct MarkStyle {
    const char* colour;
    const char* decoration;
};

// Colour and text decoration for each mark. The HTML legend repeats the same values literally, so
// a change here must be made there too. The fallback after the switch is reached only for a value
// outside the four enumerators.
MarkStyle styleOf(Mark mark) {
    switch (mark) {
        case Mark::Correct:
            return {"#1b7a1b", "none"};
        case Mark::Wrong:
            return {"#c00000", "underline"};
        case Mark::Missed:
            return {"#b35c00", "line-through"};
        case Mark::Extra:
            return {"#1f4fbf", "overline"};
    }
    return {"#000000", "none"};
}

// Appends one marked character, joining it to the open run when the mark is the same, so a
// long clean copy stays a few spans.
class MarkedLine {
public:
    // A change of mark, including a change to or from no mark, closes the open run first. A 0
    // byte, the empty side of a missed or extra place, shows as a blank so that both rows stay in
    // step. A word gap that carries a non-correct mark becomes '_' so that its colour and line can
    // be seen.
    void add(char c, std::optional<Mark> mark) {
        if (mark != m_mark) flush();
        m_mark = mark;
        const char shown = c == 0 ? ' ' : (c == ' ' && mark && *mark != Mark::Correct ? '_' : c);
        m_run += engine::fromCp1252(std::string_view(&shown, 1));
    }
    // Closes the last run. Call it once per line, since m_html is never cleared.
    QString finish() {
        flush();
        return m_html;
    }

private:
    // The run is escaped before it goes into the span, so a '<' or '&' the learner typed stays
    // text.
    void flush() {
        if (m_run.isEmpty()) return;
        if (m_mark) {
            const MarkStyle s = styleOf(*m_mark);
            m_html += QStringLiteral("<span style=\"color:%1; text-decoration:%2\">%3</span>")
                          .arg(QLatin1String(s.colour), QLatin1String(s.decoration),
                               m_run.toHtmlEscaped());
        } else {
            m_html += m_run.toHtmlEscaped();
        }
        m_run.clear();
    }

    std::optional<Mark> m_mark;
    QString m_run;
    QString m_html;
};

constexpr std::size_t kColumns = 60;

}  // namespace

QString percentFigure(double ratio) {
    // Tenths of a percent, with the tolerance of passes(): what passes a mark shows the mark.
    const auto tenths = static_cast<long long>(std::floor(ratio * 1000.0 + 1e-6));
    // For 2/3 the product 666.67 floors to 666 and prints as "66" "." "6". For 0.92, a product
    // that comes out a hair under 920 is lifted by the 1e-6 and shows "92.0".
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

QString formatPercent(double ratio) {
    return percentFigure(ratio) + QStringLiteral(" %");
}

QString displayCharacter(std::uint8_t code) {
    const char c = static_cast<char>(code);
    return engine::fromCp1252(std::string_view(&c, 1)).toUpper();
}

// Only characters with wrong or missed copies are ordered, and the stable sort keeps the
// perCharacter order among equal totals. Each character gives its missed line first, then one line
// per character it was copied as. Extra characters follow all of these, in perCharacter order.
// Example: Q sent 3 times, missed twice and copied once as E gives "Q missed 2 of 3" and then "Q
// copied as E once".
QStringList findings(const CheckResult& result) {
    std::vector<std::pair<std::uint8_t, const CharacterCounts*>> order;
    for (const auto& [code, counts] : result.perCharacter) {
        if (counts.wrong + counts.missed > 0) order.emplace_back(code, &counts);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
        return x.second->wrong + x.second->missed > y.second->wrong + y.second->missed;
    });
    QStringList lines;
    for (const auto& [code, counts] : order) {
        const QString c = displayCharacter(code);
        if (counts->missed > 0) {
            lines << QStringLiteral("%1 missed %2 of %3")
                         .arg(c)
                         .arg(counts->missed)
                         .arg(counts->sent);
        }
        for (const auto& [as, n] : counts->copiedAs) {
            lines << QStringLiteral("%1 copied as %2 %3").arg(c, displayCharacter(as), times(n));
        }
    }
    for (const auto& [code, counts] : result.perCharacter) {
        if (counts.extra > 0) {
            lines << QStringLiteral("Extra %1 %2").arg(displayCharacter(code), times(counts.extra));
        }
    }
    return lines;
}

// The findings are computed here, once, from the result as it stands at construction.
CheckReport::CheckReport(const CheckResult& result, const KeyingSettings& settings)
    : m_result(result), m_settings(settings), m_findings(findings(result)) {}

QString CheckReport::summary() const {
    if (m_result.sentChars == 0) return QStringLiteral("Nothing has been sent yet.");
    return QStringLiteral("Accuracy: %1 %2")
        .arg(formatPercent(m_result.accuracy()), correctOfSent(m_result));
}

QString CheckReport::plainText() const {
    QStringList lines;
    lines << summary();
    lines << QStringLiteral("Speed: %1, spacing: %2")
                 .arg(QString::fromStdString(engine::speedAside(m_settings.device, m_settings.wpm)),
                      QString::fromStdString(
                          engine::speedAside(m_settings.device, m_settings.spacingWpm)));
    lines << QStringLiteral("Wrong: %1, missed: %2, extra: %3")
                 .arg(m_result.wrong)
                 .arg(m_result.missed)
                 .arg(m_result.extra);
    // Shown only when something was sent, so an empty check does not claim a clean copy.
    if (m_findings.isEmpty() && m_result.sentChars > 0) lines << QStringLiteral("No errors.");
    lines << m_findings;
    lines << QStringLiteral("Sent: ") + engine::fromCp1252(m_result.sent);
    lines << QStringLiteral("Copied: ") + engine::fromCp1252(m_result.copied);
    return lines.join(QLatin1Char('\n'));
}

QString CheckReport::html() const {
    QString html = QStringLiteral(
        "<p>Marks: <span style=\"color:#1b7a1b\">correct</span>, "
        "<span style=\"color:#c00000; text-decoration:underline\">wrong</span>, "
        "<span style=\"color:#b35c00; text-decoration:line-through\">missed</span>, "
        "<span style=\"color:#1f4fbf; text-decoration:overline\">extra</span>.</p>");
    if (m_result.sentChars > 0) {
        html += QStringLiteral("<p><b>Accuracy: %1</b> %2. ")
                    .arg(formatPercent(m_result.accuracy()), correctOfSent(m_result));
    } else {
        html += QStringLiteral("<p>Nothing has been sent yet. ");
    }
    html += QStringLiteral("Speed %1, spacing %2.</p>")
                .arg(QString::fromStdString(engine::speedAside(m_settings.device, m_settings.wpm)),
                     QString::fromStdString(
                         engine::speedAside(m_settings.device, m_settings.spacingWpm)));
    if (!m_findings.isEmpty()) {
        QStringList escaped;
        // Each finding is escaped on its own before the lines are joined, so the <br> tags between
        // them stay markup.
        for (const QString& line : m_findings) escaped << line.toHtmlEscaped();
        html +=
            QStringLiteral("<p>") + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
    }
    html += QStringLiteral("<pre>");
    const std::vector<AlignedChar>& alignment = m_result.alignment;
    // Each row covers kColumns places of the alignment: a 130-place alignment gives rows of 60, 60
    // and 10.
    for (std::size_t row = 0; row < alignment.size(); row += kColumns) {
        MarkedLine sent, copied;
        const std::size_t end = std::min(alignment.size(), row + kColumns);
        for (std::size_t k = row; k < end; ++k) {
            const AlignedChar& p = alignment[k];
            const bool extra = p.mark == Mark::Extra;
            // In the sent row an extra place is left unmarked and shows as a blank, and every
            // other place carries its mark.
            sent.add(p.sent, extra ? std::nullopt : std::optional(p.mark));
            // In the copied row only wrong and extra places are marked. A correct or missed place
            // is plain, and a missed one shows as a blank under its struck-out sent character.
            const bool copyMarked = p.mark == Mark::Wrong || extra;
            copied.add(p.copied, copyMarked ? std::optional(p.mark) : std::nullopt);
        }
        // The sent row goes above the copied row inside <pre>, with an empty line between one row
        // of places and the next.
        html += sent.finish() + QLatin1Char('\n') + copied.finish() + QStringLiteral("\n\n");
    }
    html += QStringLiteral("</pre>");
    return html;
}

}  // namespace training
