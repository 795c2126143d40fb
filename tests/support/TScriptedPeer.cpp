/*
 * Plays the server side of a connection from a text script on a worker thread. The constructor
 * starts run() and returns once the listening port is known; run() first turns the script into a
 * list of Step values, then accepts a connection and carries out the steps in order on a Session,
 * which owns the socket and the bytes read but not yet matched. Failures, messages and received
 * bytes go into members guarded by m_mutex, and finish() joins the thread before it hands out the
 * failures. Peers of separate connections in one process meet through named gates, a global set
 * with its own mutex.
 */
#include "TScriptedPeer.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>

namespace {

// Waits on the socket are cut into slices of this length, so that the loops notice m_stop and
// their deadline soon even when the client is silent.
constexpr int SliceMs = 20;

// A backslash takes the next character with it: \x1b becomes the one byte 27 and skips both
// digits, an unlisted character such as a second backslash stands for itself, and a backslash at
// the very end is kept as it is.
QByteArray unescape(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            out += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Makes client bytes readable in a failure message: a line ending shows as \r\n and byte 7 as
// \x07, while bytes from 0x80 up are taken as Latin-1, so no input can fail to decode.
QString printable(const QByteArray& bytes) {
    QString out;
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QString::fromLatin1(QByteArray(1, c));
    }
    return out;
}

// Gates that peers of different connections open and wait at, so a script can say that one
// server saw something before another one answers.
std::mutex GatesMutex;
std::condition_variable GatesChanged;
// A name stays here until a wait step takes it out, so a signal may come before the wait. Two
// signals with the same name before a wait count as one, because a set holds a name once.
QSet<QByteArray> OpenGates;

// Keeps accepted descriptors so that the peer makes its own (TLS) sockets from them.
class Listener : public QTcpServer {
public:
    // Several clients may connect during one wait; the queue keeps their descriptors in order
    // until accept() in run() takes the first.
    std::deque<qintptr> pending;

protected:
    void incomingConnection(qintptr descriptor) override { pending.push_back(descriptor); }
};

} // namespace

struct TScriptedPeer::Step {
    enum class Op {
        Send,
        ClientLine,
        ClientMatch,
        ClientBytes,
        ClientData,
        ClientDataDropped,
        ClientLiteral,
        Close,
        Reset,
        ExpectClose,
        Silent,
        Drip,
        Repeat,
        Accept,
        StartTls,
        Signal,
        WaitGate
    };
    Op op;
    QByteArray bytes;
    QString line;       // the script line, for messages
    int intervalMs = 0; // drip and repeat
};

// One accepted connection and the reads and writes on it, each bounded by the step time-out.
class TScriptedPeer::Session {
public:
    Session(TScriptedPeer& peer, std::unique_ptr<QSslSocket> socket)
        : m_peer(peer), m_socket(std::move(socket)) {}
    ~Session() { close(); }

    // Returns true once nothing is left to write, so that a step closing the connection right
    // after does not cut the reply short. The time-out applies to each wait for progress, not to
    // the whole of bytes.
    bool send(const QByteArray& bytes) {
        m_socket->write(bytes);
        while (m_socket->bytesToWrite() > 0) {
            if (!m_socket->waitForBytesWritten(m_peer.m_stepTimeoutMs))
                return false;
        }
        return true;
    }

    // Fills the input until pred says it holds enough; false on close, time-out or stop.
    template <typename Pred> bool waitFor(Pred enough) {
        // The predicate is tested before anything is read, so input left over from an earlier step
        // can satisfy this one without a wait.
        const QDeadlineTimer deadline(m_peer.m_stepTimeoutMs);
        while (!enough()) {
            if (m_peer.m_stop || deadline.hasExpired())
                return false;
            // A closed socket may still hold data, so a lost connection counts as failure only
            // when nothing is left to read.
            if (m_socket->bytesAvailable() == 0 && m_socket->state() != QAbstractSocket::ConnectedState)
                return false;
            m_socket->waitForReadyRead(SliceMs);
            const QByteArray more = m_socket->readAll();
            m_input += more;
            // The test's thread may call received() while the script is still running.
            std::lock_guard lock(m_peer.m_mutex);
            m_peer.m_received += more;
        }
        return true;
    }

