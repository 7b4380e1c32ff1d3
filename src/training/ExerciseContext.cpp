/*
 * Maps each exercise kind to the lowercase name it is stored under and back again, and builds the
 * contexts of a lesson and of a class.
 */
#include "training/ExerciseContext.h"

#include <array>
#include <utility>

namespace training {
namespace {

// One entry per kind. Both lookups scan this table in order.
constexpr std::array<std::pair<ExerciseKind, std::string_view>, 6> kNames{{
    {ExerciseKind::Practice, "practice"},
    {ExerciseKind::Lesson, "lesson"},
    {ExerciseKind::Class, "class"},
    {ExerciseKind::Drill, "drill"},
    {ExerciseKind::Contest, "contest"},
    {ExerciseKind::Qso, "qso"},
}};

}  // namespace

std::string_view kindName(ExerciseKind kind) {
    for (const auto& [k, name] : kNames) {
        if (k == kind) return name;
    }
    // A kind missing from the table reads as "practice", whereas kindNamed gives nullopt for an
    // unknown name.
    return "practice";
}

std::optional<ExerciseKind> kindNamed(std::string_view name) {
    for (const auto& [kind, n] : kNames) {
        if (n == name) return kind;
    }
    return std::nullopt;
}

ExerciseContext ExerciseContext::ofLesson(std::int32_t lesson, double passMark) {
    ExerciseContext context;
    context.kind = ExerciseKind::Lesson;
    context.lesson = lesson;
    context.passMark = passMark;
    return context;
}

ExerciseContext ExerciseContext::ofClass(QString className) {
    ExerciseContext context;
    context.kind = ExerciseKind::Class;
    context.className = std::move(className);
    return context;
}

}  // namespace training
