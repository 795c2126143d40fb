#pragma once

#include "storage/TUploadDelivery.h"

#include <QString>
#include <QStringList>

// What became of each file of a failed upload, in the words of its delivery: one line per file
// after the failure's own message ("a.txt: stored in \"/\"", "b.txt: not sent"...).
class TUploadReport {
public:
    TUploadReport(QStringList names, QString folderPath, TDeliveryWords words)
        : FNames(std::move(names)), FFolderPath(std::move(folderPath)), FWords(std::move(words)) {}

    // The message of a cancel before any message was delivered.
    QString NothingDelivered(const QString& cancelled) const;
    // The message of a cancel that came after every file was delivered: where each one is.
    QString TooLateToCancel(const QList<TDeliveredMessage>& delivered) const;
    // The files whose every message is in the folder.
    QStringList StoredNames(const QList<TDeliveredMessage>& delivered) const;
    // problem, followed by what became of each file; for a single file, a note when only some of
    // its chunks went.
    QString Describe(const QString& problem, const QList<TDeliveredMessage>& delivered) const;

private:
    enum class TOutcome { uoNotSent, uoPartial, uoInInbox, uoStored };
    TOutcome OutcomeOf(int file, const QList<TDeliveredMessage>& delivered) const;

    QStringList FNames;
    QString FFolderPath;
    TDeliveryWords FWords;
};
