/*
 * Turns one fetched message into listing entries, one per base64 part. The header is cut down to
 * the listed fields and the body structure is split into parts; the first base64 part builds the
 * shared message and its subject tokens, which later parts reuse. Each entry takes its name from
 * the part and looks up its size in the tokens by that name.
 */
#include "storage/TFileInfo.h"

#include "crypto/Container.h"
#include "storage/imap/BodyStructure.h"
#include "storage/mime/PartFileName.h"
#include "storage/mime/SubjectTokens.h"

#include <cstring>

namespace {

// The listed fields of a header, named by the constants so their names take no memory of their own.
QList<THeaderField> ListedFields(QByteArrayView header) {
    QList<THeaderField> listed;
    for (THeaderField& field : ParseHeaderFields(header)) {
        for (const char* name : ListedHeaderFields) {
            if (field.name.compare(name, Qt::CaseInsensitive) == 0) {
                // fromRawData copies nothing: the name points at the constant itself, which works
                // because a string literal lives as long as the program.
                field.name = QByteArray::fromRawData(name, qsizetype(std::strlen(name)));
                field.value.squeeze();
                listed.append(std::move(field));
                break;
            }
        }
    }
    listed.squeeze();
    return listed;
}

} // namespace

TFileInfos MakeFileInfos(const QString& mailbox, int messageNumber, quint32 uid, quint32 uidValidity,
                         QByteArrayView header, const ImapValue& bodyStructure) {
    const QList<TMessagePart> parts = PartsFromBodyStructure(bodyStructure);
    std::shared_ptr<const TMailMessage> message;
    QStringList tokens;
    TFileInfos infos;
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const TMessagePart& part = parts[index];
        if (part.encoding.toLower() != "base64")
            continue;
        // Built at the first base64 part, so a message without one never has its header parsed
        // here.
        if (!message) {
            message = std::make_shared<const TMailMessage>(ListedFields(header), QList<TMessagePart>());
            tokens = SubjectTokens(message->subject());
        }
        auto info = std::make_shared<TFileInfo>();
        info->Mailbox = mailbox;
        info->FileName = StoredFileName(part);
        info->Location = mailbox;
        info->Size = SizeFromTokens(tokens, info->FileName);
        // No stored file can be that large; such a size would only overflow what uses it.
        if (info->Size >= ContainerSizeLimit)
            info->Size = -1;
        info->Message = message;
        info->MessageNumber = messageNumber;
        // Skipped parts count too: with a text part at 0 and the file at 1, the entry gets 1.
        info->PartIndex = int(index);
        info->Uid = uid;
        info->UidValidity = uidValidity;
        info->Section = part.section;
        info->Octets = part.octets;
        infos.append(info);
    }
    return infos;
}
