/*
 * Presents the copy check's history as a flat four-column table. Each call to setChecks replaces
 * the whole list inside a model reset. The cells are formatted only when a view asks for them.
 * Display and tooltip requests get the same text.
 */
#include "ui/copycheck/CheckListModel.h"

#include "engine/SpeedFigures.h"
#include "training/CheckReport.h"

namespace ui {
namespace {

// The enum's order sets each column's position, and kColumns (4) is the column count.
enum Column { Time, Speed, Accuracy, Conditions, kColumns };

}  // namespace

void CheckListModel::setChecks(std::vector<training::CheckSummary> checks) {
    // The reset tells attached views to drop every cached row, because the list is replaced
    // wholesale.
    beginResetModel();
    m_checks = std::move(checks);
    endResetModel();
}

int CheckListModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table: a valid parent never has children.
    return parent.isValid() ? 0 : static_cast<int>(m_checks.size());
}

int CheckListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CheckListModel::data(const QModelIndex& index, int role) const {
    // The tooltip gets the same text as the cell, so a cut-off cell can still be read in full.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const training::CheckSummary& check = m_checks[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
        case Time:
            // Times are stored as instants and shown in local time to the minute, e.g. "2024-03-01
            // 18:05".
            return check.checkedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        case Speed:
            return QString::fromStdString(engine::speedCell(check.device, check.wpm));
        case Accuracy:
            return training::percentFigure(check.accuracy);
        case Conditions:
            return check.conditions.isEmpty() ? QStringLiteral("Clean") : check.conditions;
        default:
            return {};
    }
}

QVariant CheckListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the column headers have titles; rows get none.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Time:
            return QStringLiteral("Time");
        case Speed:
            return QStringLiteral("Speed (wpm)");
        case Accuracy:
            return QStringLiteral("Accuracy (%)");
        case Conditions:
            return QStringLiteral("Conditions");
        default:
            return {};
    }
}

}  // namespace ui
