/*
 * Works out a part's file names from its parameters, StoredFileName building on what
 * ExtractPartFileName finds.
 */
#include "storage/mime/PartFileName.h"

#include "storage/mime/ParameterValue.h"
#include "storage/mime/SubjectName.h"
#include "storage/mime/TMessagePart.h"

QString ExtractPartFileName(const TMessagePart& part) {
    if (std::optional<QString> name = FindParameterValue(part.params, "name"))
        return *name;
    return FindParameterValue(part.dispositionParams, "filename").value_or(QString());
}

QString StoredFileName(const TMessagePart& part) {
    const QString name = ExtractPartFileName(part);
    // "x|y.abc" gives "x_y"; a name of four characters or fewer gives an empty one.
    return DecodeSubjectName(name.size() > 4 ? name.chopped(4) : QString());
}
