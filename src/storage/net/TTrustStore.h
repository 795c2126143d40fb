#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

// The certificates a connection trusts, shared by every connection of the process and loaded only
// when a handshake needs them: the CaFile's certificates are read once per file; the system roots
// are looked up one by one in the system's certificate directory (by subject hash, as OpenSSL
// does), never all parsed up front.
class TTrustStore {
public:
    // The certificates of a PEM file, read once per version of the file; empty when it cannot be
    // read or holds none.
    static QList<QSslCertificate> CaFileCertificates(const QString& path);

    // Whether chain (the server's certificate first) leads to a system root, is valid now, is
    // meant for a server and names host (a DNS name or an IP address).
    static bool VerifiedBySystemRoots(const QList<QSslCertificate>& chain, const QString& host);

    // Whether every error only says the chain leads to no trusted root, so that another set of
    // roots may still vouch for it; any other fault (host name, dates, purpose) is final.
    static bool OnlyUntrustedIssuer(const QList<QSslError>& errors);
};
