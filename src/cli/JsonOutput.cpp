/*
 * Turns stored file entries into JSON values and prints a finished document for the commands that
 * offer --json. MessageDate is the shared reader of the mail date, and FileJson builds on it;
 * callers collect the FileJson values in an array, wrap that in an object and pass it to
 * PrintJson.
 */
#include "cli/JsonOutput.h"

#include "cli/TCliContext.h"
#include "storage/TChunkSets.h"
#include "storage/TFileInfo.h"
#include "storage/mime/TMailMessage.h"

#include <QCommandLineOption>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QCommandLineOption JsonOption() {
    return QCommandLineOption(
        QStringLiteral("json"),
        QStringLiteral("Prints one JSON document instead of lines (see the man page)."));
}

QDateTime MessageDate(const TFileInfo& file) {
    const QString field = file.Message ? file.Message->field("Date").trimmed() : QString();
    // An empty field is answered without parsing; anything else must be an RFC 2822 date, or the
    // result is invalid too.
    return field.isEmpty() ? QDateTime() : QDateTime::fromString(field, Qt::RFC2822Date);
}

QJsonValue FileJson(const TFileInfo& file) {
    const QDateTime date = MessageDate(file);
    // JSON numbers are doubles, which hold whole sizes exactly up to 2^53 bytes. "Wed, 05 Mar 2025
    // 14:03:09 +0100" becomes "2025-03-05T13:03:09Z".
    QJsonObject object{
        {QStringLiteral("name"), file.FileName},
        {QStringLiteral("size"), file.Size < 0 ? QJsonValue() : QJsonValue(double(file.Size))},
        {QStringLiteral("date"),
         date.isValid() ? QJsonValue(date.toUTC().toString(Qt::ISODate)) : QJsonValue()},
    };
    // The key is left out altogether for a file without chunks, so scripts must test for its
    // presence.
    if (file.Chunks)
        object.insert(QStringLiteral("chunks"),
                      QJsonObject{{QStringLiteral("count"), file.Chunks->Count},
                                  {QStringLiteral("missing"), file.Chunks->Missing()}});
    return object;
}

void PrintJson(TCliContext& context, const QJsonValue& document) {
    // QJsonDocument holds only an array or an object at its top; any other value would go through
    // toObject and come out as an empty object.
    const QJsonDocument json =
        document.isArray() ? QJsonDocument(document.toArray()) : QJsonDocument(document.toObject());
    context.Out() << QString::fromUtf8(json.toJson(QJsonDocument::Indented));
}
