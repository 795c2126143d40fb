#pragma once

#include "storage/imap/ImapAppend.h"
#include "storage/imap/TImapCommand.h"
#include "storage/imap/TImapFramer.h"
#include "storage/imap/TImapResult.h"
#include "storage/net/TConnectionFactory.h"
#include "storage/net/TEndpoint.h"
#include "storage/sasl/SaslOAuth.h"

#include <QByteArrayList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;
class TConnection;
class TImapBodySink;

// The IMAP4rev1 client (RFC 3501). Synchronous: every call blocks until the server's tagged reply
// has arrived; no event loop is needed, and any one thread may drive it.
//
// Use:
//   TImapClient imap;                       // or TImapClient(factory) to reach a test peer
//   imap.setEndpoint({host, 993, true, caFile});
//   imap.connectAndLogin(user, password);   // greeting, LOGIN, CAPABILITY; false when refused
//   if (imap.select("_SB").ok()) ...        // each command returns a TImapResult
//   imap.close();                           // LOGOUT when still up; state NotAuthenticated
//
// Every command first checks the connection state and, when the client is not in a state the
// command needs, throws EImapError with the connection-state text before anything is sent. A
// NO or BAD answer is not an exception: the result's ok() is false and text() holds the reply.
// Exceptions: EConnectionError/ECertificateError (connect, TLS, time-out, connection lost),
// EImapError (state, unasked BYE, grammar, literal cap), std::invalid_argument (a command token
// with CR, LF, NUL or 8-bit bytes; thrown before sending, the connection stays usable), and
// whatever a body sink throws. Whatever is thrown during an exchange leaves the state Dropped and
// the socket closed; close() then returns the client to NotAuthenticated.
class TImapClient {
public:
    enum class State { NotAuthenticated, Authenticated, Selected, Dropped };
    enum class Direction { Sent, Received };
    // Every line sent and received, without CRLF; LOGIN arguments read "***" and streamed body
    // literals appear only as a note of their size.
    using TraceHook = std::function<void(Direction, const QByteArray&)>;
    // What a command needs before it may be sent.
    enum class Needs { Connection, NotAuthenticated, Authenticated, Selected };

    static constexpr char StateErrorText[] = QT_TRANSLATE_NOOP(
        "Stowbox", "Unable to execute command, wrong connection state;Current connection state: %1.");
    static constexpr char ByeErrorText[] = QT_TRANSLATE_NOOP(
        "Stowbox",
        "Server has gracefully disconnected you, possibly because the connection was idle for too long.");
    // Most untagged responses one command keeps (FETCH, LIST, SEARCH, or what execute() asks for);
    // a server that sends more fails the command. Status updates (EXISTS, RECENT, EXPUNGE, FLAGS,
    // CAPABILITY, untagged OK/NO/BAD) are folded into the client's state and never kept.
    static constexpr qsizetype MaxKeptResponses = 100000;
    // A response the running command did not ask for (a status, FLAGS, CAPABILITY, EXISTS, a
    // FETCH outside FETCH, the greeting) may take this many bytes on the wire and UnaskedHeldBytes
    // once parsed; it is refused before it is read whole.
    static constexpr qint64 UnaskedBytes = 64 * 1024;
    static constexpr qint64 UnaskedHeldBytes = 1024 * 1024;
    // The FETCH response of fetchBody() besides the streamed section (UID, FLAGS, a quoted body).
    static constexpr qint64 BodyReplyBytes = 1024 * 1024;
    // Bytes of a SEARCH reply per message: a space and ten digits.
    static constexpr qint64 SearchBytesPerMessage = 11;

    explicit TImapClient(
        std::shared_ptr<TConnectionFactory> factory = std::make_shared<TConnectionFactory>());
    ~TImapClient();
    TImapClient(const TImapClient&) = delete;
    TImapClient& operator=(const TImapClient&) = delete;

    void setEndpoint(const TEndpoint& endpoint) { m_endpoint = endpoint; }
    const TEndpoint& endpoint() const { return m_endpoint; }
    void setTraceHook(TraceHook hook);

    // --- Connection -------------------------------------------------------------------------

