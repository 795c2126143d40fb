// Connections made by the factory: TLS always verified, errors naming host and port.
#include "TScriptedPeer.h"
#include "TTestPki.h"
#include "storage/net/ECertificateError.h"
#include "storage/net/EConnectionError.h"
#include "storage/net/TConnectionFactory.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/x509.h>

namespace {

// Takes one byte per read so that nothing after the CRLF is consumed. With "220 ready" followed by
// "220 go ahead", the second line stays on the connection for the next call.
QByteArray readLine(TConnection& connection) {
    QByteArray line;
    while (!line.endsWith("\r\n"))
        line += connection.read(1);
    return line;
}

// Builds the peer's TLS settings from the test certificates, leaving the third member empty. With
// implicit true the peer starts TLS at once; with false the session begins in plain text and the
// script's "starttls" step begins the handshake.
TScriptedPeer::Tls tlsOf(const TTestPki& pki, bool implicit = true) {
    return {pki.serverCertificate, pki.serverKey, {}, implicit};
}

// Puts the CA among the "system" roots of this test: a file named by its subject hash in the
// directory SSL_CERT_DIR names, as the system's certificate directory holds them.
void addSystemRoot(const TTestPki& pki, const QString& dir) {
    // d2i_X509 moves the pointer it is given past the bytes it parsed, so it gets the separate
    // variable data, while der keeps owning the buffer. Passing nullptr makes it allocate a new
    // X509, which is freed as soon as the hash has been taken.
    const QByteArray der = pki.caCertificate.toDer();
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    X509* ca = d2i_X509(nullptr, &data, der.size());
    QVERIFY(ca);
    const unsigned long hash = X509_subject_name_hash(ca);
    X509_free(ca);
    // The hash is padded to eight hex digits, so 0x1a2b3c gives "001a2b3c.0". The suffix 0 marks
    // the first certificate with that hash. WriteOnly truncates, so a later CA with the same
    // subject replaces the earlier one.
    QFile file(dir + QStringLiteral("/%1.0").arg(hash, 8, 16, QLatin1Char('0')));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pki.caPem) == pki.caPem.size());
}

} // namespace

// Each test runs the factory against a TScriptedPeer, which plays a short script on a local port
// and whose finish() returns a list of failures, empty when all went as scripted. Qt Test calls
// initTestCase first, then the slots in order, running a test once for each row of its _data slot.
class TestConnectionFactory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void verifiesTheServer_data();
    void verifiesTheServer();
    void upgradesWithStartTls_data();
    void upgradesWithStartTls();
    void fallsBackToTheSystemRoots_data();
    void fallsBackToTheSystemRoots();
    void reportsUnreadableCaFile();
    void reportsRefusedConnection();
    void endsAStalledHandshake();

private:
    QTemporaryDir m_dir;
    // Stays empty until fallsBackToTheSystemRoots puts CAs here, and they are not removed between
    // rows. The earlier tests therefore run without them, and moving that test forward would
    // change what they start from.
    QTemporaryDir m_systemRoots;
};

// Read once, when a connection first needs the system roots; so set before any connection.
void TestConnectionFactory::initTestCase() {
    QVERIFY(m_dir.isValid() && m_systemRoots.isValid());
    qputenv("SSL_CERT_DIR", QFile::encodeName(m_systemRoots.path()));
}

// An empty errorParts marks a row that must connect; otherwise it lists the fragments the error
// message must contain.
void TestConnectionFactory::verifiesTheServer_data() {
    QTest::addColumn<QStringList>("dnsNames");
    QTest::addColumn<QStringList>("ipAddresses");
    QTest::addColumn<bool>("withCaFile");
    QTest::addColumn<QStringList>("errorParts");

    QTest::newRow("trusted through the CA file")
        << QStringList() << QStringList({"127.0.0.1"}) << true << QStringList();
    QTest::newRow("CA not trusted") << QStringList() << QStringList({"127.0.0.1"}) << false
                                    << QStringList({"is not trusted", "CaFile setting"});
    // Here the CA file is given, so the chain can be verified and only the name mail.other.test is
    // left to cause the refusal.
    QTest::newRow("wrong host name") << QStringList({"mail.other.test"}) << QStringList() << true
                                     << QStringList({"is not trusted", "host name did not match"});
}

