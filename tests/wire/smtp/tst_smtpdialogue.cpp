// SMTP client dialogues against a scripted peer: exact bytes on the wire, refusals, the trace.
#include "SmtpDialogue.h"
#include "TScriptedPeer.h"
#include "storage/net/EConnectionError.h"
#include "storage/smtp/ESmtpError.h"
#include "storage/smtp/TSmtpClient.h"
#include "storage/smtp/TSmtpDataWriter.h"

#include <QTest>

namespace {

const QString User = QStringLiteral("alice@example.test");
const QString Password = QStringLiteral("S3cret pass\"\\");
const QByteArray UserB64 = "YWxpY2VAZXhhbXBsZS50ZXN0";
const QByteArray PasswordB64 = "UzNjcmV0IHBhc3MiXA==";
const QByteArray PlainB64 = "AGFsaWNlQGV4YW1wbGUudGVzdABTM2NyZXQgcGFzcyJc";

TSmtpSettings settings(bool tls, const QString& user) {
    TSmtpSettings s;
    s.endpoint.host = QStringLiteral("mail.test");
    s.endpoint.port = 587;
    s.endpoint.implicitTls = true; // the client must start in the clear whatever this says
    s.startTls = tls;
    s.userName = user;
    s.password = user.isEmpty() ? QString() : Password;
    return s;
}

const QByteArrayList Greeting = {"S: 220 mail.test ESMTP ready", "C: EHLO client.test"};

// Greeting, EHLO, STARTTLS, EHLO again and AUTH LOGIN, as a submission server answers them.
QByteArrayList secureLogin() {
    return Greeting + QByteArrayList{"S: 250-mail.test",
                                     "S: 250-PIPELINING",
                                     "S: 250-SIZE 10240000",
                                     "S: 250-STARTTLS",
                                     "S: 250 8BITMIME",
                                     "C: STARTTLS",
                                     "S: 220 2.0.0 Ready to start TLS",
                                     "C: EHLO client.test",
                                     "S: 250-mail.test",
                                     "S: 250-AUTH PLAIN LOGIN",
                                     "S: 250 8BITMIME",
                                     "C: AUTH LOGIN",
                                     "S: 334 VXNlcm5hbWU6",
                                     "C: " + UserB64,
                                     "S: 334 UGFzc3dvcmQ6",
                                     "C: " + PasswordB64,
                                     "S: 235 2.7.0 Authentication successful"};
}

// RSET, MAIL, RCPT and DATA for the user, accepted.
QByteArrayList envelope(const QByteArray& rcptReply = "250 2.1.5 Ok") {
    return {"C: RSET",
            "S: 250 2.0.0 Ok",
            "C: MAIL FROM:<alice@example.test>",
            "S: 250 2.1.0 Ok",
            "C: RCPT TO:<alice@example.test>",
            "S: " + rcptReply,
            "C: DATA",
            "S: 354 End data with <CR><LF>.<CR><LF>"};
}

// The same login where the encrypted session offers PIPELINING.
QByteArrayList pipeliningLogin() {
    QByteArrayList login = secureLogin();
    login.insert(login.indexOf("S: 250-AUTH PLAIN LOGIN"), "S: 250-PIPELINING");
    return login;
}

// MAIL, RCPT and DATA in one group, then their replies in order.
QByteArrayList pipelinedEnvelope(const QByteArray& mailReply = "250 2.1.0 Ok",
                                 const QByteArray& rcptReply = "250 2.1.5 Ok",
                                 const QByteArray& dataReply = "354 End data with <CR><LF>.<CR><LF>") {
    return {"C: MAIL FROM:<alice@example.test>",
            "C: RCPT TO:<alice@example.test>",
            "C: DATA",
            "S: " + mailReply,
            "S: " + rcptReply,
            "S: " + dataReply};
}

const QByteArrayList BodyChunks = {"Subject: t\r\n\r\n", ".hidden\n", "..two\r\nmid", "dle\rlast"};
const QByteArrayList BodyOnWire = {"D: Subject: t", "D: ",       "D: ..hidden",
                                   "D: ...two",     "D: middle", "D: last"};
const QByteArrayList Accepted = {"C: .", "S: 250 2.0.0 Ok: queued as 4F1", "C: QUIT", "S: 221 2.0.0 Bye"};

TSmtpClient::BodyProducer writes(const QByteArrayList& chunks) {
    return [chunks](TSmtpDataWriter& writer) {
        for (const QByteArray& chunk : chunks)
            writer.append(chunk);
    };
}

QByteArray wireText(const QByteArrayList& lines) {
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line.mid(3) + "\r\n";
    return out;
}

} // namespace

