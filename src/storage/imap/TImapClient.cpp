/*
 * Runs the client side of an IMAP session over one connection, one command at a time. The command
 * methods build a TImapCommand and hand it to run, which checks the state, lets exchange send it
 * and read the replies, and then moves the connection state; idle has its own loop. readUntil
 * parses each frame, lets absorb update counters and capabilities, then passes the response to a
 * handler, keeps it in the result or discards it. How large a response may be depends on
 * m_running, so that must be set before a frame is read. A failure in the middle of an exchange
 * drops the connection, because later replies could no longer be matched to their commands.
 */
#include "storage/imap/TImapClient.h"

#include "storage/imap/EImapError.h"
#include "storage/imap/ImapSets.h"
#include "storage/imap/TImapBodyGuard.h"
#include "storage/imap/TImapParser.h"
#include "storage/net/EConnectionError.h"
#include "storage/net/TConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <utility>

namespace {

[[noreturn]] void raise(const QString& message, TErrorKind kind, const QByteArray& serverText = {}) {
    throw EImapError(message, kind, QString::fromUtf8(serverText));
}

// Untagged data starts with its own keyword, so callers pass from = 1 there and 0 for the
// arguments of a response code. Elements without text are left out. The upper case is what lets
// authenticateOAuth look for "AUTH=" with a plain prefix test.
QByteArrayList upperTexts(const QList<ImapValue>& values, qsizetype from) {
    QByteArrayList out;
    for (qsizetype i = from; i < values.size(); ++i) {
        if (values[i].isText())
            out << values[i].text.toUpper();
    }
    return out;
}

// Clears the body sink however the fetch ends.
class SinkScope {
public:
    SinkScope(TImapFramer& framer, TImapBodySink* sink) : m_framer(framer) { m_framer.setBodySink(sink); }
    // The sink handed in by fetchBody is a guard on that function's stack, so the framer must let
    // go of it before the guard is destroyed.
    ~SinkScope() { m_framer.setBodySink(nullptr); }
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

private:
    TImapFramer& m_framer;
};

} // namespace

TImapClient::TImapClient(std::shared_ptr<TConnectionFactory> factory) : m_factory(std::move(factory)) {
    // The callback sees just the head of a response and answers with its limit on the wire; parse
    // applies the held limit of the same allowance afterwards. It captures this, so the client
    // must stay at its address as long as the framer has the callback.
    m_framer.setAllowance([this](QByteArrayView head) { return allowanceFor(head).wire; });
}

TImapClient::~TImapClient() {
    // On a live connection this sends LOGOUT and reads the reply, so destroying a client can
    // block.
    close();
}

void TImapClient::setTraceHook(TraceHook hook) {
    m_trace = std::move(hook);
    if (m_trace)
        m_framer.setTraceHook([this](const QByteArray& line) { trace(Direction::Received, line); });
    else
        m_framer.setTraceHook({});
}

void TImapClient::trace(Direction direction, const QByteArray& line) const {
    if (m_trace)
        m_trace(direction, line);
}

QString TImapClient::stateName(State state) {
    switch (state) {
    case State::NotAuthenticated:
        return QStringLiteral("Non Authenticated");
    case State::Authenticated:
        return QStringLiteral("Authenticated");
    case State::Selected:
        return QStringLiteral("Selected");
    case State::Dropped:
        break;
    }
    return {};
}

// The one place the connection state changes.
void TImapClient::setState(State state) {
    m_state = state;
}

void TImapClient::moveToThread(QThread* thread) {
    if (m_connection)
        m_connection->moveToThread(thread);
}

bool TImapClient::isConnected() const {
    return m_connection && m_state != State::Dropped && m_connection->isOpen();
}

