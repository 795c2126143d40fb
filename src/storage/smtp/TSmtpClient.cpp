/*
 * Drives an SMTP submission session over a TConnection, from the greeting to QUIT. open() connects
 * and says EHLO; startSession(), which sendMessage() calls when needed, upgrades to TLS and logs
 * in as the settings ask, and later messages reuse the session. m_state decides what may be sent
 * next, and m_extensions holds what the server offered in its latest EHLO. Commands go out through
 * send(), or as one group when the server takes pipelining, and readReply() fetches the answers.
 * When sending or reading fails, the connection is closed before the exception passes on.
 */
#include "storage/smtp/TSmtpClient.h"

#include "storage/net/TConnection.h"
#include "storage/net/TConnectionFactory.h"
#include "storage/sasl/SaslOAuth.h"
#include "storage/smtp/ESmtpError.h"
#include "storage/smtp/TSmtpDataWriter.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>

namespace {

bool isDomainLabel(QByteArrayView label) {
    if (label.isEmpty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (const char c : label) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Bytes that would change what a MAIL or RCPT line says: controls, space, angle brackets.
bool isAddressByte(char c) {
    // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
    // negative and fail the first comparison, though they are accepted here.
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7f && c != '<' && c != '>';
}

// Replaces control characters with "?", so that a user name or address holding line breaks cannot
// break up an error message.
QString printable(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    return out;
}

} // namespace

// The hook captures this, so received lines reach the trace for as long as the object lives at
// this address.
TSmtpClient::TSmtpClient(TConnectionFactory& factory)
    : m_factory(factory), m_localName(EhloName(QSysInfo::machineHostName())) {
    m_reader.setLineHook([this](const QByteArray& line) { trace(Direction::Received, line); });
}

TSmtpClient::~TSmtpClient() {
    quit();
}

void TSmtpClient::setLocalName(const QString& name) {
    m_localName = EhloName(name);
}

// RFC 5321 section 4.1.1.1: EHLO takes the client's domain; RFC 1123 section 2.1 label syntax.
QByteArray TSmtpClient::EhloName(const QString& hostName) {
    // A trailing dot is dropped, so "office-pc." is announced as "office-pc". A name that breaks
    // the label rules, such as "my_pc" with its underscore or one with an empty label, is replaced
    // by "localhost" as a whole, since a server may refuse a malformed EHLO.
    QByteArray ace = QUrl::toAce(hostName);
    if (ace.endsWith('.'))
        ace.chop(1);
    if (ace.isEmpty() || ace.size() > 253)
        return "localhost";
    for (const QByteArrayView label : ace.split('.'))
        if (!isDomainLabel(label))
            return "localhost";
    return ace;
}

// Both states mean that no EHLO counts yet, so the offers of an earlier connection, or of the time
// before TLS, are forgotten. The other states keep the list, which later messages still consult
// for PIPELINING.
void TSmtpClient::setState(State state) {
    m_state = state;
    if (state == State::Closed || state == State::Connected)
        m_extensions.clear();
}

void TSmtpClient::trace(Direction direction, const QByteArray& line) const {
    if (m_trace)
        m_trace(direction, line);
}

QString TSmtpClient::server() const {
    return m_settings.endpoint.describe();
}

void TSmtpClient::refused(const QString& what, const TSmtpReply& reply) const {
    throw ESmtpError(QCoreApplication::translate("Stowbox", "The SMTP server %1 refused %2: %3")
                         .arg(server(), what, QString::fromUtf8(reply.joined())),
                     reply.code, reply.joined());
}

// m_settings outlives close(), so an empty host means that open() was not given a server so far,
// and otherwise the message can name the one that was lost.
void TSmtpClient::notOpen() const {
    throw ESmtpError(
        m_settings.endpoint.host.isEmpty()
            ? QCoreApplication::translate("Stowbox", "No connection to an SMTP server is open.")
            : QCoreApplication::translate("Stowbox", "The connection to the SMTP server %1 is not open.")
                  .arg(server()));
}

// traced is what the trace shows in place of line, so that credentials stay out of it; left empty,
// the line itself is traced. A failed write closes the connection, because part of the line may
// already have gone out.
void TSmtpClient::send(const QByteArray& line, const QByteArray& traced) {
    if (!m_connection)
        notOpen();
    trace(Direction::Sent, traced.isEmpty() ? line : traced);
    try {
        m_connection->write(line + "\r\n");
    } catch (...) {
        close();
        throw;
    }
}

// After a failure it is unknown how much of the reply is still to come, and the rest could be
// taken for the answer to the next command; hence the close.
TSmtpReply TSmtpClient::readReply() {
    try {
        m_reader.startReply(m_settings.endpoint.readTimeoutSeconds);
        return m_reader.next();
    } catch (...) {
        close();
        throw;
    }
}

TSmtpReply TSmtpClient::command(const QByteArray& line, const QByteArray& traced) {
    send(line, traced);
    return readReply();
}

// RFC 5321 sections 3.1 and 4.3.2: the greeting must be 220.
void TSmtpClient::open(const TSmtpSettings& settings) {
    // Drops an earlier connection without a QUIT. If the factory then throws, m_connection is
    // still null and the state is Closed.
    close();
    m_settings = settings;
    // The connection starts in plain whatever the caller's endpoint says; encryption comes through
    // STARTTLS in startSession().
    m_settings.endpoint.implicitTls = false;
    m_connection = m_factory.open(m_settings.endpoint);
    m_reader.setConnection(m_connection.get());
    try {
        const TSmtpReply greeting = readReply();
        if (greeting.code != 220)
            refused(QCoreApplication::translate("Stowbox", "the connection"), greeting);
        setState(State::Connected);
        hello();
    } catch (...) {
        // quit() says QUIT only once the greeting was accepted; with a refused greeting the state
        // is still Closed and it just closes. The ESmtpError or connection error in flight is then
        // passed on.
        quit();
        throw;
    }
}

// RFC 5321 sections 4.1.1.1 and 4.1.4: EHLO, and HELO when EHLO is not understood.
void TSmtpClient::hello() {
    const TSmtpReply ehlo = command("EHLO " + m_localName);
    if (ehlo.code == 250) {
        // The first line of the reply is the server's own greeting and not an extension: texts of
        // "mail", "PIPELINING", "AUTH LOGIN" leave the last two.
        m_extensions = ehlo.texts().mid(1);
        setState(State::Greeted);
        return;
    }
    const TSmtpReply helo = command("HELO " + m_localName);
    if (helo.code != 250)
        refused(QCoreApplication::translate("Stowbox", "the greeting HELO %1")
                    .arg(QString::fromLatin1(m_localName)),
                helo);
    // A server that knows only HELO offers no extensions, so startTls() will throw if TLS is asked
    // for, and a password login is skipped.
    m_extensions.clear();
    setState(State::Greeted);
}

bool TSmtpClient::offers(const QByteArray& keyword) const {
    for (const QByteArray& line : m_extensions) {
        // The whole first word is compared, so "SIZE 1000" matches SIZE while a longer keyword
        // that merely begins the same does not.
        const QByteArray first = line.split(' ').value(0);
        if (first.compare(keyword, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// RFC 4954 section 3: "AUTH" SP mechanism list; some servers still write "AUTH=".
QByteArrayList TSmtpClient::authMechanisms() const {
    QByteArrayList mechanisms;
    for (const QByteArray& line : m_extensions) {
        // The length test comes first because line[4] is read after it. "AUTH=PLAIN login" yields
        // PLAIN and LOGIN; a server that sends both spellings yields duplicates, which do not
        // matter to the lookups by name.
        if (line.size() < 5 || line.left(4).compare("AUTH", Qt::CaseInsensitive) != 0 ||
            (line[4] != ' ' && line[4] != '='))
            continue;
        for (const QByteArray& word : line.mid(5).split(' '))
            if (!word.isEmpty())
                mechanisms << word.toUpper();
    }
    return mechanisms;
}

// Does nothing on a session that is already Ready, so it can be called ahead of the first message
// or left to sendMessage(). TLS comes before the login, so that with startTls set the credentials
// travel encrypted.
void TSmtpClient::startSession() {
    if (m_state == State::Ready)
        return;
    if (m_state != State::Greeted)
        notOpen();
    try {
        if (m_settings.startTls)
            startTls();
        authenticate();
    } catch (...) {
        quit();
        throw;
    }
    setState(State::Ready);
}

// RFC 3207 section 4: STARTTLS, the handshake, then EHLO again; nothing learnt before counts.
void TSmtpClient::startTls() {
    if (!offers("STARTTLS")) {
        close();
        throw ESmtpError(QCoreApplication::translate(
                             "Stowbox",
                             "The SMTP server %1 does not offer STARTTLS, so the connection cannot "
                             "be encrypted; no login or message was sent. Check the SMTP server and port "
                             "settings (the submission port 587 offers STARTTLS).")
                             .arg(server()));
    }
    const TSmtpReply reply = command("STARTTLS");
    if (reply.code != 220) {
        // Closing first is possible because server() reads m_settings, which close() leaves alone.
        // The session does not go on unencrypted after a refusal.
        close();
        refused(QStringLiteral("STARTTLS"), reply);
    }
    // Bytes sent before the handshake could pose as answers from inside the encrypted session.
    if (m_reader.hasUnreadBytes()) {
        close();
        throw ESmtpError(QCoreApplication::translate(
                             "Stowbox", "The SMTP server %1 sent unexpected data before the TLS handshake; "
                                        "the connection was closed.")
                             .arg(server()));
    }
    try {
        m_connection->startTls();
    } catch (...) {
        close();
        throw;
    }
    // Going back to Connected clears the extensions learnt in plain, and hello() fills them again
    // from the encrypted session; authenticate() relies on that new list.
    setState(State::Connected);
    hello();
}

// RFC 4954 section 4 with the LOGIN mechanism; RFC 4616 PLAIN when LOGIN is not offered.
void TSmtpClient::authenticate() {
    // No user name means no login: the session becomes Ready as it is.
    if (m_settings.userName.isEmpty())
        return;
    const QByteArrayList mechanisms = authMechanisms();
    // An access token takes precedence over a password, with no falling back from one to the
    // other.
    if (!m_settings.accessToken.isEmpty())
        return authenticateOAuth(mechanisms);
    const QString what =
        QCoreApplication::translate("Stowbox", "the login of \"%1\"").arg(printable(m_settings.userName));
    const auto expect = [&](const TSmtpReply& reply, int code) {
        if (reply.code != code)
            throw ESmtpError(QCoreApplication::translate(
                                 "Stowbox", "The SMTP server %1 refused %2 (check the SMTP user name and "
                                            "password): %3")
                                 .arg(server(), what, QString::fromUtf8(reply.joined())),
                             reply.code, reply.joined());
    };
    if (mechanisms.contains("LOGIN")) {
        // The dialogue takes three steps: the command gets 334, the user name in base64 gets 334,
        // the password in base64 gets 235. Any other code ends it with an exception.
        expect(command("AUTH LOGIN"), 334);
        expect(command(m_settings.userName.toUtf8().toBase64(), "<user name>"), 334);
        QByteArray secret = m_settings.password.toUtf8().toBase64();
        const TSmtpReply reply = command(secret, "<password>");
        // Overwritten before the reply is judged, since expect() may throw and skip it.
        secret.fill('\0');
        expect(reply, 235);
    } else if (mechanisms.contains("PLAIN")) {
        // The fields are an empty authorization identity, the user name and the password, with a
        // zero byte before each of the last two: user "ann" with password "pw" is sent as 0 ann 0
        // pw, in base64.
        QByteArray secret =
            ('\0' + m_settings.userName.toUtf8() + '\0' + m_settings.password.toUtf8()).toBase64();
        const TSmtpReply reply = command("AUTH PLAIN " + secret, "AUTH PLAIN <credentials>");
        secret.fill('\0');
        expect(reply, 235);
    }
    // Neither offered: go on without logging in; the server says so if it needs a login.
}

// RFC 4954 section 4 with an initial response: RFC 7628 (OAUTHBEARER) or XOAUTH2. A 334 after it
// is the error challenge, answered as the mechanism says before the server's final refusal.
void TSmtpClient::authenticateOAuth(const QByteArrayList& mechanisms) {
    const std::optional<TOAuthMechanism> mechanism = ChooseOAuthMechanism(mechanisms);
    if (!mechanism)
        throw ESmtpError(QCoreApplication::translate(
                             "Stowbox",
                             "The SMTP server %1 does not offer sign-in with OAuth 2.0 (OAUTHBEARER "
                             "or XOAUTH2); use a password for this account.")
                             .arg(server()),
                         0, {}, TErrorKind::ekRefused);
    const QByteArray name = OAuthMechanismName(*mechanism);
    m_oauthMechanism = name;
    QByteArray secret = OAuthInitialResponse(*mechanism, m_settings.userName, m_settings.accessToken,
                                             m_settings.endpoint.host, m_settings.endpoint.port)
                            .toBase64();
    TSmtpReply reply = command("AUTH " + name + ' ' + secret, "AUTH " + name + " ***");
    secret.fill('\0');
    QString status;
    // The challenge carries the reason but does not end the exchange: the server waits for one
    // more line from the client. The reply to that line replaces the 334, so the code in the
    // exception below is the final one.
    if (reply.code == 334) {
        status = OAuthChallengeStatus(reply.texts().value(0));
        reply = command(OAuthErrorResponse(*mechanism).toBase64());
    }
    if (reply.code == 235)
        return;
    throw ESmtpError(
        QCoreApplication::translate("Stowbox", "The SMTP server %1 refused the sign-in of \"%2\"%3: %4.")
            .arg(server(), printable(m_settings.userName),
                 status.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(printable(status)),
                 QCoreApplication::translate("Stowbox", OAuthRefusedText)),
        reply.code, reply.joined(), TErrorKind::ekLoginRefused);
}

// Clears the envelope on the server after a refusal so that the session can take another message.
// Callers run it before refused(), which throws. If RSET itself fails on the connection, the
// client is left closed.
void TSmtpClient::resetQuietly() noexcept {
    try {
        command("RSET");
    } catch (...) {
        // The refusal that led here is what the caller must see.
    }
}

// RFC 5321 sections 3.3 and 4.1.1: MAIL FROM, RCPT TO, DATA, the text, ".".
void TSmtpClient::sendMessage(const QString& address, const BodyProducer& producer) {
    const QByteArray mailbox = address.toUtf8();
    // Checked before anything is sent: a line break in the address would start a command of its
    // own, and ">" would end the path early.
    if (mailbox.isEmpty() || !std::all_of(mailbox.begin(), mailbox.end(), isAddressByte))
        throw ESmtpError(QCoreApplication::translate(
                             "Stowbox",
                             "The address \"%1\" cannot be used to send mail: it is empty or holds "
                             "spaces, line breaks, \"<\" or \">\".")
                             .arg(printable(address)));
    if (m_state == State::Greeted)
        startSession();
    if (m_state != State::Ready)
        notOpen();

    if (offers("PIPELINING")) {
        sendEnvelopePipelined(address, mailbox);
    } else {
        // Clears whatever an earlier transaction left behind. The reply code is not looked at, but
        // a broken connection still throws.
        command("RSET");
        const TSmtpReply mail = command("MAIL FROM:<" + mailbox + ">");
        if (mail.code != 250)
            refused(QCoreApplication::translate("Stowbox", "the sender <%1>").arg(address), mail);
        const TSmtpReply rcpt = command("RCPT TO:<" + mailbox + ">");
        // 251 also accepts the recipient: the server will forward the message.
        if (rcpt.code != 250 && rcpt.code != 251) {
            resetQuietly();
            refused(QCoreApplication::translate("Stowbox", "the recipient <%1>").arg(address), rcpt);
        }
        const TSmtpReply data = command("DATA");
        if (data.code != 354) {
            resetQuietly();
            refused(QCoreApplication::translate("Stowbox", "the message data (DATA)"), data);
        }
    }
    transfer(producer);
    // The message counts as delivered to the server only with this 250, which answers the final
    // ".". After a refusal the session stays Ready for the next message.
    const TSmtpReply end = readReply();
    if (end.code != 250) {
        resetQuietly();
        refused(QCoreApplication::translate("Stowbox", "the message"), end);
    }
}

// RFC 2920 section 3.1: MAIL, RCPT and DATA go out as one group and their replies come back in
// that order. A session with no refusal needs no RSET between messages.
void TSmtpClient::sendEnvelopePipelined(const QString& address, const QByteArray& mailbox) {
    const QByteArrayList group = {"MAIL FROM:<" + mailbox + ">", "RCPT TO:<" + mailbox + ">", "DATA"};
    // Tested here because the group is written directly and does not pass through send().
    if (!m_connection)
        notOpen();
    for (const QByteArray& line : group)
        trace(Direction::Sent, line);
    try {
        m_connection->write(group.join("\r\n") + "\r\n");
    } catch (...) {
        close();
        throw;
    }
    // All three replies are read before any is judged; one left unread would be taken as the
    // answer to the next command.
    const TSmtpReply mail = readReply();
    const TSmtpReply rcpt = readReply();
    const TSmtpReply data = readReply();
    const bool envelopeTaken = mail.code == 250 && (rcpt.code == 250 || rcpt.code == 251);
    if (data.code == 354 && !envelopeTaken) {
        // A server that takes DATA after refusing the envelope would queue whatever ends it:
        // drop the connection instead of sending the final ".".
        close();
        refused(mail.code != 250 ? QCoreApplication::translate("Stowbox", "the sender <%1>").arg(address)
                                 : QCoreApplication::translate("Stowbox", "the recipient <%1>").arg(address),
                mail.code != 250 ? mail : rcpt);
    }
    if (envelopeTaken && data.code == 354)
        return;
    resetQuietly();
    // The first refusal is the one reported, as the later ones usually follow from it: without a
    // sender, the server refuses the recipient and DATA too.
    if (mail.code != 250)
        refused(QCoreApplication::translate("Stowbox", "the sender <%1>").arg(address), mail);
    if (!envelopeTaken)
        refused(QCoreApplication::translate("Stowbox", "the recipient <%1>").arg(address), rcpt);
    refused(QCoreApplication::translate("Stowbox", "the message data (DATA)"), data);
}

void TSmtpClient::transfer(const BodyProducer& producer) {
    // While in InData, quit() sends no QUIT, which the server would take as a line of the message.
    // The writer refers to *m_connection, so nothing may be written through it after close().
    setState(State::InData);
    TSmtpDataWriter writer(*m_connection, m_progress);
    try {
        producer(writer);
        writer.finish();
    } catch (...) {
        // Without the final "." the server discards what it has of the message.
        trace(Direction::Sent,
              "<" + QByteArray::number(writer.bytesSent()) + " bytes of message data, transfer aborted>");
        close();
        // The writer's own stored failure wins over what the producer threw, since the producer
        // may have turned it into another error on the way.
        if (writer.failure())
            std::rethrow_exception(writer.failure());
        throw;
    }
    trace(Direction::Sent, "<" + QByteArray::number(writer.bytesSent()) + " bytes of message data>");
    trace(Direction::Sent, ".");
    // Set before the server's verdict is read, so that a refusal can be followed by RSET and a
    // later quit() still says QUIT.
    setState(State::Ready);
}

// RFC 5321 section 4.1.1.10.
void TSmtpClient::quit() noexcept {
    // QUIT is sent only where the server expects a command. It waits for the reply, so quit() can
    // take as long as a reply may.
    if (m_state == State::Connected || m_state == State::Greeted || m_state == State::Ready) {
        try {
            command("QUIT");
        } catch (...) {
            // Closing anyway.
        }
    }
    close();
}

void TSmtpClient::close() noexcept {
    if (m_connection)
        m_connection->close();
    // The reader was given a raw pointer to the connection and has to let go of it before the
    // connection is destroyed. Each step also works when nothing is open, so repeated calls do no
    // harm.
    m_reader.setConnection(nullptr);
    m_connection.reset();
    setState(State::Closed);
}
