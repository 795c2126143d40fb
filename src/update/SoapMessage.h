#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// SOAP 1.1 document/literal messages: the request envelope and what is read from an answer.
namespace SoapMessage {

inline constexpr char EnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

// The envelope whose body holds one element named after the operation in the service
// namespace, with one child per part, in order, holding the part's text.
QByteArray Request(const QString& serviceNamespace, const QString& operation,
                   const QList<QPair<QString, QString>>& parts);

// The fault's text when the answer is a SOAP fault (faultstring, else faultcode); nothing
// when it is not a fault or not readable XML.
std::optional<QString> FaultText(const QByteArray& answer);

// The text of the result inside the operation's response element: its one child element, or,
// among several, the one whose local name is "Result" or "Return" in any case. Throws
// EVersionServiceError when the answer holds no such result.
QString ResultText(const QByteArray& answer);

} // namespace SoapMessage
