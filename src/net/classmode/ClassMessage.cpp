/*
 * Turns class messages (texts, learner results and presences) into compact JSON and back again.
 * Every message starts with a header of format name, version and kind, and times are written in
 * UTC as ISO 8601 with milliseconds. A decoder builds a Reader, which parses the payload and
 * checks the header, then reads each field through Reader's checking accessors. A failed check
 * records a reason, only the first reason is kept, and the accessor still returns a harmless value
 * so that decoding can go on. Reader::result then gives either the message or that first reason,
 * never both.
 */
#include "net/classmode/ClassMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace net::classmode {
namespace {

// Upper bound for the result counts, so that every accepted count fits the std::int32_t that
// integer() returns.
constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

QString timeText(const QDateTime& time) {
    // Converting to UTC first gives every sender the same form, whatever its local zone.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject header(const char* kind) {
    QJsonObject object;
    object[QStringLiteral("format")] = QLatin1String(kFormatName);
    object[QStringLiteral("version")] = kFormatVersion;
    object[QStringLiteral("kind")] = QLatin1String(kind);
    return object;
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Counts code points, not UTF-16 units. A low surrogate right after a high one is the second half
// of one character and is not counted. For example, "a😀" is 3 units but 2 code points, and a lone
// surrogate counts as one.
std::size_t codePoints(const QString& text) {
    std::size_t count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) {
            ++count;
        }
    }
    return count;
}

/// Reads the members of one message, keeping the first reason to refuse it.
class Reader {
public:
    /// Parses payload and checks the envelope: format, version and kind.
    Reader(const QByteArray& payload, const char* kind) {
        // The size is checked before parsing, so an oversized payload is never parsed at all.
        if (static_cast<std::size_t>(payload.size()) > kMaxPayloadBytes) {
            refuse(QStringLiteral("message of %1 bytes is over the limit of %2")
                       .arg(payload.size())
                       .arg(kMaxPayloadBytes));
            return;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
        if (error.error != QJsonParseError::NoError) {
            refuse(QStringLiteral("not JSON: %1 at byte %2")
                       .arg(error.errorString())
                       .arg(error.offset));
            return;
        }
        if (!document.isObject()) {
            refuse(QStringLiteral("not a JSON object"));
            return;
        }
        m_object = document.object();
        // Format, version and kind are checked in that order, each returning early, so the refusal
        // names the first mismatch.
        if (m_object.value(QStringLiteral("format")).toString() != QLatin1String(kFormatName)) {
            refuse(QStringLiteral("not a class message (format is not \"%1\")").arg(kFormatName));
            return;
        }
        const QJsonValue version = m_object.value(QStringLiteral("version"));
        // The version must be a JSON number equal to kFormatVersion. A version sent as a string
        // fails isDouble and is reported as "missing".
        if (!version.isDouble() || version.toDouble() != kFormatVersion) {
            refuse(QStringLiteral("version %1 is not understood (this program reads %2)")
                       .arg(version.isDouble() ? QString::number(version.toDouble())
                                               : QStringLiteral("missing"))
                       .arg(kFormatVersion));
            return;
        }
        if (m_object.value(QStringLiteral("kind")).toString() != QLatin1String(kind)) {
            refuse(
                QStringLiteral("a \"%1\" message was expected, not \"%2\"")
                    .arg(QLatin1String(kind), m_object.value(QStringLiteral("kind")).toString()));
        }
    }

    bool ok() const { return m_refusal.isEmpty(); }
    const QString& refusal() const { return m_refusal; }
    const QJsonObject& object() const { return m_object; }
    // Keeping only the first reason stops the follow-on failures of later reads from hiding the
    // real cause.
    void refuse(const QString& reason) {
        if (m_refusal.isEmpty()) {
            m_refusal = reason;
        }
    }

    // Refuses a non-string, or a string over maxCharacters code points, and returns an empty
    // string in both cases. An empty string that is not allowed is refused but still returned.
    QString string(const QJsonObject& from, const QString& name, std::size_t maxCharacters,
                   bool mayBeEmpty = true) {
        const QJsonValue value = from.value(name);
        if (!value.isString()) {
            refuse(QStringLiteral("\"%1\" is missing or not a string").arg(name));
            return {};
        }
        QString text = value.toString();
        if (codePoints(text) > maxCharacters) {
            refuse(
                QStringLiteral("\"%1\" is longer than %2 characters").arg(name).arg(maxCharacters));
            return {};
        }
        if (!mayBeEmpty && text.isEmpty()) {
            refuse(QStringLiteral("\"%1\" is empty").arg(name));
        }
        return text;
    }

    std::int32_t integer(const QJsonObject& from, const QString& name, std::int32_t least,
                         std::int32_t most) {
        const QJsonValue value = from.value(name);
        // A non-number reads as NaN. The test then refuses non-numbers, infinities, fractions and
        // values outside the inclusive range. For example, 3.5 is refused, while 3.0 gives 3. A
        // refused value yields 0.
        const double number = value.toDouble(std::nan(""));
        if (!value.isDouble() || !std::isfinite(number) || number != std::floor(number) ||
            number < least || number > most) {
            refuse(QStringLiteral("\"%1\" is not a whole number from %2 to %3")
                       .arg(name)
                       .arg(least)
                       .arg(most));
            return 0;
        }
        return static_cast<std::int32_t>(number);
    }

    double fraction(const QJsonObject& from, const QString& name) {
        const QJsonValue value = from.value(name);
        const double number = value.toDouble(std::nan(""));
        // Written as a negation so that NaN, for which both comparisons are false, is refused too.
        if (!value.isDouble() || !(number >= 0 && number <= 1)) {
            refuse(QStringLiteral("\"%1\" is not a number from 0 to 1").arg(name));
            return 0;
        }
        return number;
    }

    bool boolean(const QJsonObject& from, const QString& name) {
        const QJsonValue value = from.value(name);
        if (!value.isBool()) {
            refuse(QStringLiteral("\"%1\" is missing or not true or false").arg(name));
        }
        return value.toBool();
    }

    QDateTime time(const QJsonObject& from, const QString& name) {
        // Limited to 64 characters. If the string itself is refused, the date check below is
        // skipped and an invalid time is returned.
        const QString text = string(from, name, 64);
        const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (ok() && !time.isValid()) {
            refuse(QStringLiteral("\"%1\" is not a date and time (ISO 8601)").arg(name));
        }
        return time.toUTC();
    }

    QJsonObject child(const QJsonObject& from, const QString& name) {
        const QJsonValue value = from.value(name);
        if (!value.isObject()) {
            refuse(QStringLiteral("\"%1\" is missing or not an object").arg(name));
        }
        // For a non-object this is an empty object, so later reads from it find nothing. Their
        // refusals are dropped, because the first reason is already kept.
        return value.toObject();
    }

    template <typename Message>
    Decoded<Message> result(Message message) const {
        if (!ok()) {
            return {std::nullopt, m_refusal};
        }
        return {std::move(message), QString()};
    }

private:
    QJsonObject m_object;
    QString m_refusal;
};

}  // namespace

