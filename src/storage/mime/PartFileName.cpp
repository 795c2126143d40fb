#include "storage/mime/PartFileName.h"

#include "storage/mime/EncodedWords.h"
#include "storage/mime/SubjectName.h"
#include "storage/mime/TMessagePart.h"

QString ExtractPartFileName(const TMessagePart& part) {
    bool found = false;
    QByteArray value = TMessagePart::Find(part.params, "name", &found);
    if (!found)
        value = TMessagePart::Find(part.dispositionParams, "filename");
    // The server reports the value without the quotes; a value quoted once more keeps them.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.sliced(1, value.size() - 2);
    return DecodeHeaderText(value);
}

QString StoredFileName(const TMessagePart& part) {
    const QString name = ExtractPartFileName(part);
    return DecodeSubjectName(name.size() > 4 ? name.chopped(4) : QString());
}
