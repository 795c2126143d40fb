/*
 * Words the outcome of an upload for the user, from the list of delivered messages. OutcomeOf
 * reduces a file's messages to one state, and the other methods choose sentences by it. A file's
 * position in FNames must equal the File number in its messages, since that is the only link
 * between them.
 */
#include "storage/TUploadReport.h"

#include <QCoreApplication>

// The caller's sentence names the one file; with several, the delivery's general sentence takes
// its place.
QString TUploadReport::NothingDelivered(const QString& cancelled) const {
    if (FNames.size() < 2)
        return cancelled;
    return FWords.NothingDelivered;
}

// A file in chunks is as far as its least advanced chunk.
TUploadReport::TOutcome TUploadReport::OutcomeOf(int file, const QList<TDeliveredMessage>& delivered) const {
    // Having the last message counts as having the whole file, which relies on messages being
    // delivered in order. With three chunks delivered and two of them stored, the file is still
    // uoInInbox; with only the first two delivered it is uoPartial, even if both are stored.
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

QString TUploadReport::TooLateToCancel(const QList<TDeliveredMessage>& delivered) const {
    // For a single file, whatever is not uoStored is reported as waiting in Inbox, so call this
    // only once its last message was delivered.
    if (FNames.size() == 1) {
        if (OutcomeOf(0, delivered) == TOutcome::uoStored)
            return QCoreApplication::translate(
                       "Stowbox",
                       "The cancel came too late: \"%1\" was already delivered, and is stored in \"%2\".")
                .arg(FNames.first(), FFolderPath);
        return QCoreApplication::translate(
                   "Stowbox", "The cancel came too late: \"%1\" was already delivered, and waits in Inbox.")
            .arg(FNames.first());
    }
    return Describe(
        QCoreApplication::translate("Stowbox", "The cancel came too late: the files were already delivered."),
        delivered);
}

QStringList TUploadReport::StoredNames(const QList<TDeliveredMessage>& delivered) const {
    QStringList stored;
    for (qsizetype i = 0; i < FNames.size(); ++i) {
        if (OutcomeOf(int(i), delivered) == TOutcome::uoStored)
            stored << FNames[i];
    }
    return stored;
}

QString TUploadReport::Describe(const QString& problem, const QList<TDeliveredMessage>& delivered) const {
    QString report = problem;
    if (FNames.size() < 2) {
        if (!FNames.isEmpty() && OutcomeOf(0, delivered) == TOutcome::uoPartial)
            report += QLatin1Char('\n') + FWords.SomeChunks;
        return report;
    }
    // With nothing delivered the problem says it all; otherwise each file would add a line that it
    // was not sent.
    if (delivered.isEmpty())
        return report;
    for (qsizetype i = 0; i < FNames.size(); ++i) {
        const QString& name = FNames[i];
        // There is no default: a new outcome needs its own case, or its files go missing from the
        // report.
        switch (OutcomeOf(int(i), delivered)) {
        case TOutcome::uoStored:
            // The two-value arg fills both places in one pass, so a file name containing "%2"
            // stays as it is.
            report += QLatin1Char('\n') +
                      QCoreApplication::translate("Stowbox", "%1: stored in \"%2\"").arg(name, FFolderPath);
            break;
        case TOutcome::uoInInbox:
            report += QLatin1Char('\n') +
                      QCoreApplication::translate("Stowbox", "%1: delivered, but waiting in Inbox").arg(name);
            break;
        case TOutcome::uoPartial:
            report += QLatin1Char('\n') + FWords.SomeChunksOfFile.arg(name);
            break;
        case TOutcome::uoNotSent:
            report += QLatin1Char('\n') + FWords.NotSent.arg(name);
            break;
        }
    }
    return report;
}
