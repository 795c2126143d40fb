#include "storage/TUploadReport.h"

QString TUploadReport::NothingDelivered(const QString& cancelled) const {
    if (FNames.size() < 2)
        return cancelled;
    return QStringLiteral("The upload was cancelled; no file was %1.").arg(FWords.Delivered);
}

// A file in chunks is as far as its least advanced chunk.
TUploadReport::TOutcome TUploadReport::OutcomeOf(int file, const QList<TDeliveredMessage>& delivered) const {
    bool any = false;
    bool whole = false;
    bool stored = true;
    for (const TDeliveredMessage& message : delivered) {
        if (message.File != file)
            continue;
        any = true;
        whole = whole || message.EndsFile;
        stored = stored && message.Stored;
    }
    if (!any)
        return TOutcome::uoNotSent;
    if (!whole)
        return TOutcome::uoPartial;
    return stored ? TOutcome::uoStored : TOutcome::uoInInbox;
}

QString TUploadReport::Describe(const QString& problem, const QList<TDeliveredMessage>& delivered) const {
    QString report = problem;
    const QString incomplete =
        QStringLiteral("only some of its chunks were %1; delete the incomplete file and upload it again")
            .arg(FWords.Sent);
    if (FNames.size() < 2) {
        if (!FNames.isEmpty() && OutcomeOf(0, delivered) == TOutcome::uoPartial)
            report += QStringLiteral("\n%1%2.").arg(incomplete.left(1).toUpper(), incomplete.mid(1));
        return report;
    }
    if (delivered.isEmpty())
        return report;
    for (qsizetype i = 0; i < FNames.size(); ++i) {
        const QString& name = FNames[i];
        switch (OutcomeOf(int(i), delivered)) {
        case TOutcome::uoStored:
            report += QStringLiteral("\n%1: stored in \"%2\"").arg(name, FFolderPath);
            break;
        case TOutcome::uoInInbox:
            report += QStringLiteral("\n%1: delivered, but waiting in Inbox").arg(name);
            break;
        case TOutcome::uoPartial:
            report += QStringLiteral("\n%1: %2").arg(name, incomplete);
            break;
        case TOutcome::uoNotSent:
            report += QStringLiteral("\n%1: not %2").arg(name, FWords.Sent);
            break;
        }
    }
    return report;
}