class TestSmtpDialogue : public QObject {
    Q_OBJECT

private slots:
    void sendsMessages_data();
    void sendsMessages();
    void refusals_data();
    void refusals();
    void refusesUnsafeAddresses_data();
    void refusesUnsafeAddresses();
    void abortsTheTransferWhenTheSourceFails_data();
    void abortsTheTransferWhenTheSourceFails();
    void logsInOnceForManyMessages_data();
    void logsInOnceForManyMessages();
    void traceHidesSecretsAndMessageText();
    void traceHidesPlainCredentials();
    void closesOnEveryPath();
    void ehloName_data();
    void ehloName();
    void givesUpOnTrickles_data();
    void givesUpOnTrickles();
};

void TestSmtpDialogue::sendsMessages_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArrayList>("script");
    QTest::addColumn<qsizetype>("splitSize");

    const QByteArrayList full = secureLogin() + envelope() + BodyOnWire + Accepted;
    for (const qsizetype split : {0, 1, 5})
        QTest::addRow("starttls and login, reads of %d", int(split)) << true << User << full << split;

    QTest::newRow("ehlo refused: helo, no tls, no login")
        << false << QString()
        << Greeting +
               QByteArrayList{"S: 502 5.5.2 Error: command not recognized", "C: HELO client.test",
                              "S: 250 mail.test"} +
               envelope() + BodyOnWire + Accepted
        << qsizetype(1);
    QTest::newRow("plain login where LOGIN is not offered")
        << false << User
        << Greeting +
               QByteArrayList{"S: 250-mail.test", "S: 250 AUTH PLAIN", "C: AUTH PLAIN " + PlainB64,
                              "S: 235 2.7.0 Authentication successful"} +
               envelope() + BodyOnWire + Accepted
        << qsizetype(0);
    QTest::newRow("login offered in the old AUTH= form")
        << false << User
        << Greeting + QByteArrayList{"S: 250-mail.test",    "S: 250 AUTH=LOGIN", "C: AUTH LOGIN",
                                     "S: 334 VXNlcm5hbWU6", "C: " + UserB64,     "S: 334 UGFzc3dvcmQ6",
                                     "C: " + PasswordB64,   "S: 235 ok"} +
               envelope() + BodyOnWire + Accepted
        << qsizetype(0);
    QTest::newRow("login on but no mechanism offered: sends without")
        << false << User
        << Greeting + QByteArrayList{"S: 250-mail.test", "S: 250 8BITMIME"} + envelope() + BodyOnWire +
               Accepted
        << qsizetype(0);
    QTest::newRow("recipient forwarded (251), multi-line replies")
        << false << QString()
        << QByteArrayList{"S: 220-mail.test ESMTP", "S: 220-no UCE", "S: 220 ready", "C: EHLO client.test",
                          "S: 250 mail.test"} +
               envelope("251 2.1.5 will forward") + BodyOnWire +
               QByteArrayList{"C: .", "S: 250-2.0.0 Ok", "S: 250 queued", "C: QUIT", "S: 221 Bye"}
        << qsizetype(2);
    // The three replies arrive in one read, or byte by byte: each is read and checked in order.
    for (const qsizetype split : {0, 1})
        QTest::addRow("pipelined after starttls, reads of %d", int(split))
            << true << User << pipeliningLogin() + pipelinedEnvelope() + BodyOnWire + Accepted << split;
}