QByteArray encodeText(const ClassText& text) {
    QJsonObject object = header("text");
    object[QStringLiteral("id")] = text.id;
    object[QStringLiteral("text")] = text.text;
    object[QStringLiteral("sentAt")] = timeText(text.sentAt);
    // Keying is written only when set. The decoder treats its absence as no keying.
    if (text.keying) {
        object[QStringLiteral("keying")] =
            QJsonObject{{QStringLiteral("wpm"), text.keying->wpm},
                        {QStringLiteral("spacingWpm"), text.keying->spacingWpm},
                        {QStringLiteral("toneHz"), text.keying->toneHz}};
    }
    return compact(object);
}

QByteArray encodeResult(const LearnerResult& result) {
    QJsonObject object = header("result");
    object[QStringLiteral("textId")] = result.textId;
    object[QStringLiteral("name")] = result.name;
    object[QStringLiteral("accuracy")] = result.accuracy;
    object[QStringLiteral("sentChars")] = result.sentChars;
    object[QStringLiteral("correct")] = result.correct;
    object[QStringLiteral("wrong")] = result.wrong;
    object[QStringLiteral("missed")] = result.missed;
    object[QStringLiteral("extra")] = result.extra;
    QJsonObject characters;
    for (const auto& [character, tally] : result.characters) {
        // Each char32_t key becomes a one-character string, which decodeResult requires when it
        // reads the key back.
        characters[QString::fromUcs4(&character, 1)] =
            QJsonObject{{QStringLiteral("sent"), tally.sent},
                        {QStringLiteral("correct"), tally.correct},
                        {QStringLiteral("wrong"), tally.wrong},
                        {QStringLiteral("missed"), tally.missed},
                        {QStringLiteral("extra"), tally.extra}};
    }
    object[QStringLiteral("characters")] = characters;
    object[QStringLiteral("copy")] = result.copy;
    object[QStringLiteral("copiedAt")] = timeText(result.copiedAt);
    return compact(object);
}

QByteArray encodePresence(const Presence& presence) {
    QJsonObject object = header("presence");
    object[QStringLiteral("name")] = presence.name;
    object[QStringLiteral("online")] = presence.online;
    return compact(object);
}

