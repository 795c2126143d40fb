/*
 * Turns a folder's listing into one binary file and back, so that a later listing can start from
 * it instead of from the server. Encode lays the snapshot out through TWriter and closes it with a
 * SHA-256 digest; Decode checks size, magic and digest, then reads the same fields in the same
 * order through TReader, so the two must change together. Write and Read wrap them with the file
 * handling, and Read removes a file that it opened but could not accept. The key picks the file's
 * name and is stored inside it as well, where Decode compares it with its own.
 */
#include "storage/TListingCache.h"

#include "storage/TSha256.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>
#include <iterator>
#include <unistd.h>

namespace {

// The array's size counts the closing NUL, which is not written: 9 - 1 = 8 bytes.
constexpr qsizetype MagicBytes = sizeof(TListingCache::Magic) - 1;
// A header name is stored as its index in ListedHeaderFields, so reordering that list changes what
// existing files mean unless Version changes too.
constexpr quint8 FieldCount = quint8(std::size(ListedHeaderFields));

// Appends numbers in big-endian order and texts as a four-byte length followed by the bytes; a
// five-byte name takes 4 + 5 = 9 bytes.
class TWriter {
public:
    explicit TWriter(QByteArray& out) : FOut(out) {}
    // The argument's type decides how many bytes are written, which is why callers cast to a fixed
    // width that Decode's variables match.
    template <typename T> void Number(T value) {
        const T big = qToBigEndian(value);
        FOut.append(reinterpret_cast<const char*>(&big), sizeof big);
    }
    void Text(QByteArrayView text) {
        Number(quint32(text.size()));
        FOut.append(text);
    }

private:
    QByteArray& FOut;
};

// Every read is checked against what is left; a failed one makes the whole file untrusted.
class TReader {
public:
    TReader(const char* data, qsizetype size) : FData(data), FLeft(size) {}
    template <typename T> bool Number(T& value) {
        if (FLeft < qsizetype(sizeof(T)))
            return false;
        // Reads from raw bytes, so the value need not be aligned: texts of odd length leave the
        // numbers after them anywhere.
        value = qFromBigEndian<T>(FData);
        Skip(sizeof(T));
        return true;
    }
    // The text in place, valid while the file's bytes are.
    bool View(QByteArrayView& text) {
        quint32 size = 0;
        // The length is checked against the limit and the bytes left before a view is made of it,
        // so a false length cannot reach past the data.
        if (!Number(size) || size > TListingCache::MostTextBytes || qsizetype(size) > FLeft)
            return false;
        text = QByteArrayView(FData, size);
        Skip(size);
        return true;
    }
    bool Text(QByteArray& text) {
        QByteArrayView view;
        if (!View(view))
            return false;
        text = view.toByteArray();
        return true;
    }
    qsizetype Left() const { return FLeft; }

private:
    void Skip(qsizetype bytes) {
        FData += bytes;
        FLeft -= bytes;
    }
    const char* FData;
    qsizetype FLeft;
};

} // namespace

TListingCache::TListingCache(const QString& directory, const QString& key, const QString& mailbox)
    : FDirectory(directory), FKey(key), FMailbox(mailbox) {
    // The name shows neither the account nor the folder.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    // Equal keys give the same path, so a later run finds the file again without an index.
    FPath = QDir(directory).filePath(QStringLiteral("listing-") + QString::fromLatin1(hash));
}

