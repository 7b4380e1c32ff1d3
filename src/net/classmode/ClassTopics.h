#pragma once

#include <QString>

namespace net::classmode {

/// Whether name can be a class name or a learner id: 1 to 64 of A-Z, a-z, 0-9, '_' and '-'.
/// Both become topic levels and the broker's ACL patterns, so they hold no '/', '+', '#'.
bool isValidName(const QString& name);

/// The topics of one class, under dravelkine/<class>/. className must be valid. Pure.
struct ClassTopics {
    QString className;

    /// The instructor's current text (retained, QoS 1).
    QString text() const;
    /// Where learnerId publishes his results (QoS 1).
    QString result(const QString& learnerId) const;
    /// Every learner's results, for the instructor.
    QString results() const;
    /// learnerId's presence (retained; his last will sets it offline).
    QString presence(const QString& learnerId) const;
    /// Every learner's presence, for the instructor.
    QString presences() const;

    /// What topic is within this class.
    enum class Kind { Text, Result, Presence, Foreign };
    struct Address {
        Kind kind = Kind::Foreign;
        QString learnerId;  ///< Result and Presence: a valid learner id
    };
    Address parse(const QString& topic) const;
};

/// The MQTT client id of the instructor of className. It has a '.', which no learner id has.
QString instructorClientId(const QString& className);

}  // namespace net::classmode