void TestConnectionFactory::verifiesTheServer() {
    QFETCH(QStringList, dnsNames);
    QFETCH(QStringList, ipAddresses);
    QFETCH(bool, withCaFile);
    QFETCH(QStringList, errorParts);

    const TTestPki pki = TTestPki::make(dnsNames, ipAddresses);
    const bool succeeds = errorParts.isEmpty();
    // In a script, "S:" lines are sent by the peer and "C:" lines are expected from the client. A
    // refused client never gets past the handshake, so those rows need no script.
    TScriptedPeer peer(succeeds ? "S: * OK ready\nC: C1 LOGOUT\nexpect-close" : "", tlsOf(pki));
    TEndpoint endpoint = peer.endpoint();
    QVERIFY(endpoint.implicitTls);
    if (withCaFile)
        endpoint.caFile = pki.writeCaFile(m_dir.path());
    TConnectionFactory factory;
    try {
        std::unique_ptr<TConnection> connection = factory.open(endpoint);
        // Reaching this line means the server was accepted, so a row that expects an error fails
        // here.
        QVERIFY(succeeds);
        QVERIFY(connection->isEncrypted());
        QCOMPARE(readLine(*connection), QByteArray("* OK ready\r\n"));
        connection->write("C1 LOGOUT\r\n");
        connection->close();
        QVERIFY(!connection->isOpen());
        // Must follow close(), because the script's last step waits for the client to close the
        // connection.
        QCOMPARE(peer.finish(), QStringList());
    } catch (const ECertificateError& e) {
        QVERIFY2(!succeeds, e.what());
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.startsWith("The certificate of " + endpoint.describe()), e.what());
        QCOMPARE(e.Kind(), TErrorKind::ekCertificate);
        QCOMPARE(e.Where(), endpoint.describe());
        for (const QString& part : errorParts)
            QVERIFY2(message.contains(part), e.what());
        // The peer saw the client refuse the handshake and nothing else.
        const QStringList failures = peer.finish();
        // QCOMPARE returns from the test on a mismatch, so failures[0] below is read only when the
        // list has an entry.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures[0].startsWith("TLS handshake failed"), qPrintable(failures[0]));
    }
}

void TestConnectionFactory::upgradesWithStartTls_data() {
    QTest::addColumn<bool>("withCaFile");
    QTest::newRow("trusted") << true;
    QTest::newRow("not trusted") << false;
}

// Starts in plain text and upgrades on the same connection, so the certificate is judged in
// startTls() and not in open(). Both rows use the same kind of certificate and differ only in
// whether the CA file is set.
void TestConnectionFactory::upgradesWithStartTls() {
    QFETCH(bool, withCaFile);
    const TTestPki pki = TTestPki::make({}, {"127.0.0.1"});
    TScriptedPeer peer(withCaFile ? "S: 220 ready\nC: STARTTLS\nS: 220 go ahead\nstarttls\nC: EHLO client\n"
                                    "S: 250 hello\nexpect-close"
                                  : "S: 220 ready\nC: STARTTLS\nS: 220 go ahead\nstarttls",
                       tlsOf(pki, false));
    TEndpoint endpoint = peer.endpoint();
    QVERIFY(!endpoint.implicitTls);
    if (withCaFile)
        endpoint.caFile = pki.writeCaFile(m_dir.path());
    // The factory is a temporary that is gone after this statement, so the connection has to work
    // without it, including the later upgrade.
    std::unique_ptr<TConnection> connection = TConnectionFactory().open(endpoint);
    QVERIFY(!connection->isEncrypted());
    QCOMPARE(readLine(*connection), QByteArray("220 ready\r\n"));
    connection->write("STARTTLS\r\n");
    QCOMPARE(readLine(*connection), QByteArray("220 go ahead\r\n"));
    if (withCaFile) {
        connection->startTls();
        QVERIFY(connection->isEncrypted());
        connection->write("EHLO client\r\n");
        QCOMPARE(readLine(*connection), QByteArray("250 hello\r\n"));
        connection->close();
        QCOMPARE(peer.finish(), QStringList());
    } else {
        QVERIFY_THROWS_EXCEPTION(ECertificateError, connection->startTls());
        // A failed upgrade must leave the connection closed, so that a caller cannot carry on in
        // plain text after the exception.
        QVERIFY(!connection->isOpen());
        QCOMPARE(peer.finish().size(), 1);
    }
}

