/*
 * Drives the version check's client code over real HTTP and checks both sides: what the client
 * sends and what it makes of each answer. The helpers build answers for a TSoapStub and bind a
 * service object to its address. Most tests put the same service through two entry points,
 * IsNewerVersionAvailable, which reports a failure as EVersionServiceError, and
 * UpdateCheck::OffersDownloadAtStartup, which turns the same failure into false. The stub has to
 * be constructed before the service, because its port is known only once it listens.
 */
#include "BuildSettings.h"
#include "TSoapStub.h"
#include "update/EVersionServiceError.h"
#include "update/SoapMessage.h"
#include "update/TSoapHttpTransport.h"
#include "update/UpdateCheck.h"
#include "update/VersionInfo.h"

#include <QNetworkProxy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

constexpr char ServicePath[] = "/services/VersionInfo.asmx";

// The body goes in verbatim, so callers pass text that is already escaped as XML.
QByteArray Envelope(const QByteArray& body) {
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" )"
           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soap:Body>)" +
           body + "</soap:Body></soap:Envelope>";
}

// What a typical .asmx service answers.
TSoapStub::Response VersionAnswer(const QString& version) {
    TSoapStub::Response response;
    // An empty version still yields the result element, with nothing in it; the "empty answer" row
    // relies on that.
    response.Body = Envelope(R"(<GetVersionInfoResponse xmlns="http://www.ferrowick.example/">)"
                             "<GetVersionInfoResult>" +
                             version.toUtf8() + "</GetVersionInfoResult></GetVersionInfoResponse>");
    return response;
}

// The same fault body goes out under either status, so a client that looks for faults only on HTTP
// errors fails the row with 200. The &gt; in the text has to come back as > in the error's
// message.
TSoapStub::Response FaultAnswer(int status) {
    TSoapStub::Response response;
    response.Status = status;
    response.Reason = status == 500 ? "Internal Server Error" : "OK";
    response.Body =
        Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Server was unable to "
                 "process request. ---&gt; Unknown product</faultstring><detail/></soap:Fault>");
    return response;
}

TSoapStub::Response PlainAnswer(int status, const QByteArray& reason, const QByteArray& body) {
    // The values fill the fields in the order the struct declares them, so reordering Response
    // would break this line.
    return TSoapStub::Response{status, reason, "text/html", body};
}

// A port on 127.0.0.1 where nothing listens.
QString UnreachableUrl() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free port on 127.0.0.1");
    // Read while the probe still listens, since a closed QTcpServer reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1StringView(ServicePath));
}

// Passing false makes the url the service's own address, with no description fetched first. The 10
// seconds are ample for a loopback answer; only the silent case passes a short timeout.
std::unique_ptr<VersionInfoServiceSoap> Bound(const QString& url, std::chrono::milliseconds timeout = 10s) {
    return VersionServiceProxy(false, url, std::make_shared<TSoapHttpTransport>(timeout));
}

} // namespace

// Lets QtTest store the optional in a data column and fetch it again; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::optional<TSoapStub::Response>)

