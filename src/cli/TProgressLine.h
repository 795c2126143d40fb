#pragma once

#include <QString>

#include <functional>

class QTextStream;

// Progress of file transfers for a person watching stderr. On a terminal each file gets one
// line that is redrawn in place (name, bar, bytes, rate, time left) and ends with a line break;
// elsewhere only plain result lines appear; quiet shows nothing at all.
class TProgressLine {
public:
    enum class TMode { Quiet, Plain, Terminal };
    using TClock = std::function<qint64()>; // milliseconds on a steady clock

    // Redraws closer together than this only cost the terminal time.
    static constexpr qint64 RedrawMs = 100;

    // width: the terminal's columns (80 when not known); clock: a steady clock by default.
    explicit TProgressLine(QTextStream& out, TMode mode, int width = 80, TClock clock = TClock());
    // Ends an open line, so an error printed afterwards starts on a line of its own.
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    TMode Mode() const { return FMode; }

    // Starts the line of a file of size bytes (-1: not known).
    void Begin(const QString& name, qint64 size);
    // The bytes of the current file done so far.
    void Advance(qint64 done);
    // The current file is complete: drawn at 100 % with the time it took, then a line break.
    void End();
    // A passing remark on a terminal (the next output replaces it); nothing otherwise.
    void Status(const QString& text);
    // A result line for logs and pipes; the terminal shows its progress lines instead.
    void Plain(const QString& line);
    // A result line in plain and terminal mode alike.
    void Note(const QString& line);
    // Breaks off whatever line is open: a progress line stays as drawn, a status disappears.
    void Interrupt();

    // The current file's terminal line at time now, at most width - 1 characters.
    QString Render(qint64 now, bool finished) const;

    static QString FormatBytes(qint64 bytes);
    // "--" while no rate can be told yet.
    static QString FormatRate(double bytesPerSecond);
    // m:ss below an hour, h:mm:ss above; "--:--" for a negative or absurd time.
    static QString FormatDuration(qint64 seconds);

private:
    enum class TOpen { Nothing, Progress, Status };

    void Draw(const QString& line);
    void Write(const QString& text);

    QTextStream& FOut;
    TMode FMode;
    int FWidth;
    TClock FClock;
    TOpen FOpen = TOpen::Nothing;
    int FShown = 0;  // characters on the open line, so a shorter redraw can blank the rest
    QString FStatus; // the status on show
    QString FName;
    qint64 FSize = -1;
    qint64 FDone = 0;
    qint64 FStart = 0;
    qint64 FLastDraw = 0;
};
