/*
 * Tests the class's topic names: which class and learner names are valid, and how parse() sorts a
 * topic into text, result, presence or foreign for one class, giving the learner id where the
 * topic has one.
 */
#include <gtest/gtest.h>

#include "ClassTopics.h"

namespace net::classmode {
namespace {

TEST(ClassTopics, NamesThatWouldBreakATopicOrAnAclPatternAreNotValid) {
    // The longest good name has 64 characters and the bad list holds one of 65, which sets the
    // limit between them.
    for (const char* good :
         {"a", "Morse_2-B", "0123456789012345678901234567890123456789012345678901234567890123"}) {
        EXPECT_TRUE(isValidName(QString::fromUtf8(good))) << good;
    }
    // Slash, plus and hash are topic separators and wildcards; a space, a dot and a non-ASCII
    // letter are refused as well.
    for (const char* bad : {"", "a/b", "a+", "#", "a b", "é", "a.b",
                            "01234567890123456789012345678901234567890123456789012345678901234"}) {
        EXPECT_FALSE(isValidName(QString::fromUtf8(bad))) << bad;
    }
    // The instructor's client id, built from a valid class name, must not itself pass as a valid
    // name.
    EXPECT_FALSE(isValidName(instructorClientId(QStringLiteral("c"))));
}

TEST(ClassTopics, ParseFindsTheKindAndTheLearnerOfThisClassOnly) {
    const ClassTopics topics{QStringLiteral("c1")};
    using Kind = ClassTopics::Kind;
    // Only a topic of this class in its exact shape is recognized: a results topic with no
    // learner, with two levels after results, or with a learner id that is not a valid name, and a
    // text topic with a level added, are all Foreign and carry no learner.
    const struct {
        QString topic;
        Kind kind;
        const char* learner;
    } cases[] = {
        {topics.text(), Kind::Text, ""},
        {topics.result(QStringLiteral("anna")), Kind::Result, "anna"},
        {topics.presence(QStringLiteral("bo-2")), Kind::Presence, "bo-2"},
        {QStringLiteral("dravelkine/c2/text"), Kind::Foreign, ""},
        {QStringLiteral("dravelkine/c1/results"), Kind::Foreign, ""},
        {QStringLiteral("dravelkine/c1/results/a/b"), Kind::Foreign, ""},
        {QStringLiteral("dravelkine/c1/results/a b"), Kind::Foreign, ""},
        {QStringLiteral("dravelkine/c1/text/x"), Kind::Foreign, ""},
        {QStringLiteral("other/c1/text"), Kind::Foreign, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic.toStdString());
        const ClassTopics::Address address = topics.parse(c.topic);
        EXPECT_EQ(address.kind, c.kind);
        EXPECT_EQ(address.learnerId, QString::fromUtf8(c.learner));
    }
}

}  // namespace
}  // namespace net::classmode
