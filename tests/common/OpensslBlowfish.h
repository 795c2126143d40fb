#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The openssl command line that encrypts (or decrypts) in with Blowfish CBC under key and iv,
// without padding, into out: the outside reference for the cipher's tests and benchmark. The
// cipher lives in OpenSSL 3's legacy provider; openssl takes at most 16 key bytes.
inline QStringList OpensslBlowfishCbcArguments(const QByteArray& key, const QByteArray& iv, const QString& in,
                                               const QString& out, bool decrypt) {
    QStringList args{QStringLiteral("enc"),
                     QStringLiteral("-bf-cbc"),
                     QStringLiteral("-nopad"),
                     QStringLiteral("-provider"),
                     QStringLiteral("legacy"),
                     QStringLiteral("-provider"),
                     QStringLiteral("default"),
                     QStringLiteral("-K"),
                     QString::fromLatin1(key.toHex()),
                     QStringLiteral("-iv"),
                     QString::fromLatin1(iv.toHex()),
                     QStringLiteral("-in"),
                     in,
                     QStringLiteral("-out"),
                     out};
    if (decrypt)
        args << QStringLiteral("-d");
    return args;
}
