/*
 * Pins down how the update check compares version texts, writes and reads its SOAP messages, finds
 * the service's address in a WSDL description and refuses addresses it must not use. Qt Test pairs
 * the slots: one ending in _data fills a table, and the slot without that ending runs once per
 * row. A fake service feeds the comparison, and a small helper frames the SOAP bodies that the
 * parsers get as plain bytes. The proxy tests read the settings back from the transport, or expect
 * the call to fail because of its address.
 */
#include "BuildSettings.h"
#include "update/EVersionServiceError.h"
#include "update/SoapMessage.h"
#include "update/TSoapHttpTransport.h"
#include "update/TVersionInfoServiceClient.h"
#include "update/UpdateCheck.h"
#include "update/VersionInfo.h"
#include "update/WsdlAddress.h"

#include <QtTest>

namespace {

// A service that answers from memory and remembers what it was asked.
class TFakeVersionService : public VersionInfoServiceSoap {
public:
    // With fail set, the answer is stored but never returned, because the call throws first.
    explicit TFakeVersionService(QString answer, bool fail = false)
        : FAnswer(std::move(answer)), FFail(fail) {}
    QString GetVersionInfo(const QString& ProductName) override {
        // Recorded before the throw, so a failing call shows up in the list as well.
        Asked.append(ProductName);
        if (FFail)
            throw EVersionServiceError(QStringLiteral("Connection refused"));
        return FAnswer;
    }
    // One entry per call, in call order; a test that calls twice has to compare it in between.
    QStringList Asked;

private:
    QString FAnswer;
    bool FFail;
};

// The body goes in unescaped, so callers write finished XML with their own entities and may use
// the soap prefix declared here. An empty body leaves the opening and closing Body tags side by
// side, which some rows rely on when they replace them.
QByteArray Envelope(const QByteArray& body) {
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">)"
           R"(<soap:Body>)" +
           body + R"(</soap:Body></soap:Envelope>)";
}

} // namespace

// The version comparison, the SOAP messages and the service description, without a network.
class TestVersionInfo : public QObject {
    Q_OBJECT

private slots:
    // The rows describe a comparison of plain text, character by character, and not of the numbers
    // between the dots. Changing it to a numeric comparison would turn several expectations round.
    void newerVersion_data() {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("newer");
        QTest::newRow("one more") << "1.0.1.27"
                                  << "1.0.1.28" << true;
        QTest::newRow("the same") << "1.0.1.27"
                                  << "1.0.1.27" << false;
        QTest::newRow("older") << "1.0.1.28"
                               << "1.0.1.27" << false;
        QTest::newRow("3 after 27 as text") << "1.0.1.27"
                                            << "1.0.1.3" << true;
        QTest::newRow("100 before 27 as text") << "1.0.1.27"
                                               << "1.0.1.100" << false;
        // An empty text sorts before any other, so a service that has nothing to say never
        // triggers an offer.
        QTest::newRow("empty answer") << "1.0.1.27"
                                      << "" << false;
        QTest::newRow("no own version, any answer") << ""
                                                    << "0" << true;
        QTest::newRow("no own version, empty answer") << ""
                                                      << "" << false;
        // When the shorter text runs out without a difference, the longer one is the greater.
        QTest::newRow("own is a proper prefix") << "1.0.1"
                                                << "1.0.1.0" << true;
        QTest::newRow("answer is a proper prefix") << "1.0.1.0"
                                                   << "1.0.1" << false;
        // The accented letter lies above 0x7F, as 0xC3 first in UTF-8 or 0xE9 in Latin-1, while
        // 'z' is 0x7A. Compared as signed bytes it would be negative and sort below 'z', giving
        // false.
        QTest::newRow("bytes are unsigned") << "1.0z" << QStringLiteral("1.0\u00e9") << true;
        // 'B' is 66 and 'a' is 97, so the answer is the smaller text; ignoring case would make it
        // the greater.
        QTest::newRow("by character code, not case") << "1.0a"
                                                     << "1.0B" << false;
    }
    void newerVersion() {
        QFETCH(QString, own);
        QFETCH(QString, remote);
        QFETCH(bool, newer);
        TFakeVersionService service(remote);
        QCOMPARE(IsNewerVersionAvailable(own, service), newer);
        // Compared before the startup check below, which is handed the same fake and could add its
        // own question to the list.
        QCOMPARE(service.Asked, QStringList{QStringLiteral("Stowbox")});
        QCOMPARE(UpdateCheck::OffersDownloadAtStartup(own, service), newer);
    }

