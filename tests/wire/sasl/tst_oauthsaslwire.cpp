// OAUTHBEARER and XOAUTH2 on the IMAP and SMTP clients: the exact exchanges, the server's error
// challenge, and a trace that never shows the token.
#include "TScriptedPeer.h"
#include "base/EStowboxError.h"
#include "storage/imap/TImapClient.h"
#include "storage/net/TConnectionFactory.h"
#include "storage/sasl/SaslOAuth.h"
#include "storage/smtp/TSmtpClient.h"

#include <QTest>

namespace {

// Token and User are also written out in oauthBearerInitial and encoded in XOAuth2Initial, so they
// can only change together.
const QByteArray Token = "tok-S3CRET";
const QString User = QStringLiteral("alice@example.test");
// {"status":"401","schemes":"bearer","scope":"https://mail.google.com/"}
const QString Status401 = QStringLiteral(
    "eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIiwic2NvcGUiOiJodHRwczovL21haWwuZ29vZ2xlLmNvbS8ifQ==");
// {"status":"invalid_token","scope":"mail"}
const QString StatusInvalid = QStringLiteral("eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIiwic2NvcGUiOiJtYWlsIn0=");
// base64 of "user=alice@example.test\x01auth=Bearer tok-S3CRET\x01\x01"
const QString XOAuth2Initial =
    QStringLiteral("dXNlcj1hbGljZUBleGFtcGxlLnRlc3QBYXV0aD1CZWFyZXIgdG9rLVMzQ1JFVAEB");

// The port differs from run to run, so this response is built here and not kept as a base64
// constant. The literal is split before "auth" because \x01a would be read as the single byte
// 0x1A.
QByteArray oauthBearerInitial(quint16 port) {
    return "n,a=alice@example.test,\x01host=127.0.0.1\x01port=" + QByteArray::number(port) +
           "\x01"
           "auth=Bearer tok-S3CRET\x01\x01";
}

// The base64 word after "prefix" in what the client sent, decoded.
QByteArray sentResponse(const QByteArray& received, const QByteArray& prefix) {
    // Takes the first match only. A missing prefix gives an empty result, which then fails the
    // comparison with the expected response.
    const qsizetype at = received.indexOf(prefix);
    if (at < 0)
        return {};
    const qsizetype from = at + prefix.size();
    return QByteArray::fromBase64(received.mid(from, received.indexOf("\r\n", from) - from));
}

// Looks for the token both as plain text and inside the encoded XOAUTH2 response, where a search
// for the plain token would miss it. A failed check returns from this helper only: the test is
// marked as failed, but its caller runs on.
void verifyNoToken(const QStringList& trace) {
    const QString joined = trace.join('\n');
    QVERIFY2(!joined.contains(QString::fromLatin1(Token)), qPrintable(joined));
    QVERIFY2(!joined.contains(XOAuth2Initial), qPrintable(joined));
    QVERIFY2(!joined.contains(QStringLiteral("bj1h")), qPrintable(joined)); // base64 of "n,a"
}

// A macro and not a function, so that a failure returns from the test itself and is reported at
// the line that used it. What the peer received is added to the message, to be read beside the
// script.
#define VERIFY_PEER(peer)                                                                                    \
    do {                                                                                                     \
        const QStringList failures = (peer).finish();                                                        \
        QVERIFY2(failures.isEmpty(),                                                                         \
                 qPrintable(failures.join('\n') + "\nreceived:\n" + QString::fromUtf8((peer).received())));  \
    } while (false)

// The tag is the number of the client's next command: 3 after C1 and C2, 1 when nothing was sent
// before. Both places in the text take the same number.
QString logout(int tag) {
    return QStringLiteral("C: C%1 LOGOUT\nS: * BYE bye\nS: C%1 OK\nexpect-close\n").arg(tag);
}

} // namespace

// Each _data slot fills the table for the slot of the same name, which Qt Test runs once per row.
// In the sign-in tables an empty error means that the sign-in must succeed, and kind is then not
// looked at.
class TestOAuthSaslWire : public QObject {
    Q_OBJECT

private slots:
    void challengeStatus_data();
    void challengeStatus();
    void imapSignIn_data();
    void imapSignIn();
    void smtpSignIn_data();
    void smtpSignIn();
};

