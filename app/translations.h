#pragma once

#include <QLocale>

class QCoreApplication;

namespace app {

// Makes Qt's own dialogs and the tool's own words speak the locale's language; English when none fits.
// Returns how many of the two catalogues (Qt's, the tool's) were found for that locale.
int InstallTranslations(QCoreApplication& application, const QLocale& locale = QLocale());

}  // namespace app
