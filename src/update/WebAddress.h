#pragma once

#include <QUrl>

// An http or https URL with a host: the only kind of address the update check talks to or
// hands to the desktop. A file: or custom scheme would read or run something local instead.
inline bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https")) &&
           !url.host().isEmpty();
}
