// The upload settings of TConfig.
#include "settings/EConfigError.h"
#include "settings/SettingsKeys.h"
#include "settings/UConfig.h"

#include <QCoreApplication>
#include <QDir>

// The match is exact, so a hand-written "SMTP" throws. The kind is ekFormat and the message names
// the file, since the fault lies in what is stored.
QString TConfig::UploadMethod() const {
    const QString method = ReadString(SettingsKeys::UploadMethod, QLatin1String(SettingsKeys::UploadBySmtp));
    if (method != QLatin1String(SettingsKeys::UploadBySmtp) &&
        method != QLatin1String(SettingsKeys::UploadByAppend))
        throw EConfigError(QCoreApplication::translate(
                               "Stowbox", "The setting \"UploadMethod\" in %1 is \"%2\", not smtp or append.")
                               .arg(QDir::toNativeSeparators(FFilePath), method),
                           TErrorKind::ekFormat);
    return method;
}

// Trimmed and lowercased first, so " Append " is stored as "append", which UploadMethod reads back
// without complaint. Anything else throws ekUsage before the write, and the earlier method stays.
void TConfig::SetUploadMethod(const QString& value) {
    const QString method = value.trimmed().toLower();
    if (method != QLatin1String(SettingsKeys::UploadBySmtp) &&
        method != QLatin1String(SettingsKeys::UploadByAppend))
        throw EConfigError(
            QCoreApplication::translate("Stowbox", "The upload method is smtp or append, not \"%1\".")
                .arg(value),
            TErrorKind::ekUsage);
    Write(SettingsKeys::UploadMethod, method);
}
