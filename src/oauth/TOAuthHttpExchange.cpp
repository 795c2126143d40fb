/*
 * Sends one form POST over a socket and parses the HTTP/1.1 answer by hand as a state machine.
 * Post() writes the request and blocks in a local event loop; socket signals then run
 * OnReadable(), which moves bytes into FIn, and TakeHead() and TakeBody() consume them while FPart
 * records what comes next. Finish() and Fail() end the exchange, and the first of them to run
 * decides the result. A timer enforces the minimum rate meanwhile. Nothing resets the state, so an
 * object serves a single Post().
 */
#include "oauth/TOAuthHttpExchange.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

// How often the rate is checked once the grace time is over.
constexpr int RateCheckMs = 200;
// What the socket reads ahead of the parser.
constexpr qint64 ReadAhead = 64 * 1024;
// A chunk-size line: hex digits and perhaps an extension.
constexpr qsizetype MaxChunkLine = 256;

} // namespace

TOAuthHttpExchange::TOAuthHttpExchange(QUrl url, int readTimeoutSeconds)
    : FUrl(std::move(url)), FGraceMs(qint64(qMax(1, readTimeoutSeconds)) * 1000) {
    // Qt's default is an unlimited read buffer; the cap keeps a fast server from filling memory
    // before the parser has checked its bounds.
    FSocket.setReadBufferSize(ReadAhead);
    connect(&FSocket, &QSslSocket::readyRead, this, &TOAuthHttpExchange::OnReadable);
    connect(&FSocket, &QSslSocket::disconnected, this, &TOAuthHttpExchange::OnClosed);
    connect(&FSocket, &QSslSocket::errorOccurred, this, &TOAuthHttpExchange::OnError);
    connect(&FTick, &QTimer::timeout, this, &TOAuthHttpExchange::CheckRate);
    // The first shot comes after the grace time; CheckRate() then restarts the timer at its own
    // shorter interval.
    FTick.setSingleShot(true);
}

// The address as shown in messages, without the query and user info, which can carry credentials.
QString TOAuthHttpExchange::Where() const {
    return FUrl.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

bool TOAuthHttpExchange::Post(const QByteArray& body) {
    const bool tls = FUrl.scheme() == QLatin1String("https");
    QByteArray target = FUrl.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (FUrl.hasQuery())
        target += '?' + FUrl.query(QUrl::FullyEncoded).toUtf8();
    // The answer is parsed as plain bytes, so identity asks the server not to compress it.
    // Connection: close announces that no second request follows, which also suits a body that
    // ends with the connection.
    const QByteArray request =
        "POST " + target +
        " HTTP/1.1\r\nHost: " + FUrl.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toUtf8() +
        "\r\nContent-Type: application/x-www-form-urlencoded\r\nAccept: application/json\r\n"
        "Accept-Encoding: identity\r\nConnection: close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // The clock starts before connecting, so the time for name lookup, connection and TLS counts
    // against the rate too.
    FClock.start();
    FTick.start(int(FGraceMs));
    if (tls)
        FSocket.connectToHostEncrypted(FUrl.host(), quint16(FUrl.port(443)));
    else
        FSocket.connectToHost(FUrl.host(), quint16(FUrl.port(80)));
    // Written once the connection (and TLS) is up.
    FSocket.write(request);
    QEventLoop loop;
    FLoop = &loop;
    // A failure signalled before FLoop was set had no loop to quit. Entering the loop after that
    // would wait for an end that has already happened.
    if (FPart != TPart::tpDone && !FFailure)
        loop.exec();
    // The loop is a local of this method, and Fail() and Finish() call through the pointer, so it
    // must not outlive the wait. Once an outcome is set, OnClosed() ignores the disconnect that
    // abort() may signal.
    FLoop = nullptr;
    FTick.stop();
    FSocket.abort();
    return !FFailure;
}

void TOAuthHttpExchange::OnReadable() {
    while (FSocket.bytesAvailable() > 0 && FPart != TPart::tpDone && !FFailure) {
        const QByteArray bytes = FSocket.read(ReadAhead);
        // Counts the raw bytes, head and chunk framing included; CheckRate() measures these and
        // not the size of the body.
        FReceived += bytes.size();
        FAnswered = true;
        FIn += bytes;
        if (FPart == TPart::tpHead && !TakeHead())
            return;
        // The read that completed the head may already hold the start of the body, so the body is
        // parsed in the same pass.
        if (FPart != TPart::tpHead && !TakeBody())
            return;
    }
}

// The status line and the header fields; false while incomplete or after a failure.
bool TOAuthHttpExchange::TakeHead() {
    // Repeats only for interim answers, whose heads are dropped one by one. FHeadBytes keeps
    // adding up across them, so an endless row of them still meets the limit.
    for (;;) {
        const qsizetype end = FIn.indexOf("\r\n\r\n");
        // With FHeadBytes at 0, a blank line at offset 16380 makes a head of 16384 bytes and
        // passes; at 16381 it is too long. FIn then holds at least end + 4 bytes, so the inner
        // test reports it. Without a blank line and under the limit, the method just waits for
        // more.
        if (end < 0 || FHeadBytes + end + 4 > MaxHeadBytes) {
            if (FHeadBytes + FIn.size() > MaxHeadBytes)
                Fail(TErrorKind::ekFormat,
                     QCoreApplication::translate(
                         "Stowbox", "The sign-in server %1 sent a head of more than %2 KiB, which no OAuth "
                                    "answer needs, so the sign-in was given up.")
                         .arg(Where())
                         .arg(MaxHeadBytes / 1024));
            return false;
        }
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
        // removes below.
        const QList<QByteArray> lines = FIn.left(end).split('\n');
        FHeadBytes += end + 4;
        FIn.remove(0, end + 4);
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        bool number = false;
        // "HTTP/1.1 200 OK" gives 200. With no second word, value(1) is empty, the conversion
        // fails and the answer is refused.
        FStatus = status.value(1).toInt(&number);
        if (!status.first().startsWith("HTTP/1.") || !number || FStatus < 100 || FStatus > 599) {
            Fail(TErrorKind::ekFormat,
                 QCoreApplication::translate("Stowbox", "The sign-in server %1 did not answer in HTTP.")
                     .arg(Where()));
            return false;
        }
        // An interim answer (100 Continue): the real one follows.
        if (FStatus < 200)
            continue;
        // Stays -1 when there is no Content-Length, which differs from a declared length of 0.
        qint64 length = -1;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "transfer-encoding")
                chunked = value.endsWith("chunked");
            else if (name == "content-length")
                length = value.toLongLong(&number);
            if (name == "content-length" && (!number || length < 0)) {
                Fail(TErrorKind::ekFormat,
                     QCoreApplication::translate("Stowbox",
                                                 "The sign-in server %1 sent a damaged Content-Length.")
                         .arg(Where()));
                return false;
            }
        }
        // Chunked coding takes precedence over a Content-Length, as HTTP/1.1 requires. A declared
        // length of 262144 bytes is still accepted, while a larger one fails before any of the
        // body reaches FBody. With neither field, only the closing of the connection marks the
        // end.
        if (chunked) {
            FPart = TPart::tpChunkSize;
        } else if (FStatus == 204 || FStatus == 304 || length == 0) {
            Finish();
        } else if (length > MaxAnswerBytes) {
            TooLarge();
            return false;
        } else if (length > 0) {
            FLeft = length;
            FPart = TPart::tpSized;
        } else {
            FPart = TPart::tpToClose;
        }
        return true;
    }
}

