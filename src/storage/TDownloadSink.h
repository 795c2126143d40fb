#pragma once

#include "crypto/Container.h"
#include "crypto/TBlowfish.h"
#include "crypto/TFormat2Reader.h"
#include "storage/imap/TImapBodySink.h"
#include "storage/mime/TBase64StreamDecoder.h"
#include "storage/net/TBufferPool.h"
#include "storage/net/TChunkPipe.h"

#include <QSaveFile>
#include <QString>

#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

// Turns a stored file's body section, as it arrives, into the plain file: base64 decoded straight
// from the received lines (CR and LF skipped), decrypted (format 2 when the container starts with its tag,
// each chunk verified; else format 1, Blowfish CBC, unless the reading allows only format 2: then
// EFormat1Refused before anything is written), written to a temporary file beside the destination.
// Decryption and writing run on a thread of their own, so they overlap the receiving; a few MiB of
// decoded chunks may wait between the two, in buffers that go round instead of being made anew. Only
// Commit() puts the file under the destination's name, so a failed download leaves the
// destination as it was.
class TDownloadSink : public TImapBodySink {
public:
    using TBegin = std::function<void(qint64 size)>;
    using TProgress = std::function<void(qint64 received)>;
    using TEnd = std::function<void()>;

    // Opens the temporary file; throws EStorageError naming the destination when it cannot.
    TDownloadSink(const QString& destination, const TContainerReading& reading);
    // Appends to a file the caller opened and commits (one part of a file stored as several);
    // destination only names it in errors, and Commit() is not for this sink.
    TDownloadSink(QFileDevice& target, const QString& destination, const TContainerReading& reading);
    ~TDownloadSink() override;
    TDownloadSink(const TDownloadSink&) = delete;
    TDownloadSink& operator=(const TDownloadSink&) = delete;

    void SetNotices(TBegin begin, TProgress progress, TEnd end);
    // The plain size the listing recorded, or -1. A literal that cannot be the base64 form of it
    // is refused before a byte is read, and decoding stops as soon as it passes it.
    void SetListedSize(qint64 size) { FListedSize = size; }
    // The encoded size of the part as the listing's BODYSTRUCTURE gave it, or -1: with no listed
    // size, the data announced may not pass it.
    void SetListedOctets(qint64 octets) { FListedOctets = octets; }
    // Plain bytes of the file that come after this part (the later chunks of a set), so that a
    // full disk is reported with all that the file still needs.
    void SetBytesAfter(qint64 bytes) { FBytesAfter = bytes; }
    // Sees every plain byte as it is written, on the writing thread.
    void SetPlainObserver(std::function<void(const char*, qsizetype)> observer) {
        FObserver = std::move(observer);
    }

    void begin(const TImapBodySection& section) override;
    void write(QByteArrayView chunk) override;
    void progress(qint64 received) override;
    void end(bool complete) override;

    bool Started() const { return FStarted; }
    // The file's length once Finish() has returned.
    qint64 PlainBytes() const { return FPlainBytes; }
    // The container's format once its first bytes arrived; 0 before.
    int Format() const { return FFormat; }
    // This sink's bytes go to the shared target only after all of before's have (the chunks of
    // one file): its receiving may then start while before still decrypts and writes.
    void WriteAfter(TDownloadSink& before) { FAfter = before.FWritten; }
    // Hands on what is left without waiting for it to be written.
    void Close();
    // Decodes and decrypts what is left and waits until it is written.
    void Finish();
    // Renames the file over the destination.
    void Commit();

private:
    void Decode(QByteArrayView text, bool final);
    void HandOn(bool final);
    void DecryptAndWrite();
    void WritePlain(const char* data, qsizetype length);
    // Waits for the writing thread; rethrows its failure.
    void Settle();
    // Lets a sink that writes after this one go on (once, from whichever side ends first).
    void SignalWritten();
    [[noreturn]] void Damaged() const;
    // Throws what a failed write of chunk bytes means; error is the errno it left.
    [[noreturn]] void WriteFailed(int error, qint64 chunk) const;
    qint64 MostContainerBytes() const;
    // Tells the formats apart once the tag's length has arrived (or all there is).
    void DetectFormat(bool final);

    QString FDestination;
    QSaveFile FFile;
    QFileDevice* FTarget = &FFile;
    std::function<void(const char*, qsizetype)> FObserver;
    TContainerReading FReading;
    TBlowfish FCipher;
    int FFormat = 0;
    std::unique_ptr<TFormat2Reader> FReader; // format 2: used by the writing thread only
    TBase64StreamDecoder FDecoder;
    // Decoded bytes, of which the first FChunkSize wait to be handed on: whole chunks of cipher
    // blocks go, fewer than eight bytes stay behind for the next chunk.
    QByteArray FChunk;
    qsizetype FChunkSize = 0;
    // Decoded chunks on their way to the writing thread, and the buffers it is done with.
    TChunkPipe FPipe;
    TBufferPool FSpare;
    std::thread FWriter;
    // Set once this sink has written all it will (or failed); a sink that writes after it waits.
    std::promise<void> FWrittenSignal;
    std::shared_future<void> FWritten = FWrittenSignal.get_future().share();
    std::once_flag FWrittenOnce;
    std::shared_future<void> FAfter;
    bool FClosed = false;
    std::exception_ptr FWriteError; // set by the writing thread before it ends
    qint64 FPlainBytes = 0;         // counted by the writing thread
    qint64 FListedSize = -1;
    qint64 FListedOctets = -1;
    qint64 FBytesAfter = 0;
    qint64 FDecodedBytes = 0; // decoded so far
    bool FStarted = false;
    TBegin FBegin;
    TProgress FProgress;
    TEnd FEnd;
};
