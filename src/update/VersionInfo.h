#pragma once

#include "update/VersionInfoServiceSoap.h"

#include <QString>

#include <memory>

class TSoapHttpTransport;

// Binding of the version service and the question whether a newer version exists.
namespace VersionInfo {
inline constexpr char ProductName[] = "Stowbox";
inline constexpr char ServiceName[] = "VersionInfoService";
inline constexpr char PortName[] = "VersionInfoServiceSoap";
} // namespace VersionInfo

// The version service bound to the build's endpoint (addr empty) or to addr; through the
// service description instead when useWSDL is set (addr then names the description, default
// the endpoint followed by "?WSDL"). A transport with the default time-out is made when none is
// given; the one given is configured and shared with the result.
std::unique_ptr<VersionInfoServiceSoap>
VersionServiceProxy(bool useWSDL = false, const QString& addr = QString(),
                    std::shared_ptr<TSoapHttpTransport> transport = nullptr);

// Whether remote names a newer version than own: the texts compared byte by byte (UTF-8,
// unsigned), a proper prefix being less. Not by numbers: 1.0.1.3 is newer than 1.0.1.27.
bool IsNewerVersion(const QString& own, const QString& remote);

// Asks the service for the product's current version and compares it with ownVersion (the
// program's FileVersion, empty when it has none). Throws EVersionServiceError.
bool IsNewerVersionAvailable(const QString& ownVersion, VersionInfoServiceSoap& service);
// The same against the build's version service (VersionServiceProxy with its defaults).
bool IsNewerVersionAvailable(const QString& ownVersion);