QByteArray TListingCache::Encode(const TListingSnapshot& snapshot) const {
    QByteArray out;
    // Most folders' records fit this; growing the buffer would copy it again and again.
    out.reserve(qsizetype(1024) + snapshot.Messages.size() * 160);
    TWriter writer(out);
    out.append(Magic, MagicBytes);
    writer.Number(Version);
    writer.Text(FKey.toUtf8());
    writer.Number(snapshot.UidValidity);
    writer.Number(snapshot.UidNext);
    writer.Number(snapshot.Exists);
    writer.Number(snapshot.HighestModSeq);
    writer.Number(quint32(snapshot.Messages.size()));
    for (const TListedMessage& message : snapshot.Messages) {
        writer.Number(message.Uid);
        // Only the first entry's header is written; Decode gives one shared header to all entries
        // of a message. A message without entries is still written, with both counts zero, so its
        // UID stays known and is not fetched again as new.
        const TMailMessage* header =
            message.Entries.isEmpty() ? nullptr : message.Entries.constFirst()->Message.get();
        QList<std::pair<quint8, QByteArray>> fields;
        if (header) {
            // Fields keep the header's own order, and those not in ListedHeaderFields are dropped.
            for (const THeaderField& field : header->headerFields()) {
                for (quint8 index = 0; index < FieldCount; ++index) {
                    if (field.name.compare(ListedHeaderFields[index], Qt::CaseInsensitive) == 0) {
                        fields.append({index, field.value});
                        break;
                    }
                }
            }
        }
        writer.Number(quint32(fields.size()));
        for (const auto& [index, value] : fields) {
            writer.Number(index);
            writer.Text(value);
        }
        writer.Number(quint32(message.Entries.size()));
        for (const auto& entry : message.Entries) {
            writer.Number(qint32(entry->PartIndex));
            writer.Text(entry->FileName.toUtf8());
            writer.Number(qint64(entry->Size));
            writer.Text(entry->Section);
            writer.Number(qint64(entry->Octets));
        }
    }
    // The digest covers everything before it, the magic included, so it has to be added last.
    TSha256 digest;
    digest.Add(out);
    out.append(digest.Result());
    return out;
}

std::optional<TListingSnapshot> TListingCache::Decode(const QByteArray& bytes) const {
    // The size is tested first: below 8 + 32 = 40 bytes the comparison and the subtraction that
    // follow would run outside the data.
    if (bytes.size() < MagicBytes + DigestBytes || bytes.size() > MostFileBytes ||
        std::memcmp(bytes.constData(), Magic, MagicBytes) != 0)
        return std::nullopt;
    const qsizetype body = bytes.size() - DigestBytes;
    TSha256 digest;
    digest.Add(QByteArrayView(bytes).first(body));
    if (digest.Result() != QByteArrayView(bytes).sliced(body))
        return std::nullopt;
    // The reader sees only what lies between magic and digest, so Left() reaches zero exactly at
    // the end of the records.
    TReader reader(bytes.constData() + MagicBytes, body - MagicBytes);
    quint32 version = 0;
    QByteArray key;
    TListingSnapshot snapshot;
    quint32 messages = 0;
    // The version is compared before anything that depends on the layout is read. The key
    // comparison refuses a file that belongs to another account or folder even if it lies under
    // this path.
    if (!reader.Number(version) || version != Version || !reader.Text(key) || key != FKey.toUtf8() ||
        !reader.Number(snapshot.UidValidity) || !reader.Number(snapshot.UidNext) ||
        !reader.Number(snapshot.Exists) || !reader.Number(snapshot.HighestModSeq) ||
        !reader.Number(messages) || messages > MostMessages)
        return std::nullopt;
    // A message takes at least its UID and two counts.
    if (qint64(messages) * 12 > reader.Left())
        return std::nullopt;
    // The count was held against the bytes left, so a small file cannot ask for a huge
    // reservation.
    snapshot.Messages.reserve(messages);
    quint32 previous = 0;
    QByteArray lastSection;
    for (quint32 m = 0; m < messages; ++m) {
        TListedMessage message;
        quint32 fields = 0;
        // UIDs must rise strictly, and as the first is compared with 0, a UID of 0 is refused.
        // TListingSync's binary searches rely on this order.
        if (!reader.Number(message.Uid) || message.Uid <= previous || !reader.Number(fields) ||
            fields > FieldCount)
            return std::nullopt;
        previous = message.Uid;
        QList<THeaderField> listed;
        listed.reserve(fields);
        for (quint32 f = 0; f < fields; ++f) {
            quint8 index = 0;
            QByteArray value;
            if (!reader.Number(index) || index >= FieldCount || !reader.Text(value))
                return std::nullopt;
            const char* name = ListedHeaderFields[index];
            // The name is not copied: the array points at the text in ListedHeaderFields, which
            // must outlive the header.
            listed.append({QByteArray::fromRawData(name, qsizetype(std::strlen(name))), std::move(value)});
        }
        // The 28 below is 4 + 4 + 8 + 4 + 8 bytes in Encode's order: with 280 bytes left, 11
        // entries would need 308 and are refused before space is reserved. Fields without an entry
        // are refused because Encode does not write them.
        quint32 entries = 0;
        // An entry takes at least its part index, two sizes and two text lengths.
        if (!reader.Number(entries) || qint64(entries) * 28 > reader.Left() || (entries == 0 && fields > 0))
            return std::nullopt;
        std::shared_ptr<const TMailMessage> header;
        if (entries > 0)
            header = std::make_shared<const TMailMessage>(std::move(listed), QList<TMessagePart>());
        // Starting at -1 lets part 0 through while still demanding rising indices.
        int lastPart = -1;
        message.Entries.reserve(entries);
        for (quint32 e = 0; e < entries; ++e) {
            auto info = std::make_shared<TFileInfo>();
            qint32 part = 0;
            QByteArrayView name;
            qint64 size = 0;
            qint64 octets = 0;
            QByteArrayView section;
            if (!reader.Number(part) || part <= lastPart || !reader.View(name) || !reader.Number(size) ||
                size < -1 || !reader.View(section) || !reader.Number(octets) || octets < -1)
                return std::nullopt;
            // Nearly every file is part 2 of its message: one shared copy of the section.
            if (section != lastSection)
                lastSection = section.toByteArray();
            info->Section = lastSection;
            lastPart = part;
            info->Mailbox = FMailbox;
            info->FileName = QString::fromUtf8(name);
            info->Location = FMailbox;
            info->Size = size;
            info->Message = header;
            info->PartIndex = part;
            info->Uid = message.Uid;
            info->UidValidity = snapshot.UidValidity;
            info->Octets = octets;
            message.Entries.append(std::move(info));
        }
        snapshot.Messages.append(std::move(message));
    }
    // Bytes left over mean that the counts and the content disagree, so the whole file is refused.
    if (reader.Left() != 0)
        return std::nullopt;
    return snapshot;
}