void TestSmtpDialogue::sendsMessages() {
    QFETCH(bool, tls);
    QFETCH(QString, user);
    QFETCH(QByteArrayList, script);
    QFETCH(qsizetype, splitSize);
    const SmtpDialogue dialogue = SmtpDialogue::parse(script);
    TScriptedFactory factory(dialogue, splitSize);
    QList<qint64> progress;

    TSmtpClient client(factory);
    client.setLocalName(QStringLiteral("client.test"));
    client.setProgressHook([&](qint64 sent) { progress << sent; });
    client.open(settings(tls, user));
    QCOMPARE(client.state(), TSmtpClient::State::Greeted);
    client.sendMessage(User, writes(BodyChunks));
    QCOMPARE(client.state(), TSmtpClient::State::Ready);
    client.quit();

    QCOMPARE(factory.written(), dialogue.expected);
    QCOMPARE(client.state(), TSmtpClient::State::Closed);
    QVERIFY(!factory.lastEndpoint.implicitTls);
    QCOMPARE(factory.last().isEncrypted(), tls);
    QVERIFY(!progress.isEmpty());
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.last(), wireText(BodyOnWire).size());
}

void TestSmtpDialogue::refusals_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArrayList>("script");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("reply");

    const QByteArrayList quit = {"C: QUIT", "S: 221 Bye"};
    const QByteArrayList ehloTls = {"S: 250-mail.test", "S: 250 STARTTLS", "C: STARTTLS"};
    const QByteArrayList loggedIn = secureLogin();

    QTest::newRow("greeting refused") << false << QByteArrayList{"S: 554 5.3.2 mail.test busy"} << 554
                                      << QByteArray("554 5.3.2 mail.test busy");
    QTest::newRow("ehlo and helo refused")
        << false
        << Greeting + QByteArrayList{"S: 500 no", "C: HELO client.test", "S: 501 5.5.4 Bad HELO"} + quit
        << 501 << QByteArray("501 5.5.4 Bad HELO");
    QTest::newRow("starttls not offered: nothing more is sent")
        << true << Greeting + QByteArrayList{"S: 250-mail.test", "S: 250 AUTH PLAIN LOGIN"} << 0
        << QByteArray();
    QTest::newRow("starttls refused: nothing more is sent")
        << true << Greeting + ehloTls + QByteArrayList{"S: 454 4.7.0 TLS not available due to local problem"}
        << 454 << QByteArray("454 4.7.0 TLS not available due to local problem");
    QTest::newRow("cleartext sent after the starttls reply")
        << true << Greeting + ehloTls + QByteArrayList{"S: 220 go ahead", "S: 250 AUTH PLAIN"} << 0
        << QByteArray();
    QTest::newRow("login refused") << true
                                   << loggedIn.mid(0, loggedIn.size() - 1) +
                                          QByteArrayList{"S: 535 5.7.8 Error: authentication failed"} + quit
                                   << 535 << QByteArray("535 5.7.8 Error: authentication failed");
    QTest::newRow("login refused at once, multi-line")
        << true
        << loggedIn.mid(0, loggedIn.indexOf("C: AUTH LOGIN") + 1) +
               QByteArrayList{"S: 504-5.5.4 Unrecognized", "S: 504 5.5.4 authentication type"} + quit
        << 504 << QByteArray("504-5.5.4 Unrecognized\n504 5.5.4 authentication type");
    QTest::newRow("sender refused") << true
                                    << loggedIn +
                                           QByteArrayList{
                                               "C: RSET", "S: 250 Ok", "C: MAIL FROM:<alice@example.test>",
                                               "S: 553 5.7.1 Sender address rejected: not owned by user"} +
                                           quit
                                    << 553
                                    << QByteArray("553 5.7.1 Sender address rejected: not owned by user");
    QTest::newRow("recipient refused: RSET first")
        << true
        << loggedIn + envelope().mid(0, 5) +
               QByteArrayList{"S: 550 5.1.1 <alice@example.test>: Recipient address rejected", "C: RSET",
                              "S: 250 2.0.0 Ok"} +
               quit
        << 550 << QByteArray("550 5.1.1 <alice@example.test>: Recipient address rejected");
    QTest::newRow("data refused: RSET first")
        << true
        << loggedIn + envelope().mid(0, 7) +
               QByteArrayList{"S: 554 5.5.1 Error: no valid recipients", "C: RSET", "S: 250 Ok"} + quit
        << 554 << QByteArray("554 5.5.1 Error: no valid recipients");
    QTest::newRow("message refused: RSET first")
        << true
        << loggedIn + envelope() + BodyOnWire +
               QByteArrayList{"C: .", "S: 552 5.3.4 Message size exceeds fixed limit", "C: RSET",
                              "S: 250 Ok"} +
               quit
        << 552 << QByteArray("552 5.3.4 Message size exceeds fixed limit");
    QTest::newRow("pipelined: sender refused, RSET after the three replies")
        << true
        << pipeliningLogin() +
               pipelinedEnvelope("553 5.7.1 Sender address rejected: not owned by user",
                                 "503 5.5.1 Error: need MAIL command", "503 5.5.1 Error: need RCPT command") +
               QByteArrayList{"C: RSET", "S: 250 Ok"} + quit
        << 553 << QByteArray("553 5.7.1 Sender address rejected: not owned by user");
    QTest::newRow("pipelined: recipient refused in the middle, RSET after the three replies")
        << true
        << pipeliningLogin() +
               pipelinedEnvelope("250 2.1.0 Ok", "550 5.1.1 <alice@example.test>: Recipient address rejected",
                                 "554 5.5.1 Error: no valid recipients") +
               QByteArrayList{"C: RSET", "S: 250 Ok"} + quit
        << 550 << QByteArray("550 5.1.1 <alice@example.test>: Recipient address rejected");
    QTest::newRow("pipelined: DATA taken after a refused recipient, dropped without a \".\"")
        << true
        << pipeliningLogin() + pipelinedEnvelope("250 2.1.0 Ok", "550 5.1.1 no such user", "354 go ahead")
        << 550 << QByteArray("550 5.1.1 no such user");
    QTest::newRow("pipelined: DATA refused, RSET first")
        << true
        << pipeliningLogin() + pipelinedEnvelope("250 2.1.0 Ok", "250 2.1.5 Ok", "451 4.3.0 try later") +
               QByteArrayList{"C: RSET", "S: 250 Ok"} + quit
        << 451 << QByteArray("451 4.3.0 try later");
    QTest::newRow("pipelined: message refused, RSET first")
        << true
        << pipeliningLogin() + pipelinedEnvelope() + BodyOnWire +
               QByteArrayList{"C: .", "S: 552 5.3.4 Message size exceeds fixed limit", "C: RSET",
                              "S: 250 Ok"} +
               quit
        << 552 << QByteArray("552 5.3.4 Message size exceeds fixed limit");
    QTest::newRow("not an SMTP reply: connection dropped")
        << false << Greeting + QByteArrayList{"S: HTTP/1.1 400 Bad Request"} << 0
        << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("continuation with another code: connection dropped")
        << false << Greeting + QByteArrayList{"S: 250-mail.test", "S: 251 odd"} << 0 << QByteArray("251 odd");
}