    // Takes one line with its LF out of the input and leaves what follows for the next step: with
    // "A\r\nB" buffered it returns "A\r\n" and keeps "B".
    std::optional<QByteArray> line() {
        if (!waitFor([this] { return m_input.contains('\n'); }))
            return std::nullopt;
        const qsizetype lf = m_input.indexOf('\n');
        QByteArray out = m_input.left(lf + 1);
        m_input.remove(0, lf + 1);
        return out;
    }

    // Takes exactly count bytes and leaves the rest. A count of 0, as for the literal {0}, gives
    // an empty array at once.
    std::optional<QByteArray> bytes(qsizetype count) {
        if (!waitFor([&] { return m_input.size() >= count; }))
            return std::nullopt;
        QByteArray out = m_input.left(count);
        m_input.remove(0, count);
        return out;
    }

    // Sends pieces of bytes MS apart until they run out (drip) or until the client closes
    // (repeat: the bytes again and again). False when the client kept the connection open past
    // the step time-out (repeat only).
    bool trickle(const QByteArray& bytes, int intervalMs, bool again) {
        // The deadline matters for repeat alone, since drip ends by itself after its last byte.
        // For the same reason a stop makes drip return true and repeat false.
        const QDeadlineTimer deadline(m_peer.m_stepTimeoutMs);
        for (qsizetype i = 0; again || i < bytes.size(); ++i) {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return true;
            if (m_peer.m_stop || (again && deadline.hasExpired()))
                return !again;
            m_socket->write(again ? bytes : bytes.mid(i, 1));
            m_socket->waitForBytesWritten(SliceMs);
            // This wait is also the pause between two pieces; input from the client ends it early.
            m_socket->waitForReadyRead(intervalMs);
            const QByteArray more = m_socket->readAll();
            m_input += more;
            std::lock_guard lock(m_peer.m_mutex);
            m_peer.m_received += more;
        }
        return true;
    }

    // Waits for the client to close; returns what it sent meanwhile, or nothing on time-out.
    std::optional<QByteArray> untilClosed() {
        const QDeadlineTimer deadline(m_peer.m_stepTimeoutMs);
        // Goes on while unread data remains, so bytes sent just before the close are part of the
        // result. Input left over from earlier steps is returned with them.
        while (m_socket->state() == QAbstractSocket::ConnectedState || m_socket->bytesAvailable() > 0) {
            if (m_peer.m_stop || deadline.hasExpired())
                return std::nullopt;
            m_socket->waitForReadyRead(SliceMs);
            m_input += m_socket->readAll();
        }
        QByteArray rest = m_input;
        m_input.clear();
        return rest;
    }

    // Serves both implicit TLS, when accept() in run() calls it, and the starttls step. It records
    // its own failures, so the callers pass on false without another message.
    bool startTls() {
        if (!m_peer.m_tls) {
            m_peer.fail(QStringLiteral("starttls: the peer has no certificate"));
            return false;
        }
        QSslConfiguration config = m_socket->sslConfiguration();
        config.setLocalCertificateChain(QList<QSslCertificate>{m_peer.m_tls->certificate} +
                                        m_peer.m_tls->chain);
        config.setPrivateKey(m_peer.m_tls->key);
        // The peer asks the client for no certificate; here the client is the one that checks.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket->setSslConfiguration(config);
        m_socket->startServerEncryption();
        if (!m_socket->waitForEncrypted(m_peer.m_stepTimeoutMs)) {
            m_peer.fail(QStringLiteral("TLS handshake failed: %1").arg(m_socket->errorString()));
            return false;
        }
        return true;
    }

    // A linger time of 0 makes closing the descriptor send a TCP reset instead of an orderly end.
    // The option has to be set before abort(), which closes the descriptor.
    void reset() {
        const struct linger hard { 1, 0 };
        ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        m_socket->abort();
    }

