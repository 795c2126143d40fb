#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

// A throw-away CA and one server certificate it signed, made in memory for TLS tests.
struct TTestPki {
    QSslCertificate caCertificate;
    QByteArray caPem;
    QSslCertificate serverCertificate;
    QSslKey serverKey;

    // The server certificate names the given DNS names and IP addresses (subjectAltName).
    static TTestPki make(const QStringList& dnsNames, const QStringList& ipAddresses);
    // Writes the CA certificate as PEM into dir and returns the file's path.
    QString writeCaFile(const QString& dir) const;
};
