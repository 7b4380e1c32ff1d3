#pragma once

#include <QColor>

namespace ui {

/// The main window's practice text as the network window colours it: cream while the
/// receiver listens, black otherwise. UI thread only.
class PracticeTextColour {
public:
    virtual ~PracticeTextColour() = default;
    /// The practice text's font colour.
    virtual void setPracticeTextColour(const QColor& colour) = 0;
};

}  // namespace ui