Decoded<ClassText> decodeText(const QByteArray& payload) {
    Reader reader(payload, "text");
    if (!reader.ok()) {
        // The header was refused, so the empty ClassText only carries the refusal out.
        return reader.result(ClassText{});
    }
    const QJsonObject& object = reader.object();
    ClassText text;
    // A text id must be from 1 to 128 characters.
    text.id = reader.string(object, QStringLiteral("id"), 128, false);
    text.text = reader.string(object, QStringLiteral("text"), kMaxTextCharacters);
    text.sentAt = reader.time(object, QStringLiteral("sentAt"));
    // Keying is optional, but once present it must be an object with all three numbers.
    if (object.contains(QStringLiteral("keying"))) {
        const QJsonObject keying = reader.child(object, QStringLiteral("keying"));
        ClassKeying numbers;
        numbers.wpm = reader.integer(keying, QStringLiteral("wpm"), 1, 999);
        // Capped by the wpm just read: with wpm 20, a spacingWpm of 25 is refused. If wpm was
        // refused it reads as 0, and the range 1 to 0 fails too, but the wpm reason is the one
        // kept.
        numbers.spacingWpm = reader.integer(keying, QStringLiteral("spacingWpm"), 1, numbers.wpm);
        numbers.toneHz = reader.integer(keying, QStringLiteral("toneHz"), 1, 20000);
        text.keying = numbers;
    }
    return reader.result(std::move(text));
}

Decoded<LearnerResult> decodeResult(const QByteArray& payload) {
    Reader reader(payload, "result");
    if (!reader.ok()) {
        return reader.result(LearnerResult{});
    }
    const QJsonObject& object = reader.object();
    LearnerResult result;
    result.textId = reader.string(object, QStringLiteral("textId"), 128, false);
    result.name = reader.string(object, QStringLiteral("name"), kMaxNameCharacters);
    result.accuracy = reader.fraction(object, QStringLiteral("accuracy"));
    result.sentChars = reader.integer(object, QStringLiteral("sentChars"), 0, kMaxCount);
    result.correct = reader.integer(object, QStringLiteral("correct"), 0, kMaxCount);
    result.wrong = reader.integer(object, QStringLiteral("wrong"), 0, kMaxCount);
    result.missed = reader.integer(object, QStringLiteral("missed"), 0, kMaxCount);
    result.extra = reader.integer(object, QStringLiteral("extra"), 0, kMaxCount);
    // Summed in 64 bits, so three counts near the int32 maximum cannot overflow. The check runs
    // only when every count was read, and extra is not part of the sum. For example, 7 correct, 2
    // wrong and 1 missed require sentChars 10.
    if (reader.ok() &&
        std::int64_t{result.correct} + result.wrong + result.missed != result.sentChars) {
        reader.refuse(QStringLiteral("correct, wrong and missed do not add up to sentChars"));
    }
    const QJsonObject characters = reader.child(object, QStringLiteral("characters"));
    // The loop stops at the first refusal, including one from the characters object itself.
    for (auto it = characters.begin(); reader.ok() && it != characters.end(); ++it) {
        const QList<uint> key = it.key().toUcs4();
        // Each key must be exactly one code point, so "ab" is refused.
        if (key.size() != 1) {
            reader.refuse(QStringLiteral("\"characters\" has a key that is not one character"));
            break;
        }
        const QJsonObject counts = reader.child(characters, it.key());
        CharacterTally tally;
        // Per-character bounds: sent is at most sentChars; correct, wrong and missed are each at
        // most that character's sent; extra is at most the total extra.
        tally.sent = reader.integer(counts, QStringLiteral("sent"), 0, result.sentChars);
        tally.correct = reader.integer(counts, QStringLiteral("correct"), 0, tally.sent);
        tally.wrong = reader.integer(counts, QStringLiteral("wrong"), 0, tally.sent);
        tally.missed = reader.integer(counts, QStringLiteral("missed"), 0, tally.sent);
        tally.extra = reader.integer(counts, QStringLiteral("extra"), 0, result.extra);
        result.characters[static_cast<char32_t>(key.front())] = tally;
    }
    result.copy = reader.string(object, QStringLiteral("copy"), kMaxTextCharacters);
    result.copiedAt = reader.time(object, QStringLiteral("copiedAt"));
    return reader.result(std::move(result));
}

Decoded<Presence> decodePresence(const QByteArray& payload) {
    Reader reader(payload, "presence");
    if (!reader.ok()) {
        return reader.result(Presence{});
    }
    Presence presence;
    // The name may be empty, as in the presence InstructorClient::markOffline sends.
    presence.name = reader.string(reader.object(), QStringLiteral("name"), kMaxNameCharacters);
    presence.online = reader.boolean(reader.object(), QStringLiteral("online"));
    return reader.result(std::move(presence));
}

}  // namespace net::classmode