// The two constants used here are also sent as challenges in the sign-in tables, where the same
// status is expected in brackets in the error.
void TestOAuthSaslWire::challengeStatus_data() {
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QString>("status");
    QTest::newRow("Google's XOAUTH2") << Status401.toLatin1() << "401";
    QTest::newRow("RFC 7628") << StatusInvalid.toLatin1() << "invalid_token";
    QTest::newRow("status as a number") << QByteArray(R"({"status":400})").toBase64() << "400";
    QTest::newRow("no status") << QByteArray(R"({"scope":"x"})").toBase64() << QString();
    QTest::newRow("not JSON") << QByteArray("please try again").toBase64() << QString();
    // This is the JSON itself without its encoding: it must not be accepted as a status.
    QTest::newRow("not base64") << QByteArray("{\"status\":\"401\"}") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestOAuthSaslWire::challengeStatus() {
    QFETCH(QByteArray, challenge);
    QFETCH(QString, status);
    // A null and an empty QString compare equal, so either one passes for "no status".
    QCOMPARE(OAuthChallengeStatus(challenge), status);
}

// In the scripts "S:" is a line from the server and "C:" one expected from the client; "C~" holds
// a pattern, for text that varies between runs. Client tags count up from C1, so adding a command
// to a script shifts the later ones.
void TestOAuthSaslWire::imapSignIn_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("mechanism");
    QTest::addColumn<QString>("error"); // empty: signed in
    QTest::addColumn<int>("kind");

    // XOAUTH2 stands before OAUTHBEARER here, so choosing OAUTHBEARER shows a preference of the
    // client and not the server's order.
    const QString both = QStringLiteral("S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=PLAIN AUTH=XOAUTH2 "
                                        "AUTH=OAUTHBEARER] ready\n");
    // The client asks for the capabilities again once signed in. The tag C2 fits only where
    // AUTHENTICATE was C1.
    const QString after = QStringLiteral("C: C2 CAPABILITY\nS: * CAPABILITY IMAP4rev1 MOVE\nS: C2 OK\n");
    QTest::newRow("OAUTHBEARER first, initial response with SASL-IR")
        << both + "C~ C1 AUTHENTICATE OAUTHBEARER [A-Za-z0-9+/]+=*\nS: C1 OK signed in\n" + after + logout(3)
        << QByteArray("OAUTHBEARER") << QString() << 0;
    // Without SASL-IR the command carries the mechanism name alone, and the response waits for the
    // server's "+".
    QTest::newRow("XOAUTH2 after the continuation without SASL-IR")
        << "S: * OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2] ready\nC: C1 AUTHENTICATE XOAUTH2\nS: +\nC: " +
               XOAuth2Initial + "\nS: C1 OK signed in\n" + after + logout(3)
        << QByteArray("XOAUTH2") << QString() << 0;
    // The extra CAPABILITY moves every tag up by one: AUTHENTICATE is C2, the second query C3 and
    // LOGOUT C4, so "after" cannot be used here.
    QTest::newRow("capabilities asked when the greeting has none")
        << "S: * OK ready\nC: C1 CAPABILITY\nS: * CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2\nS: C1 OK\n"
           "C: C2 AUTHENTICATE XOAUTH2 " +
               XOAuth2Initial + "\nS: C2 OK signed in\nC: C3 CAPABILITY\nS: C3 OK\n" + logout(4)
        << QByteArray("XOAUTH2") << QString() << 0;
    // The error challenge is not yet the end: the server waits for a reply before it sends its NO.
    // The status in the message comes from the challenge, as the NO line has no 401.
    QTest::newRow("XOAUTH2 error challenge answered with an empty line")
        << "S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] ready\nC: C1 AUTHENTICATE XOAUTH2 " +
               XOAuth2Initial + "\nS: + " + Status401 +
               "\nC: \nS: C1 NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)\n" + logout(2)
        << QByteArray("XOAUTH2")
        << QStringLiteral("refused the sign-in of \"alice@example.test\" (401): the sign-in has expired or "
                          "was revoked: sign in again.")
        << int(TErrorKind::ekLoginRefused);
    // AQ== is base64 for the single byte 0x01.
    QTest::newRow("OAUTHBEARER error challenge answered with %x01")
        << both + "C~ C1 AUTHENTICATE OAUTHBEARER [A-Za-z0-9+/]+=*\nS: + " + StatusInvalid +
               "\nC: AQ==\nS: C1 NO [AUTHENTICATIONFAILED] Authentication failed.\n" + logout(2)
        << QByteArray("OAUTHBEARER")
        << QStringLiteral("(invalid_token): the sign-in has expired or was revoked")
        << int(TErrorKind::ekLoginRefused);
    // With no challenge there is no status, so the expected text goes from the address straight to
    // the colon, with no brackets between.
    QTest::newRow("refused without a challenge")
        << "S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] ready\nC: C1 AUTHENTICATE XOAUTH2 " +
               XOAuth2Initial + "\nS: C1 NO [AUTHENTICATIONFAILED] no\n" + logout(2)
        << QByteArray("XOAUTH2") << QStringLiteral("\"alice@example.test\": the sign-in has expired")
        << int(TErrorKind::ekLoginRefused);
    // Three challenges in turn: the bare "+" gets the response, the 401 an empty line, and the
    // third a "*", which cancels. The message must still give the 401 although "again" and BAD
    // came later.
    QTest::newRow("a server that keeps challenging is cancelled")
        << "S: * OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2] ready\nC: C1 AUTHENTICATE XOAUTH2\nS: +\nC: " +
               XOAuth2Initial + "\nS: + " + Status401 + "\nC: \nS: + again\nC: *\nS: C1 BAD cancelled\n" +
               logout(2)
        << QByteArray("XOAUTH2") << QStringLiteral("(401): the sign-in has expired")
        << int(TErrorKind::ekLoginRefused);
    // LOGOUT is already C1: the client must not fall back to PLAIN or try any mechanism. The kind
    // is ekRefused, as no sign-in was turned down.
    QTest::newRow("no OAuth mechanism offered")
        << "S: * OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\n" + logout(1) << QByteArray()
        << QStringLiteral("does not offer sign-in with OAuth 2.0") << int(TErrorKind::ekRefused);
}