    // Closes any open connection, connects and reads the greeting. OK: NotAuthenticated;
    // PREAUTH: Authenticated; BYE: throws EImapError with the server's text. Tags restart at C1.
    void connect();
    // connect(), LOGIN unless the greeting was PREAUTH, then CAPABILITY. Returns whether the
    // client is authenticated; a refused LOGIN raises nothing (see loginResult()). Anything
    // thrown closes the connection first.
    bool connectAndLogin(const QString& user, const QString& password);
    // connect(), then AUTHENTICATE with an OAuth 2.0 access token (see authenticateOAuth) unless
    // the greeting was PREAUTH, then CAPABILITY. A refused token throws EImapError of kind
    // ekLoginRefused whose message says to sign in again; anything thrown closes the connection.
    void connectAndSignIn(const QString& user, const QByteArray& accessToken);
    // LOGOUT when the connection is still up, then close the socket; the state is
    // NotAuthenticated afterwards in every case. Never throws.
    void close() noexcept;
    // A socket is open and the server has not dropped it.
    bool isConnected() const;
    // Hands the open connection to another thread, which alone drives the client from then on;
    // called on the thread that drives it now.
    void moveToThread(QThread* thread);

    // --- What the client keeps -----------------------------------------------------------------

    State state() const { return m_state; }
    // "Non Authenticated", "Authenticated", "Selected", or empty for Dropped.
    static QString stateName(State state);
    const TImapResponse& greeting() const { return m_greeting; }
    // From the last CAPABILITY reply (or a CAPABILITY response code), upper-cased.
    const QByteArrayList& capabilities() const { return m_capabilities; }
    bool hasCapability(QByteArrayView name) const;
    // The answer to the last LOGIN or AUTHENTICATE; for a refused one, text() holds the server's reason.
    const TImapResult& loginResult() const { return m_loginResult; }
    // The mailbox of the last SELECT the server accepted, exactly as passed; kept after close().
    const QString& selectedMailbox() const { return m_selectedMailbox; }
    // UIDVALIDITY and EXISTS reported during the last SELECT (0 when none came).
    quint32 uidValidity() const { return m_uidValidity; }
    // UIDNEXT reported during the last SELECT: every message delivered later gets this UID or a
    // higher one (RFC 3501 section 2.3.1.1); 0 when none came.
    quint32 uidNext() const { return m_uidNext; }
    quint32 exists() const { return m_exists; }
    // HIGHESTMODSEQ reported during the last SELECT (RFC 7162 section 3.1.2.1); 0 when none came
    // or the server said NOMODSEQ.
    quint64 highestModSeq() const { return m_highestModSeq; }
    // Whether ENABLE turned the extension on for this connection (RFC 5161).
    bool isEnabled(QByteArrayView extension) const;
    // Numbers of the last SEARCH (sequence numbers) or UID SEARCH (UIDs), in the server's order,
    // from SEARCH or ESEARCH replies. A reply with more numbers than the selected mailbox holds
    // messages, or a malformed ESEARCH set, fails the command.
    const QList<quint32>& searchResult() const { return m_searchResult; }
    void clearSearchResult() { m_searchResult.clear(); }
    // The result of the last command that got as far as being sent.
    const TImapResult& lastResult() const { return m_lastResult; }

    // --- Commands (RFC 3501 section 6) -----------------------------------------------------------
    // Mailbox names are QStrings, sent in modified UTF-7 as IMAP strings. Sequence sets
    // ("1:5,9", "*"), item lists and flag lists are passed as the text that goes on the wire.

