/*
 * Joins the parts of a progress line from plain numbers and keeps no state between calls. Rate and
 * time left come from the average since the file began, and a part that cannot be known yet is
 * left out.
 */
#include "ui/TransferDetail.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace {

// The rate means little over the first moments of a file.
constexpr qint64 LeastRateMs = 500;

QString Bytes(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1);
}

} // namespace

QString DurationText(qint64 seconds) {
    // 3725 seconds give 1, 2 and 5, shown as 1:02:05; 65 seconds give 1:05.
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString TransferDetail(qint64 done, qint64 total, qint64 elapsedMs, int index, int count) {
    QStringList parts;
    parts << (total >= 0
                  ? QCoreApplication::translate("TransferDetail", "%1 of %2").arg(Bytes(done), Bytes(total))
                  : Bytes(done));
    // Both tests also keep the divisions below defined: neither elapsedMs nor rate can be zero.
    if (elapsedMs >= LeastRateMs && done > 0) {
        const double rate = double(done) * 1000.0 / double(elapsedMs);
        parts << QCoreApplication::translate("TransferDetail", "%1/s").arg(Bytes(qint64(rate)));
        // An unknown total of -1 fails here too, as done is above zero. 500 of 1500 bytes after
        // 1000 ms make 500 a second and 2 seconds left.
        if (total >= done)
            parts << QCoreApplication::translate("TransferDetail", "%1 left")
                         .arg(DurationText(qint64(double(total - done) / rate + 0.5)));
    }
    if (count > 1)
        parts << QCoreApplication::translate("TransferDetail", "file %1 of %2").arg(index + 1).arg(count);
    return parts.join(QStringLiteral(", "));
}
