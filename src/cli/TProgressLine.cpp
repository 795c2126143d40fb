/*
 * Shows the progress of transfers on one terminal line that is redrawn in place, or as plain
 * lines, or not at all. Begin opens the line, Advance redraws it at most once per RedrawMs, and
 * End draws the final state and moves to the next line. FOpen records what is on the current line
 * and FShown how many columns it has filled; Interrupt uses both to clear the way before other
 * text. Outside Terminal mode nothing is opened, so Advance and End just keep the count.
 */
#include "cli/TProgressLine.h"

#include "cli/TCliContext.h"
#include "storage/mime/VisibleText.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int MinBar = 12; // brackets included; a shorter bar says nothing
constexpr int MaxBar = 32;
constexpr int MinName = 9;
// 359999 seconds, or 99:59:59, the last duration with two digits of hours.
constexpr qint64 LongestDuration = 100 * 3600 - 1;

// A non-negative count computed in doubles, held to what qint64 can carry.
qint64 Saturated(double value) {
    // Just below the largest qint64, about 9.22e18; converting a double beyond that range is
    // undefined.
    constexpr double Top = 9.0e18;
    return static_cast<qint64>(std::clamp(value, 0.0, Top));
}

QString Shorten(const QString& name, int width) {
    if (name.size() <= width)
        return name;
    if (width < 5)
        return name.left(width);
    // Both ends stay: the start tells files apart, the end carries the extension.
    const int keep = width - 3;
    // An odd character goes to the start. At width 9, keep is 6 and "holidays.zip" becomes
    // "hol...zip"; at width 10 it becomes "holi...zip".
    return name.left((keep + 1) / 2) + QStringLiteral("...") + name.right(keep / 2);
}

QString Bar(double fraction, int width) {
    const int inner = width - 2;
    // Rounds down, so a bar does not look full early: half of a bar 12 wide fills 5 of the 10
    // inner places.
    const int filled = std::clamp(static_cast<int>(fraction * inner), 0, inner);
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(inner - filled, QLatin1Char('.')) +
           QLatin1Char(']');
}

} // namespace

TProgressLine::TProgressLine(QTextStream& out, TMode mode, int width, TClock clock)
    : FOut(out), FMode(mode), FWidth(width > 0 ? width : 80), FClock(std::move(clock)) {
    if (!FClock) {
        // Shared, because FClock is copyable and its copies must read the same running timer.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        FClock = [timer] { return timer->elapsed(); };
    }
}

TProgressLine::~TProgressLine() {
    Interrupt();
}

