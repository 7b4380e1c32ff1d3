/*
 * Builds the MQTT topic names of one class under "dravelkine/<class>" and checks the names that
 * become topic levels. parse splits a received topic on '/' and maps it back to a kind and a
 * learner id. It accepts only the exact shapes the builders produce; anything else is Foreign.
 */
#include "net/classmode/ClassTopics.h"

#include <QStringList>

namespace net::classmode {
namespace {

QString root(const QString& className) {
    return QStringLiteral("dravelkine/") + className;
}

}  // namespace

bool isValidName(const QString& name) {
    // size() counts UTF-16 units, but only ASCII passes the loop below, so it equals the character
    // count.
    if (name.isEmpty() || name.size() > 64) {
        return false;
    }
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

QString ClassTopics::text() const {
    return root(className) + QStringLiteral("/text");
}

QString ClassTopics::result(const QString& learnerId) const {
    return root(className) + QStringLiteral("/results/") + learnerId;
}

QString ClassTopics::results() const {
    return root(className) + QStringLiteral("/results/+");
}

QString ClassTopics::presence(const QString& learnerId) const {
    return root(className) + QStringLiteral("/presence/") + learnerId;
}

QString ClassTopics::presences() const {
    return root(className) + QStringLiteral("/presence/+");
}

ClassTopics::Address ClassTopics::parse(const QString& topic) const {
    const QStringList levels = topic.split(QLatin1Char('/'));
    // A topic with fewer than three levels, or one of another class, is Foreign.
    if (levels.size() < 3 || levels[0] != QLatin1String("dravelkine") || levels[1] != className) {
        return {};
    }
    if (levels.size() == 3 && levels[2] == QLatin1String("text")) {
        return {Kind::Text, QString()};
    }
    // A last level that fails isValidName is Foreign; for example "dravelkine/c/results/" splits
    // into four levels whose last is empty.
    if (levels.size() == 4 && isValidName(levels[3])) {
        if (levels[2] == QLatin1String("results")) {
            return {Kind::Result, levels[3]};
        }
        if (levels[2] == QLatin1String("presence")) {
            return {Kind::Presence, levels[3]};
        }
    }
    return {};
}

QString instructorClientId(const QString& className) {
    return QStringLiteral("instructor.") + className;
}

}  // namespace net::classmode