    void failuresPassFromTheMenuAndAreDroppedAtStartup() {
        TFakeVersionService service(QStringLiteral("9.9.9.9"), true);
        QVERIFY_THROWS_EXCEPTION(EVersionServiceError,
                                 IsNewerVersionAvailable(QStringLiteral("1.0.1.27"), service));
        QCOMPARE(UpdateCheck::OffersDownloadAtStartup(QStringLiteral("1.0.1.27"), service), false);
    }

    void requestEnvelope() {
        // Compared byte for byte, so the order of attributes, the absence of whitespace between
        // elements and the final line break all count. The ampersand is escaped in the namespace
        // attribute as well as in the value, where both angle brackets are escaped too.
        const QByteArray expected =
            R"(<?xml version="1.0" encoding="UTF-8"?>)"
            R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
            R"(<GetVersionInfo xmlns="urn:test:versions&amp;more"><ProductName>Stowbox &lt;&amp;&gt;</ProductName>)"
            R"(</GetVersionInfo></soap:Body></soap:Envelope>)"
            "\n";
        QCOMPARE(SoapMessage::Request(QStringLiteral("urn:test:versions&more"),
                                      QStringLiteral("GetVersionInfo"),
                                      {{QStringLiteral("ProductName"), QStringLiteral("Stowbox <&>")}}),
                 expected);
    }

