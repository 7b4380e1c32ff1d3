#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace training {

/// Where a text the learner copied came from.
enum class ExerciseKind {
    Practice,  ///< the main window's own text, played by "Run"
    Lesson,    ///< a Koch lesson
    Class,     ///< a text the instructor of a class sent
    Drill,
    Contest,
    Qso,
};

/// The name a kind is stored under: "practice", "lesson", "class", "drill", "contest", "qso".
std::string_view kindName(ExerciseKind kind);
/// The kind stored as name; nullopt for a name this version does not know.
std::optional<ExerciseKind> kindNamed(std::string_view name);

/// What a copy exercise belongs to, saved with each of its checks.
struct ExerciseContext {
    ExerciseKind kind = ExerciseKind::Practice;
    std::optional<std::int32_t> lesson;  ///< the course lesson (lessons)
    std::optional<double> passMark;      ///< the lesson's pass mark, 0 to 1
    QString className;                   ///< the class whose instructor sent the text
    /// The band conditions in words, for a window that keys under conditions of its own;
    /// nullopt: whatever the recorder's band holds as each playback starts.
    std::optional<QString> conditions;

    /// Lesson lesson of the course, held to passMark (0 to 1).
    static ExerciseContext ofLesson(std::int32_t lesson, double passMark);
    /// A text the instructor of className sent.
    static ExerciseContext ofClass(QString className);

    bool operator==(const ExerciseContext&) const = default;
};

}  // namespace training