// Takes one line without its CRLF from FIn. False means either that the line is incomplete or that
// it failed, so callers return !FFailure to tell the two apart.
bool TOAuthHttpExchange::TakeLine(QByteArray& line) {
    const qsizetype end = FIn.indexOf("\r\n");
    if (end < 0 || end > MaxChunkLine) {
        if (FIn.size() > MaxChunkLine)
            Fail(TErrorKind::ekFormat,
                 QCoreApplication::translate("Stowbox",
                                             "The sign-in server %1 sent a damaged chunk of its answer.")
                     .arg(Where()));
        return false;
    }
    line = FIn.left(end);
    FIn.remove(0, end + 2);
    return true;
}

// As much of the body as has arrived; false after a failure.
bool TOAuthHttpExchange::TakeBody() {
    // Runs until the input is used up, the body is complete or something failed. For "5", "hello",
    // "0" and an empty line, each ended by CRLF, FPart goes from tpChunkSize to tpChunkData,
    // tpChunkEnd, tpChunkSize, tpTrailer and tpDone.
    while (!FFailure && FPart != TPart::tpDone) {
        QByteArray line;
        switch (FPart) {
        case TPart::tpSized:
        case TPart::tpChunkData: {
            if (FIn.isEmpty())
                return true;
            // FIn can hold more than this chunk, such as the next size line, so no more than FLeft
            // is taken. If 100 bytes are due and 60 are here, FLeft becomes 40 and the next round
            // returns to wait.
            const qsizetype take = qsizetype(qMin<qint64>(FLeft, FIn.size()));
            AddBody(FIn.left(take));
            FIn.remove(0, take);
            FLeft -= take;
            if (FLeft > 0)
                break;
            if (FPart == TPart::tpSized)
                Finish();
            else
                FPart = TPart::tpChunkEnd;
            break;
        }
        // This state cannot see its own end; OnClosed() calls Finish() for it.
        case TPart::tpToClose:
            AddBody(FIn);
            FIn.clear();
            return !FFailure;
        case TPart::tpChunkSize: {
            if (!TakeLine(line))
                return !FFailure;
            bool number = false;
            // A size line may carry an extension after a semicolon: "1a;x=y" is cut to "1a", which
            // is 26 bytes in hexadecimal.
            if (const qsizetype extension = line.indexOf(';'); extension >= 0)
                line.truncate(extension);
            FLeft = line.trimmed().toLongLong(&number, 16);
            if (!number || FLeft < 0)
                Fail(TErrorKind::ekFormat,
                     QCoreApplication::translate("Stowbox",
                                                 "The sign-in server %1 sent a damaged chunk of its answer.")
                         .arg(Where()));
            else if (FBody.size() + FLeft > MaxAnswerBytes)
                TooLarge();
            else
                FPart = FLeft == 0 ? TPart::tpTrailer : TPart::tpChunkData;
            break;
        }
        case TPart::tpChunkEnd:
            if (!TakeLine(line))
                return !FFailure;
            FPart = TPart::tpChunkSize;
            break;
        case TPart::tpTrailer:
            if (!TakeLine(line))
                return !FFailure;
            // Trailer lines draw on the same allowance as the head, with 2 bytes for the CRLF, so
            // a server cannot send them without end.
            FHeadBytes += line.size() + 2;
            if (FHeadBytes > MaxHeadBytes)
                TooLarge();
            else if (line.isEmpty())
                Finish();
            break;
        // OnReadable() calls this method only after the head is taken. Entering with tpHead would
        // loop forever, as nothing here changes that state.
        case TPart::tpHead:
        case TPart::tpDone:
            break;
        }
    }
    return !FFailure;
}

