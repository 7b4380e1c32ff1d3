#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace net::classmode {

/// The text of "format" in every class message; a message without it is not ours.
inline constexpr char kFormatName[] = "dravelkine-class";
/// The message version this program writes and reads. A reader refuses other versions.
inline constexpr int kFormatVersion = 1;
/// Characters (Unicode code points) of a text or a copy at most, as on the TCP path.
inline constexpr std::size_t kMaxTextCharacters = 1000000;
/// Bytes of one message at most: a text at its limit, every character escaped (\uXXXX), and
/// room for the rest. Checked before any parsing.
inline constexpr std::size_t kMaxPayloadBytes = 6 * kMaxTextCharacters + 65536;
/// Characters of a learner's display name at most.
inline constexpr std::size_t kMaxNameCharacters = 64;

/// The instructor's keying, sent when the class keys at the instructor's settings.
struct ClassKeying {
    std::int32_t wpm = 0;         ///< character speed [words per minute], 1 to 999
    std::int32_t spacingWpm = 0;  ///< spacing speed [words per minute], 1 to wpm
    std::int32_t toneHz = 0;      ///< tone [Hz], 1 to 20000
    bool operator==(const ClassKeying&) const = default;
};

/// A text the instructor keys to the class.
struct ClassText {
    QString id;    ///< chosen by the instructor, unique per text; results name it
    QString text;  ///< at most kMaxTextCharacters
    std::optional<ClassKeying> keying;  ///< absent: each learner keys at his own settings
    QDateTime sentAt;                   ///< UTC, millisecond precision
    bool operator==(const ClassText&) const = default;
};

/// Counts for one character of a learner's copy.
struct CharacterTally {
    std::int32_t sent = 0;
    std::int32_t correct = 0;
    std::int32_t wrong = 0;
    std::int32_t missed = 0;
    std::int32_t extra = 0;
    bool operator==(const CharacterTally&) const = default;
};

/// A learner's scored copy of one text.
struct LearnerResult {
    QString textId;       ///< the ClassText's id
    QString name;         ///< the learner's display name, at most kMaxNameCharacters
    double accuracy = 0;  ///< correct / sentChars, 0 to 1
    std::int32_t sentChars = 0;
    std::int32_t correct = 0;
    std::int32_t wrong = 0;
    std::int32_t missed = 0;
    std::int32_t extra = 0;
    std::map<char32_t, CharacterTally> characters;  ///< by lowercase character
    QString copy;                                   ///< as typed, at most kMaxTextCharacters
    QDateTime copiedAt;                             ///< UTC, millisecond precision
    bool operator==(const LearnerResult&) const = default;
};

/// A learner's presence, kept by the broker (retained) and set offline by his last will.
struct Presence {
    QString name;  ///< display name, at most kMaxNameCharacters; may be empty when offline
    bool online = false;
    bool operator==(const Presence&) const = default;
};

/// A decoded message or the reason it was refused (one line, for the user).
template <typename Message>
struct Decoded {
    std::optional<Message> message;
    QString refusal;  ///< empty when message holds a value
    explicit operator bool() const { return message.has_value(); }
};

/// The JSON of each message, compact, UTF-8. The caller keeps to the limits; the encoders
/// do not check them. Pure; any thread.
QByteArray encodeText(const ClassText& text);
QByteArray encodeResult(const LearnerResult& result);
QByteArray encodePresence(const Presence& presence);

/// Strict readers: a payload over kMaxPayloadBytes, not JSON, not of kFormatName, of another
/// version or kind, with a required member missing or of the wrong type, a number out of its
/// range or counts that do not add up is refused with the reason. Members they do not know
/// are ignored. Pure; any thread.
Decoded<ClassText> decodeText(const QByteArray& payload);
Decoded<LearnerResult> decodeResult(const QByteArray& payload);
Decoded<Presence> decodePresence(const QByteArray& payload);

}  // namespace net::classmode
