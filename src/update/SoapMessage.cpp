#include "update/SoapMessage.h"

#include "update/EVersionServiceError.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

bool IsSoap(const QXmlStreamReader& xml, QLatin1StringView localName) {
    return xml.namespaceUri() == QLatin1StringView(SoapMessage::EnvelopeNamespace) && xml.name() == localName;
}

[[noreturn]] void Unreadable(const QString& reason) {
    throw EVersionServiceError(
        QCoreApplication::translate("Stowbox", "The version service's answer cannot be read: %1.")
            .arg(reason));
}

// Moves the reader onto the first element inside the envelope's body; the reason when the
// document is no SOAP 1.1 envelope with a non-empty body.
std::optional<QString> EnterBody(QXmlStreamReader& xml) {
    if (!xml.readNextStartElement() || !IsSoap(xml, QLatin1StringView("Envelope")))
        return xml.hasError() ? xml.errorString()
                              : QCoreApplication::translate("Stowbox", "it is not a SOAP envelope");
    while (xml.readNextStartElement()) {
        if (IsSoap(xml, QLatin1StringView("Body"))) {
            if (xml.readNextStartElement())
                return std::nullopt;
            return xml.hasError() ? xml.errorString()
                                  : QCoreApplication::translate("Stowbox", "its body is empty");
        }
        xml.skipCurrentElement();
    }
    return xml.hasError() ? xml.errorString() : QCoreApplication::translate("Stowbox", "it has no SOAP body");
}

} // namespace

namespace SoapMessage {

// SOAP 1.1 section 4 (envelope and body); WSDL 1.1 section 3.5 (document style, literal parts).
QByteArray Request(const QString& serviceNamespace, const QString& operation,
                   const QList<QPair<QString, QString>>& parts) {
    QByteArray envelope;
    QXmlStreamWriter xml(&envelope);
    xml.writeStartDocument();
    xml.writeNamespace(QLatin1StringView(EnvelopeNamespace), QStringLiteral("soap"));
    xml.writeStartElement(QLatin1StringView(EnvelopeNamespace), QStringLiteral("Envelope"));
    xml.writeStartElement(QLatin1StringView(EnvelopeNamespace), QStringLiteral("Body"));
    // A default namespace on the operation puts the parts in the service namespace too, as
    // literal schemas with qualified elements expect. Written as an attribute because the
    // writer leaves namespace URIs unescaped, and a URI may hold "&".
    xml.writeStartElement(operation);
    xml.writeAttribute(QStringLiteral("xmlns"), serviceNamespace);
    for (const auto& [name, value] : parts)
        xml.writeTextElement(name, value);
    xml.writeEndDocument();
    return envelope;
}

// SOAP 1.1 section 4.4 (the Fault element and its faultcode and faultstring).
std::optional<QString> FaultText(const QByteArray& answer) {
    QXmlStreamReader xml(answer);
    if (EnterBody(xml) || !IsSoap(xml, QLatin1StringView("Fault")))
        return std::nullopt;
    QString faultCode;
    QString faultString;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1StringView("faultstring"))
            faultString = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (xml.name() == QLatin1StringView("faultcode"))
            faultCode = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else
            xml.skipCurrentElement();
    }
    if (!faultString.isEmpty())
        return faultString;
    if (!faultCode.isEmpty())
        return faultCode;
    return QCoreApplication::translate("Stowbox",
                                       "The version service answered with a SOAP fault without a text.");
}

QString ResultText(const QByteArray& answer) {
    if (const std::optional<QString> fault = FaultText(answer))
        throw EVersionServiceError(*fault, TErrorKind::ekRefused);
    QXmlStreamReader xml(answer);
    if (const std::optional<QString> reason = EnterBody(xml))
        Unreadable(*reason);
    const QString response = xml.name().toString();
    QList<QPair<QString, QString>> children;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError())
            break;
        children.append({name, text});
    }
    // The rest must be well-formed too: a cut-off answer is no answer.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError())
        Unreadable(xml.errorString());
    if (children.size() == 1)
        return children.constFirst().second;
    for (const auto& [name, text] : children) {
        if (name.compare(QLatin1StringView("Result"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1StringView("Return"), Qt::CaseInsensitive) == 0)
            return text;
    }
    Unreadable(
        children.isEmpty()
            ? QCoreApplication::translate("Stowbox", "<%1> holds no result").arg(response)
            : QCoreApplication::translate("Stowbox", "<%1> holds several values and none is the result")
                  .arg(response));
}

} // namespace SoapMessage