// The version check over HTTP against a service played on 127.0.0.1.
class TestVersionServiceWire : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Nothing here may leave the machine, not even through a configured proxy.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void answers_data() {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("offers");
        QTest::newRow("newer") << "1.0.1.27"
                               << "1.0.1.28" << true;
        QTest::newRow("the same") << "1.0.1.27"
                                  << "1.0.1.27" << false;
        QTest::newRow("newer as text") << "1.0.1.27"
                                       << "1.0.1.3" << true;
        QTest::newRow("empty answer") << "1.0.1.27"
                                      << "" << false;
        QTest::newRow("no own version") << ""
                                        << "1.0.1.27" << true;
    }
    void answers() {
        QFETCH(QString, own);
        QFETCH(QString, answer);
        QFETCH(bool, offers);
        TSoapStub stub([&](const TSoapStub::Request&) { return VersionAnswer(answer); });
        const auto service = Bound(stub.Url(QLatin1StringView(ServicePath)));
        QCOMPARE(IsNewerVersionAvailable(own, *service), offers);
        QCOMPARE(UpdateCheck::OffersDownloadAtStartup(own, *service), offers);
        // One request for each check: the second asks again instead of reusing the first answer.
        QCOMPARE(stub.Requests().size(), 2);
    }

    void theRequestOnTheWire() {
        TSoapStub stub([](const TSoapStub::Request&) { return VersionAnswer(QStringLiteral("1.0.1.27")); });
        Bound(stub.Url(QLatin1StringView(ServicePath)))->GetVersionInfo(QStringLiteral("Stowbox"));
        QCOMPARE(stub.Requests().size(), 1);
        // Requests() returns a copy of the list, so the element is copied too; a reference would
        // dangle after this statement.
        const TSoapStub::Request request = stub.Requests().constFirst();
        const QByteArray serviceNamespace = BuildSettings::VersionServiceNamespace;
        QCOMPARE(request.Method, QByteArray("POST"));
        QCOMPARE(request.Target, QByteArray(ServicePath));
        QCOMPARE(request.Headers.value("content-type"), QByteArray("text/xml; charset=utf-8"));
        // The quotes belong to the header's value, and the method name follows the namespace with
        // no separator added.
        QCOMPARE(request.Headers.value("soapaction"), '"' + serviceNamespace + "GetVersionInfo\"");
        // Compared byte for byte: the upper-case encoding name, the lack of spaces between
        // elements and the final newline all count, so even a harmless change in how the message
        // is written fails here.
        QCOMPARE(request.Body,
                 QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                            R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">)"
                            R"(<soap:Body><GetVersionInfo xmlns=")" +
                            serviceNamespace +
                            R"("><ProductName>Stowbox</ProductName></GetVersionInfo>)"
                            "</soap:Body></soap:Envelope>\n"));
    }

    void failures_data() {
        QTest::addColumn<std::optional<TSoapStub::Response>>("response"); // none: silent
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("message"); // a part of the error's message
        QTest::newRow("fault with 500") << std::optional(FaultAnswer(500)) << 10000
                                        << "Server was unable to process request. ---> Unknown product";
        QTest::newRow("fault with 200") << std::optional(FaultAnswer(200)) << 10000
                                        << "Server was unable to process request. ---> Unknown product";
        // The body is no SOAP fault, so the message falls back on the HTTP reason phrase.
        QTest::newRow("HTTP 500") << std::optional(PlainAnswer(500, "Internal Server Error", "<h1>Oops</h1>"))
                                  << 10000 << "server replied: Internal Server Error";
        QTest::newRow("HTTP 404") << std::optional(PlainAnswer(404, "Not Found", "")) << 10000
                                  << "server replied: Not Found";
        // Well-formed XML with status 200, so only the root element gives it away.
        QTest::newRow("a web page")
            << std::optional(PlainAnswer(200, "OK", "<html>Welcome</html>")) << 10000
            << "The version service's answer cannot be read: it is not a SOAP envelope.";
        // 2 * 1024 * 1024 is 2097152 bytes, twice the limit named in the message.
        QTest::newRow("too large") << std::optional(PlainAnswer(200, "OK", QByteArray(2 * 1024 * 1024, ' ')))
                                   << 10000 << "sent an answer of more than 1048576 bytes";
        // The empty optional keeps the stub silent, and 300 ms appears in the message as 0.3
        // seconds.
        QTest::newRow("no answer") << std::optional<TSoapStub::Response>() << 300
                                   << "did not answer within 0.3 seconds";
    }
    void failures() {
        QFETCH(std::optional<TSoapStub::Response>, response);
        QFETCH(int, timeoutMs);
        QFETCH(QString, message);
        TSoapStub stub([&](const TSoapStub::Request&) { return response; });
        const QString url = stub.Url(QLatin1StringView(ServicePath));
        const auto service = Bound(url, std::chrono::milliseconds(timeoutMs));
        try {
            IsNewerVersionAvailable(QStringLiteral("1.0.1.27"), *service);
            // QFAIL records the failure and returns from the test, so it is reached only when the
            // check did not throw.
            QFAIL("no error from the menu's check");
        } catch (const EVersionServiceError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        // An exception escaping here would fail the test too. In the silent row this call waits
        // out the timeout a second time, about 0.6 seconds in all.
        QCOMPARE(UpdateCheck::OffersDownloadAtStartup(QStringLiteral("1.0.1.27"), *service), false);
    }

    void unreachable() {
        const QString url = UnreachableUrl();
        const auto service = Bound(url);
        try {
            IsNewerVersionAvailable(QStringLiteral("1.0.1.27"), *service);
            QFAIL("no error from the menu's check");
        } catch (const EVersionServiceError& e) {
            // The whole message is compared, including the url, which is known only at run time.
            QCOMPARE(
                QString::fromUtf8(e.what()),
                QStringLiteral("The version service at %1 cannot be reached: Connection refused").arg(url));
        }
        QCOMPARE(UpdateCheck::OffersDownloadAtStartup(QStringLiteral("1.0.1.27"), *service), false);
    }

    void boundThroughTheDescription() {
        // Captured by reference and still empty when the stub is built: the address needs the
        // stub's port, so it is filled in below, before the first request arrives.
        QString endpoint;
        TSoapStub stub([&](const TSoapStub::Request& request) -> std::optional<TSoapStub::Response> {
            // One stub plays both parts: a POST is a service call, anything else gets the
            // description.
            if (request.Method == "POST")
                return VersionAnswer(QStringLiteral("1.0.1.28"));
            TSoapStub::Response description;
            description.Body = R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" )"
                               R"(xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/">)"
                               R"(<service name="VersionInfoService"><port name="VersionInfoServiceSoap">)"
                               R"(<soap:address location=")" +
                               endpoint.toUtf8() + R"("/></port></service></definitions>)";
            return description;
        });
        endpoint = stub.Url(QStringLiteral("/v2/Versions.asmx"));
        // Passing true makes the url that of a description, whose soap:address then decides where
        // the calls go.
        const auto service =
            VersionServiceProxy(true, stub.Url(QStringLiteral("/services/VersionInfo.asmx?WSDL")));
        QCOMPARE(service->GetVersionInfo(QStringLiteral("Stowbox")), QStringLiteral("1.0.1.28"));
        QCOMPARE(service->GetVersionInfo(QStringLiteral("Stowbox")), QStringLiteral("1.0.1.28"));

        // The description is read once; the calls go where it says.
        const QList<TSoapStub::Request> requests = stub.Requests();
        // One GET for the description and one POST for each of the two calls.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].Method, QByteArray("GET"));
        QCOMPARE(requests[0].Target, QByteArray("/services/VersionInfo.asmx?WSDL"));
        QCOMPARE(requests[1].Method, QByteArray("POST"));
        QCOMPARE(requests[1].Target, QByteArray("/v2/Versions.asmx"));
        QCOMPARE(requests[2].Target, QByteArray("/v2/Versions.asmx"));

        // A description that points anywhere but the web is not followed.
        endpoint = QStringLiteral("file:///etc/passwd");
        // A new proxy is needed, as the first has already read its description; the handler now
        // sends the changed endpoint.
        const auto misled =
            VersionServiceProxy(true, stub.Url(QStringLiteral("/services/VersionInfo.asmx?WSDL")));
        QVERIFY_THROWS_EXCEPTION(EVersionServiceError, misled->GetVersionInfo(QStringLiteral("Stowbox")));
        // The three earlier requests plus one more GET: the description was fetched, and no call
        // followed it.
        QCOMPARE(stub.Requests().size(), 4);
    }
};

// Supplies a QCoreApplication, which Qt's networking and event loops need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestVersionServiceWire)
#include "tst_versionservicewire.moc"