std::optional<TListingSnapshot> TListingCache::Read() const {
    QFile file(FPath);
    // A file that cannot be opened, as before the first listing, is simply no snapshot; nothing is
    // removed.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only a file of our own, private and plain, is read at all.
    const QFileInfo info(file);
    std::optional<TListingSnapshot> snapshot;
    const QFileDevice::Permissions shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Mode 0600 passes, while 0640 fails on the group's read bit. One byte more than the size is
    // asked for, so that a file which has grown since shows an extra byte and fails the digest.
    if (info.isFile() && !info.isSymLink() && info.size() <= MostFileBytes && info.ownerId() == ::getuid() &&
        (info.permissions() & shared) == 0)
        snapshot = Decode(file.read(info.size() + 1));
    file.close();
    if (!snapshot)
        Discard();
    return snapshot;
}

bool TListingCache::Write(const TListingSnapshot& snapshot) const {
    // This limit and the one on the encoded size are those of Decode, so no file is written that
    // the next Read would refuse for its size.
    if (snapshot.Messages.size() > qsizetype(MostMessages))
        return false;
    QDir directory(FDirectory);
    // Permissions are set only on a directory created here; one that exists keeps its own.
    if (!directory.exists()) {
        if (!directory.mkpath(QStringLiteral(".")))
            return false;
        QFile::setPermissions(FDirectory,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray bytes = Encode(snapshot);
    if (bytes.size() > MostFileBytes)
        return false;
    // QSaveFile writes to a temporary file and commit() renames it over the old one, so a failure
    // on the way leaves the previous cache in place.
    QSaveFile file(FPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Permissions are narrowed before the content is written, and Read refuses a file that group
    // or others can access.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void TListingCache::Discard() const {
    QFile::remove(FPath);
}
