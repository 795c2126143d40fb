#pragma once

class QCoreApplication;
class QLocale;

// Installs the window's translation for locale and Qt's own (the standard dialogs' buttons),
// where there are ones for its languages; English stays where there are none.
void InstallTranslations(QCoreApplication& app, const QLocale& locale);
