/*
 * Each call builds a new QSettings on the same fixed organisation and application.
 */
#include "toolkit/ProgramSettings.h"

namespace toolkit {

QSettings programSettings() {
    return QSettings(QStringLiteral("dravelkine"), QStringLiteral("dravelkine"));
}

}  // namespace toolkit
