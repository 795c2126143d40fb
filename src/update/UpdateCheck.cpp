/*
 * Reduces the version question to a yes or no that cannot throw, and the configured product page
 * to a URL that is either fit to open or empty.
 */
#include "update/UpdateCheck.h"

#include "BuildSettings.h"
#include "update/VersionInfo.h"
#include "update/WebAddress.h"

namespace UpdateCheck {

bool OffersDownloadAtStartup(const QString& ownVersion) noexcept {
    try {
        return IsNewerVersionAvailable(ownVersion);
    } catch (...) {
        return false;
    }
}

bool OffersDownloadAtStartup(const QString& ownVersion, VersionInfoServiceSoap& service) noexcept {
    try {
        return IsNewerVersionAvailable(ownVersion, service);
    } catch (...) {
        return false;
    }
}

QUrl ProductPageToOpen() {
    return ProductPageToOpen(QString::fromUtf8(BuildSettings::ProductPage));
}

QUrl ProductPageToOpen(const QString& address) {
    // StrictMode leaves a malformed address invalid instead of repairing it, and IsWebAddress then
    // turns it down.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return IsWebAddress(url) ? url : QUrl();
}

} // namespace UpdateCheck