void TestOAuthSaslWire::imapSignIn() {
    QFETCH(QString, script);
    QFETCH(QByteArray, mechanism);
    QFETCH(QString, error);
    QFETCH(int, kind);

    TScriptedPeer peer(script);
    // Outlives the client, whose trace hook holds a reference to it.
    QStringList trace;
    {
        // The block ends the client's life before VERIFY_PEER asks the peer how the script went.
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        imap.setTraceHook([&](TImapClient::Direction d, const QByteArray& line) {
            trace << (d == TImapClient::Direction::Sent ? "C: " : "S: ") + QString::fromUtf8(line);
        });
        try {
            imap.connectAndSignIn(User, Token);
            QVERIFY2(error.isEmpty(), "signed in where the server refused");
            QCOMPARE(imap.state(), TImapClient::State::Authenticated);
            imap.close();
        } catch (const EStowboxError& e) {
            QVERIFY2(!error.isEmpty(), e.what());
            QVERIFY2(e.Message().contains(error), e.what());
            QCOMPARE(int(e.Kind()), kind);
            QVERIFY2(!e.Message().contains(QString::fromLatin1(Token)), e.what());
            // close() was not reached on this path, so the client itself must have ended the
            // connection, with the LOGOUT that the script expects.
            QVERIFY(!imap.isConnected());
        }
        // Still readable after closing or a refusal, and empty if no mechanism was chosen.
        QCOMPARE(imap.oauthMechanism(), mechanism);
    }
    VERIFY_PEER(peer);
    verifyNoToken(trace);
    // Shows that the hook did see the exchange; an empty trace would pass verifyNoToken without
    // proving anything.
    if (!mechanism.isEmpty())
        QVERIFY2(trace.join('\n').contains("AUTHENTICATE " + mechanism), qPrintable(trace.join('\n')));
    // The script checks only that this response looks like base64. Here it is decoded and compared
    // in full, with the peer's real port.
    if (mechanism == "OAUTHBEARER")
        QCOMPARE(sentResponse(peer.received(), "AUTHENTICATE OAUTHBEARER "), oauthBearerInitial(peer.port()));
}

