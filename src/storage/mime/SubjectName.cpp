/*
 * Builds the Subject of a stored file and undoes its name escape by plain character substitution.
 */
#include "storage/mime/SubjectName.h"

QString EncodeSubjectName(const QString& name) {
    QString escaped = name;
    escaped.replace(u'"', u'?').replace(u'_', u'|');
    return u':' + escaped + u':';
}

QString DecodeSubjectName(const QString& text) {
    QString decoded = text;
    decoded.replace(u'?', u'"').replace(u'|', u'_');
    return decoded;
}

QString StoredFileSubject(const QString& fileName, qint64 plainSize) {
    // "a_b.txt" with a size of 12 gives "STOWBOX:a|b.txt:,12".
    return QLatin1String(SubjectTag) + EncodeSubjectName(fileName) + u',' + QString::number(plainSize);
}
