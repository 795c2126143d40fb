#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

class QDeadlineTimer;
class QNetworkAccessManager;
class QNetworkRequest;

// The HTTP side of a SOAP 1.1 service: where the service is bound and how long a call may
// take. A call blocks its caller for at most the time-out, the service description included;
// meanwhile it runs a local event loop that takes no user input, so a window stays painted
// but cannot start anything else.
class TSoapHttpTransport {
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{std::chrono::seconds(10)};
    // An answer to a version question is a few hundred bytes; anything near this is not one.
    static constexpr qint64 MaxAnswerSize = 1024 * 1024;

    explicit TSoapHttpTransport(std::chrono::milliseconds timeout = DefaultTimeout);

    // Bound to the endpoint directly...
    QString Url() const { return FUrl; }
    void SetUrl(const QString& url);
    // ...or, when no endpoint is set, through the service description, which names the
    // endpoint of the port of the service.
    QString WsdlLocation() const { return FWsdlLocation; }
    void SetWsdlLocation(const QString& url);
    QString Service() const { return FService; }
    void SetService(const QString& name);
    QString Port() const { return FPort; }
    void SetPort(const QString& name);

    std::chrono::milliseconds Timeout() const { return FTimeout; }
    void SetTimeout(std::chrono::milliseconds timeout) { FTimeout = timeout; }

    // POSTs the envelope with the SOAP action and returns the answer's XML. Throws
    // EVersionServiceError with the fault's text for a SOAP fault, with the HTTP layer's
    // message for a failed exchange, and when the time-out passes.
    QByteArray Execute(const QString& soapAction, const QByteArray& envelope);

private:
    struct THttpAnswer {
        QByteArray Body;
        QString Error; // empty when the exchange succeeded with a 2xx status
    };

    QUrl Endpoint(QNetworkAccessManager& manager, const QDeadlineTimer& deadline);
    THttpAnswer Send(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& body,
                     const QDeadlineTimer& deadline) const;

    QString FUrl;
    QString FWsdlLocation;
    QString FService;
    QString FPort;
    QUrl FDescribedEndpoint; // read from the description once
    std::chrono::milliseconds FTimeout;
};