void TestSmtpDialogue::refusals() {
    QFETCH(bool, tls);
    QFETCH(QByteArrayList, script);
    QFETCH(int, code);
    QFETCH(QByteArray, reply);
    const SmtpDialogue dialogue = SmtpDialogue::parse(script);
    TScriptedFactory factory(dialogue);
    TSmtpClient client(factory);
    client.setLocalName(QStringLiteral("client.test"));

    std::optional<ESmtpError> error;
    try {
        client.open(settings(tls, User));
        client.sendMessage(User, writes(BodyChunks));
    } catch (const ESmtpError& e) {
        error = e;
    }
    QVERIFY(error);
    QCOMPARE(error->replyCode(), code);
    QCOMPARE(error->reply(), reply);
    const QString message = QString::fromUtf8(error->what());
    QVERIFY2(message.contains(QStringLiteral("mail.test:587")), error->what());
    QVERIFY2(message.contains(QString::fromUtf8(reply)), error->what());
    if (tls)
        QVERIFY2(!factory.written().contains("AUTH") || factory.last().isEncrypted(), factory.written());
    client.quit();
    QCOMPARE(factory.written(), dialogue.expected);
    QCOMPARE(client.state(), TSmtpClient::State::Closed);
}

void TestSmtpDialogue::refusesUnsafeAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("space") << QStringLiteral("alice @example.test");
    QTest::newRow("line break with a command")
        << QStringLiteral("a@example.test>\r\nRCPT TO:<mallory@evil.test");
    QTest::newRow("bare LF") << QStringLiteral("a@example.test\nDATA");
    QTest::newRow("angle bracket") << QStringLiteral("a@example.test> SIZE=1");
    QTest::newRow("NUL") << QStringLiteral("a@example.test") + QChar(0);
}

