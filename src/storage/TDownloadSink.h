#pragma once

#include "TBlowfish.h"
#include "imap/TImapBodySink.h"

#include <QSaveFile>
#include <QString>

#include <functional>

// Turns a stored file's body section, as it arrives, into the plain file: CR and LF dropped,
// base64 decoded, Blowfish CBC decrypted, written to a temporary file beside the destination.
// Only Commit() puts the file under the destination's name, so a failed download leaves the
// destination as it was.
class TDownloadSink : public TImapBodySink {
public:
    using TBegin = std::function<void(qint64 size)>;
    using TProgress = std::function<void(qint64 received)>;
    using TEnd = std::function<void()>;

    // Opens the temporary file; throws EStorageError naming the destination when it cannot.
    TDownloadSink(const QString& destination, const QByteArray& passphrase);

    void SetNotices(TBegin begin, TProgress progress, TEnd end);

    void begin(const TImapBodySection& section) override;
    void write(QByteArrayView chunk) override;
    void progress(qint64 received) override;
    void end(bool complete) override;

    bool Started() const { return FStarted; }
    qint64 PlainBytes() const { return FPlainBytes; }
    // Decodes and decrypts what is left; then PlainBytes() is the file's whole length.
    void Finish();
    // Renames the file over the destination.
    void Commit();

private:
    void Decode(bool final);
    void WritePlain(QByteArray& plain, bool final);

    QString FDestination;
    QSaveFile FFile;
    TBlowfish FCipher;
    QByteArray FBase64; // characters not yet decoded (fewer than four after each chunk)
    QByteArray FPlain;  // decoded bytes not yet decrypted (fewer than eight after each chunk)
    qint64 FPlainBytes = 0;
    bool FStarted = false;
    TBegin FBegin;
    TProgress FProgress;
    TEnd FEnd;
};
