// The SMTP client against the local Postfix submission port: STARTTLS with the stack's CA, login,
// and the message arriving intact in the account's INBOX.
#include "TMailStack.h"
#include "storage/imap/TImapFramer.h"
#include "storage/imap/TImapParser.h"
#include "storage/net/ECertificateError.h"
#include "storage/net/TConnectionFactory.h"
#include "storage/net/TSocketConnection.h"
#include "storage/smtp/ESmtpError.h"
#include "storage/smtp/TSmtpClient.h"
#include "storage/smtp/TSmtpDataWriter.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QUuid>

namespace {

TEndpoint endpoint(const QMap<QString, QString>& env, const QString& portKey, bool implicitTls) {
    TEndpoint e;
    e.host = env.value(QStringLiteral("MAILSTACK_HOST"));
    e.port = env.value(portKey).toUShort();
    e.implicitTls = implicitTls;
    e.caFile = env.value(QStringLiteral("MAILSTACK_CA_FILE"));
    e.connectTimeoutSeconds = 10;
    e.readTimeoutSeconds = 30;
    return e;
}

QByteArray quoted(const QString& text) {
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// Just enough IMAP to find, read and remove the delivered message.
class ImapProbe {
public:
    explicit ImapProbe(const TEndpoint& endpoint) : m_connection(endpoint) {
        m_framer.setConnection(&m_connection);
        m_framer.next(); // greeting
    }
    // The untagged responses of a command that must end OK.
    QByteArrayList run(const QByteArray& command) {
        const QByteArray tag = "P" + QByteArray::number(++m_tag);
        m_connection.write(tag + ' ' + command + "\r\n");
        QByteArrayList untagged;
        for (;;) {
            const QByteArray frame = m_framer.next();
            if (!frame.startsWith(tag + ' ')) {
                untagged << frame;
                continue;
            }
            if (!TImapParser::parse(frame).isOk())
                throw std::runtime_error(frame.toStdString());
            return untagged;
        }
    }

private:
    TSocketConnection m_connection;
    TImapFramer m_framer;
    int m_tag = 0;
};

} // namespace

class TestSmtpMailstack : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void deliversIntactThroughStartTlsAndLogin();
    void failures_data();
    void failures();

private:
    QMap<QString, QString> m_env;
};

void TestSmtpMailstack::initTestCase() {
    QString problem;
    if (!TMailStack::Required(problem))
        QFAIL(qPrintable(problem));
}

void TestSmtpMailstack::init() {
    m_env = TMailStack::ReadEnvironment();
    QVERIFY2(m_env.contains(QStringLiteral("MAILSTACK_SUBMISSION_PORT")),
             "the mail stack env file is unreadable");
}

