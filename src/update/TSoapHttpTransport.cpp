/*
 * Posts a SOAP envelope and returns the raw answer, blocking the caller in a local event loop.
 * Execute first gets the address from Endpoint, which uses the set URL or reads the service
 * description through the same Send. One deadline covers both exchanges. Send throws on a timeout
 * or an oversized answer, but returns HTTP errors beside the body so that Execute can look for a
 * fault first. The endpoint found in a description is cached until the location, service or port
 * changes.
 */
#include "update/TSoapHttpTransport.h"

#include "update/EVersionServiceError.h"
#include "update/SoapMessage.h"
#include "update/WebAddress.h"
#include "update/WsdlAddress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

QUrl CheckedUrl(const QUrl& url, const QString& shown) {
    if (!IsWebAddress(url))
        throw EVersionServiceError(
            QCoreApplication::translate("Stowbox",
                                        "The version service address \"%1\" is not an http or https URL.")
                .arg(shown));
    return url;
}

QUrl CheckedUrl(const QString& text) {
    // Strict parsing makes a malformed address invalid instead of repairing it; the message still
    // quotes the text as entered.
    return CheckedUrl(QUrl(text.trimmed(), QUrl::StrictMode), text);
}

// Fractions are kept: 2500 ms gives "2.5".
QString Seconds(std::chrono::milliseconds timeout) {
    return QString::number(static_cast<double>(timeout.count()) / 1000.0);
}

} // namespace

TSoapHttpTransport::TSoapHttpTransport(std::chrono::milliseconds timeout) : FTimeout(timeout) {}

void TSoapHttpTransport::SetUrl(const QString& url) {
    // The cached endpoint can stay, because a non-empty URL takes precedence over it and it still
    // matches the description settings.
    FUrl = url;
}

void TSoapHttpTransport::SetWsdlLocation(const QString& url) {
    FWsdlLocation = url;
    FDescribedEndpoint.clear();
}

void TSoapHttpTransport::SetService(const QString& name) {
    FService = name;
    FDescribedEndpoint.clear();
}

void TSoapHttpTransport::SetPort(const QString& name) {
    FPort = name;
    FDescribedEndpoint.clear();
}

// SOAP 1.1 section 6 (HTTP binding): POST, text/xml, a quoted SOAPAction; a fault comes with 500.
QByteArray TSoapHttpTransport::Execute(const QString& soapAction, const QByteArray& envelope) {
    // Started before the description is fetched, so with 30 seconds allowed and 10 spent there,
    // the post has 20 left.
    const QDeadlineTimer deadline(FTimeout);
    QNetworkAccessManager manager;
    QNetworkRequest request(Endpoint(manager, deadline));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader(QByteArrayLiteral("SOAPAction"), '"' + soapAction.toUtf8() + '"');
    const THttpAnswer answer = Send(manager, request, envelope, deadline);
    // Checked before the HTTP error because a fault arrives with status 500, and its text says
    // more than the status does.
    if (const std::optional<QString> fault = SoapMessage::FaultText(answer.Body))
        throw EVersionServiceError(*fault, TErrorKind::ekRefused);
    if (!answer.Error.isEmpty())
        throw EVersionServiceError(answer.Error);
    return answer.Body;
}

// WSDL 1.1 section 3.8: the port's soap:address names the endpoint.
QUrl TSoapHttpTransport::Endpoint(QNetworkAccessManager& manager, const QDeadlineTimer& deadline) {
    // An explicit URL wins over the description. With neither set, the empty URL goes through the
    // address check.
    if (!FUrl.isEmpty() || FWsdlLocation.isEmpty())
        return CheckedUrl(FUrl);
    if (!FDescribedEndpoint.isEmpty())
        return FDescribedEndpoint;
    const QUrl descriptionUrl = CheckedUrl(FWsdlLocation);
    const THttpAnswer description = Send(manager, QNetworkRequest(descriptionUrl), QByteArray(), deadline);
    if (!description.Error.isEmpty())
        throw EVersionServiceError(description.Error);
    const QUrl endpoint = WsdlAddress(description.Body, descriptionUrl, FService, FPort);
    // The assignment happens only after the check passes, so a rejected address is not cached.
    FDescribedEndpoint = CheckedUrl(endpoint, endpoint.toString());
    return FDescribedEndpoint;
}

TSoapHttpTransport::THttpAnswer TSoapHttpTransport::Send(QNetworkAccessManager& manager,
                                                         QNetworkRequest request, const QByteArray& body,
                                                         const QDeadlineTimer& deadline) const {
    const QString shown = request.url().toDisplayString();
    const QString timedOut =
        QCoreApplication::translate("Stowbox", "The version service at %1 did not answer within %2 seconds.")
            .arg(shown, Seconds(FTimeout));
    // The time may already be used up by the description request; then no request is sent.
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0)
        throw EVersionServiceError(timedOut);

    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Stowbox"));
    // A null body means GET, as for the description; an empty but non-null one would still be
    // posted. The reply is destroyed before the caller's manager.
    const std::unique_ptr<QNetworkReply> reply(body.isNull() ? manager.get(request)
                                                             : manager.post(request, body));
    bool tooLarge = false;
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&](qint64 received, qint64 total) {
                         // Stops on the announced size or on the bytes received, whichever passes
                         // the limit first; an answer of exactly MaxAnswerSize is accepted. The
                         // abort finishes the reply, which ends the loop below.
                         if (received > MaxAnswerSize || total > MaxAnswerSize) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(std::chrono::milliseconds(remaining));
    // A reply that has already finished would not signal again, so the loop would run until the
    // timer. User input is held back meanwhile, so clicks cannot start other work during the wait.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Still unfinished here means that the timer ended the loop.
    if (!reply->isFinished()) {
        reply->abort();
        throw EVersionServiceError(timedOut);
    }
    // Must come before the error check, where the abort would appear as a cancelled operation.
    if (tooLarge)
        throw EVersionServiceError(
            QCoreApplication::translate("Stowbox",
                                        "The version service at %1 sent an answer of more than %2 bytes.")
                .arg(shown)
                .arg(MaxAnswerSize));

    THttpAnswer answer;
    // Read even when the exchange failed, since the body may hold the fault.
    answer.Body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) {
        // With a status the server did answer, and Qt's text names the address and the reply.
        answer.Error =
            status.isValid()
                ? reply->errorString()
                : QCoreApplication::translate("Stowbox", "The version service at %1 cannot be reached: %2")
                      .arg(shown, reply->errorString());
    } else if (const int code = status.toInt(); code < 200 || code > 299) {
        // Reached when Qt reports no error but the status is outside 200 to 299; a missing status
        // counts as 0.
        answer.Error =
            QCoreApplication::translate("Stowbox", "The version service at %1 answered HTTP %2 %3.")
                .arg(shown)
                .arg(code)
                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    return answer;
}