// This is the bound on a body that ends by closing, since its size is not known beforehand. A
// piece that would pass the limit is dropped whole.
void TOAuthHttpExchange::AddBody(const QByteArray& bytes) {
    if (FBody.size() + bytes.size() > MaxAnswerBytes)
        return TooLarge();
    FBody += bytes;
}

void TOAuthHttpExchange::TooLarge() {
    Fail(TErrorKind::ekFormat,
         QCoreApplication::translate(
             "Stowbox", "The sign-in server %1 sent an answer of more than %2 KiB, which no OAuth answer "
                        "needs, so the sign-in was given up.")
             .arg(Where())
             .arg(MaxAnswerBytes / 1024));
}

void TOAuthHttpExchange::OnClosed() {
    // Bytes may still wait in the socket when it closes; they must be parsed first, or a complete
    // answer could be reported as cut off.
    OnReadable();
    if (FPart == TPart::tpDone || FFailure)
        return;
    if (FPart == TPart::tpToClose)
        return Finish();
    Fail(TErrorKind::ekConnection,
         FAnswered
             ? QCoreApplication::translate(
                   "Stowbox", "The sign-in server %1 closed the connection before its answer was complete.")
                   .arg(Where())
             : QCoreApplication::translate("Stowbox",
                                           "The sign-in server %1 closed the connection without answering.")
                   .arg(Where()));
}

void TOAuthHttpExchange::OnError() {
    if (FSocket.error() == QAbstractSocket::RemoteHostClosedError)
        return; // OnClosed decides
    // The kind tells the caller how far the exchange got: ekConnection once a byte came back,
    // ekUnreachable before that, which includes a failed name lookup or TLS handshake.
    if (FAnswered || FPart == TPart::tpDone)
        return Fail(
            TErrorKind::ekConnection,
            QCoreApplication::translate("Stowbox", "The connection to the sign-in server %1 failed: %2.")
                .arg(Where(), FSocket.errorString()));
    Fail(TErrorKind::ekUnreachable,
         QCoreApplication::translate("Stowbox", "Cannot reach the authorization server %1: %2")
             .arg(Where(), FSocket.errorString()));
}

void TOAuthHttpExchange::CheckRate() {
    const qint64 elapsedMs = FClock.elapsed();
    // Both sides are scaled by 1000 to stay in whole numbers. With a ReadTimeout of 120 the first
    // check needs 1024 * 120 = 122880 bytes; a short answer that is complete by then has already
    // stopped the timer.
    if (FReceived * 1000 < MinimumBytesPerSecond * elapsedMs)
        return Fail(TErrorKind::ekConnection,
                    QCoreApplication::translate(
                        "Stowbox",
                        "The sign-in server %1 did not answer in time: %2 bytes in %3 seconds; after "
                        "the first %4 seconds (ReadTimeout) an answer must arrive at %5 bytes per "
                        "second or more on average.")
                        .arg(Where())
                        .arg(FReceived)
                        .arg(elapsedMs / 1000)
                        .arg(FGraceMs / 1000)
                        .arg(MinimumBytesPerSecond));
    FTick.start(RateCheckMs);
}

void TOAuthHttpExchange::Fail(TErrorKind kind, const QString& message) {
    // The first outcome stands: a later error neither replaces the message nor spoils a complete
    // answer.
    if (FFailure || FPart == TPart::tpDone)
        return;
    FFailure = TFailure{kind, message};
    if (FLoop)
        FLoop->quit();
}

void TOAuthHttpExchange::Finish() {
    FPart = TPart::tpDone;
    if (FLoop)
        FLoop->quit();
}
