#pragma once

#include "base/EStowboxError.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <optional>

// One HTTP/1.1 POST to an authorization server and its answer, read as it arrives so the bounds
// hold before memory is spent: a head of at most MaxHeadBytes, a body of at most MaxAnswerBytes
// (whether sized, chunked or ended by closing), and the read time-out's minimum rate.
// Blocks in a local event loop, so a window stays drawn meanwhile.
class TOAuthHttpExchange : public QObject {
    Q_OBJECT

public:
    // Token and device answers are a few hundred bytes; this leaves room for any real one.
    static constexpr qint64 MaxAnswerBytes = 256 * 1024;
    static constexpr qint64 MaxHeadBytes = 16 * 1024;
    // As for IMAP and SMTP: once a request has run for the read time-out, its answer must have
    // arrived at this many bytes per second on average.
    static constexpr qint64 MinimumBytesPerSecond = 1024;

    struct TFailure {
        TErrorKind Kind;
        QString Message;
    };

    TOAuthHttpExchange(QUrl url, int readTimeoutSeconds);

    // Sends body as application/x-www-form-urlencoded; false (and Failure()) when no whole answer
    // within the bounds came back.
    bool Post(const QByteArray& body);
    int Status() const { return FStatus; }
    const QByteArray& Body() const { return FBody; }
    const std::optional<TFailure>& Failure() const { return FFailure; }

private:
    enum class TPart { tpHead, tpSized, tpChunkSize, tpChunkData, tpChunkEnd, tpTrailer, tpToClose, tpDone };

    void OnReadable();
    void OnClosed();
    void OnError();
    void CheckRate();
    bool TakeHead();
    bool TakeBody();
    bool TakeLine(QByteArray& line);
    void AddBody(const QByteArray& bytes);
    void TooLarge();
    void Fail(TErrorKind kind, const QString& message);
    void Finish();
    QString Where() const;

    QUrl FUrl;
    qint64 FGraceMs;
    QSslSocket FSocket;
    QTimer FTick;
    QElapsedTimer FClock;
    QEventLoop* FLoop = nullptr;
    QByteArray FIn; // received, not yet taken
    qint64 FReceived = 0;
    qint64 FHeadBytes = 0;
    qint64 FLeft = 0; // of the sized body or the current chunk
    TPart FPart = TPart::tpHead;
    bool FAnswered = false; // a byte came back
    int FStatus = 0;
    QByteArray FBody;
    std::optional<TFailure> FFailure;
};