void TestSmtpDialogue::refusesUnsafeAddresses() {
    QFETCH(QString, address);
    const SmtpDialogue dialogue =
        SmtpDialogue::parse(Greeting + QByteArrayList{"S: 250 mail.test", "C: QUIT", "S: 221 Bye"});
    TScriptedFactory factory(dialogue);
    TSmtpClient client(factory);
    client.setLocalName(QStringLiteral("client.test"));
    client.open(settings(false, QString()));
    QVERIFY_THROWS_EXCEPTION(ESmtpError, client.sendMessage(address, writes(BodyChunks)));
    client.quit();
    QCOMPARE(factory.written(), dialogue.expected);
}

void TestSmtpDialogue::abortsTheTransferWhenTheSourceFails_data() {
    QTest::addColumn<qsizetype>("bytesBeforeFailure");
    QTest::addColumn<bool>("connectionFails");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("source fails before the first byte") << qsizetype(0) << false << QByteArray("read error");
    QTest::newRow("source fails after 200 KiB") << qsizetype(200 * 1024) << false << QByteArray("read error");
    QTest::newRow("connection fails, source ignores the failed writes")
        << qsizetype(400 * 1024) << true
        << QByteArray("The server memory:0 closed the connection while sending.");
}

void TestSmtpDialogue::abortsTheTransferWhenTheSourceFails() {
    QFETCH(qsizetype, bytesBeforeFailure);
    QFETCH(bool, connectionFails);
    QFETCH(QByteArray, error);
    const SmtpDialogue dialogue = SmtpDialogue::parse(secureLogin() + envelope());
    TScriptedFactory factory(dialogue, 0, connectionFails ? dialogue.expected.size() + 100 * 1024 : -1);
    TSmtpClient client(factory);
    client.setLocalName(QStringLiteral("client.test"));
    client.open(settings(true, User));

    const QByteArray line = QByteArray(76, 'Q') + "\r\n";
    const auto producer = [&](TSmtpDataWriter& writer) {
        for (qsizetype n = 0; n < bytesBeforeFailure; n += line.size())
            writer.write(line); // the QIODevice path, result ignored as a careless source would
        if (!connectionFails)
            throw std::runtime_error("read error");
    };
    try {
        client.sendMessage(User, producer);
        QFAIL("the transfer was reported as sent");
    } catch (const std::exception& e) {
        QCOMPARE(QByteArray(e.what()), error);
    }
    const QByteArray written = factory.written();
    QVERIFY(written.startsWith(dialogue.expected));
    const QByteArray data = written.mid(dialogue.expected.size());
    QVERIFY(data.size() < bytesBeforeFailure || bytesBeforeFailure == 0);
    QVERIFY(!data.endsWith(".\r\n"));
    QVERIFY(!factory.last().isOpen());
    QCOMPARE(client.state(), TSmtpClient::State::Closed);
    client.quit();
    QCOMPARE(factory.written(), written);
}