void TestSmtpMailstack::deliversIntactThroughStartTlsAndLogin() {
    const QString user = m_env.value(QStringLiteral("MAILSTACK_USER1"));
    const QByteArray token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray head =
        "From: " + user.toUtf8() + "\r\nTo: " + user.toUtf8() + "\r\nSubject: smtp check " + token +
        "\r\nDate: Wed, 5 Mar 2025 14:03:09 +0100\r\nMessage-ID: <" + token + "@stowbox.test>\r\n\r\n";
    // Lines that need dot-stuffing, and enough text to be sent in several pieces.
    QByteArray body = ".first line starts with a dot\r\n..two dots\r\n.\r\n";
    while (body.size() < 300 * 1024)
        body += QByteArray(76, 'Z') + "\r\n";
    body += "last line\r\n";

    TConnectionFactory factory;
    TSmtpClient client(factory);
    QByteArrayList trace;
    client.setTraceHook([&](TSmtpClient::Direction d, const QByteArray& line) {
        trace << (d == TSmtpClient::Direction::Sent ? "C: " : "S: ") + line;
    });
    qint64 progress = 0;
    client.setProgressHook([&](qint64 sent) { progress = sent; });
    TSmtpSettings settings;
    settings.endpoint = endpoint(m_env, QStringLiteral("MAILSTACK_SUBMISSION_PORT"), false);
    settings.startTls = true;
    settings.userName = user;
    settings.password = m_env.value(QStringLiteral("MAILSTACK_PASS1"));
    client.open(settings);
    client.sendMessage(user, [&](TSmtpDataWriter& writer) {
        writer.append(head);
        for (qsizetype i = 0; i < body.size(); i += 7000)
            writer.append(QByteArrayView(body).sliced(i, qMin<qsizetype>(7000, body.size() - i)));
    });
    client.quit();

    const qsizetype tls = trace.indexOf("C: STARTTLS");
    const qsizetype auth = trace.indexOf("C: AUTH LOGIN");
    QVERIFY2(tls >= 0 && auth > tls, trace.join('\n'));
    QVERIFY(!trace.join('\n').contains(settings.password.toUtf8().toBase64()));
    QVERIFY(progress > head.size() + body.size());
    // Postfix offers PIPELINING: the envelope goes out as one group, with no RSET before it.
    const qsizetype mail = trace.indexOf("C: MAIL FROM:<" + user.toUtf8() + ">");
    QVERIFY2(mail > auth && trace.value(mail + 1).startsWith("C: RCPT TO:") &&
                 trace.value(mail + 2) == "C: DATA",
             trace.join('\n'));
    QVERIFY2(!trace.contains("C: RSET"), trace.join('\n'));

    ImapProbe imap(endpoint(m_env, QStringLiteral("MAILSTACK_IMAPS_PORT"), true));
    imap.run("LOGIN " + quoted(user) + ' ' + quoted(settings.password));
    imap.run("SELECT INBOX");
    QByteArray uid;
    const QDeadlineTimer deadline(15000);
    while (uid.isEmpty() && !deadline.hasExpired()) {
        for (const QByteArray& line :
             imap.run("UID SEARCH HEADER Message-ID " + quoted(QString::fromLatin1(token))))
            if (line.startsWith("* SEARCH "))
                uid = line.mid(9).trimmed().split(' ').value(0);
        if (uid.isEmpty())
            QThread::msleep(100);
    }
    QVERIFY2(!uid.isEmpty(), "the message did not arrive in INBOX within 15 seconds");
    const QByteArrayList fetched = imap.run("UID FETCH " + uid + " BODY.PEEK[TEXT]");
    QCOMPARE(fetched.size(), 1);
    const QRegularExpressionMatch literal =
        QRegularExpression(QStringLiteral("BODY\\[TEXT\\] \\{(\\d+)\\}\r\n"))
            .match(QString::fromLatin1(fetched[0]));
    QVERIFY(literal.hasMatch());
    QCOMPARE(fetched[0].mid(literal.capturedEnd(), literal.captured(1).toLongLong()), body);
    imap.run("UID STORE " + uid + " +FLAGS.SILENT (\\Deleted)");
    imap.run("UID EXPUNGE " + uid);
    imap.run("LOGOUT");
}

void TestSmtpMailstack::failures_data() {
    QTest::addColumn<bool>("startTls");
    QTest::addColumn<bool>("withCaFile");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code"); // -1: the certificate is refused

    QTest::newRow("wrong password") << true << true << QStringLiteral("not the password") << 535;
    QTest::newRow("server certificate not trusted without the CA file") << true << false << QString() << -1;
    // The server offers no login before TLS, so the client sends without one and is refused.
    QTest::newRow("TLS off: the server wants STARTTLS first") << false << true << QString() << 530;
}

void TestSmtpMailstack::failures() {
    QFETCH(bool, startTls);
    QFETCH(bool, withCaFile);
    QFETCH(QString, password);
    QFETCH(int, code);
    TSmtpSettings settings;
    settings.endpoint = endpoint(m_env, QStringLiteral("MAILSTACK_SUBMISSION_PORT"), false);
    if (!withCaFile)
        settings.endpoint.caFile.clear();
    settings.startTls = startTls;
    settings.userName = m_env.value(QStringLiteral("MAILSTACK_USER1"));
    settings.password = password.isEmpty() ? m_env.value(QStringLiteral("MAILSTACK_PASS1")) : password;

    TConnectionFactory factory;
    TSmtpClient client(factory);
    QByteArrayList sent;
    client.setTraceHook([&](TSmtpClient::Direction d, const QByteArray& line) {
        if (d == TSmtpClient::Direction::Sent)
            sent << line;
    });
    const auto send = [&] {
        client.open(settings);
        client.sendMessage(settings.userName,
                           [](TSmtpDataWriter& w) { w.append("Subject: x\r\n\r\nx\r\n"); });
    };
    if (code < 0) {
        QVERIFY_THROWS_EXCEPTION(ECertificateError, send());
        QVERIFY2(!sent.contains("AUTH LOGIN"), sent.join('\n'));
    } else {
        try {
            send();
            QFAIL("the message was accepted");
        } catch (const ESmtpError& e) {
            QCOMPARE(e.replyCode(), code);
            QVERIFY2(QByteArray(e.what()).contains(e.reply()), e.what());
        }
    }
    // DATA may go out in a pipelined group, but never any message text.
    QVERIFY2(!sent.contains(".") && !sent.join('\n').contains("bytes of message data"), sent.join('\n'));
    client.quit();
    QCOMPARE(client.state(), TSmtpClient::State::Closed);
}

QTEST_GUILESS_MAIN(TestSmtpMailstack)
#include "tst_smtpmailstack.moc"
