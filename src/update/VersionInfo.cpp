/*
 * Binds a proxy to the version service, asks it for the product's version and compares the answer
 * as text with the program's own.
 */
#include "update/VersionInfo.h"

#include "BuildSettings.h"
#include "update/TSoapHttpTransport.h"
#include "update/TVersionInfoServiceClient.h"

#include <QByteArray>

std::unique_ptr<VersionInfoServiceSoap> VersionServiceProxy(bool useWSDL, const QString& addr,
                                                            std::shared_ptr<TSoapHttpTransport> transport) {
    const QString endpoint = QString::fromUtf8(BuildSettings::VersionServiceEndpoint);
    if (!transport)
        transport = std::make_shared<TSoapHttpTransport>();
    if (useWSDL) {
        // A set URL takes precedence over the description, so one left in a transport passed in by
        // the caller has to be cleared here.
        transport->SetUrl(QString());
        transport->SetWsdlLocation(addr.isEmpty() ? endpoint + QStringLiteral("?WSDL") : addr);
        transport->SetService(QLatin1StringView(VersionInfo::ServiceName));
        transport->SetPort(QLatin1StringView(VersionInfo::PortName));
    } else {
        transport->SetUrl(addr.isEmpty() ? endpoint : addr);
    }
    return std::make_unique<TVersionInfoServiceClient>(
        std::move(transport), QString::fromUtf8(BuildSettings::VersionServiceNamespace));
}

// An empty own is older than any non-empty remote, and an empty remote is never newer.
bool IsNewerVersion(const QString& own, const QString& remote) {
    // QByteArray orders by unsigned bytes, and a proper prefix first.
    return own.toUtf8() < remote.toUtf8();
}

bool IsNewerVersionAvailable(const QString& ownVersion, VersionInfoServiceSoap& service) {
    const QString remote = service.GetVersionInfo(QLatin1StringView(VersionInfo::ProductName));
    return IsNewerVersion(ownVersion, remote);
}

bool IsNewerVersionAvailable(const QString& ownVersion) {
    // The temporary proxy lives until the whole expression is evaluated, so the reference stays
    // valid during the call.
    return IsNewerVersionAvailable(ownVersion, *VersionServiceProxy());
}
