#pragma once

#include "storage/net/EConnectionError.h"

// The server's certificate chain or host name did not verify, so a front end can point the user
// at the CaFile setting.
class ECertificateError : public EConnectionError {
public:
    explicit ECertificateError(const QString& message, const QString& where = {})
        : EConnectionError(message, TErrorKind::ekCertificate, where) {}
};