QString TProgressLine::FormatBytes(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // Stops at TiB, the last unit, however large the value; 1536 bytes come out as "1.5 KiB".
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString TProgressLine::FormatRate(double bytesPerSecond) {
    // Written as a negation so that NaN, which fails each comparison, is caught as well.
    if (!(bytesPerSecond > 0) || !std::isfinite(bytesPerSecond))
        return QStringLiteral("-- B/s");
    return FormatBytes(Saturated(bytesPerSecond)) + QStringLiteral("/s");
}

QString TProgressLine::FormatDuration(qint64 seconds) {
    if (seconds < 0 || seconds > LongestDuration)
        return QStringLiteral("--:--");
    // 3725 seconds give "1:02:05" and 65 give "1:05"; minutes are padded only after an hour.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString tail = QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return tail;
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Builds the text without writing it. 1 MiB of 4 MiB after 2000 ms is a rate of 524288 bytes per
// second, shown as 25%, "512.0 KiB/s" and, for the 3 MiB left, an ETA of "0:06". With no time
// passed or nothing done the rate is 0, and rate and ETA show dashes.
QString TProgressLine::Render(qint64 now, bool finished) const {
    const qint64 elapsed = now - FStart;
    const double rate = elapsed > 0 && FDone > 0 ? FDone * 1000.0 / elapsed : 0.0;
    // Fields of fixed width, so the bar keeps its length while the numbers change.
    QString stats = FormatBytes(FDone).rightJustified(10);
    if (FSize >= 0) {
        // In doubles: sizes near the top of qint64 would overflow a product.
        const qint64 percent =
            FSize > 0 ? static_cast<qint64>(100.0 * static_cast<double>(FDone) / static_cast<double>(FSize))
                      : (finished ? 100 : 0);
        stats += QStringLiteral(" / %1 %2%").arg(FormatBytes(FSize)).arg(percent, 4);
    }
    stats += QStringLiteral("  ") + FormatRate(rate).rightJustified(12);
    // Adding 500 ms rounds to the nearest second: 1499 ms gives 1 and 1500 gives 2.
    if (finished)
        stats += QStringLiteral("   in ") + FormatDuration((elapsed + 500) / 1000).rightJustified(5);
    else if (FSize >= 0)
        stats +=
            QStringLiteral("  ETA ") +
            FormatDuration(rate > 0 ? Saturated(std::ceil(static_cast<double>(FSize - FDone) / rate)) : -1)
                .rightJustified(5);

    // The last column stays free, as filling it can wrap the line and a carriage return would then
    // miss its start. In the example above the numbers take 51 of 80 columns, which leaves 26: a
    // name of 12, a gap of 2 and the shortest bar.
    int room = FWidth - 1 - static_cast<int>(stats.size()) - 2; // for the name and the bar
    if (room < MinName) {
        stats = stats.simplified(); // narrow terminals give up the alignment first
        room = FWidth - 1 - static_cast<int>(stats.size()) - 2;
    }
    QString name = VisibleText(FName);
    QString line;
    if (FSize >= 0 && room >= name.size() + 2 + MinBar) {
        const double fraction = FSize > 0 ? static_cast<double>(FDone) / FSize : (finished ? 1.0 : 0.0);
        line = name + QStringLiteral("  ") +
               Bar(fraction, std::min(MaxBar, static_cast<int>(room - name.size() - 2)));
    } else {
        line = Shorten(name, std::max(room, MinName));
    }
    line += QStringLiteral("  ") + stats;
    // On a very narrow terminal even the shortened name and the numbers are too long together;
    // this cut keeps them on one row.
    return line.left(FWidth - 1);
}

void TProgressLine::Write(const QString& text) {
    FOut << text;
    FOut.flush();
}

void TProgressLine::Draw(const QString& line) {
    const int length = static_cast<int>(line.size());
    Write(QLatin1Char('\r') + line + QString(std::max(0, FShown - length), QLatin1Char(' ')));
    // Keeps the longest length, not the latest, so that Interrupt blanks as far as text has
    // reached.
    FShown = std::max(FShown, length);
}

void TProgressLine::Begin(const QString& name, qint64 size) {
    // Ends whatever line is still open before its fields are overwritten.
    Interrupt();
    FName = name;
    FSize = size;
    FDone = 0;
    FStart = FClock();
    FLastDraw = FStart;
    if (FMode != TMode::Terminal)
        return;
    FOpen = TOpen::Progress;
    Draw(Render(FStart, false));
}

void TProgressLine::Advance(qint64 done) {
    // Held between 0 and a known size, so the percentage and the time left cannot leave their
    // range; an unknown size, below 0, sets no upper limit.
    FDone = std::max<qint64>(0, FSize >= 0 ? std::min(done, FSize) : done);
    if (FOpen != TOpen::Progress)
        return;
    const qint64 now = FClock();
    // FDone is already stored, so a skipped redraw loses nothing: the next one shows the latest
    // count.
    if (now - FLastDraw < RedrawMs)
        return;
    FLastDraw = now;
    Draw(Render(now, false));
}

void TProgressLine::End() {
    // A known size counts as reached, even if the last Advance stopped short of it.
    if (FSize >= 0)
        FDone = FSize;
    if (FOpen != TOpen::Progress)
        return;
    Draw(Render(FClock(), true));
    Write(QStringLiteral("\n"));
    FOpen = TOpen::Nothing;
    FShown = 0;
}

void TProgressLine::Status(const QString& text) {
    if (FMode != TMode::Terminal)
        return;
    const QString line = VisibleControls(text).left(FWidth - 1);
    // The same text again is left standing, which avoids flicker.
    if (FOpen == TOpen::Status && line == FStatus)
        return;
    Interrupt();
    FOpen = TOpen::Status;
    FStatus = line;
    Draw(line);
}

void TProgressLine::Plain(const QString& line) {
    if (FMode == TMode::Plain)
        Write(VisibleControls(line) + QLatin1Char('\n'));
}

void TProgressLine::Note(const QString& line) {
    if (FMode == TMode::Quiet)
        return;
    Interrupt();
    Write(VisibleControls(line) + QLatin1Char('\n'));
}

// A progress line stays readable above what follows, while a status is wiped with blanks. After
// this, Advance draws nothing until the next Begin.
void TProgressLine::Interrupt() {
    if (FOpen == TOpen::Progress)
        Write(QStringLiteral("\n"));
    else if (FOpen == TOpen::Status)
        Write(QLatin1Char('\r') + QString(FShown, QLatin1Char(' ')) + QLatin1Char('\r'));
    FOpen = TOpen::Nothing;
    FShown = 0;
}