    // disconnectFromHost() lets pending writes go out, for at most a second, and abort() then
    // drops whatever is left. After reset() the socket is no longer connected, so just the abort()
    // runs.
    void close() {
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->disconnectFromHost();
            if (m_socket->state() != QAbstractSocket::UnconnectedState)
                m_socket->waitForDisconnected(1000);
        }
        m_socket->abort();
    }

private:
    TScriptedPeer& m_peer;
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_input;
};

TScriptedPeer::TScriptedPeer(const QString& script, std::optional<Tls> tls, int stepTimeoutMs)
    : m_script(script), m_tls(std::move(tls)), m_stepTimeoutMs(stepTimeoutMs) {
    // The promise is a local that the thread uses by reference; port.get() keeps this frame alive
    // until run() has set the value, and m_port is known before a test can call endpoint().
    std::promise<quint16> portPromise;
    std::future<quint16> port = portPromise.get_future();
    m_thread = std::thread([this, &portPromise] { run(&portPromise); });
    m_port = port.get();
}

TScriptedPeer::~TScriptedPeer() {
    // Lets the loops in Session and in accept() give up at their next slice, so a test that ends
    // early does not sit out the full step time-out there.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

TEndpoint TScriptedPeer::endpoint() const {
    TEndpoint e;
    e.host = QStringLiteral("127.0.0.1");
    e.port = m_port;
    // False for a peer that has a certificate but starts TLS at the starttls step: the client must
    // begin in plain text.
    e.implicitTls = m_tls && m_tls->implicit;
    e.connectTimeoutSeconds = 5;
    e.readTimeoutSeconds = 5;
    return e;
}

// Joins before it locks: the thread needs m_mutex in fail() and would otherwise block while this
// call waits for it. A second call finds nothing to join and returns the same list.
QStringList TScriptedPeer::finish() {
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_failures;
}

QByteArrayList TScriptedPeer::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

QByteArray TScriptedPeer::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

void TScriptedPeer::fail(const QString& failure) {
    std::lock_guard lock(m_mutex);
    m_failures << failure;
}

void TScriptedPeer::run(std::promise<quint16>* portPromise) {
    // The whole script is parsed before a connection is taken. An unknown directive is recorded
    // and left out, so finish() reports it even if the dialogue itself goes well.
    QList<Step> steps;
    for (const QString& raw : m_script.split(QLatin1Char('\n'))) {
        // Trimming also takes blanks off the end of the line, so a trailing blank has to be
        // written as \x20 in an S= or C= line.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QByteArray rest = raw.trimmed().mid(3).toUtf8();
        const QString head = line.left(3);
        using Op = Step::Op;
        if (head == QLatin1String("S: "))
            steps.append({Op::Send, rest + "\r\n", line});
        else if (head == QLatin1String("S= ") || line == QLatin1String("S="))
            steps.append({Op::Send, unescape(rest), line});
        else if (head == QLatin1String("C: ") || line == QLatin1String("C:"))
            steps.append({Op::ClientLine, rest + "\r\n", line});
        else if (head == QLatin1String("C~ "))
            steps.append({Op::ClientMatch, rest, line});
        else if (head == QLatin1String("C= "))
            steps.append({Op::ClientBytes, unescape(rest), line});
        else if (line == QLatin1String("data"))
            steps.append({Op::ClientData, {}, line});
        else if (line == QLatin1String("literal"))
            steps.append({Op::ClientLiteral, {}, line});
        else if (line == QLatin1String("data-dropped"))
            steps.append({Op::ClientDataDropped, {}, line});
        else if (line == QLatin1String("close"))
            steps.append({Op::Close, {}, line});
        else if (line == QLatin1String("reset"))
            steps.append({Op::Reset, {}, line});
        else if (line == QLatin1String("expect-close"))
            steps.append({Op::ExpectClose, {}, line});
        else if (line == QLatin1String("silent"))
            steps.append({Op::Silent, {}, line});
        else if (line.startsWith(QLatin1String("drip ")) || line.startsWith(QLatin1String("repeat "))) {
            const QStringList parts = line.split(u' ');
            // The bytes may hold blanks, so they are cut from the line instead of taken from
            // parts: in "drip 5 a b" the second blank is at index 6 and the bytes are "a b", from
            // index 7.
            const qsizetype bytesStart = line.indexOf(u' ', parts[0].size() + 1) + 1;
            steps.append({parts[0] == u"drip" ? Op::Drip : Op::Repeat,
                          unescape(line.mid(bytesStart).toUtf8()), line, parts.value(1).toInt()});
        } else if (line == QLatin1String("accept"))
            steps.append({Op::Accept, {}, line});
        else if (line == QLatin1String("starttls"))
            steps.append({Op::StartTls, {}, line});
        else if (line.startsWith(QLatin1String("signal ")))
            steps.append({Op::Signal, line.mid(7).toUtf8(), line});
        else if (line.startsWith(QLatin1String("wait ")))
            steps.append({Op::WaitGate, line.mid(5).toUtf8(), line});
        else
            fail(QStringLiteral("script: unknown directive \"%1\"").arg(line));
    }

    Listener listener;
    listener.listen(QHostAddress::LocalHost, 0);
    // Published after listen(), so a client that connects at once is queued by the system even
    // though accept() has not run yet.
    portPromise->set_value(listener.serverPort());

    // Returns null after a failure was recorded, here or in startTls(), and run() then ends.
    const auto accept = [&]() -> std::unique_ptr<Session> {
        const QDeadlineTimer deadline(m_stepTimeoutMs);
        while (listener.pending.empty()) {
            if (m_stop || deadline.hasExpired()) {
                fail(QStringLiteral("the client did not connect"));
                return nullptr;
            }
            listener.waitForNewConnection(SliceMs);
        }
        auto socket = std::make_unique<QSslSocket>();
        socket->setSocketDescriptor(listener.pending.front());
        listener.pending.pop_front();
        // Replies often come as several small writes; without this, delayed ACKs add 40 ms each.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto session = std::make_unique<Session>(*this, std::move(socket));
        if (m_tls && m_tls->implicit && !session->startTls())
            return nullptr;
        return session;
    };

    std::unique_ptr<Session> session = accept();
    if (!session)
        return;
    QByteArray lastLine; // the client's, for "literal"
    for (const Step& step : steps) {
        using Op = Step::Op;
        const QString where = QStringLiteral("at \"%1\": ").arg(step.line);
        if (step.op == Op::Accept) {
            // Closes the old connection, if it is still open, before waiting for the next one.
            session.reset();
            session = accept();
            if (!session)
                return;
            continue;
        }
        // After close, reset, expect-close, silent or data-dropped there is no session and the
        // next step has to be accept; even signal and wait fail here.
        if (!session) {
            fail(where + QStringLiteral("no connection (closed earlier in the script)"));
            return;
        }
        bool ok = true;
        switch (step.op) {
        case Op::Send:
            ok = session->send(step.bytes);
            if (!ok)
                fail(where + QStringLiteral("could not send"));
            break;
        case Op::ClientLine:
        case Op::ClientMatch: {
            // A C: line is compared with its CRLF, so a bare LF is a mismatch. For C~ the line end
            // comes off first and the pattern is anchored: A\d+ matches "A12\r\n" but not "A12
            // x\r\n".
            const std::optional<QByteArray> got = session->line();
            lastLine = got.value_or(QByteArray());
            if (!got) {
                fail(where + QStringLiteral("the client sent no line (closed or silent)"));
                ok = false;
            } else if (step.op == Op::ClientLine
                           ? *got != step.bytes
                           : !QRegularExpression(
                                  QRegularExpression::anchoredPattern(QString::fromUtf8(step.bytes)))
                                  .match(QString::fromUtf8(got->chopped(got->endsWith("\r\n") ? 2 : 1)))
                                  .hasMatch()) {
                fail(where + QStringLiteral("the client sent \"%1\"").arg(printable(*got)));
                ok = false;
            }
            break;
        }
        case Op::ClientBytes: {
            const std::optional<QByteArray> got = session->bytes(step.bytes.size());
            if (!got || *got != step.bytes) {
                fail(where +
                     QStringLiteral("the client sent \"%1\"").arg(printable(got.value_or("(nothing)"))));
                ok = false;
            }
            break;
        }
        case Op::ClientData: {
            QByteArray message;
            for (;;) {
                const std::optional<QByteArray> got = session->line();
                if (!got) {
                    fail(where + QStringLiteral("the message ended without a line holding \".\""));
                    ok = false;
                    break;
                }
                if (*got == ".\r\n")
                    break;
                message += *got;
            }
            std::lock_guard lock(m_mutex);
            m_messages << message;
            break;
        }
        case Op::ClientLiteral: {
            // The count comes from the end of the last line read by C: or C~, so "a APPEND x
            // {5}\r\n" makes this read 5 bytes. A CRLF after the literal stays in the input, where
            // a bare "C:" line can match it.
            const QRegularExpressionMatch announced =
                QRegularExpression(QStringLiteral("\\{(\\d+)\\+?\\}\r\n$"))
                    .match(QString::fromLatin1(lastLine));
            const std::optional<QByteArray> got =
                announced.hasMatch() ? session->bytes(announced.captured(1).toLongLong()) : std::nullopt;
            if (!got) {
                fail(where + QStringLiteral("no literal announced, or the client sent less"));
                ok = false;
                break;
            }
            std::lock_guard lock(m_mutex);
            m_messages << *got;
            break;
        }
        case Op::ClientDataDropped: {
            const std::optional<QByteArray> rest = session->untilClosed();
            if (!rest)
                fail(where + QStringLiteral("the client kept the connection open"));
            else if (rest->isEmpty())
                fail(where + QStringLiteral("the client sent no message data before closing"));
            else if (rest->startsWith(".\r\n") || rest->contains("\r\n.\r\n"))
                fail(where + QStringLiteral("the client ended the message with \".\""));
            // Wrong content is recorded above but leaves ok true: the connection did end, so the
            // script can go on with accept.
            ok = rest.has_value();
            session.reset();
            break;
        }
        case Op::Close:
            session.reset();
            break;
        case Op::Reset:
            // This sends the TCP reset; the next line destroys the Session.
            session->reset();
            session.reset();
            break;
        case Op::ExpectClose:
        case Op::Silent: {
            const std::optional<QByteArray> rest = session->untilClosed();
            if (!rest)
                fail(where + QStringLiteral("the client kept the connection open"));
            else if (step.op == Op::ExpectClose && !rest->isEmpty())
                fail(where + QStringLiteral("the client sent \"%1\" before closing").arg(printable(*rest)));
            ok = rest.has_value();
            session.reset();
            break;
        }
        case Op::StartTls:
            ok = session->startTls();
            break;
        case Op::Drip:
        case Op::Repeat:
            ok = session->trickle(step.bytes, step.intervalMs, step.op == Op::Repeat);
            if (!ok)
                fail(where + QStringLiteral("the client kept the connection open"));
            break;
        // Handled before the switch, because it replaces the session.
        case Op::Accept:
            break;
        case Op::Signal: {
            const std::lock_guard lock(GatesMutex);
            OpenGates.insert(step.bytes);
            // Peers at other gates wait on the same condition variable, so all of them are woken
            // and each looks for its own name.
            GatesChanged.notify_all();
            break;
        }
        case Op::WaitGate: {
            std::unique_lock lock(GatesMutex);
            // Taking the name out under the same lock lets one waiting peer through per signal. If
            // m_stop ends the wait while the gate is closed, remove() finds no name and the step
            // fails.
            ok = GatesChanged.wait_for(lock, std::chrono::milliseconds(m_stepTimeoutMs), [&] {
                return m_stop || OpenGates.contains(step.bytes);
            }) && OpenGates.remove(step.bytes);
            if (!ok)
                fail(where + QStringLiteral("the gate was not opened"));
            break;
        }
        }
        // Leaving run() destroys the session and the listener, so the client sees the connection
        // close instead of waiting for an answer.
        if (!ok)
            return;
    }
}