    TImapResult login(const QString& user, const QString& password);
    // AUTHENTICATE OAUTHBEARER, else XOAUTH2, as the capabilities offer (asking CAPABILITY first
    // when none are known); the initial response goes on the command line with SASL-IR, after the
    // server's "+" otherwise. A refusal is a result, as for login(); oauthStatus() then holds the
    // status of the server's error challenge. No mechanism offered: EImapError (ekRefused).
    TImapResult authenticateOAuth(const QString& user, const QByteArray& accessToken);
    // The mechanism of the last authenticateOAuth, and the status its error challenge carried.
    QByteArray oauthMechanism() const {
        return m_sasl ? OAuthMechanismName(m_sasl->mechanism) : QByteArray();
    }
    QString oauthStatus() const { return m_sasl ? m_sasl->status : QString(); }
    TImapResult capability();
    TImapResult noop();
    TImapResult logout();
    // Accepted: Selected, the name recorded. Refused: the recorded name stays; a client that was
    // Selected becomes Authenticated, since the server has closed the old mailbox (RFC 3501
    // section 6.3.1).
    TImapResult select(const QString& mailbox);
    // SELECT mailbox parameters, e.g. "(CONDSTORE)" or "(QRESYNC (7 42))" (RFC 7162 section 3.2.5);
    // each untagged FETCH and VANISHED response that comes with it goes to `each` instead of being
    // dropped. A VANISHED response may take SearchBytesPerMessage per UID of MaxKeptResponses.
    using TUntaggedHandler = std::function<void(const TImapResponse&)>;
    TImapResult select(const QString& mailbox, const TImapCommand& parameters, const TUntaggedHandler& each);
    // RFC 5161: ENABLE extension; isEnabled() says afterwards whether the server turned it on.
    TImapResult enable(QByteArrayView extension);
    TImapResult create(const QString& mailbox);
    TImapResult deleteMailbox(const QString& mailbox);
    TImapResult rename(const QString& from, const QString& to);
    // LIST reference pattern; entries via result.listEntries().
    TImapResult list(const QString& reference, const QString& pattern);
    // SEARCH [CHARSET charset] criteria, e.g.
    // TImapCommand().atom("UNDELETED").atom("SUBJECT").string("STOWBOX"). Empties searchResult() first and
    // fills it from the reply.
    TImapResult search(const TImapCommand& criteria, QByteArrayView charset = {});
    TImapResult uidSearch(const TImapCommand& criteria, QByteArrayView charset = {});
    // FETCH set items, e.g. fetch("1:100", "(UID RFC822.HEADER BODYSTRUCTURE)"); messages via
    // result.fetched(). Literals are held in memory up to TImapFramer::MaxHeldBytes, and all kept
    // responses of one command together up to that much.
    TImapResult fetch(QByteArrayView sequenceSet, QByteArrayView items);
    TImapResult uidFetch(QByteArrayView uidSet, QByteArrayView items);
    // FETCH set items, each FETCH response handed to `each` as it arrives instead of kept: a reply
    // for any number of messages holds one response at a time. An exception from `each` ends the
    // command and drops the connection.
    // Each FETCH response may take maxReplyBytes on the wire and again as much parsed.
    using TFetchedHandler = std::function<void(const TImapFetchedMessage&)>;
    TImapResult fetchEach(QByteArrayView sequenceSet, QByteArrayView items, const TFetchedHandler& each,
                          qint64 maxReplyBytes = TImapFramer::MaxHeldBytes);
    // The same as UID FETCH, with optional modifiers such as "(CHANGEDSINCE 42)" (RFC 7162).
    TImapResult uidFetchEach(QByteArrayView uidSet, QByteArrayView items, const TFetchedHandler& each,
                             qint64 maxReplyBytes = TImapFramer::MaxHeldBytes, QByteArrayView modifiers = {});
    // FETCH set (BODY[section]) (BODY.PEEK with peek; UID FETCH with uid): the section's literal
    // goes to sink in chunks (begin, write/progress, end) instead of into the result, which then
    // shows the item as an empty string; a section sent as a quoted string reaches the sink the
    // same way once the reply is complete. A NIL section never reaches the sink. When set is one
    // number, a section or message that was not asked for, or a second body, is refused with
    // EImapError and drops the connection (see TImapBodyGuard).
    TImapResult fetchBody(QByteArrayView set, QByteArrayView section, TImapBodySink& sink, bool uid = false,
                          bool peek = false);
    TImapResult copy(QByteArrayView sequenceSet, const QString& mailbox);
    TImapResult uidCopy(QByteArrayView uidSet, const QString& mailbox);
    // STORE set item flags, e.g. store("3,7", "+FLAGS.SILENT", "(\\Deleted)").
    TImapResult store(QByteArrayView sequenceSet, QByteArrayView item, QByteArrayView flags);
    TImapResult uidStore(QByteArrayView uidSet, QByteArrayView item, QByteArrayView flags);
    // RFC 6851 (needs the MOVE capability) and RFC 4315 (needs UIDPLUS).
    TImapResult uidMove(QByteArrayView uidSet, const QString& mailbox);
    TImapResult uidExpunge(QByteArrayView uidSet);
    // APPEND mailbox [flags] literal; flags like "(\\Seen)" or empty.
    TImapResult append(const QString& mailbox, QByteArrayView flags, QByteArrayView message);
    // APPEND of messages streamed into their literals: one, or several in one command where the
    // server offers MULTIAPPEND (RFC 3502; without it, more than one throws EImapError). Literals
    // go without waiting for "+" where LITERAL+ (or LITERAL- up to 4096 bytes) is offered
    // (RFC 7888). progress receives the literal bytes sent so far, after each piece. Whatever a
    // writer or progress throws drops the connection before the command is complete, so the
    // server stores none of the messages; a writer that delivers another size than it announced
    // throws EImapError the same way. A refusal (NO, BAD) is a result; AppendedUids reads its UIDs.
    TImapResult appendMessages(const QString& mailbox, const QList<TImapAppendMessage>& messages,
                               const std::function<void(qint64)>& progress = {});
    // The largest message APPEND takes, from the last CAPABILITY (RFC 7889); nothing when unstated.
    std::optional<qint64> appendLimit() const { return AppendLimit(m_capabilities); }
    // RFC 2177 (needs IDLE and a selected mailbox): listens until the server reports a new
    // message (EXISTS) or msecs have passed, then ends with DONE. Returns whether one was
    // reported; false also when the server refuses IDLE (lastResult() holds its reply).
    bool idle(int msecs);
    // Any other command, built from parts (see TImapCommand), sent once the state allows it. Its
    // result keeps the untagged data responses that are not status updates.
    TImapResult execute(const TImapCommand& command, Needs needs);

private:
    // What a command is, and so which untagged responses its result keeps.
    enum class Kind { Other, Login, Authenticate, Select, Search, Logout, Fetch, List, Execute };
    // One SASL exchange: what is still to send, and what the server's challenge said.
    struct TSaslExchange {
        TOAuthMechanism mechanism;
        QByteArray pending; // base64, sent at the first "+"; empty once sent
        int challenges = 0;
        QString status;
    };