bool TImapClient::isEnabled(QByteArrayView extension) const {
    for (const QByteArray& e : m_enabled) {
        if (QByteArrayView(e).compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TImapClient::hasCapability(QByteArrayView name) const {
    for (const QByteArray& c : m_capabilities) {
        if (QByteArrayView(c).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TImapClient::closeSocket() noexcept {
    // The framer gives up its pointer before the connection is destroyed.
    m_framer.setConnection(nullptr);
    if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
}

// Ends a connection without LOGOUT, for use when the stream may be out of step. The state stays
// Dropped, which requireState refuses for every need, until connect or close sets it back to
// NotAuthenticated.
void TImapClient::drop() noexcept {
    setState(State::Dropped);
    closeSocket();
}

// RFC 3501 section 7.1.1 (OK), 7.1.4 (PREAUTH), 7.1.5 (BYE): the greeting.
void TImapClient::connect() {
    // close also leaves the state at NotAuthenticated, on which the rest relies. What the last
    // server said is cleared next, so its capabilities cannot be taken for those of the new one.
    close();
    m_greeting = {};
    m_loginResult = {};
    m_capabilities.clear();
    m_enabled.clear();
    // This stands outside the try: if open throws, no new connection has been stored and close has
    // already put the state right.
    m_connection = m_factory->open(m_endpoint);
    m_framer.setConnection(m_connection.get());
    try {
        m_framer.startCommand(m_endpoint.readTimeoutSeconds);
        // allowanceFor reads m_running, and a kind left over from an earlier command would give
        // the greeting the wrong limits.
        m_running = Kind::Other;
        const QByteArray frame = m_framer.next();
        TImapResponse greeting = parse(frame);
        const bool isGreeting = greeting.type == TImapResponse::Type::Untagged &&
                                (greeting.status == TImapResponse::Status::Ok ||
                                 greeting.status == TImapResponse::Status::Preauth ||
                                 greeting.status == TImapResponse::Status::Bye);
        if (!isGreeting)
            throw TImapParser::grammarError("expected a greeting", frame, 0);
        m_greeting = std::move(greeting);
        if (m_greeting.status == TImapResponse::Status::Bye)
            raise(QCoreApplication::translate("Stowbox", "The server %1 refused the connection: %2")
                      .arg(m_endpoint.describe(), QString::fromUtf8(m_greeting.humanText())),
                  TErrorKind::ekRefused, m_greeting.humanText());
        m_nextTag = 1;
        // A greeting may carry a CAPABILITY code; absorb stores the list, and authenticateOAuth
        // then need not ask for it.
        absorb(m_greeting, Kind::Other);
        if (m_greeting.status == TImapResponse::Status::Preauth)
            setState(State::Authenticated);
    } catch (...) {
        closeSocket();
        setState(State::NotAuthenticated);
        throw;
    }
}

// A LOGIN answered with NO or BAD does not throw here: the state stays NotAuthenticated,
// CAPABILITY is still asked and the method returns false. After a PREAUTH greeting the credentials
// are not sent and the result is true. Exceptions close the connection before they reach the
// caller.
bool TImapClient::connectAndLogin(const QString& user, const QString& password) {
    connect();
    try {
        if (m_state == State::NotAuthenticated)
            login(user, password);
        refreshCapabilities();
    } catch (...) {
        close();
        throw;
    }
    return m_state == State::Authenticated;
}

void TImapClient::connectAndSignIn(const QString& user, const QByteArray& accessToken) {
    connect();
    try {
        if (m_state == State::NotAuthenticated) {
            const TImapResult result = authenticateOAuth(user, accessToken);
            // Unlike connectAndLogin, a refused sign-in throws. The status in brackets is the one
            // answerSasl took from the error challenge, and it is left out when there was none.
            // authenticateOAuth fills m_sasl before it sends the command, so it is set whenever a
            // result comes back.
            if (!result.ok()) {
                const QString status =
                    m_sasl->status.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_sasl->status);
                raise(QCoreApplication::translate("Stowbox",
                                                  "The IMAP server %1 refused the sign-in of \"%2\"%3: %4.")
                          .arg(m_endpoint.describe(), user, status,
                               QCoreApplication::translate("Stowbox", OAuthRefusedText)),
                      TErrorKind::ekLoginRefused, result.text());
            }
        }
        refreshCapabilities();
    } catch (...) {
        close();
        throw;
    }
}

// RFC 3501 section 7.1: a server may send its capabilities after the login with the tagged OK
// of LOGIN or AUTHENTICATE; asking again would only cost a round trip.
void TImapClient::refreshCapabilities() {
    // absorb stored the list while the tagged OK was being read, so m_capabilities is current.
    // Capabilities that came in an untagged response before that OK do not count here and are
    // asked for again.
    if (m_state == State::Authenticated && m_loginResult.ok() && m_loginResult.tagged.code == "CAPABILITY")
        return;
    capability();
}

void TImapClient::close() noexcept {
    // After drop this is false, so no LOGOUT goes out on a broken stream. A LOGOUT that succeeds
    // has already closed the socket and reset the state in run; the two calls below cover the
    // cases where it failed or was not sent.
    if (isConnected()) {
        try {
            logout();
        } catch (...) {
            // The connection goes away in any case.
        }
    }
    closeSocket();
    setState(State::NotAuthenticated);
}

void TImapClient::requireState(Needs needs) const {
    // Dropped fails every need, Needs::Connection included. Selected also satisfies
    // Needs::Authenticated, so a mailbox can be created or another one selected while one is open.
    bool allowed = m_state != State::Dropped;
    switch (needs) {
    case Needs::Connection:
        break;
    case Needs::NotAuthenticated:
        allowed = allowed && m_state == State::NotAuthenticated;
        break;
    case Needs::Authenticated:
        allowed = allowed && (m_state == State::Authenticated || m_state == State::Selected);
        break;
    case Needs::Selected:
        allowed = allowed && m_state == State::Selected;
        break;
    }
    if (!allowed) {
        // After a refused LOGIN this is how the refusal surfaces; the kind says so.
        const TImapResponse::Status login = m_loginResult.tagged.status;
        // Both parts are needed: the stored login result alone would blame an old refusal for a
        // state error that happens after a later sign-in by other means, such as PREAUTH.
        const bool loginRefused = m_state == State::NotAuthenticated &&
                                  (login == TImapResponse::Status::No || login == TImapResponse::Status::Bad);
        raise(QCoreApplication::translate("Stowbox", StateErrorText).arg(stateName(m_state)),
              loginRefused ? TErrorKind::ekLoginRefused : TErrorKind::ekInternal,
              loginRefused ? m_loginResult.text() : QByteArray());
    }
    // The state alone does not prove that there is a connection: after close it is
    // NotAuthenticated with no socket.
    if (!m_connection)
        raise(QCoreApplication::translate("Stowbox", "Not connected to the IMAP server %1.")
                  .arg(m_endpoint.describe()),
              TErrorKind::ekConnection);
}

// Checks the state, exchanges the command and then applies what its kind means for the session. NO
// and BAD come back as ordinary results for the caller to test with ok(). Exceptions from the
// exchange drop the connection first, while a search result refused further down throws and leaves
// the connection open.
TImapResult TImapClient::run(const TImapCommand& command, Needs needs, Kind kind, const QString& mailbox) {
    requireState(needs);
    TImapResult result;
    if (kind == Kind::Select) {
        // The old mailbox's values must go before the replies are read, because absorb fills the
        // same fields from them; a reset afterwards would wipe the new values.
        m_uidValidity = 0;
        m_uidNext = 0;
        m_exists = 0;
        m_existsReported = false;
        m_highestModSeq = 0;
    }
    if (kind == Kind::Search)
        m_searchResult.clear();
    // The count of kept bytes is per command, and allowanceFor subtracts it from what a further
    // response may take.
    m_keptBytes = 0;
    try {
        // result is filled by reference, so the responses read before an exception are still there
        // when the handler below looks for a BYE.
        exchange(command, kind, result);
    } catch (const EConnectionError&) {
        // A server may close right after its BYE, before the tagged OK of LOGOUT.
        const bool byeSeen = kind == Kind::Logout && !result.untagged.isEmpty() &&
                             result.untagged.last().status == TImapResponse::Status::Bye;
        // With the BYE seen, control goes on to the Logout case below, though result then has no
        // tagged reply.
        if (!byeSeen) {
            drop();
            throw;
        }
    } catch (...) {
        drop();
        throw;
    }
    m_lastResult = result;
    switch (kind) {
    case Kind::Login:
    case Kind::Authenticate:
        // A refusal is stored as well: requireState turns it into ekLoginRefused when a later
        // command needs a login.
        m_loginResult = result;
        if (result.ok())
            setState(State::Authenticated);
        break;
    case Kind::Select:
        if (result.ok()) {
            m_selectedMailbox = mailbox;
            setState(State::Selected);
        } else if (m_state == State::Selected) {
            // RFC 3501 section 6.3.1: a failed SELECT leaves no mailbox selected.
            setState(State::Authenticated);
        }
        break;
    case Kind::Search:
        if (result.ok()) {
            // Each number names a different message of the mailbox; ranges are counted before
            // they are expanded.
            qsizetype most = m_existsReported ? qsizetype(m_exists) : MaxKeptResponses;
            const qint64 claimed = result.searchCount();
            if (claimed < 0)
                raise(QCoreApplication::translate(
                          "Stowbox", "The server %1 answered a search with a malformed ESEARCH set.")
                          .arg(m_endpoint.describe()),
                      TErrorKind::ekFormat);
            // With 10 messages known and 12 claimed, the NOOP runs first. If it brings an EXISTS
            // of 12, the search stands; if it brings nothing, most stays 10 and the answer is
            // refused. When no EXISTS was ever reported, the bound is MaxKeptResponses and no NOOP
            // is sent.
            if (claimed > most && m_existsReported) {
                // A UID SEARCH may see messages delivered since the last EXISTS (Cyrus announces
                // them only at the next command): ask for the announcement before judging.
                noop();
                // noop went through run and left its own result in m_lastResult, so the result of
                // the search is put back.
                m_lastResult = result;
                most = qsizetype(m_exists);
            }
            if (claimed > most)
                raise(QCoreApplication::translate(
                          "Stowbox", "The server %1 answered a search with %2 messages in a mailbox of %3.")
                          .arg(m_endpoint.describe())
                          .arg(claimed)
                          .arg(most),
                      TErrorKind::ekFormat);
            m_searchResult = result.searchNumbers();
        }
        break;
    case Kind::Logout:
        closeSocket();
        setState(State::NotAuthenticated);
        break;
    case Kind::Fetch:
    case Kind::List:
    case Kind::Execute:
    case Kind::Other:
        break;
    }
    return result;
}

// RFC 3501 section 2.2.1: send the command, waiting for "+" after each synchronising literal,
// then read responses up to the tagged one.
void TImapClient::exchange(const TImapCommand& command, Kind kind, TImapResult& result) {
    // Tags count up within a connection as C1, C2 and so on, and readUntil accepts just the tag of
    // the running command.
    const QByteArray tag = 'C' + QByteArray::number(m_nextTag++);
    const QList<TImapCommand::Segment> segments = command.render(tag);
    m_framer.startCommand(m_endpoint.readTimeoutSeconds);
    for (const TImapCommand::Segment& segment : segments) {
        trace(Direction::Sent, segment.traced);
        m_connection->write(segment.wire);
        // False means that the tagged reply came in place of the "+", as when the server refuses
        // the size of a literal. The segments that remain must not be sent then, because the
        // server would read them as new commands.
        if (segment.awaitsContinuation && !readUntil(tag, kind, result, true))
            return; // answered before the literal was taken
    }
    if (kind == Kind::Authenticate)
        answerSasl(tag, result);
    else
        readUntil(tag, kind, result, false);
}

// RFC 3501 section 6.2.2: every "+" gets one line; the first takes the initial response when
// SASL-IR did not carry it, a later one is the error challenge (RFC 7628 section 3.2.2).
void TImapClient::answerSasl(const QByteArray& tag, TImapResult& result) {
    // readUntil leaves the text of each "+" in m_continuation, and the loop ends with the tagged
    // reply. If SASL-IR carried the initial response, pending is empty and the first "+" is
    // already the error challenge. Otherwise up to three "+" get, in turn, the initial response,
    // the error response and "*".
    while (readUntil(tag, Kind::Authenticate, result, true)) {
        QByteArray line;
        QByteArray traced;
        if (!m_sasl->pending.isEmpty()) {
            // Taking the response out of pending makes sure it is sent once. It holds the access
            // token, so the trace gets the redacted text.
            line = std::exchange(m_sasl->pending, {});
            traced = TImapCommand::Redacted;
        } else if (++m_sasl->challenges == 1) {
            m_sasl->status = OAuthChallengeStatus(m_continuation);
            line = traced = OAuthErrorResponse(m_sasl->mechanism).toBase64();
        } else {
            line = traced = "*"; // a server that keeps asking: cancel the exchange
        }
        trace(Direction::Sent, traced);
        m_connection->write(line + "\r\n");
    }
}

// Reads responses until the tagged reply (returns false) or, when continuationEnds, until a
// continuation request (returns true).
bool TImapClient::readUntil(const QByteArray& tag, Kind kind, TImapResult& result, bool continuationEnds) {
    // The framer's allowance callback and parse both read m_running while a frame comes in, so it
    // is set before the first next().
    m_running = kind;
    for (;;) {
        const QByteArray frame = m_framer.next();
        TImapResponse response = parse(frame);
        switch (response.type) {
        case TImapResponse::Type::Continuation:
            if (continuationEnds) {
                m_continuation = response.text;
                return true;
            }
            throw TImapParser::grammarError("unexpected continuation request", frame, 0);
        case TImapResponse::Type::Tagged:
            if (response.tag != tag)
                throw TImapParser::grammarError("reply to an unknown tag, expected " + tag, frame, 0);
            // absorb reads the code and its arguments, so it must run before the response is moved
            // into the result.
            absorb(response, kind);
            result.tagged = std::move(response);
            return false;
        case TImapResponse::Type::Untagged:
            // RFC 3501 section 7.1.5: BYE outside LOGOUT means the server is going away.
            if (response.status == TImapResponse::Status::Bye && kind != Kind::Logout)
                raise(QCoreApplication::translate("Stowbox", ByeErrorText), TErrorKind::ekConnection);
            absorb(response, kind);
            // A handler gets the response after absorb has seen it, and the response is not kept,
            // so a large resynchronisation does not fill the result. The break leaves the switch
            // and not the loop, which goes on to the next frame.
            if (m_eachUntagged && kind == Kind::Select &&
                (response.name() == "FETCH" || response.name() == "VANISHED")) {
                (*m_eachUntagged)(response);
                break;
            }
            if (m_eachFetched && kind == Kind::Fetch && response.name() == "FETCH") {
                // A FETCH response that yields no message is passed over without an error. An
                // exception from the handler travels up through run, which drops the connection.
                if (const std::optional<TImapFetchedMessage> message = TImapFetchedMessage::from(response))
                    (*m_eachFetched)(*message);
                break;
            }
            if (keeps(kind, response)) {
                // The size is read first because the next call moves the response away.
                const qint64 held = response.heldBytes;
                keep(std::move(response), held, result);
            } else
                m_framer.discount(frame.size());
            break;
        }
    }
}

// Whether a command's result keeps an untagged response; what it does not keep has updated the
// state already (absorb) or is of no use to the command.
bool TImapClient::keeps(Kind kind, const TImapResponse& response) {
    // The BYE is kept because run looks for it when the server closes before the tagged OK of
    // LOGOUT.
    if (response.isStatus())
        return kind == Kind::Logout && response.status == TImapResponse::Status::Bye;
    return keepsData(kind, response.name());
}

// allowanceFor asks this too, from the head of a response, so a name accepted here gets both a
// place in the result and the larger allowance. Execute cannot know what its caller's command
// returns, so it lists what to leave out and keeps the rest.
bool TImapClient::keepsData(Kind kind, const QByteArray& name) {
    switch (kind) {
    case Kind::Search:
        return name == "SEARCH" || name == "ESEARCH";
    case Kind::Fetch:
        return name == "FETCH";
    case Kind::List:
        return name == "LIST";
    case Kind::Execute:
        return name != "EXISTS" && name != "RECENT" && name != "EXPUNGE" && name != "FLAGS" &&
               name != "CAPABILITY";
    case Kind::Other:
    case Kind::Login:
    case Kind::Authenticate:
    case Kind::Select:
    case Kind::Logout:
        break;
    }
    return false;
}

// "* 12 FETCH (", "* SEARCH 1", "C4 OK": the keyword after "*" and an optional number says
// whether the running command asked for the response.
TImapClient::TAllowance TImapClient::allowanceFor(QByteArrayView head) const {
    // For "* 12 FETCH (" p moves over the digits to 4 and over the space to 5, and end stops at
    // 10, which gives "FETCH". For "* SEARCH 1" there are no digits and the name starts at 2.
    // Tagged replies and "+" fall under the small allowance at once.
    const TAllowance unasked{UnaskedBytes, UnaskedHeldBytes};
    if (!head.startsWith("* "))
        return unasked;
    qsizetype p = 2;
    while (p < head.size() && head[p] >= '0' && head[p] <= '9')
        ++p;
    if (p > 2 && p < head.size() && head[p] == ' ')
        ++p;
    qsizetype end = p;
    while (end < head.size() && head[end] != ' ' && head[end] != '\r' && head[end] != '\n')
        ++end;
    const QByteArray name = head.sliced(p, end - p).toByteArray().toUpper();
    const bool status = name == "OK" || name == "NO" || name == "BAD" || name == "BYE" || name == "PREAUTH";
    const qint64 left = qMax<qint64>(0, TImapFramer::MaxHeldBytes - m_keptBytes);
    // fetchEachWith and fetchBody set this allowance. It bounds each response by itself and does
    // not shrink with the bytes already kept; a fetch without one shares what is left for the
    // command.
    if (m_running == Kind::Fetch && name == "FETCH" && m_fetchAllowance > 0)
        return {m_fetchAllowance, m_fetchAllowance};
    if (m_running == Kind::Select && name == "VANISHED" && m_eachUntagged) {
        const qint64 most = SearchBytesPerMessage * MaxKeptResponses + TImapFramer::HeadBytes;
        return {most, most};
    }
    // The status test is needed for Execute: keepsData turns down five names there, and OK is not
    // among them, so a status line would get the whole remainder.
    if (status || !keepsData(m_running, name))
        return unasked;
    if (m_running == Kind::Search) {
        // No more numbers than twice the messages the mailbox is known to hold (a UID SEARCH
        // may see some delivered since the last EXISTS), with room for a small mailbox to grow.
        const qint64 most = m_existsReported ? qint64(m_exists) : qint64(MaxKeptResponses);
        // A mailbox of 500 messages gets room for 2 * 500 + 1000 = 2000 numbers on the wire, and
        // an empty one for 1000. The parsed form is bounded by the remainder alone.
        return {qMin(left, SearchBytesPerMessage * (2 * most + 1000) + TImapFramer::HeadBytes), left};
    }
    return {left, left};
}

TImapResponse TImapClient::parse(const QByteArray& frame) const {
    // The head is cut to HeadBytes here as well, and qMin covers frames shorter than that, for
    // which first() would reach past the end.
    const TAllowance allowance =
        allowanceFor(QByteArrayView(frame).first(qMin<qsizetype>(frame.size(), TImapFramer::HeadBytes)));
    try {
        return TImapParser::parse(frame, allowance.held);
    } catch (const EImapTooLarge&) {
        // If the allowance was the plain remainder, the command as a whole has used up its cap and
        // the error says so. With a different allowance a single response was too large, and the
        // parser's own error goes on.
        if (allowance.held != qMax<qint64>(0, TImapFramer::MaxHeldBytes - m_keptBytes))
            throw;
        // What the command keeps has reached its cap.
        raiseKeptTooMuch();
    }
}

void TImapClient::raiseKeptTooMuch() const {
    raise(QCoreApplication::translate(
              "Stowbox", "The server %1 sent more than %2 replies or %3 MiB in answer to one command; "
                         "such answers are refused.")
              .arg(m_endpoint.describe())
              .arg(MaxKeptResponses)
              .arg(TImapFramer::MaxHeldBytes / (1024 * 1024)),
          TErrorKind::ekFormat);
}

// The bytes are added before the test, so the response that crosses the cap is not appended. The
// exception passes through run, which drops the connection.
void TImapClient::keep(TImapResponse&& response, qint64 heldBytes, TImapResult& result) {
    m_keptBytes += heldBytes;
    if (result.untagged.size() >= MaxKeptResponses || m_keptBytes > TImapFramer::MaxHeldBytes)
        raiseKeptTooMuch();
    result.untagged.append(std::move(response));
}

// What the client keeps from a response: capabilities, UIDVALIDITY, UIDNEXT, EXISTS, EXPUNGE.
void TImapClient::absorb(const TImapResponse& response, Kind kind) {
    // Runs for the greeting and for tagged and untagged replies, whether or not the result keeps
    // them. Codes that describe a mailbox count during SELECT alone, so the same code in the reply
    // to another command cannot overwrite the values of the selected mailbox. A number that cannot
    // be read becomes 0.
    if (response.isStatus()) {
        if (response.code == "CAPABILITY")
            m_capabilities = upperTexts(response.codeArgs, 0);
        else if (response.code == "UIDVALIDITY" && kind == Kind::Select && !response.codeArgs.isEmpty())
            m_uidValidity = response.codeArgs.first().text.toUInt();
        else if (response.code == "UIDNEXT" && kind == Kind::Select && !response.codeArgs.isEmpty())
            m_uidNext = response.codeArgs.first().text.toUInt();
        else if (response.code == "HIGHESTMODSEQ" && kind == Kind::Select && !response.codeArgs.isEmpty())
            m_highestModSeq = response.codeArgs.first().text.toULongLong();
        else if (response.code == "NOMODSEQ" && kind == Kind::Select)
            m_highestModSeq = 0;
        return;
    }
    if (response.type != TImapResponse::Type::Untagged)
        return;
    const QByteArray name = response.name();
    if (name == "CAPABILITY") {
        m_capabilities = upperTexts(response.data, 1);
    } else if (name == "EXISTS") {
        if (const std::optional<quint32> n = response.number()) {
            m_exists = *n;
            m_existsReported = true;
        }
    } else if (name == "EXPUNGE") {
        // Without the test an EXPUNGE on a count of 0 would wrap it to 4294967295 and lift the
        // bound on search results.
        if (m_exists > 0)
            --m_exists;
    } else if (name == "ENABLED") {
        m_enabled += upperTexts(response.data, 1);
    } else if (name == "VANISHED" && response.data.size() == 2 && response.data[1].isText()) {
        // RFC 7162 section 3.2.10: with QRESYNC enabled, expunges come as VANISHED (EARLIER only
        // answers a SELECT, about messages the client never counted).
        qint64 gone = 0;
        // With (EARLIER) the response has a third element and does not get here. The set
        // "41,43:116,118" counts 1 + 74 + 1 = 76 messages gone; a malformed set counts none. The
        // sum is signed and 64 bits wide, so a set larger than the mailbox ends at 0 and does not
        // wrap.
        if (const auto ranges = ParseSequenceSet(response.data[1].text)) {
            for (const auto& [low, high] : *ranges)
                gone += qint64(high) - low + 1;
        }
        m_exists = quint32(qMax<qint64>(0, qint64(m_exists) - gone));
    }
}

// RFC 3501 section 6.2.3.
TImapResult TImapClient::login(const QString& user, const QString& password) {
    return run(TImapCommand("LOGIN").string(user.toUtf8(), true).string(password.toUtf8(), true),
               Needs::NotAuthenticated, Kind::Login);
}

// RFC 3501 section 6.2.2 with RFC 4959 (SASL-IR), RFC 7628 (OAUTHBEARER) and XOAUTH2.
TImapResult TImapClient::authenticateOAuth(const QString& user, const QByteArray& accessToken) {
    // run checks the state again, but here the check has to come before capability sends anything.
    requireState(Needs::NotAuthenticated);
    if (m_capabilities.isEmpty())
        capability();
    QByteArrayList offered;
    for (const QByteArray& c : m_capabilities)
        if (c.startsWith("AUTH="))
            offered << c.mid(5);
    const std::optional<TOAuthMechanism> mechanism = ChooseOAuthMechanism(offered);
    // This is thrown before the access token is used, so a server without a known mechanism does
    // not receive it.
    if (!mechanism)
        raise(QCoreApplication::translate(
                  "Stowbox", "The IMAP server %1 does not offer sign-in with OAuth 2.0 (OAUTHBEARER or "
                             "XOAUTH2); use a password for this account.")
                  .arg(m_endpoint.describe()),
              TErrorKind::ekRefused);
    const QByteArray initial =
        OAuthInitialResponse(*mechanism, user, accessToken, m_endpoint.host, m_endpoint.port).toBase64();
    TImapCommand command("AUTHENTICATE");
    command.atom(OAuthMechanismName(*mechanism));
    // answerSasl reads this during the exchange, so it is set before run. With SASL-IR the
    // response travels in the command itself; without it the response waits in pending for the
    // first "+".
    m_sasl = TSaslExchange{*mechanism, {}, 0, {}};
    if (hasCapability("SASL-IR"))
        command.atom(initial, true);
    else
        m_sasl->pending = initial;
    return run(command, Needs::NotAuthenticated, Kind::Authenticate);
}

// RFC 3501 section 6.1.1.
TImapResult TImapClient::capability() {
    // The list is to be read from m_capabilities, where absorb puts it: keepsData accepts
    // CAPABILITY for no kind, so the returned result does not hold it.
    return run(TImapCommand("CAPABILITY"), Needs::Connection);
}

// RFC 3501 section 6.1.2.
TImapResult TImapClient::noop() {
    return run(TImapCommand("NOOP"), Needs::Connection);
}

// RFC 3501 section 6.1.3.
TImapResult TImapClient::logout() {
    return run(TImapCommand("LOGOUT"), Needs::Connection, Kind::Logout);
}

// RFC 3501 section 6.3.1.
TImapResult TImapClient::select(const QString& mailbox) {
    return run(TImapCommand("SELECT").mailbox(mailbox), Needs::Authenticated, Kind::Select, mailbox);
}

// RFC 7162 section 3.1.8 (CONDSTORE) and 3.2.5 (QRESYNC): SELECT with parameters.
TImapResult TImapClient::select(const QString& mailbox, const TImapCommand& parameters,
                                const TUntaggedHandler& each) {
    // The pointer refers to the caller's handler, so it must be put back on return and on an
    // exception alike. Restoring the earlier value, not null, keeps a surrounding call's handler
    // in place. While it is set, allowanceFor also grants VANISHED its large allowance.
    const TUntaggedHandler* const outer = std::exchange(m_eachUntagged, &each);
    try {
        TImapResult result = run(TImapCommand("SELECT").mailbox(mailbox).append(parameters),
                                 Needs::Authenticated, Kind::Select, mailbox);
        m_eachUntagged = outer;
        return result;
    } catch (...) {
        m_eachUntagged = outer;
        throw;
    }
}

// RFC 5161 section 3.1.
TImapResult TImapClient::enable(QByteArrayView extension) {
    // An OK does not prove that the extension is on; isEnabled looks in m_enabled, which absorb
    // fills from the ENABLED response.
    return run(TImapCommand("ENABLE").atom(extension), Needs::Authenticated);
}

// RFC 3501 section 6.3.3.
TImapResult TImapClient::create(const QString& mailbox) {
    return run(TImapCommand("CREATE").mailbox(mailbox), Needs::Authenticated);
}

// RFC 3501 section 6.3.4.
TImapResult TImapClient::deleteMailbox(const QString& mailbox) {
    return run(TImapCommand("DELETE").mailbox(mailbox), Needs::Authenticated);
}

// RFC 3501 section 6.3.5.
TImapResult TImapClient::rename(const QString& from, const QString& to) {
    return run(TImapCommand("RENAME").mailbox(from).mailbox(to), Needs::Authenticated);
}

// RFC 3501 section 6.3.8.
TImapResult TImapClient::list(const QString& reference, const QString& pattern) {
    return run(TImapCommand("LIST").mailbox(reference).listPattern(pattern), Needs::Authenticated,
               Kind::List);
}

// RFC 3501 section 6.4.4.
TImapResult TImapClient::search(const TImapCommand& criteria, QByteArrayView charset) {
    TImapCommand command("SEARCH");
    // CHARSET has to stand before the criteria, so those are appended last.
    if (!charset.isEmpty())
        command.atom("CHARSET").atom(charset);
    return run(command.append(criteria), Needs::Selected, Kind::Search);
}

// RFC 3501 section 6.4.8.
TImapResult TImapClient::uidSearch(const TImapCommand& criteria, QByteArrayView charset) {
    // The numbers found here are UIDs, while search finds sequence numbers; both end up in
    // m_searchResult, so the caller must remember which command ran last.
    TImapCommand command("UID SEARCH");
    if (!charset.isEmpty())
        command.atom("CHARSET").atom(charset);
    return run(command.append(criteria), Needs::Selected, Kind::Search);
}

// RFC 3501 section 6.4.5.
TImapResult TImapClient::fetch(QByteArrayView sequenceSet, QByteArrayView items) {
    // The replies stay in the result and count against the command's cap; fetchEach hands them on
    // one by one.
    return run(TImapCommand("FETCH").atom(sequenceSet).atom(items), Needs::Selected, Kind::Fetch);
}

// RFC 3501 section 6.4.8.
TImapResult TImapClient::uidFetch(QByteArrayView uidSet, QByteArrayView items) {
    return run(TImapCommand("UID FETCH").atom(uidSet).atom(items), Needs::Selected, Kind::Fetch);
}

// RFC 3501 section 6.4.5.
TImapResult TImapClient::fetchEach(QByteArrayView sequenceSet, QByteArrayView items,
                                   const TFetchedHandler& each, qint64 maxReplyBytes) {
    return fetchEachWith(TImapCommand("FETCH").atom(sequenceSet).atom(items), each, maxReplyBytes);
}

// RFC 3501 section 6.4.8 and RFC 7162 section 3.1.4 (the CHANGEDSINCE modifier).
TImapResult TImapClient::uidFetchEach(QByteArrayView uidSet, QByteArrayView items,
                                      const TFetchedHandler& each, qint64 maxReplyBytes,
                                      QByteArrayView modifiers) {
    TImapCommand command("UID FETCH");
    command.atom(uidSet).atom(items);
    if (!modifiers.isEmpty())
        command.atom(modifiers);
    return fetchEachWith(command, each, maxReplyBytes);
}

TImapResult TImapClient::fetchEachWith(const TImapCommand& command, const TFetchedHandler& each,
                                       qint64 maxReplyBytes) {
    // Handler and allowance hold for one command and are restored on both ways out. maxReplyBytes
    // bounds each response, not their sum, and is cut to MaxHeldBytes. The returned result has no
    // FETCH data, since readUntil gave it to the handler.
    const TFetchedHandler* const outer = std::exchange(m_eachFetched, &each);
    const qint64 outerAllowance =
        std::exchange(m_fetchAllowance, qMin(maxReplyBytes, TImapFramer::MaxHeldBytes));
    try {
        TImapResult result = run(command, Needs::Selected, Kind::Fetch);
        m_eachFetched = outer;
        m_fetchAllowance = outerAllowance;
        return result;
    } catch (...) {
        m_eachFetched = outer;
        m_fetchAllowance = outerAllowance;
        throw;
    }
}

// RFC 3501 section 6.4.5, BODY[section] and BODY.PEEK[section].
TImapResult TImapClient::fetchBody(QByteArrayView set, QByteArrayView section, TImapBodySink& sink, bool uid,
                                   bool peek) {
    const QByteArray items = QByteArray(peek ? "(BODY.PEEK[" : "(BODY[") + section.toByteArray() + "])";
    const TImapCommand command = TImapCommand(uid ? "UID FETCH" : "FETCH").atom(set).atom(items);
    bool single = false;
    // "12" converts and gives the guard one message to insist on. "12:14" or "3,5" does not, and
    // the guard then gets 0 and accepts the section from several messages.
    const quint32 number = set.toByteArray().toUInt(&single);
    TImapBodyGuard guard(sink, section, single ? number : 0, uid, m_endpoint.describe());
    TImapResult result;
    {
        // The inner block takes the guard off the framer before settle runs, which works on the
        // finished result alone.
        SinkScope scope(m_framer, &guard);
        const qint64 outerAllowance = std::exchange(m_fetchAllowance, BodyReplyBytes);
        try {
            result = run(command, Needs::Selected, Kind::Fetch);
        } catch (...) {
            m_fetchAllowance = outerAllowance;
            throw;
        }
        m_fetchAllowance = outerAllowance;
    }
    try {
        // settle runs after run has returned, so the drop in run does not cover it and a refusal
        // has to drop the connection here.
        guard.settle(result);
    } catch (...) {
        drop();
        throw;
    }
    return result;
}

// RFC 3501 section 6.4.7.
TImapResult TImapClient::copy(QByteArrayView sequenceSet, const QString& mailbox) {
    return run(TImapCommand("COPY").atom(sequenceSet).mailbox(mailbox), Needs::Selected);
}

// RFC 3501 section 6.4.8.
TImapResult TImapClient::uidCopy(QByteArrayView uidSet, const QString& mailbox) {
    return run(TImapCommand("UID COPY").atom(uidSet).mailbox(mailbox), Needs::Selected);
}

// RFC 3501 section 6.4.6.
TImapResult TImapClient::store(QByteArrayView sequenceSet, QByteArrayView item, QByteArrayView flags) {
    return run(TImapCommand("STORE").atom(sequenceSet).atom(item).atom(flags), Needs::Selected);
}

// RFC 3501 section 6.4.8.
TImapResult TImapClient::uidStore(QByteArrayView uidSet, QByteArrayView item, QByteArrayView flags) {
    return run(TImapCommand("UID STORE").atom(uidSet).atom(item).atom(flags), Needs::Selected);
}

// RFC 6851 section 3.
TImapResult TImapClient::uidMove(QByteArrayView uidSet, const QString& mailbox) {
    // The server reports moved messages with EXPUNGE or VANISHED, and absorb takes them off
    // m_exists.
    return run(TImapCommand("UID MOVE").atom(uidSet).mailbox(mailbox), Needs::Selected);
}

// RFC 4315 section 2.1.
TImapResult TImapClient::uidExpunge(QByteArrayView uidSet) {
    return run(TImapCommand("UID EXPUNGE").atom(uidSet), Needs::Selected);
}

// RFC 3501 section 6.3.11.
TImapResult TImapClient::append(const QString& mailbox, QByteArrayView flags, QByteArrayView message) {
    TImapCommand command("APPEND");
    command.mailbox(mailbox);
    // The flags are optional and stand between the mailbox and the literal, so an empty value must
    // add no atom at all.
    if (!flags.isEmpty())
        command.atom(flags);
    return run(command.literal(message), Needs::Authenticated);
}

// RFC 2177 section 3: IDLE, untagged updates while the server waits, then DONE.
bool TImapClient::idle(int msecs) {
    // Works outside run because the wait comes between two reads of one command, so it does its
    // own state check and its own drop. True means that an EXISTS ended the wait; false means that
    // the time ran out or the server refused IDLE.
    requireState(Needs::Selected);
    // QDeadlineTimer takes a negative time as forever, so it is raised to 0.
    const QDeadlineTimer deadline(qMax(0, msecs));
    TImapResult result;
    bool news = false;
    try {
        const QByteArray tag = 'C' + QByteArray::number(m_nextTag++);
        // Idling is quiet by design; the rate rule starts after the wait.
        m_framer.startCommand(qMax(0, msecs) / 1000 + m_endpoint.readTimeoutSeconds);
        for (const TImapCommand::Segment& segment : TImapCommand("IDLE").render(tag)) {
            trace(Direction::Sent, segment.traced);
            m_connection->write(segment.wire);
        }
        // A tagged reply in place of "+" means the server is not idling, so DONE must not be sent.
        if (!readUntil(tag, Kind::Other, result, true)) {
            m_lastResult = result;
            return false;
        }
        // Bytes the framer already holds do not make the socket readable again, so they are asked
        // for first; otherwise a response that came along with the "+" could sit there until the
        // deadline.
        while (!news &&
               (m_framer.hasBuffered() || m_connection->waitForReadable(int(deadline.remainingTime())))) {
            const QByteArray frame = m_framer.next();
            TImapResponse response = parse(frame);
            if (response.type != TImapResponse::Type::Untagged)
                throw TImapParser::grammarError("only untagged data may come during IDLE", frame, 0);
            if (response.status == TImapResponse::Status::Bye)
                raise(QCoreApplication::translate("Stowbox", ByeErrorText), TErrorKind::ekConnection);
            absorb(response, Kind::Other);
            // Other updates, such as EXPUNGE, are absorbed and the wait goes on.
            news = response.name() == "EXISTS";
            // A server that sends without pause would keep the loop condition true, so the
            // deadline is tested after each response as well.
            if (deadline.hasExpired())
                break;
        }
        trace(Direction::Sent, "DONE");
        m_connection->write("DONE\r\n");
        // An EXISTS that arrives between DONE and the tagged reply still updates m_exists but does
        // not change the return value.
        readUntil(tag, Kind::Other, result, false);
    } catch (...) {
        drop();
        throw;
    }
    m_lastResult = result;
    return news;
}

TImapResult TImapClient::execute(const TImapCommand& command, Needs needs) {
    // run changes no connection state for this kind. A LOGIN, SELECT or LOGOUT sent this way would
    // leave m_state behind the server's, so those need their own methods.
    return run(command, needs, Kind::Execute);
}