void TestOAuthSaslWire::smtpSignIn_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("mechanism");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("kind");

    // "250-" announces further lines, so each row has to add the closing "250 " line with its AUTH
    // offer.
    const QString greeting = QStringLiteral("S: 220 mail.test ESMTP\nC~ EHLO .+\nS: 250-mail.test\n");
    // Refused rows end with this too: the client has to say QUIT after a failed sign-in as well.
    const QString quit = QStringLiteral("C: QUIT\nS: 221 bye\nexpect-close\n");
    QTest::newRow("OAUTHBEARER first, as the initial response")
        << greeting +
               "S: 250 AUTH PLAIN LOGIN XOAUTH2 OAUTHBEARER\nC~ AUTH OAUTHBEARER [A-Za-z0-9+/]+=*\n"
               "S: 235 2.7.0 Authentication successful\n" +
               quit
        << QByteArray("OAUTHBEARER") << QString() << 0;
    QTest::newRow("XOAUTH2 when only it is offered, old AUTH= form")
        << greeting + "S: 250 AUTH=XOAUTH2\nC: AUTH XOAUTH2 " + XOAuth2Initial + "\nS: 235 ok\n" + quit
        << QByteArray("XOAUTH2") << QString() << 0;
    // As on IMAP, the client must reply to the challenge before the refusal comes; 334 takes the
    // place of "+".
    QTest::newRow("XOAUTH2 error challenge answered with an empty line")
        << greeting + "S: 250 AUTH XOAUTH2\nC: AUTH XOAUTH2 " + XOAuth2Initial + "\nS: 334 " + Status401 +
               "\nC: \nS: 535 5.7.8 Username and Password not accepted\n" + quit
        << QByteArray("XOAUTH2")
        << QStringLiteral("(401): the sign-in has expired or was revoked: sign in again")
        << int(TErrorKind::ekLoginRefused);
    QTest::newRow("OAUTHBEARER error challenge answered with %x01")
        << greeting + "S: 250 AUTH OAUTHBEARER\nC~ AUTH OAUTHBEARER [A-Za-z0-9+/]+=*\nS: 334 " +
               StatusInvalid + "\nC: AQ==\nS: 535 5.7.8 Error: authentication failed\n" + quit
        << QByteArray("OAUTHBEARER") << QStringLiteral("(invalid_token): the sign-in has expired")
        << int(TErrorKind::ekLoginRefused);
    QTest::newRow("no OAuth mechanism offered")
        << greeting + "S: 250 AUTH PLAIN LOGIN\n" + quit << QByteArray()
        << QStringLiteral("does not offer sign-in with OAuth 2.0") << int(TErrorKind::ekRefused);
}

void TestOAuthSaslWire::smtpSignIn() {
    QFETCH(QString, script);
    QFETCH(QByteArray, mechanism);
    QFETCH(QString, error);
    QFETCH(int, kind);

    TScriptedPeer peer(script);
    QStringList trace;
    {
        // Declared before the client that is built on it, so it is destroyed after it.
        TConnectionFactory factory;
        TSmtpClient smtp(factory);
        smtp.setTraceHook([&](TSmtpClient::Direction d, const QByteArray& line) {
            trace << (d == TSmtpClient::Direction::Sent ? "C: " : "S: ") + QString::fromUtf8(line);
        });
        TSmtpSettings settings;
        settings.endpoint = peer.endpoint();
        // The scripts are plain text and contain no STARTTLS step.
        settings.startTls = false;
        settings.userName = User;
        // Set although a token is given: if the client used it where PLAIN or LOGIN is offered,
        // its AUTH command would not match the script.
        settings.password = QStringLiteral("unused");
        settings.accessToken = Token;
        try {
            smtp.open(settings);
            smtp.startSession();
            QVERIFY2(error.isEmpty(), "signed in where the server refused");
            // Runs on success only; after a refusal the QUIT in the script has to come from the
            // client without this call.
            smtp.quit();
        } catch (const EStowboxError& e) {
            QVERIFY2(!error.isEmpty(), e.what());
            QVERIFY2(e.Message().contains(error), e.what());
            QCOMPARE(int(e.Kind()), kind);
            QVERIFY2(!e.Message().contains(QString::fromLatin1(Token)), e.what());
        }
        QCOMPARE(smtp.oauthMechanism(), mechanism);
    }
    VERIFY_PEER(peer);
    verifyNoToken(trace);
    // Checks what the pattern in the script leaves open, the decoded content with host, port and
    // token.
    if (mechanism == "OAUTHBEARER")
        QCOMPARE(sentResponse(peer.received(), "AUTH OAUTHBEARER "), oauthBearerInitial(peer.port()));
}

QTEST_GUILESS_MAIN(TestOAuthSaslWire)
#include "tst_oauthsaslwire.moc"
