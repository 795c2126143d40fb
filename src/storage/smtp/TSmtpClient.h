#pragma once

#include "storage/smtp/TSmtpReply.h"
#include "storage/smtp/TSmtpReplyReader.h"
#include "storage/smtp/TSmtpSettings.h"

#include <QByteArrayList>

#include <functional>
#include <memory>

class TConnection;
class TConnectionFactory;
class TSmtpDataWriter;

// Submits messages to an SMTP server over one connection: greeting, EHLO (HELO as fallback),
// STARTTLS with a verified certificate, AUTH, then RSET / MAIL / RCPT / DATA per message, or
// MAIL / RCPT / DATA in one group where the server offers PIPELINING.
// Blocking, needs no event loop. Refusals raise ESmtpError quoting the server's reply; lost
// connections raise EConnectionError. A failed connection is closed; the client can open again.
class TSmtpClient {
public:
    enum class State {
        Closed,    // no connection
        Connected, // greeting 220 received
        Greeted,   // EHLO or HELO accepted
        Ready,     // encrypted and logged in as the settings ask; messages can be sent
        InData,    // message text is being sent
    };
    enum class Direction { Sent, Received };

    // Every command and reply line, without line ends; login secrets replaced, message text
    // summarised in one line.
    using TraceHook = std::function<void(Direction, const QByteArray&)>;
    // Message bytes sent so far in the current DATA transfer.
    using ProgressHook = std::function<void(qint64)>;
    // Writes the message into the writer; an exception from it aborts the transfer.
    using BodyProducer = std::function<void(TSmtpDataWriter&)>;

    // The factory must outlive the client.
    explicit TSmtpClient(TConnectionFactory& factory);
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    void setTraceHook(TraceHook hook) { m_trace = std::move(hook); }
    void setProgressHook(ProgressHook hook) { m_progress = std::move(hook); }
    // The name sent with EHLO/HELO; one that is not a valid domain falls back to "localhost".
    // Defaults to this machine's host name.
    void setLocalName(const QString& name);
    const QByteArray& localName() const { return m_localName; }

    State state() const { return m_state; }
    // The OAuth mechanism of the last sign-in ("OAUTHBEARER", "XOAUTH2"); empty for a password.
    const QByteArray& oauthMechanism() const { return m_oauthMechanism; }
    // The EHLO reply's extension lines ("STARTTLS", "AUTH PLAIN LOGIN"); empty after HELO.
    const QByteArrayList& extensions() const { return m_extensions; }

    // Connects, reads the greeting and says EHLO (or HELO). Closes any open connection first.
    void open(const TSmtpSettings& settings);
    // STARTTLS and the login, once per connection. sendMessage() does this itself when needed;
    // call it right after open() to fail before any message is prepared.
    void startSession();
    // Sends one message from and to address. The producer writes the message text; when it
    // throws, the connection is dropped before the end of the data, so no part of the message
    // is delivered, and the exception passes on.
    void sendMessage(const QString& address, const BodyProducer& producer);
    // Says QUIT when the conversation allows it, then closes. Never throws; safe on any state.
    void quit() noexcept;
    // Closes at once, without QUIT. Never throws; safe on any state.
    void close() noexcept;

    // The EHLO argument for a host name: the name itself when it is a valid domain, else
    // "localhost".
    static QByteArray EhloName(const QString& hostName);

private:
    void setState(State state);
    void trace(Direction direction, const QByteArray& line) const;
    void send(const QByteArray& line, const QByteArray& traced = {});
    TSmtpReply readReply();
    TSmtpReply command(const QByteArray& line, const QByteArray& traced = {});
    void hello();
    void startTls();
    void authenticate();
    void authenticateOAuth(const QByteArrayList& mechanisms);
    void sendEnvelopePipelined(const QString& address, const QByteArray& mailbox);
    void transfer(const BodyProducer& producer);
    void resetQuietly() noexcept;
    QByteArrayList authMechanisms() const;
    bool offers(const QByteArray& keyword) const;
    QString server() const;
    [[noreturn]] void notOpen() const;
    [[noreturn]] void refused(const QString& what, const TSmtpReply& reply) const;

    TConnectionFactory& m_factory;
    std::unique_ptr<TConnection> m_connection;
    TSmtpReplyReader m_reader;
    TSmtpSettings m_settings;
    State m_state = State::Closed;
    QByteArrayList m_extensions;
    QByteArray m_localName;
    QByteArray m_oauthMechanism;
    TraceHook m_trace;
    ProgressHook m_progress;
};
