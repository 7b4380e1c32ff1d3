#include "training/CheckStore.h"
#include "training/CourseStore.h"
#include "training/DrillStore.h"
#include "training/HistoryDatabase.h"

namespace training {

// A feature with tables of its own adds its store's steps here. A step of a new version is
// numbered one above the highest known, whichever feature wrote that.
std::vector<MigrationStep> historySchema() {
    std::vector<MigrationStep> steps;
    for (const std::span<const MigrationStep> feature :
         {CheckStore::migrations(), CourseStore::migrations(), DrillStore::migrations()}) {
        steps.insert(steps.end(), feature.begin(), feature.end());
    }
    return steps;
}

}  // namespace training
