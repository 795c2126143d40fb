#pragma once

#include <QString>
#include <QUrl>

class TConfig;

// This program as a client of one authorization server, read from the settings.
struct TOAuthClient {
    QString Provider; // google, microsoft, custom
    QUrl AuthorizeUrl;
    QUrl TokenUrl;
    QUrl DeviceUrl; // empty: no device flow
    QString Scopes;
    QString ClientId;
    QString ClientSecret;
    int ReadTimeout = 120; // seconds: the minimum-rate rule of every request, as for IMAP and SMTP

    // Throws EConfigError naming the setting when the token address or the client ID is missing.
    static TOAuthClient FromConfig(const TConfig& config);
};