    // The rows settle which element holds the result. A lone child of the response is taken
    // whatever its name; among several, the name decides.
    void resultText_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("the one child") << Envelope(R"(<GetVersionInfoResponse xmlns="urn:v">)"
                                                   R"(<GetVersionInfoResult>1.0.1.28</GetVersionInfoResult>)"
                                                   R"(</GetVersionInfoResponse>)")
                                       << "1.0.1.28";
        // Replacing the opening Body tag puts a header in front and a response inside, while the
        // closing tag from the helper stays. The 7 in the header must not be taken for the result.
        QTest::newRow("a header first")
            << Envelope("").replace("<soap:Body>",
                                    "<soap:Header><x:Session xmlns:x='urn:x'>7</x:Session></soap:Header>"
                                    "<soap:Body><r:R xmlns:r='urn:v'><v>1.2</v></r:R>")
            << "1.2";
        // Build stands first and Note last, so position does not decide, and the m prefix does not
        // get in the way of the name Result.
        QTest::newRow("Result among several")
            << Envelope("<R><Build>99</Build><m:Result xmlns:m='urn:m'>1.0.1.3</m:Result><Note>x</Note></R>")
            << "1.0.1.3";
        QTest::newRow("return in any case")
            << Envelope("<R><Build>99</Build><RETURN>2.0</RETURN></R>") << "2.0";
        // An empty result element is an answer, not an error. It yields the empty text, which the
        // version comparison treats as nothing newer.
        QTest::newRow("an empty result") << Envelope("<R><GetVersionInfoResult/></R>") << "";
        QTest::newRow("a nil result")
            << Envelope("<R><GetVersionInfoResult xmlns:xsi="
                        "'http://www.w3.org/2001/XMLSchema-instance' xsi:nil='true'/></R>")
            << "";
        // Entities are decoded but the leading space stays; this reader does not trim.
        QTest::newRow("text kept as it is") << Envelope("<R><v> 1.0 &amp; more</v></R>") << " 1.0 & more";
    }
    void resultText() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        QCOMPARE(SoapMessage::ResultText(answer), result);
    }

    // The rows follow the way down through an answer: the root, the Body, the response, then the
    // result. Each reason is a piece of the expected message and not the whole of it.
    void unreadableAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("reason");
        // This page happens to be well-formed XML, so it is turned down for its root element and
        // not by the parser.
        QTest::newRow("no XML") << QByteArray("<html><body>It works!</body></html>") << "not a SOAP envelope";
        QTest::newRow("nothing") << QByteArray() << "cannot be read";
        // The local names match those of SOAP 1.1; the namespace alone makes this envelope a
        // foreign one.
        QTest::newRow("SOAP 1.2 envelope")
            << QByteArray(
                   "<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Body/></e:Envelope>")
            << "not a SOAP envelope";
        // Takes out both Body tags, which leaves an Envelope with nothing in it.
        QTest::newRow("no body") << Envelope("").replace("<soap:Body></soap:Body>", "") << "no SOAP body";
        QTest::newRow("empty body") << Envelope("") << "body is empty";
        QTest::newRow("response without a result") << Envelope("<R/>") << "<R> holds no result";
        // With two children and neither named as a result, the reader reports an error instead of
        // picking one.
        QTest::newRow("several, none the result")
            << Envelope("<R><Major>1</Major><Minor>2</Minor></R>") << "none is the result";
        QTest::newRow("a structure for a text")
            << Envelope("<R><v><major>1</major></v></R>") << "cannot be read";
        // The closing Body and Envelope tags take 28 bytes, so cutting 20 leaves the version
        // element complete. The answer is still refused: a version counts only if the document can
        // be read to its end.
        QTest::newRow("cut off") << Envelope("<R><v>1.0.1.28</v></R>").chopped(20) << "cannot be read";
    }
    void unreadableAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, reason);
        // Caught by hand because the message is examined too, first for its common beginning and
        // then for the reason of the row.
        try {
            SoapMessage::ResultText(answer);
            QFAIL("no error");
        } catch (const EVersionServiceError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.startsWith(QStringLiteral("The version service's answer cannot be read: ")),
                     qPrintable(message));
            QVERIFY2(message.contains(reason), qPrintable(message));
        }
    }

    // An empty expectation means that no fault was found. That is unambiguous because a fault
    // without any text still yields a fixed sentence.
    void faults_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("fault");
        // The fault text wins over the code when both are there, and its escaped angle bracket
        // comes back decoded.
        QTest::newRow("faultstring") << Envelope("<soap:Fault><faultcode>soap:Server</faultcode>"
                                                 "<faultstring>Server was unable to process request. ---&gt; "
                                                 "Unknown product</faultstring></soap:Fault>")
                                     << "Server was unable to process request. ---> Unknown product";
        QTest::newRow("only a code") << Envelope(
                                            "<soap:Fault><faultcode>soap:Client</faultcode></soap:Fault>")
                                     << "soap:Client";
        QTest::newRow("neither") << Envelope("<soap:Fault/>")
                                 << "The version service answered with a SOAP fault without a text.";
        QTest::newRow("not a fault") << Envelope("<R><v>1.0</v></R>") << QString();
        // This Fault has no namespace, so it is an ordinary response element that happens to bear
        // the name.
        QTest::newRow("a result named Fault elsewhere") << Envelope("<Fault><v>1.0</v></Fault>") << QString();
        // Bytes that are not XML give no fault here instead of an exception, so a caller can ask
        // for a fault about any answer.
        QTest::newRow("not XML") << QByteArray("Internal Server Error") << QString();
    }
    void faults() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, fault);
        QCOMPARE(SoapMessage::FaultText(answer).value_or(QString()), fault);
        // Rows without a fault stop here, since some of them hold a proper result that would be
        // read without an error.
        if (fault.isEmpty())
            return;
        // A fault is never mistaken for a result.
        QVERIFY_THROWS_EXCEPTION(EVersionServiceError, SoapMessage::ResultText(answer));
    }

    void wsdlAddress_data() {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QString>("address"); // empty: an error
        // The service inside types is a decoy with the right name in the wrong place. Only a
        // service directly below definitions may match, so searching at any depth would go wrong.
        const QByteArray head = R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" )"
                                R"(xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" )"
                                R"(xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/">)"
                                R"(<types><service name="VersionInfoService"/></types>)";
        const QByteArray tail = "</definitions>";
        // Several near misses surround the right address: another service with the same port name,
        // a port whose name merely begins the same, and a documentation element before the
        // address. The spaces around the location must be trimmed.
        QTest::newRow("the port of the service")
            << head +
                   R"(<service name="Other"><port name="VersionInfoServiceSoap">)"
                   R"(<soap:address location="http://wrong.example/"/></port></service>)"
                   R"(<service name="VersionInfoService">)"
                   R"(<port name="VersionInfoServiceSoap12"><soap12:address location="http://x12/"/></port>)"
                   R"(<port name="VersionInfoServiceSoap" binding="tns:B">)"
                   R"(<documentation/><soap:address location=" http://127.0.0.1:8080/v.asmx "/></port>)"
                   R"(</service>)" +
                   tail
            << "http://127.0.0.1:8080/v.asmx";
        // A location starting with a slash replaces path and query of the base address but keeps
        // its host and port 9.
        QTest::newRow("relative to the description")
            << head +
                   R"(<service name="VersionInfoService"><port name="VersionInfoServiceSoap">)"
                   R"(<soap:address location="/v2/VersionInfo.asmx"/></port></service>)" +
                   tail
            << "http://127.0.0.1:9/v2/VersionInfo.asmx";
        // Service and port match, yet the address element belongs to the SOAP 1.2 binding and does
        // not count.
        QTest::newRow("only a SOAP 1.2 address")
            << head +
                   R"(<service name="VersionInfoService"><port name="VersionInfoServiceSoap">)"
                   R"(<soap12:address location="http://x12/"/></port></service>)" +
                   tail
            << "";
        QTest::newRow("no such port") << head + R"(<service name="VersionInfoService"/>)" + tail << "";
        QTest::newRow("not a description") << QByteArray("<html>Not found</html>") << "";
        QTest::newRow("not XML") << QByteArray("{\"version\": 1}") << "";
    }
    void wsdlAddress() {
        QFETCH(QByteArray, description);
        QFETCH(QString, address);
        // Nothing is fetched from here; the base serves to resolve a relative location.
        const QUrl base(QStringLiteral("http://127.0.0.1:9/services/VersionInfo.asmx?WSDL"));
        const QString service = QStringLiteral("VersionInfoService");
        const QString port = QStringLiteral("VersionInfoServiceSoap");
        if (address.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(EVersionServiceError, WsdlAddress(description, base, service, port));
            return;
        }
        QCOMPARE(WsdlAddress(description, base, service, port), QUrl(address));
    }

    // The factory writes its settings into the transport it is given. One transport is passed to
    // several calls, and its getters are read after each to see what was set or cleared.
    void proxyBindings() {
        const QString endpoint = QString::fromUtf8(BuildSettings::VersionServiceEndpoint);
        QVERIFY(endpoint.endsWith(QStringLiteral("/services/VersionInfo.asmx")));
        const auto transport = std::make_shared<TSoapHttpTransport>(std::chrono::seconds(3));

        // Direct: the endpoint, or the address given.
        auto proxy = VersionServiceProxy(false, QString(), transport);
        QCOMPARE(transport->Url(), endpoint);
        QCOMPARE(transport->WsdlLocation(), QString());
        QCOMPARE(transport->Timeout(), std::chrono::milliseconds(3000));
        auto* client = dynamic_cast<TVersionInfoServiceClient*>(proxy.get());
        QVERIFY(client);
        QCOMPARE(&client->Transport(), transport.get());
        QCOMPARE(client->Namespace(), QString::fromUtf8(BuildSettings::VersionServiceNamespace));
        // The returned proxy is dropped at once; the settings remain because the transport is
        // shared with this test.
        VersionServiceProxy(false, QStringLiteral("http://127.0.0.1:1/x"), transport);
        QCOMPARE(transport->Url(), QStringLiteral("http://127.0.0.1:1/x"));

        // Through the description: its location, the service and the port, and no endpoint.
        VersionServiceProxy(true, QString(), transport);
        // The previous call had set a direct address, so the empty text shows that choosing the
        // description clears it.
        QCOMPARE(transport->Url(), QString());
        QCOMPARE(transport->WsdlLocation(), endpoint + QStringLiteral("?WSDL"));
        QCOMPARE(transport->Service(), QStringLiteral("VersionInfoService"));
        QCOMPARE(transport->Port(), QStringLiteral("VersionInfoServiceSoap"));
        // An address given for the description is used as it stands; the ?WSDL ending is added to
        // the built-in endpoint only.
        VersionServiceProxy(true, QStringLiteral("http://127.0.0.1:1/d?wsdl"), transport);
        QCOMPARE(transport->WsdlLocation(), QStringLiteral("http://127.0.0.1:1/d?wsdl"));

        // Without a transport one with the default time-out is made.
        auto made = VersionServiceProxy();
        // Points into the object that made owns, so it is valid only as long as made is.
        auto* own = dynamic_cast<TVersionInfoServiceClient*>(made.get());
        QVERIFY(own);
        QCOMPARE(own->Transport().Url(), endpoint);
        QCOMPARE(own->Transport().Timeout(), std::chrono::milliseconds(10000));
    }

    // The rows fail in different ways: a wrong scheme, no scheme at all, http without a host, and
    // a host with a space in it.
    void addressesThatAreNeverUsed_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("a local file") << "file:///etc/passwd";
        QTest::newRow("a program") << "/usr/bin/xterm";
        QTest::newRow("another scheme") << "javascript:alert(1)";
        QTest::newRow("no host") << "http:///Stowbox";
        QTest::newRow("not a URL") << "http://exa mple/";
    }
    void addressesThatAreNeverUsed() {
        QFETCH(QString, address);
        // An empty URL is the sign that there is no page to open.
        QCOMPARE(UpdateCheck::ProductPageToOpen(address), QUrl());
        // Neither asked as the service nor as its description.
        for (bool useWsdl : {false, true}) {
            // Made outside the try block: creating the proxy must accept a bad address without
            // throwing, and the refusal comes when the service is asked.
            auto service = VersionServiceProxy(useWsdl, address);
            try {
                service->GetVersionInfo(QStringLiteral("Stowbox"));
                QFAIL("no error");
            } catch (const EVersionServiceError& e) {
                // The wording shows that the address itself was refused, and not that a connection
                // to it failed.
                QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("is not an http or https URL")),
                         e.what());
            }
        }
    }

    void productPage() {
        QCOMPARE(UpdateCheck::ProductPageToOpen(QStringLiteral("https://www.ferrowick.example/Stowbox")),
                 QUrl(QStringLiteral("https://www.ferrowick.example/Stowbox")));
        // Scheme and host are case-insensitive and end up in lower case, whereas the path keeps
        // its capital S.
        QCOMPARE(UpdateCheck::ProductPageToOpen(QStringLiteral("HTTP://Example.test/Stowbox")),
                 QUrl(QStringLiteral("http://example.test/Stowbox")));
        QCOMPARE(UpdateCheck::ProductPageToOpen(),
                 UpdateCheck::ProductPageToOpen(QString::fromUtf8(BuildSettings::ProductPage)));
        // Without this line the comparison above would also hold if both sides were empty.
        QVERIFY(!UpdateCheck::ProductPageToOpen().isEmpty());
    }
};

// A core application without a GUI is enough here. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
