/*
 * Loads up to two translation catalogues for a locale, Qt's own from its installation folder and
 * the tool's from the built-in resources, and counts those found. A missing one is only logged,
 * and the other is still tried.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app_logging.h"

namespace app {

namespace {

bool Install(QCoreApplication& application, const QLocale& locale, const QString& name, const QString& folder)
{
    // The application owns the translator, which must outlive this call because Qt keeps using it
    // once installed.
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace

int InstallTranslations(QCoreApplication& application, const QLocale& locale)
{
    int found = 0;
    // English is the source language of both catalogues: nothing to load, nothing to miss.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return found;
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (Install(application, locale, QStringLiteral("qtbase"), qtFolder))
        ++found;
    else
        qCDebug(lcLifecycle) << "no Qt translations for" << locale.uiLanguages() << "in" << qtFolder;
    // Installed last, so Qt searches it first and its wording wins over Qt's catalogue.
    if (Install(application, locale, QStringLiteral("varo-post"), QStringLiteral(":/i18n")))
        ++found;
    else
        qCDebug(lcLifecycle) << "no translations of the tool's own words for" << locale.uiLanguages();
    return found;
}

}  // namespace app
