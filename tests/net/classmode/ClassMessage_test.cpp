/*
 * Round-trip and refusal tests for the class message codec. Each kind of message (text, result and
 * presence) is encoded and decoded again and must come back equal. Texts are measured against a
 * limit in characters, and raw payloads against a limit in bytes. Malformed or foreign JSON must
 * give a refusal that names the problem, while unknown extra members are let through. A Decoded
 * value is true on success and then holds the message; otherwise it holds the refusal text.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "ResultFixture.h"
#include "net/classmode/ClassMessage.h"

namespace net::classmode {
namespace {

using test::at;
using test::sampleResult;

// Rewrites one top-level member of an encoded message; an undefined value removes the member.
// Input that does not parse yields an empty object.
QByteArray with(const QByteArray& message, const QString& member, const QJsonValue& value) {
    QJsonObject object = QJsonDocument::fromJson(message).object();
    if (value.isUndefined()) {
        object.remove(member);
    } else {
        object[member] = value;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(ClassMessage, EveryKindComesBackAsItWasSent) {
    // The body mixes a non-ASCII letter with CR LF to check that both survive the JSON round trip.
    // The text has no keying, and its copy below adds one.
    ClassText plain{QStringLiteral("t1"), QStringLiteral("CQ CQ DE Ä\r\nK"), std::nullopt,
                    at(1800000000001)};
    ClassText keyed = plain;
    keyed.keying = ClassKeying{25, 15, 650};
    for (const ClassText& text : {plain, keyed}) {
        const Decoded<ClassText> decoded = decodeText(encodeText(text));
        ASSERT_TRUE(decoded) << decoded.refusal.toStdString();
        EXPECT_EQ(*decoded.message, text);
    }
    const Decoded<LearnerResult> result = decodeResult(encodeResult(sampleResult()));
    ASSERT_TRUE(result) << result.refusal.toStdString();
    EXPECT_EQ(*result.message, sampleResult());
    for (const Presence& presence :
         {Presence{QStringLiteral("Bo"), true}, Presence{QString(), false}}) {
        const Decoded<Presence> decoded = decodePresence(encodePresence(presence));
        ASSERT_TRUE(decoded) << decoded.refusal.toStdString();
        EXPECT_EQ(*decoded.message, presence);
    }
}

TEST(ClassMessage, TextAtTheLimitPasses_OneCharacterMoreIsRefused) {
    // Code points, not UTF-16 units: a character outside the BMP counts once.
    QString text(qsizetype(kMaxTextCharacters) - 2, QLatin1Char('e'));
    // Worked example with N = kMaxTextCharacters: N−2 'e', then one emoji (two UTF-16 units but
    // one code point), then 'k', gives exactly N characters, which passes.
    text += QString::fromUcs4(U"\U0001F600", 1);
    text += QLatin1Char('k');
    ClassText message{QStringLiteral("t"), text, std::nullopt, at(0)};
    EXPECT_TRUE(decodeText(encodeText(message)));
    // Now N+1 code points, which must be refused.
    message.text += QLatin1Char('k');
    const Decoded<ClassText> refused = decodeText(encodeText(message));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.refusal.contains(QStringLiteral("longer than 1000000")))
        << refused.refusal.toStdString();
}

TEST(ClassMessage, PayloadOverTheByteLimitIsRefusedUnread) {
    // One byte over kMaxPayloadBytes, refused for its size alone without being parsed as JSON.
    const QByteArray payload(qsizetype(kMaxPayloadBytes) + 1, ' ');
    const Decoded<ClassText> refused = decodeText(payload);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.refusal.contains(QStringLiteral("over the limit")));
}

TEST(ClassMessage, MalformedOrForeignMessagesAreRefusedWithTheReason) {
    const QByteArray text =
        encodeText({QStringLiteral("t1"), QStringLiteral("abc"), ClassKeying{20, 10, 600}, at(0)});
    const QByteArray result = encodeResult(sampleResult());
    // A spacingWpm of 25 above a wpm of 20 is refused.
    QJsonObject keying{{QStringLiteral("wpm"), 20},
                       {QStringLiteral("spacingWpm"), 25},
                       {QStringLiteral("toneHz"), 600}};
    // A two-letter key "qu" is added to a copy of the valid tally, to break the rule that each key
    // is one character.
    QJsonObject badTally =
        QJsonDocument::fromJson(result).object()[QStringLiteral("characters")].toObject();
    badTally[QStringLiteral("qu")] = badTally[QStringLiteral("q")];
    // Starts from the same valid tally, then sets the counts of q to include a correct of −1.
    QJsonObject negative = badTally;
    negative.remove(QStringLiteral("qu"));
    negative[QStringLiteral("q")] = QJsonObject{{QStringLiteral("sent"), 1},
                                                {QStringLiteral("correct"), -1},
                                                {QStringLiteral("wrong"), 0},
                                                {QStringLiteral("missed"), 0},
                                                {QStringLiteral("extra"), 0}};
    // Each case gives a payload, whether it is decoded as a text or as a result, and a fragment
    // the refusal must contain.
    const struct {
        const char* name;
        QByteArray payload;
        bool isText;
        const char* reason;
    } cases[] = {
        {"empty", QByteArray(), true, "not JSON"},
        {"cut short", text.left(text.size() - 3), true, "not JSON"},
        {"array", "[1,2]", true, "not a JSON object"},
        {"another program's JSON", R"({"text":"abc"})", true, "not a class message"},
        {"a later version", with(text, QStringLiteral("version"), 2), true, "version 2"},
        {"a result where a text belongs", result, true, "\"text\" message was expected"},
        {"no id", with(text, QStringLiteral("id"), QJsonValue::Undefined), true, "\"id\""},
        {"empty id", with(text, QStringLiteral("id"), QString()), true, "\"id\" is empty"},
        {"text a number", with(text, QStringLiteral("text"), 5), true, "\"text\""},
        {"spacing faster than the speed", with(text, QStringLiteral("keying"), keying), true,
         "spacingWpm"},
        {"keying not an object", with(text, QStringLiteral("keying"), 20), true, "\"keying\""},
        {"time not a time", with(text, QStringLiteral("sentAt"), QStringLiteral("yesterday")), true,
         "sentAt"},
        {"accuracy over one", with(result, QStringLiteral("accuracy"), 1.5), false, "accuracy"},
        {"count with a fraction", with(result, QStringLiteral("wrong"), 0.5), false, "\"wrong\""},
        {"counts that do not add up", with(result, QStringLiteral("correct"), 2), false, "add up"},
        {"two characters as one key", with(result, QStringLiteral("characters"), badTally), false,
         "one character"},
        {"negative count", with(result, QStringLiteral("characters"), negative), false,
         "\"correct\""},
        {"copy missing", with(result, QStringLiteral("copy"), QJsonValue::Undefined), false,
         "\"copy\""},
    };
    // Each case checks both that the decode is false and that the reason names the fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString refusal =
            c.isText ? decodeText(c.payload).refusal : decodeResult(c.payload).refusal;
        EXPECT_TRUE(refusal.contains(QLatin1String(c.reason))) << refusal.toStdString();
        EXPECT_FALSE(c.isText ? bool(decodeText(c.payload)) : bool(decodeResult(c.payload)));
    }
}

// An unknown member is accepted rather than refused.
TEST(ClassMessage, MembersOfALaterMinorAdditionAreIgnored) {
    const QByteArray text =
        encodeText({QStringLiteral("t1"), QStringLiteral("abc"), std::nullopt, at(0)});
    EXPECT_TRUE(decodeText(with(text, QStringLiteral("colour"), QStringLiteral("red"))));
}

}  // namespace
}  // namespace net::classmode
