#pragma once

#include <QString>

class QValueAxis;

namespace toolkit {

/// A value axis from 0 to 100 titled title, ticked every 25 with whole numbers ("75", not
/// "75.0"). The chart it is added to takes it. UI thread.
QValueAxis* makePercentAxis(const QString& title);

}  // namespace toolkit
