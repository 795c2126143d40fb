#pragma once

#include <QString>

// The maker's version service: which version of a product is current.
class VersionInfoServiceSoap {
public:
    virtual ~VersionInfoServiceSoap() = default;

    // The current version of the product, in the form of a file version ("1.0.1.27"); throws
    // EVersionServiceError when the service cannot be asked or answers with a fault.
    virtual QString GetVersionInfo(const QString& ProductName) = 0;
};
