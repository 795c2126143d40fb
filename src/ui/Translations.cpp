/*
 * Loads one catalogue for Qt's own texts and one for the program's, and keeps those that load.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallTranslations(QCoreApplication& app, const QLocale& locale) {
    // Qt's "qtbase_de.qm" comes with the system's Qt (Debian package qt6-translations-l10n).
    const QString qtDirectory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt searches the translator installed last first, so the program's own texts win over Qt's.
    for (const auto& [name, directory] : {std::pair{QStringLiteral("qtbase"), qtDirectory},
                                          std::pair{QStringLiteral("stowbox"), QStringLiteral(":/i18n")}}) {
        // The application owns the translator, which has to outlive this function.
        auto* translator = new QTranslator(&app);
        if (translator->load(locale, name, QStringLiteral("_"), directory))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}
