/*
 * Reduces the configured and advertised size limits to one figure and puts it into words.
 * Effective keeps the smallest positive candidate together with its source, and the describing
 * methods read that pair. SmtpSize prepares the SMTP candidate from the EHLO lines; 0 means no
 * limit throughout.
 */
#include "storage/TMessageLimit.h"

#include <QCoreApplication>
#include <QLocale>

TMessageLimit TMessageLimit::Effective(qint64 maxMessageSize, qint64 smtpSize,
                                       std::optional<qint64> appendLimit) {
    TMessageLimit limit;
    // Figures of 0 or less are passed over, and on a tie the source taken first stays. A setting
    // of 25000000 and a SIZE of 20480000 give 20480000 - 8192 = 20471808, with lsSmtpSize as the
    // source.
    const auto take = [&limit](qint64 bytes, TSource source) {
        if (bytes > 0 && (!limit.Limited() || bytes < limit.Bytes)) {
            limit.Bytes = bytes;
            limit.Source = source;
        }
    };
    take(maxMessageSize, TSource::lsSetting);
    // A SIZE below the reserve still limits; one byte keeps it a limit, and no file fits then.
    if (smtpSize > 0)
        take(std::max<qint64>(1, smtpSize - SmtpHeadroom), TSource::lsSmtpSize);
    if (appendLimit)
        take(*appendLimit, TSource::lsAppendLimit);
    return limit;
}

qint64 TMessageLimit::SmtpSize(const QByteArrayList& extensions) {
    // The first SIZE line decides; later ones are not read.
    for (const QByteArray& line : extensions) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.isEmpty() || words.first().toUpper() != "SIZE")
            continue;
        if (words.size() < 2)
            return 0;
        bool ok = false;
        // The conversion also fails on a number too large for 64 bits, which then counts as no
        // limit, like a negative one.
        const qint64 size = words[1].toLongLong(&ok);
        return ok && size > 0 ? size : 0;
    }
    return 0;
}

QString TMessageLimit::Reason() const {
    switch (Source) {
    case TSource::lsSetting:
        return QCoreApplication::translate("Stowbox", "the MaxMessageSize setting");
    case TSource::lsSmtpSize:
        return QCoreApplication::translate("Stowbox",
                                           "the SMTP server's SIZE, less room for the header fields it adds");
    case TSource::lsAppendLimit:
        return QCoreApplication::translate("Stowbox", "the IMAP server's APPENDLIMIT");
    case TSource::lsNone:
        break;
    }
    return QString();
}

namespace {

// An empty reason, as Reason gives for lsNone, would otherwise leave empty parentheses behind the
// size.
QString WithReason(const QString& size, const QString& reason) {
    return reason.isEmpty() ? size : QCoreApplication::translate("Stowbox", "%1 (%2)").arg(size, reason);
}

} // namespace

QString TMessageLimit::Describe() const {
    if (!Limited())
        return QCoreApplication::translate("Stowbox", "none");
    return WithReason(QCoreApplication::translate("Stowbox", "%1 bytes").arg(Bytes), Reason());
}

QString TMessageLimit::DescribeReadably() const {
    if (!Limited())
        return QCoreApplication::translate("Stowbox", "No limit");
    return WithReason(QLocale().formattedDataSize(Bytes, 1), Reason());
}
