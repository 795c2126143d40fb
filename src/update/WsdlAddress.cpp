/*
 * Walks a service description as a stream, from the root through the matching service and port to
 * the first SOAP address, and returns its location resolved against the description's URL.
 * Elements that do not match are skipped whole. Running out of elements throws, with separate
 * messages for unreadable XML and for a missing address.
 */
#include "update/WsdlAddress.h"

#include "update/EVersionServiceError.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace {

constexpr QLatin1StringView WsdlNamespace("http://schemas.xmlsoap.org/wsdl/");
// SOAP 1.2 also calls its element address, so only the namespace tells the two bindings apart.
constexpr QLatin1StringView SoapBindingNamespace("http://schemas.xmlsoap.org/wsdl/soap/");

bool IsWsdl(const QXmlStreamReader& xml, QLatin1StringView localName, const QString& nameAttribute) {
    return xml.namespaceUri() == WsdlNamespace && xml.name() == localName &&
           xml.attributes().value(QLatin1StringView("name")) == nameAttribute;
}

} // namespace

// WSDL 1.1 section 2.7 (service and port) and section 3.8 (soap:address).
QUrl WsdlAddress(const QByteArray& description, const QUrl& descriptionUrl, const QString& service,
                 const QString& port) {
    QXmlStreamReader xml(description);
    if (xml.readNextStartElement()) { // definitions
        while (xml.readNextStartElement()) {
            if (!IsWsdl(xml, QLatin1StringView("service"), service)) {
                // Without the skip the next read would descend into this element and take its
                // children for siblings.
                xml.skipCurrentElement();
                continue;
            }
            while (xml.readNextStartElement()) {
                if (!IsWsdl(xml, QLatin1StringView("port"), port)) {
                    xml.skipCurrentElement();
                    continue;
                }
                while (xml.readNextStartElement()) {
                    if (xml.namespaceUri() == SoapBindingNamespace &&
                        xml.name() == QLatin1StringView("address")) {
                        const QString location =
                            xml.attributes().value(QLatin1StringView("location")).toString();
                        return descriptionUrl.resolved(QUrl(location.trimmed(), QUrl::StrictMode));
                    }
                    xml.skipCurrentElement();
                }
            }
        }
    }
    // The loops end the same way on a parse error as at the end of the document, so the two are
    // told apart here.
    if (xml.hasError())
        throw EVersionServiceError(
            QCoreApplication::translate("Stowbox", "The service description at %1 cannot be read: %2.")
                .arg(descriptionUrl.toDisplayString(), xml.errorString()));
    throw EVersionServiceError(
        QCoreApplication::translate("Stowbox", "The service description at %1 names no SOAP address for "
                                               "port %2 of service %3.")
            .arg(descriptionUrl.toDisplayString(), port, service));
}
