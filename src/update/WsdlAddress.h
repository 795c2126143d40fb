#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Where a service description (WSDL 1.1) says a port of a service is reached: the location of
// the port's SOAP 1.1 address, resolved against the description's own address. Throws
// EVersionServiceError when the description names no such port.
QUrl WsdlAddress(const QByteArray& description, const QUrl& descriptionUrl, const QString& service,
                 const QString& port);
