#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class QIODevice;
struct TChunkHeader;
class QRandomGenerator;

// Writes the mail message that stores one file: six header fields, a text part and the encrypted
// file as a base64 part named after the file with ".crp". The file is read, encrypted and encoded
// chunk by chunk while the message is written, so memory use does not grow with the file.
//
// No line of the message starts with "."; the SMTP layer still dot-stuffs whatever it sends.
class TStoredMessageComposer {
public:
    // Encrypts a chunk in place; successive calls continue one cipher chain.
    using EncryptFunction = std::function<void(char* data, qsizetype length)>;
    // Receives the message in order, a piece at a time.
    using WriteFunction = std::function<void(const char* data, qsizetype length)>;

    // A multiple of the cipher block (8) and of the bytes behind one base64 line (57).
    static constexpr qsizetype ChunkUnit = 456;
    static constexpr qsizetype DefaultChunkSize = ChunkUnit * 144;

    // userName: the IMAP user name (sender, display name and recipient); fileName: the plain file's
    // name without directories; plainSize: its length in bytes, which the container shares.
    // Throws EMimeError for a negative size, a user name with control characters or a boundary
    // that MIME cannot use.
    TStoredMessageComposer(const QString& userName, const QString& fileName, qint64 plainSize,
                           const QDateTime& date = QDateTime::currentDateTime(),
                           const QByteArray& boundary = NewBoundary());

    // A container longer than the plain file (format 2 adds a header and a tag per chunk): the
    // Subject keeps the plain size, the attachment holds this many bytes. Default: the plain size.
    void setContainerSize(qint64 size) { m_containerSize = size; }
    qint64 containerSize() const { return m_containerSize; }
    // Makes this message one chunk of a file stored as several: the chunk field follows "Date".
    void setChunkHeader(const TChunkHeader& chunk);

    const QString& subject() const { return m_subject; }
    const QByteArray& boundary() const { return m_boundary; }
    QString containerName() const { return m_fileName + QStringLiteral(".crp"); }

    // Exact number of bytes write() delivers.
    qint64 messageSize() const;

    // Reads exactly the container size from plainFile, passes each chunk through encrypt and writes the
    // whole message to sink. chunkSize must be a positive multiple of ChunkUnit. Throws EMimeError
    // when the file cannot be read, holds fewer or more bytes than announced, or the sink fails.
    void write(QIODevice& plainFile, const EncryptFunction& encrypt, const WriteFunction& sink,
               qsizetype chunkSize = DefaultChunkSize) const;
    void write(QIODevice& plainFile, const EncryptFunction& encrypt, QIODevice& sink,
               qsizetype chunkSize = DefaultChunkSize) const;

    // 34 characters from 1-9, a-z and A-Z with "=_" written over two neighbours after the first;
    // "=_" never occurs in base64 or in the message's fixed text.
    static QByteArray NewBoundary();
    static QByteArray NewBoundary(QRandomGenerator& random);
    // Whether boundary has the form NewBoundary draws.
    static bool IsDrawnBoundary(QByteArrayView boundary);
    // RFC 5322 section 3.3 date with the local offset, e.g. "Wed, 5 Mar 2025 14:03:09 +0100".
    static QByteArray FormatDate(const QDateTime& date);
    // Bytes of the base64 lines, CR LF included, that a container of this size becomes.
    static qint64 Base64Size(qint64 containerSize);

private:
    QByteArray composeHead(const QString& userName, const QDateTime& date) const;

    QString m_fileName;
    qint64 m_plainSize;
    qint64 m_containerSize;
    QByteArray m_boundary;
    QString m_subject;
    QByteArray m_head;         // header and body up to the first base64 line
    qsizetype m_fieldsEnd = 0; // where the header's fields end in m_head
    QByteArray m_trailer;      // from the end of the base64 lines to the end
};
