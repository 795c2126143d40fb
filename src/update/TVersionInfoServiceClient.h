/*
 * Implements the version question on a transport shared with whoever passed it in, so a later
 * change to its address or time-out also affects this client.
 */
#pragma once

#include "update/VersionInfoServiceSoap.h"

#include <memory>

class TSoapHttpTransport;

// The version service spoken over SOAP 1.1 document/literal through an HTTP transport.
class TVersionInfoServiceClient : public VersionInfoServiceSoap {
public:
    TVersionInfoServiceClient(std::shared_ptr<TSoapHttpTransport> transport, const QString& serviceNamespace);

    QString GetVersionInfo(const QString& ProductName) override;

    // Dereferences without a check, so the constructor needs a non-null transport.
    TSoapHttpTransport& Transport() const { return *FTransport; }
    QString Namespace() const { return FNamespace; }

private:
    std::shared_ptr<TSoapHttpTransport> FTransport;
    QString FNamespace;
};