// A CA file of another CA does not keep out a server the system trusts, and lets in nothing else.
void TestConnectionFactory::fallsBackToTheSystemRoots_data() {
    QTest::addColumn<bool>("caAmongSystemRoots");
    QTest::addColumn<QStringList>("dnsNames");
    QTest::addColumn<QStringList>("errorParts");

    QTest::newRow("server's CA among the system roots") << true << QStringList() << QStringList();
    QTest::newRow("server's CA unknown") << false << QStringList() << QStringList({"is not trusted"});
    QTest::newRow("system CA, wrong host name")
        << true << QStringList({"mail.other.test"}) << QStringList({"host name did not match"});
}

// Every row sets a CA file from a CA that did not sign the server's certificate, so acceptance can
// come only through the system roots. The "unknown" row runs after another CA was added there, and
// so relies on make() giving a different CA each time.
void TestConnectionFactory::fallsBackToTheSystemRoots() {
    QFETCH(bool, caAmongSystemRoots);
    QFETCH(QStringList, dnsNames);
    QFETCH(QStringList, errorParts);

    const TTestPki pki =
        TTestPki::make(dnsNames, dnsNames.isEmpty() ? QStringList{"127.0.0.1"} : QStringList());
    if (caAmongSystemRoots)
        addSystemRoot(pki, m_systemRoots.path());
    const TTestPki other = TTestPki::make({}, {"127.0.0.1"});
    QTemporaryDir caDir;
    const bool succeeds = errorParts.isEmpty();
    TScriptedPeer peer(succeeds ? "S: * OK ready\nC: C1 LOGOUT\nexpect-close" : "", tlsOf(pki));
    TEndpoint endpoint = peer.endpoint();
    endpoint.caFile = other.writeCaFile(caDir.path());
    try {
        std::unique_ptr<TConnection> connection = TConnectionFactory().open(endpoint);
        QVERIFY(succeeds);
        QCOMPARE(readLine(*connection), QByteArray("* OK ready\r\n"));
        connection->write("C1 LOGOUT\r\n");
        connection->close();
        QCOMPARE(peer.finish(), QStringList());
    } catch (const ECertificateError& e) {
        QVERIFY2(!succeeds, e.what());
        for (const QString& part : errorParts)
            QVERIFY2(QString::fromUtf8(e.what()).contains(part), e.what());
        QCOMPARE(peer.finish().size(), 1);
    }
}

// No peer is started for this endpoint, so the exact message also shows that the CA file problem
// is reported rather than a failed connection to port 1.
void TestConnectionFactory::reportsUnreadableCaFile() {
    TEndpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = 1;
    endpoint.caFile = m_dir.path() + "/missing.pem";
    try {
        TConnectionFactory().open(endpoint);
        // QFAIL records the failure and returns; it is no exception that the handler below could
        // take for the expected one.
        QFAIL("opened");
    } catch (const EConnectionError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "The CA file \"" + endpoint.caFile +
                                                  "\" (CaFile setting) could not be read or holds no PEM "
                                                  "certificate.");
        QCOMPARE(e.Kind(), TErrorKind::ekLocalFile);
    }
}

void TestConnectionFactory::reportsRefusedConnection() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The number must be read before close(), after which
    // serverPort() gives 0 and nothing listens there any more, so the connection is refused.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    TEndpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = probe.serverPort();
    endpoint.implicitTls = false;
    probe.close();
    try {
        TConnectionFactory().open(endpoint);
        QFAIL("opened");
    } catch (const EConnectionError& e) {
        // Only the beginning is compared; the reason after the colon is left open.
        QVERIFY2(QString::fromUtf8(e.what()).startsWith("Could not connect to " + endpoint.describe() + ": "),
                 e.what());
        QCOMPARE(e.Kind(), TErrorKind::ekUnreachable);
        QCOMPARE(e.Where(), endpoint.describe());
    }
}

// The peer accepts the connection but never answers the handshake, so only the time limit can end
// open(). The peer has no TLS settings, which is why implicitTls is set by hand, and the
// one-second limit keeps the test short.
void TestConnectionFactory::endsAStalledHandshake() {
    TScriptedPeer peer("silent");
    TEndpoint endpoint = peer.endpoint();
    endpoint.implicitTls = true;
    endpoint.connectTimeoutSeconds = 1;
    try {
        TConnectionFactory().open(endpoint);
        QFAIL("opened");
    } catch (const EConnectionError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 "TLS negotiation with " + endpoint.describe() + " did not finish within 1 seconds.");
        QCOMPARE(e.Kind(), TErrorKind::ekUnreachable);
    }
    QCOMPARE(peer.finish(), QStringList());
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestConnectionFactory)
#include "tst_connectionfactory.moc"