void TestSmtpDialogue::logsInOnceForManyMessages_data() {
    QTest::addColumn<bool>("explicitStart");
    QTest::addColumn<bool>("pipelining");
    QTest::newRow("session started by the first message") << false << false;
    QTest::newRow("session started right after connecting") << true << false;
    QTest::newRow("pipelined: no RSET between the messages") << false << true;
}

void TestSmtpDialogue::logsInOnceForManyMessages() {
    QFETCH(bool, explicitStart);
    QFETCH(bool, pipelining);
    const QByteArrayList message =
        (pipelining ? pipelinedEnvelope() : envelope()) + BodyOnWire + QByteArrayList{"C: .", "S: 250 Ok"};
    const SmtpDialogue dialogue =
        SmtpDialogue::parse((pipelining ? pipeliningLogin() : secureLogin()) + message + message +
                            QByteArrayList{"C: QUIT", "S: 221 Bye"});
    TScriptedFactory factory(dialogue);
    TSmtpClient client(factory);
    client.setLocalName(QStringLiteral("client.test"));
    client.open(settings(true, User));
    if (explicitStart) {
        client.startSession();
        QCOMPARE(client.state(), TSmtpClient::State::Ready);
    }
    client.sendMessage(User, writes(BodyChunks));
    client.sendMessage(User, writes(BodyChunks));
    client.quit();
    QCOMPARE(factory.written(), dialogue.expected);
}

void TestSmtpDialogue::traceHidesSecretsAndMessageText() {
    const SmtpDialogue dialogue = SmtpDialogue::parse(secureLogin() + envelope() + BodyOnWire + Accepted);
    TScriptedFactory factory(dialogue, 3);
    QByteArrayList trace;
    TSmtpClient client(factory);
    client.setLocalName(QStringLiteral("client.test"));
    client.setTraceHook([&](TSmtpClient::Direction direction, const QByteArray& line) {
        trace << (direction == TSmtpClient::Direction::Sent ? "C: " : "S: ") + line;
    });
    client.open(settings(true, User));
    client.sendMessage(User, writes(BodyChunks));
    client.quit();

    QByteArrayList expected = secureLogin() + envelope();
    expected.replace(expected.indexOf("C: " + UserB64), "C: <user name>");
    expected.replace(expected.indexOf("C: " + PasswordB64), "C: <password>");
    expected << "C: <" + QByteArray::number(wireText(BodyOnWire).size()) + " bytes of message data>";
    expected += Accepted;
    QCOMPARE(trace, expected);
}

// AUTH PLAIN carries user and password in one argument: the trace shows neither.
void TestSmtpDialogue::traceHidesPlainCredentials() {
    const QByteArrayList login =
        Greeting + QByteArrayList{"S: 250-mail.test", "S: 250 AUTH PLAIN", "C: AUTH PLAIN " + PlainB64,
                                  "S: 235 2.7.0 Authentication successful"};
    const SmtpDialogue dialogue = SmtpDialogue::parse(login + envelope() + BodyOnWire + Accepted);
    TScriptedFactory factory(dialogue);
    QByteArrayList trace;
    TSmtpClient client(factory);
    client.setLocalName(QStringLiteral("client.test"));
    client.setTraceHook([&](TSmtpClient::Direction direction, const QByteArray& line) {
        trace << (direction == TSmtpClient::Direction::Sent ? "C: " : "S: ") + line;
    });
    client.open(settings(false, User));
    client.sendMessage(User, writes(BodyChunks));
    client.quit();
    QVERIFY(trace.contains("C: AUTH PLAIN <credentials>"));
    const QByteArray all = trace.join('\n');
    QVERIFY2(!all.contains(PlainB64) && !all.contains(Password.toUtf8()), all.constData());
}

