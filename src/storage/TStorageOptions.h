#pragma once

#include "BuildSettings.h"
#include "crypto/ContainerFormat2.h"

#include <QByteArray>
#include <QString>

#include <functional>

// How an upload reaches the folder: mailed over SMTP and filed from Inbox, or written straight
// into the folder's mailbox with IMAP APPEND.
enum class TUploadMethod { umSmtp, umAppend };

// Connection settings beyond those Configure takes: trust, time-outs and the upload's patience.
struct TStorageOptions {
    QString CaFile;            // extra trusted CA certificates (PEM); empty: system roots only
    int ConnectTimeout = 30;   // seconds
    int ReadTimeout = 120;     // seconds without a byte from the server
    int DeliveryTimeout = 120; // seconds an upload waits for its message to reach Inbox
    TUploadMethod UploadMethod = TUploadMethod::umSmtp;
    qint64 MaxMessageSize = 0; // bytes per sent message; 0: only the server's own limit
    QByteArray ContainerPassphrase = BuildSettings::DefaultContainerPassphrase;
    // When set, asked once for ContainerPassphrase when an upload or download first needs it, so
    // that what encrypts nothing never opens where the pass phrase is kept (a keychain).
    std::function<QByteArray()> ContainerPassphraseSource;
    int ContainerFormat = 1; // what uploads write; downloads read both, but see ReadFormat1
    // With ContainerFormat 2, whether downloads take format-1 containers: format 1 cannot show that
    // the server replaced a file, so they are refused unless the user allows them.
    bool ReadFormat1 = false;
    QByteArray ContainerSalt; // the account's, for format 2
    // Where listings of folders are kept between runs (TListingCache); empty: every listing asks
    // the server for every file.
    QString ListingCacheDir;
    // Tests: which of CONDSTORE and QRESYNC listings use where the server offers them.
    enum class TListingExtensions { leOffered, leCondstoreOnly, leNone };
    TListingExtensions ListingExtensions = TListingExtensions::leOffered;
    TKeyDerivation KeyDerivation; // Argon2id's limits for format 2
};