    TImapResult run(const TImapCommand& command, Needs needs, Kind kind = Kind::Other,
                    const QString& mailbox = {});
    void exchange(const TImapCommand& command, Kind kind, TImapResult& result);
    bool readUntil(const QByteArray& tag, Kind kind, TImapResult& result, bool continuationEnds);
    void answerSasl(const QByteArray& tag, TImapResult& result);
    void absorb(const TImapResponse& response, Kind kind);
    static bool keeps(Kind kind, const TImapResponse& response);
    static bool keepsData(Kind kind, const QByteArray& name);
    // What a response may take, judged by its start: on the wire, and once parsed.
    struct TAllowance {
        qint64 wire;
        qint64 held;
    };
    TAllowance allowanceFor(QByteArrayView head) const;
    TImapResponse parse(const QByteArray& frame) const;
    TImapResult fetchEachWith(const TImapCommand& command, const TFetchedHandler& each, qint64 maxReplyBytes);
    void keep(TImapResponse&& response, qint64 heldBytes, TImapResult& result);
    // What one command keeps passed MaxKeptResponses or TImapFramer::MaxHeldBytes.
    [[noreturn]] void raiseKeptTooMuch() const;
    void requireState(Needs needs) const;
    void setState(State state);
    void drop() noexcept;
    void closeSocket() noexcept;
    // The capabilities after a login: those its tagged OK carried, else asked for.
    void refreshCapabilities();
    void trace(Direction direction, const QByteArray& line) const;

    std::shared_ptr<TConnectionFactory> m_factory;
    TEndpoint m_endpoint;
    std::unique_ptr<TConnection> m_connection;
    TImapFramer m_framer;
    TraceHook m_trace;

    State m_state = State::NotAuthenticated;
    int m_nextTag = 1;
    TImapResponse m_greeting;
    QByteArrayList m_capabilities;
    TImapResult m_loginResult;
    std::optional<TSaslExchange> m_sasl;
    QByteArray m_continuation; // the text of the last "+" that ended readUntil
    TImapResult m_lastResult;
    QString m_selectedMailbox;
    quint32 m_uidValidity = 0;
    quint32 m_uidNext = 0;
    quint32 m_exists = 0;
    bool m_existsReported = false; // an EXISTS came since the last SELECT
    quint64 m_highestModSeq = 0;
    QByteArrayList m_enabled;                         // ENABLEd on this connection, upper-cased
    const TUntaggedHandler* m_eachUntagged = nullptr; // set while select() with a handler runs
    QList<quint32> m_searchResult;
    qint64 m_keptBytes = 0;                         // parsed bytes kept by the running command
    Kind m_running = Kind::Other;                   // the command whose responses are being read
    qint64 m_fetchAllowance = 0;                    // per FETCH response when not 0
    const TFetchedHandler* m_eachFetched = nullptr; // set while fetchEach() runs
};