void TestSmtpDialogue::closesOnEveryPath() {
    const SmtpDialogue dialogue = SmtpDialogue::parse(Greeting + QByteArrayList{"S: 250 mail.test"});
    TScriptedFactory factory(dialogue);
    TSmtpClient client(factory);
    client.close();
    client.quit();
    QCOMPARE(client.state(), TSmtpClient::State::Closed);
    QVERIFY_THROWS_EXCEPTION(ESmtpError, client.sendMessage(User, writes(BodyChunks)));

    client.setLocalName(QStringLiteral("client.test"));
    client.open(settings(false, QString()));
    client.close();
    client.close();
    client.quit();
    QCOMPARE(client.state(), TSmtpClient::State::Closed);
    QCOMPARE(factory.written(), dialogue.expected); // no QUIT after close
    QVERIFY(!factory.last().isOpen());

    // A connection that fails while the greeting is awaited leaves nothing open.
    TScriptedFactory silent(SmtpDialogue{});
    TSmtpClient other(silent);
    QVERIFY_THROWS_EXCEPTION(EConnectionError, other.open(settings(false, QString())));
    QCOMPARE(other.state(), TSmtpClient::State::Closed);
    QVERIFY(!silent.last().isOpen());
}

void TestSmtpDialogue::ehloName_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("domain") << QStringLiteral("ws-12.corp.example") << QByteArray("ws-12.corp.example");
    QTest::newRow("single label") << QStringLiteral("desktop") << QByteArray("desktop");
    QTest::newRow("trailing dot") << QStringLiteral("host.example.") << QByteArray("host.example");
    QTest::newRow("international") << QStringLiteral("müller.example") << QByteArray("xn--mller-kva.example");
    QTest::newRow("empty") << QString() << QByteArray("localhost");
    QTest::newRow("space") << QStringLiteral("my pc") << QByteArray("localhost");
    QTest::newRow("line break") << QStringLiteral("a\r\nMAIL FROM:<x>") << QByteArray("localhost");
    QTest::newRow("underscore") << QStringLiteral("my_pc.local") << QByteArray("localhost");
    QTest::newRow("leading hyphen") << QStringLiteral("-pc.example") << QByteArray("localhost");
    QTest::newRow("empty label") << QStringLiteral("a..example") << QByteArray("localhost");
}

void TestSmtpDialogue::ehloName() {
    QFETCH(QString, host);
    QFETCH(QByteArray, sent);
    QCOMPARE(TSmtpClient::EhloName(host), sent);
}

// The rate rule covers the greeting, and a reply's lines together are bounded, so a server that
// keeps a reply going ends the exchange either way.
void TestSmtpDialogue::givesUpOnTrickles_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error");

    // clang-format off
    QTest::newRow("greeting dripped") << "drip 300 220 mail.test ESMTP ready\\r\\n" << "bytes per second or more on average";
    QTest::newRow("hello answered without end")
        << "S: 220 mail.test ESMTP ready\nC~ EHLO .*\nrepeat 20 250-" + QString(1000, u'x') + "\\r\\n"
        << "sent a reply of more than 1000 lines or 64 KiB";
    // clang-format on
}

void TestSmtpDialogue::givesUpOnTrickles() {
    QFETCH(QString, script);
    QFETCH(QString, error);
    TScriptedPeer peer(script);
    TConnectionFactory factory;
    TSmtpClient client(factory);
    TSmtpSettings s = settings(false, QString());
    s.endpoint = peer.endpoint();
    s.endpoint.readTimeoutSeconds = 1;
    try {
        client.open(s);
        QFAIL("the trickle was waited for to its end");
    } catch (const std::exception& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
    }
    const QStringList failures = peer.finish();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestSmtpDialogue)
#include "tst_smtpdialogue.moc"
