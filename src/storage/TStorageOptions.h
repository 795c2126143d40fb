#pragma once

#include "BuildSettings.h"

#include <QByteArray>
#include <QString>

// Connection settings beyond those Configure takes: trust, time-outs and the upload's patience.
struct TStorageOptions {
    QString CaFile;            // extra trusted CA certificates (PEM); empty: system roots only
    int ConnectTimeout = 30;   // seconds
    int ReadTimeout = 120;     // seconds without a byte from the server
    int DeliveryTimeout = 120; // seconds an upload waits for its message to reach Inbox
    QByteArray ContainerPassphrase = BuildSettings::DefaultContainerPassphrase;
};
