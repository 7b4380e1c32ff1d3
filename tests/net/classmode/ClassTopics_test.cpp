/*
 * Tests for class naming and addresses. isValidName limits which names can go into topics and ACL
 * patterns. ClassTopics builds a class's text, result and presence topics, and its parse maps a
 * topic back to a kind and learner id, marking anything else Foreign. parseBrokerAddress turns a
 * typed host, with an optional port, into a BrokerAddress, or gives a reason for the user.
 */
#include <gtest/gtest.h>

#include "net/classmode/BrokerAddress.h"
#include "net/classmode/ClassTopics.h"

namespace net::classmode {
namespace {

TEST(ClassTopics, NamesThatWouldBreakATopicOrAnAclPatternAreNotValid) {
    for (const char* good :
         {"a", "Morse_2-B", "0123456789012345678901234567890123456789012345678901234567890123"}) {
        EXPECT_TRUE(isValidName(QString::fromUtf8(good))) << good;
    }
    for (const char* bad : {"", "a/b", "a+", "#", "a b", "é", "a.b",
                            "01234567890123456789012345678901234567890123456789012345678901234"}) {
        EXPECT_FALSE(isValidName(QString::fromUtf8(bad))) << bad;
    }
    // The instructor's client id, built from a valid class name, must itself fail the name check.
    EXPECT_FALSE(isValidName(instructorClientId(QStringLiteral("c"))));
}

TEST(ClassTopics, ParseFindsTheKindAndTheLearnerOfThisClassOnly) {
    const ClassTopics topics{QStringLiteral("c1")};
    using Kind = ClassTopics::Kind;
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

TEST(BrokerAddress, ReadsAHostWithOrWithoutPort_AndRefusesWhatIsNoAddressWithAReason) {
    struct Good {
        const char* typed;
        const char* host;
        std::uint16_t port;
    };
    // A missing port means 1883, and surrounding spaces are trimmed. An IPv6 host needs brackets
    // only when a port follows, and the brackets are not kept in the host.
    for (const Good g : {Good{"127.0.0.1", "127.0.0.1", 1883},
                         Good{" class.example.org:8883 ", "class.example.org", 8883},
                         Good{"localhost:1", "localhost", 1}, Good{"[::1]:1884", "::1", 1884},
                         Good{"fe80::1", "fe80::1", 1883}, Good{"h:65535", "h", 65535}}) {
        const auto address = parseBrokerAddress(QString::fromUtf8(g.typed));
        ASSERT_TRUE(address) << g.typed;
        EXPECT_EQ(*address, (BrokerAddress{QString::fromUtf8(g.host), g.port})) << g.typed;
    }
    struct Bad {
        const char* typed;
        const char* reason;  // a part of what the user is told
    };
    // Each reason is a fragment of the refusal written through the out-parameter. The cases
    // include a port outside 1 to 65535, bad brackets, too many colons and a URL scheme.
    for (const Bad b :
         {Bad{"", "Enter the broker's address"}, Bad{"   ", "Enter"}, Bad{"host:0", "1 to 65535"},
          Bad{"host:65536", "1 to 65535"}, Bad{"host:abc", "\"abc\""}, Bad{"host:", "1 to 65535"},
          Bad{"my host", "not a host name"}, Bad{"-host", "not a host name"},
          Bad{"host/x:1883", "not a host name"}, Bad{"[::1", "']'"}, Bad{"[::1]x", "after its ']'"},
          Bad{"[abc]:1", "no IPv6"}, Bad{"g:h:i", "IPv6"}, Bad{"mqtt://host", "\"//host\""}}) {
        QString refusal;
        EXPECT_FALSE(parseBrokerAddress(QString::fromUtf8(b.typed), &refusal)) << b.typed;
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(b.reason)))
            << b.typed << ": " << refusal.toStdString();
    }
}

}  // namespace
}  // namespace net::classmode
