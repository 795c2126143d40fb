/*
 * Wraps an encrypted file in a mail message made of three pieces: a head composed once in the
 * constructor, base64 lines produced while the file is read, and a trailer with the closing
 * boundary. write() delivers them in that order and messageSize() adds up the same three. Both
 * depend on the container size and the chunk field, so these must be set before either is called.
 * Failures leave as exceptions, and by then part of the message may already have reached the sink.
 */
#include "storage/mime/TStoredMessageComposer.h"

#include "storage/mime/EMimeError.h"
#include "storage/mime/EncodedWords.h"
#include "storage/mime/HeaderFolding.h"
#include "storage/mime/SubjectName.h"
#include "storage/mime/TChunkHeader.h"

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QIODevice>
#include <QLocale>
#include <QRandomGenerator>

#include <openssl/evp.h>

namespace {

constexpr qsizetype LineBytes = 57; // plain bytes behind one base64 line of 76 characters
constexpr char BoundaryAlphabet[] = "123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr qsizetype BoundaryLength = 34;

bool hasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
}

// RFC 2046 section 5.1.1: bcharsnospace, 1 to 70 characters.
bool isUsableBoundary(const QByteArray& boundary) {
    if (boundary.isEmpty() || boundary.size() > 70)
        return false;
    for (char c : boundary) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        QByteArrayView("'()+_,-./:=?").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

QByteArray quoted(const QString& text) {
    QByteArray escaped = text.toUtf8();
    // Backslashes are doubled first; in the other order the ones put before quotes would be
    // doubled as well.
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

// A parameter value in double quotes; text that needs it becomes encoded-words inside the quotes.
// The line is never folded, so the words take the longest length allowed to keep it short.
QByteArray parameterValue(const QString& value) {
    if (NeedsEncodedWords(value))
        return '"' + EncodeWordsQ(value, EncodedWordContext::Text, 75) + '"';
    return quoted(value);
}

// Folds at spaces only, and after the comma at commaBreaksFrom in the value when it is not -1: a
// comma break unfolds with an added space, which would change an address or a file name.
QByteArray headerLine(QByteArrayView name, const QByteArray& value, qsizetype commaBreaksFrom = -1) {
    const QByteArray line = name.toByteArray() + ": " + value;
    // commaBreaksFrom counts from the start of the value, so the name and ": " are added: offset
    // 10 in a Subject becomes 7 + 2 + 10 = 19. Passing the line's full size leaves no comma that
    // could be broken after.
    return FoldHeaderLine(line, commaBreaksFrom < 0 ? line.size() : name.size() + 2 + commaBreaksFrom) +
           "\r\n";
}

// RFC 2045 section 6.8: lines of 76 characters, 57 bytes each, encoded straight into `out`,
// which has room for Base64Size(length) bytes; returns the bytes written.
qsizetype writeBase64Lines(const char* data, qsizetype length, char* out) {
    auto* in = reinterpret_cast<const unsigned char*>(data);
    auto* at = reinterpret_cast<unsigned char*>(out);
    // EVP_EncodeBlock ends its text with a NUL: the line end overwrites it, and the last line
    // goes through a small buffer so that nothing lands past the room.
    while (length > 0) {
        const int bytes = int(qMin<qsizetype>(LineBytes, length));
        // Each started group of 3 bytes gives 4 characters: 57 bytes give 76, and 10 bytes give 16
        // with padding.
        const int chars = (bytes + 2) / 3 * 4;
        if (length > LineBytes) {
            EVP_EncodeBlock(at, in, bytes);
        } else {
            // Room for the 76 characters of a full line and the NUL.
            unsigned char last[77];
            EVP_EncodeBlock(last, in, bytes);
            std::memcpy(at, last, chars);
        }
        at[chars] = '\r';
        at[chars + 1] = '\n';
        at += chars + 2;
        in += bytes;
        length -= bytes;
    }
    return at - reinterpret_cast<unsigned char*>(out);
}

qsizetype readFully(QIODevice& device, char* data, qsizetype length, const QString& fileName) {
    qsizetype done = 0;
    while (done < length) {
        // A device may return less than was asked for, so reading goes on until the buffer is
        // full. A zero ends the loop early, and the caller recognises that by the short count.
        const qint64 got = device.read(data + done, length - done);
        if (got < 0)
            throw EMimeError(QCoreApplication::translate("Stowbox", "Reading \"%1\" failed: %2")
                                 .arg(fileName, device.errorString()));
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

TStoredMessageComposer::TStoredMessageComposer(const QString& userName, const QString& fileName,
                                               qint64 plainSize, const QDateTime& date,
                                               const QByteArray& boundary)
    : m_fileName(fileName), m_plainSize(plainSize), m_containerSize(plainSize), m_boundary(boundary),
      m_subject(StoredFileSubject(fileName, plainSize)) {
    if (plainSize < 0)
        throw EMimeError(QCoreApplication::translate("Stowbox", "\"%1\" has no valid size").arg(fileName));
    // An address cannot be encoded, so a line break in it would end the header early.
    if (hasControl(userName))
        throw EMimeError(QCoreApplication::translate(
            "Stowbox",
            "The user name contains a control character and cannot be written into a mail header"));
    if (!isUsableBoundary(boundary))
        throw EMimeError(QCoreApplication::translate("Stowbox", "The MIME boundary \"%1\" is not usable")
                             .arg(QString::fromLatin1(boundary)));
    // composeHead() reads the subject, file name and boundary, so it can run only once those
    // members are set.
    m_head = composeHead(userName, date);
    // The first empty line ends the header fields. Adding 2 steps over the CR LF that closes the
    // last field, so the position is just before the empty line and a field inserted there stays
    // inside the header.
    m_fieldsEnd = m_head.indexOf("\r\n\r\n") + 2;
    // In MIME the CR LF in front of the dashes belongs to the delimiter. The last base64 line
    // already has its own, so an empty line shows between them.
    m_trailer = "\r\n--" + m_boundary + "--\r\n\r\n";
}

// RFC 5322 section 3.6 header fields, RFC 2046 section 5.1.1 multipart body.
QByteArray TStoredMessageComposer::composeHead(const QString& userName, const QDateTime& date) const {
    const QByteArray address = userName.toUtf8();
    const QByteArray displayName =
        NeedsEncodedWords(userName) ? EncodeWordsQ(userName, EncodedWordContext::Phrase) : quoted(userName);
    const QByteArray subject = EncodeUnstructured(m_subject);
    // Breaking after the comma before the size only adds a space the Subject's reader skips; a comma
    // in the name must stay as it is.
    const qsizetype sizeComma = subject.endsWith("?=") ? -1 : subject.lastIndexOf(',');
    const QByteArray container = parameterValue(containerName());

    QByteArray head;
    head += headerLine("From", displayName + " <" + address + '>');
    // sizeComma is -1 when the Subject ends in an encoded-word or has no comma; the line then
    // breaks at spaces only.
    head += headerLine("Subject", subject, sizeComma);
    head += headerLine("To", address);
    head += headerLine("Content-Type", "multipart/mixed; boundary=\"" + m_boundary + '"');
    head += headerLine("MIME-Version", "1.0");
    head += headerLine("Date", FormatDate(date));
    // Ends the header. The constructor searches for this first empty line, so no earlier piece may
    // contain one.
    head += "\r\n";
    head += "This is a multi-part message in MIME format\r\n";
    head += "\r\n";
    head += "--" + m_boundary + "\r\n";
    head += "Content-Type: text/plain\r\n";
    head += "Content-Transfer-Encoding: 7bit\r\n";
    head += "\r\n";
    head += "Uploaded by Stowbox\r\n";
    head += "\r\n";
    head += "--" + m_boundary + "\r\n";
    head += "Content-Type: application/octet-stream;\r\n";
    head += "        name=" + container + "\r\n";
    head += "Content-Transfer-Encoding: base64\r\n";
    head += "Content-Disposition: attachment;\r\n";
    head += "        filename=" + container + "\r\n";
    head += "\r\n";
    return head;
}

void TStoredMessageComposer::setChunkHeader(const TChunkHeader& chunk) {
    const QByteArray lines = chunk.FieldLines();
    // The inserted lines end in CR LF, so the empty line after them stays intact. Moving
    // m_fieldsEnd along makes a second call add its field after the first one instead of replacing
    // it.
    m_head.insert(m_fieldsEnd, lines);
    m_fieldsEnd += lines.size();
}

qint64 TStoredMessageComposer::messageSize() const {
    return m_head.size() + Base64Size(m_containerSize) + m_trailer.size();
}

qint64 TStoredMessageComposer::Base64Size(qint64 containerSize) {
    // 100 bytes make one full line of 78 and a rest of 43, which needs 15 groups, 60 characters
    // and CR LF: 78 + 62 = 140. An empty container gives 0. The result must match what
    // writeBase64Lines() writes, as it sizes both the buffer and the announced message.
    const qint64 fullLines = containerSize / LineBytes;
    const qint64 rest = containerSize % LineBytes;
    return fullLines * (76 + 2) + (rest > 0 ? (rest + 2) / 3 * 4 + 2 : 0);
}

void TStoredMessageComposer::write(QIODevice& plainFile, const EncryptFunction& encrypt,
                                   const WriteFunction& sink, qsizetype chunkSize) const {
    // ChunkUnit is 8 times 57, so each chunk but the last fills whole base64 lines and whole
    // cipher blocks; otherwise padding or a short line could land in the middle of the body. The
    // check comes before the first sink call, so bad arguments write nothing.
    if (!encrypt || !sink || chunkSize <= 0 || chunkSize % ChunkUnit != 0)
        throw EMimeError(
            "The stored-file message was asked for with an unusable encryption, sink or chunk size");
    sink(m_head.constData(), m_head.size());

    QByteArray chunk(chunkSize, Qt::Uninitialized);
    // Sized for a full chunk and reused: the default 65664 bytes become 1152 lines, or 89856
    // bytes.
    QByteArray lines(Base64Size(chunkSize), Qt::Uninitialized);
    for (qint64 remaining = m_containerSize; remaining > 0;) {
        const qsizetype wanted = qsizetype(qMin<qint64>(chunkSize, remaining));
        const qsizetype got = readFully(plainFile, chunk.data(), wanted, m_fileName);
        // Checked before this chunk is encrypted or sent. The message counts all bytes read so
        // far: with a container of 100000, a first chunk of 65664 and then only 1000 more, it
        // reports 100000 - 34336 + 1000 = 66664.
        if (got < wanted)
            throw EMimeError(
                QCoreApplication::translate(
                    "Stowbox", "\"%1\" ended after %2 of %3 bytes; it changed while being stored")
                    .arg(m_fileName)
                    .arg(m_containerSize - remaining + got)
                    .arg(m_containerSize));
        // Works in place, so the chunk holds encrypted bytes from here until the next read
        // overwrites it. Chunks must pass through in file order, because the cipher chain runs on
        // from call to call.
        encrypt(chunk.data(), got);
        sink(lines.constData(), writeBase64Lines(chunk.constData(), got, lines.data()));
        remaining -= got;
    }
    // Asks for one byte past the announced size; a file that grew would otherwise be stored cut
    // short without notice. This happens before the trailer, so such a message never gets its
    // closing boundary.
    char extra;
    if (readFully(plainFile, &extra, 1, m_fileName) > 0)
        throw EMimeError(QCoreApplication::translate(
                             "Stowbox", "\"%1\" grew beyond %2 bytes; it changed while being stored")
                             .arg(m_fileName)
                             .arg(m_containerSize));
    sink(m_trailer.constData(), m_trailer.size());
}

void TStoredMessageComposer::write(QIODevice& plainFile, const EncryptFunction& encrypt, QIODevice& sink,
                                   qsizetype chunkSize) const {
    write(
        plainFile, encrypt,
        [&sink](const char* data, qsizetype length) {
            // A short write counts as a failure just like -1, because the rest is not tried again.
            // The exception passes through the other write() to the caller.
            if (sink.write(data, length) != length)
                throw EMimeError(
                    QCoreApplication::translate("Stowbox", "Writing the stored-file message failed: %1")
                        .arg(sink.errorString()));
        },
        chunkSize);
}

QByteArray TStoredMessageComposer::NewBoundary() {
    return NewBoundary(*QRandomGenerator::system());
}

QByteArray TStoredMessageComposer::NewBoundary(QRandomGenerator& random) {
    constexpr int Length = BoundaryLength;
    // sizeof counts the closing NUL as well; without it 61 characters remain.
    constexpr int AlphabetSize = sizeof(BoundaryAlphabet) - 1;
    QByteArray boundary(Length, Qt::Uninitialized);
    for (char& c : boundary)
        c = BoundaryAlphabet[random.bounded(AlphabetSize)];
    // The upper bound is exclusive, so the mark starts at 1 to 32 and its "_" lands at 33 at the
    // latest, the last index.
    const int at = random.bounded(1, Length - 1);
    boundary[at] = '=';
    boundary[at + 1] = '_';
    return boundary;
}

bool TStoredMessageComposer::IsDrawnBoundary(QByteArrayView boundary) {
    if (boundary.size() != BoundaryLength)
        return false;
    const qsizetype mark = boundary.indexOf("=_");
    // The same range as in NewBoundary(); a missing mark gives -1 and is rejected here too.
    if (mark < 1 || mark > BoundaryLength - 2)
        return false;
    const QByteArrayView alphabet(BoundaryAlphabet);
    for (qsizetype i = 0; i < boundary.size(); ++i) {
        // "=" and "_" are not in the alphabet, so a second mark elsewhere fails.
        if (i != mark && i != mark + 1 && !alphabet.contains(boundary[i]))
            return false;
    }
    return true;
}

QByteArray TStoredMessageComposer::FormatDate(const QDateTime& date) {
    const int offsetMinutes = date.offsetFromUtc() / 60;
    // Sign and digits are formatted apart: -210 minutes become "-", 3 and 30, hence "-0330".
    // Dividing the negative number would put a minus into both parts.
    const int absolute = qAbs(offsetMinutes);
    // The C locale keeps day and month names English, as mail dates require, whatever the user's
    // language.
    const QString text = QLocale::c().toString(date, QStringLiteral("ddd, d MMM yyyy hh:mm:ss")) +
                         QStringLiteral(" %1%2%3")
                             .arg(QChar(offsetMinutes < 0 ? u'-' : u'+'))
                             .arg(absolute / 60, 2, 10, QLatin1Char('0'))
                             .arg(absolute % 60, 2, 10, QLatin1Char('0'));
    return text.toLatin1();
}
