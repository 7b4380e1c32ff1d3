#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "training/CheckStore.h"

namespace ui {

/// The checks of the copy check's history as a table: time, speed, accuracy and the band
/// conditions ("Clean" for none). Cells are written only when shown, so a long history lists
/// quickly. UI thread only.
class CheckListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    /// Lists checks, in their order.
    void setChecks(std::vector<training::CheckSummary> checks);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<training::CheckSummary> m_checks;
};

}  // namespace ui
