#include "storage/TFileInfo.h"

#include "crypto/Container.h"
#include "storage/imap/BodyStructure.h"
#include "storage/mime/PartFileName.h"
#include "storage/mime/SubjectTokens.h"

TFileInfos MakeFileInfos(const QString& mailbox, int messageNumber, quint32 uid, quint32 uidValidity,
                         QByteArrayView header, const ImapValue& bodyStructure) {
    const auto message = std::make_shared<const TMailMessage>(ParseHeaderFields(header),
                                                              PartsFromBodyStructure(bodyStructure));
    const QStringList tokens = SubjectTokens(message->subject());
    TFileInfos infos;
    const QList<TMessagePart>& parts = message->parts();
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const TMessagePart& part = parts[index];
        if (part.encoding.toLower() != "base64")
            continue;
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
        info->Part = &part;
        info->PartIndex = int(index);
        info->Uid = uid;
        info->UidValidity = uidValidity;
        info->Section = part.section;
        infos.append(info);
    }
    return infos;
}
