// The CLI's progress line, driven by a clock the test sets and a terminal width it chooses.
#include "cli/TProgressLine.h"

#include <QtTest>

#include <limits>

// Drives a TProgressLine from a clock the test sets and checks the text that lands in a string, so
// the timing is exact and no case has to wait. Qt Test runs a slot ending in _data first, then the
// slot of the same base name once per row. A transfer runs as Begin(), a move of the clock,
// Advance() with the total so far, then End() or the destructor. Some cases ask the static
// formatters or Render() for text directly; the others compare what was written to the stream,
// with its carriage returns, blanks and newlines.
class TestCliProgress : public QObject {
    Q_OBJECT

private:
    // A progress line writing into Text, on the clock Now (milliseconds).
    struct TFixture {
        QString Text;
        QTextStream Stream{&Text};
        qint64 Now = 0;
        // Must stay the last member. It is built from Stream and a clock that reads Now, and
        // members are destroyed in reverse order: its destructor may still write the end of a
        // broken-off line, which needs Stream and Text alive.
        TProgressLine Line;
        explicit TFixture(TProgressLine::TMode mode, int width = 100)
            : Line(Stream, mode, width, [this] { return Now; }) {}
    };

    // Typed qint64 so that products such as 10 * MiB fit the qint64 columns below; Qt Test checks
    // the type of a streamed value against its column.
    static constexpr qint64 MiB = 1024 * 1024;

private slots:
    void formats_data() {
        QTest::addColumn<QString>("kind");
        // One double column carries byte counts, rates and seconds. The largest count here, 2^51,
        // is below 2^53, so the cast back to qint64 in formats() is exact.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("no bytes") << "bytes" << 0.0 << "0 B";
        QTest::newRow("just below a KiB") << "bytes" << 1023.0 << "1023 B";
        QTest::newRow("one KiB") << "bytes" << 1024.0 << "1.0 KiB";
        QTest::newRow("KiB with a fraction") << "bytes" << 1536.0 << "1.5 KiB";
        QTest::newRow("MiB") << "bytes" << double(5 * MiB + MiB / 5) << "5.2 MiB";
        // One byte short of 4 GiB: the unit is already GiB, and rounding to one decimal gives 4.0.
        QTest::newRow("largest storable file") << "bytes" << double(4294967295LL) << "4.0 GiB";
        // 2^51 bytes are 2048 times 2^40. No larger unit takes over, so the number itself passes
        // 1024.
        QTest::newRow("TiB, the largest unit")
            << "bytes" << double(2048LL * 1024 * 1024 * MiB) << "2048.0 TiB";
        QTest::newRow("rate") << "rate" << double(2 * MiB + MiB / 2) << "2.5 MiB/s";
        QTest::newRow("slow rate") << "rate" << 300.4 << "300 B/s";
        // Zero, not-a-number and infinity share the dashes. The last two must be caught before a
        // conversion to an integer, which C++ leaves undefined for them.
        QTest::newRow("no rate yet") << "rate" << 0.0 << "-- B/s";
        QTest::newRow("rate not a number") << "rate" << std::numeric_limits<double>::quiet_NaN() << "-- B/s";
        QTest::newRow("infinite rate") << "rate" << std::numeric_limits<double>::infinity() << "-- B/s";
        QTest::newRow("no time") << "duration" << 0.0 << "0:00";
        QTest::newRow("seconds") << "duration" << 59.0 << "0:59";
        QTest::newRow("minutes") << "duration" << 61.0 << "1:01";
        QTest::newRow("last minute of an hour") << "duration" << 3599.0 << "59:59";
        QTest::newRow("an hour") << "duration" << 3600.0 << "1:00:00";
        // 37230 = 10 * 3600 + 20 * 60 + 30. Minutes get two digits once there are hours in front.
        QTest::newRow("hours") << "duration" << 37230.0 << "10:20:30";
        QTest::newRow("unknown") << "duration" << -1.0 << "--:--";
        // A billion seconds are over 277,000 hours; such a value is shown as unknown, just like
        // -1.
        QTest::newRow("absurd") << "duration" << 1e9 << "--:--";
    }

    void formats() {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, text);
        // A kind other than "bytes" or "rate" ends in the duration branch, so a misspelt kind in
        // the table would be checked against the wrong formatter.
        if (kind == u"bytes")
            QCOMPARE(TProgressLine::FormatBytes(static_cast<qint64>(value)), text);
        else if (kind == u"rate")
            QCOMPARE(TProgressLine::FormatRate(value), text);
        else
            QCOMPARE(TProgressLine::FormatDuration(static_cast<qint64>(value)), text);
    }

    // What the line says at a moment of a transfer: bytes, share, rate over the time since the
    // file began, time left at that rate.
    void renderedLine_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QStringList>("absent");
        // 2.5 MiB in one second is 2.5 MiB/s; the remaining 7.5 MiB take 3 seconds at that rate.
        QTest::newRow("a quarter after a second")
            << 10 * MiB << 10 * MiB / 4 << qint64(1000) << false
            << QStringList{"2.5 MiB / 10.0 MiB", " 25%", "2.5 MiB/s", "ETA  0:03", "[#####"} << QStringList();
        QTest::newRow("time left rounds up")
            << 10 * MiB << 9 * MiB << qint64(9000) << false << QStringList{" 90%", "1.0 MiB/s", "ETA  0:01"}
            << QStringList();
        QTest::newRow("at the start nothing can be told")
            << 10 * MiB << qint64(0) << qint64(0) << false
            << QStringList{"0 B / 10.0 MiB", "-- B/s", "ETA --:--"} << QStringList();
        QTest::newRow("bytes but no time yet")
            << 10 * MiB << MiB << qint64(0) << false << QStringList{"-- B/s", "ETA --:--"} << QStringList();
        // The byte count is capped at the size: 5000 of 3000 bytes shows 3000 / 1024 = 2.9 KiB
        // twice, and 4.9 KiB must not appear.
        QTest::newRow("more than the size is shown as the size")
            << qint64(3000) << qint64(5000) << qint64(1000) << false
            << QStringList{"2.9 KiB / 2.9 KiB", "100%"} << QStringList{"4.9 KiB"};
        // 8 MiB in 4.4 s are 1.82 MiB/s. A finished line gives the elapsed time after "in" where a
        // running one gives the time left after "ETA".
        QTest::newRow("finished: the time it took")
            << 8 * MiB << 8 * MiB << qint64(4400) << true << QStringList{"100%", "1.8 MiB/s", "in  0:04"}
            << QStringList{"ETA"};
        // A size of 0 cannot be divided by, so the finished flag decides the share: 100% here, 0%
        // in the next row.
        QTest::newRow("empty file finished") << qint64(0) << qint64(0) << qint64(20) << true
                                             << QStringList{"0 B / 0 B", "100%"} << QStringList();
        QTest::newRow("empty file under way") << qint64(0) << qint64(0) << qint64(20) << false
                                              << QStringList{"0 B / 0 B", "  0%"} << QStringList{"100%"};
        // Products of such sizes would overflow; the arithmetic saturates instead.
        QTest::newRow("size at the top of qint64, nearly done")
            << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max() - 1 << qint64(1000)
            << false << QStringList{"100%", "TiB/s", "ETA  0:01"} << QStringList{"-9", "-1"};
        // One byte per second leaves about 9.2e18 seconds, beyond what the duration format shows,
        // hence the dashes.
        QTest::newRow("size at the top of qint64, barely begun")
            << std::numeric_limits<qint64>::max() << qint64(1) << qint64(1000) << false
            << QStringList{"  0%", "ETA --:--"} << QStringList();
        // A size of -1 stands for unknown. Bytes and rate still work, 3 MiB in 2 s being 1.5
        // MiB/s, while the share, the total, the time left and the bar drop out.
        QTest::newRow("size unknown: no share, no time left")
            << qint64(-1) << 3 * MiB << qint64(2000) << false << QStringList{"3.0 MiB", "1.5 MiB/s"}
            << QStringList{"%", "ETA", "/ ", "["};
    }

    void renderedLine() {
        QFETCH(qint64, size);
        QFETCH(qint64, done);
        QFETCH(qint64, elapsedMs);
        QFETCH(bool, finished);
        QFETCH(QStringList, parts);
        QFETCH(QStringList, absent);
        TFixture f(TProgressLine::TMode::Terminal, 120);
        // The clock does not start at 0, so time must be counted from Begin(). In the first row
        // 2.5 MiB at clock 6000 is 2.5 MiB/s; counted from 0 it would be 0.4.
        f.Now = 5000;
        f.Line.Begin(QStringLiteral("report.pdf"), size);
        f.Now += elapsedMs;
        f.Line.Advance(done);
        // Advance() may skip drawing when it comes too soon, as in the rows with 0 ms elapsed.
        // Asking Render() shows the current numbers regardless.
        const QString line = f.Line.Render(f.Now, finished);
        QVERIFY2(line.startsWith(u"report.pdf"), qPrintable(line));
        for (const QString& part : parts)
            QVERIFY2(line.contains(part), qPrintable(line + QStringLiteral("\nmissing: ") + part));
        for (const QString& part : absent)
            QVERIFY2(!line.contains(part), qPrintable(line + QStringLiteral("\nunexpected: ") + part));
    }

    // A line that reaches the last column makes the terminal wrap, and \r then redraws only the
    // second half: every line stays below the width, whatever the name.
    void lineFitsTheTerminal_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bar");
        const QString longName =
            QStringLiteral("quarterly-report-of-the-northern-region-final-version-3.pdf");
        for (const int width : {10, 30, 60, 80, 200}) {
            // The bar gives way before the numbers do: of the widths tried, the 59-character name
            // leaves room for it at 200, the short one from 80 up.
            QTest::addRow("long name, %d columns", width) << width << longName << (width >= 200);
            QTest::addRow("short name, %d columns", width)
                << width << QStringLiteral("a.txt") << (width >= 80);
        }
    }

    void lineFitsTheTerminal() {
        QFETCH(int, width);
        QFETCH(QString, name);
        QFETCH(bool, bar);
        TFixture f(TProgressLine::TMode::Terminal, width);
        f.Line.Begin(name, 5 * MiB);
        // 1 MiB in 60 s is 17476 bytes per second, or 17.1 KiB/s; the other 4 MiB then need 240 s,
        // shown as 4:00.
        f.Now = 60000;
        f.Line.Advance(MiB);
        const QString line = f.Line.Render(f.Now, false);
        QVERIFY2(line.size() <= width - 1, qPrintable(line));
        QCOMPARE(line.contains(u'['), bar);
        // At 10 and 30 columns just the length and the missing bar are checked. From 60 up two
        // layouts pass, one with padded columns and one with single spaces.
        if (width >= 60) {
            // The whole of the numbers; a name that does not fit keeps both ends.
            QVERIFY2(line.endsWith(u"17.1 KiB/s  ETA  4:00") || line.endsWith(u"17.1 KiB/s ETA 4:00"),
                     qPrintable(line));
            QVERIFY2(line.startsWith(name.left(4)), qPrintable(line));
            if (!line.contains(name))
                QVERIFY2(line.contains(u"...") && line.contains(u"3.pdf "), qPrintable(line));
        }
    }

    // The whole output of one transfer in each mode.
    void modes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quiet") << int(TProgressLine::TMode::Quiet) << QString();
        QTest::newRow("plain") << int(TProgressLine::TMode::Plain)
                               << QStringLiteral("uploaded a.bin (2048 bytes)\ndeleted b.bin\n");
        // Begin() draws at 0 ms, Advance() at 1000 ms and End() at 2000 ms. At 70 columns there is
        // no bar. The nine blanks wipe the nine characters of "Moving..." before the note is
        // printed.
        QTest::newRow("terminal") << int(TProgressLine::TMode::Terminal)
                                  << QStringLiteral(
                                         "\ra.bin         0 B / 2.0 KiB    0%        -- B/s  ETA --:--"
                                         "\ra.bin     1.0 KiB / 2.0 KiB   50%     1.0 KiB/s  ETA  0:01"
                                         "\ra.bin     2.0 KiB / 2.0 KiB  100%     1.0 KiB/s   in  0:02\n"
                                         "\rMoving..."
                                         "\r         \r"
                                         "deleted b.bin\n");
    }

    void modes() {
        QFETCH(int, mode);
        QFETCH(QString, expected);
        TFixture f(static_cast<TProgressLine::TMode>(mode), 70);
        f.Line.Begin(QStringLiteral("a.bin"), 2048);
        f.Now = 1000;
        f.Line.Advance(1024);
        f.Now = 2000;
        // Only 1024 bytes were reported, yet End() draws the full 2.0 KiB and 100%: it takes the
        // file as complete.
        f.Line.End();
        f.Line.Status(QStringLiteral("Moving..."));
        f.Line.Status(QStringLiteral("Moving...")); // the same status is not drawn again
        // Plain() prints in plain mode and stays silent on a terminal, where the finished progress
        // line remains. Note() prints in both, and neither prints in quiet mode.
        f.Line.Plain(QStringLiteral("uploaded a.bin (2048 bytes)"));
        f.Line.Note(QStringLiteral("deleted b.bin"));
        QCOMPARE(f.Text, expected);
    }

    // Redraws come at most every RedrawMs; the numbers still count every call.
    void redrawsAreSpacedOut() {
        TFixture f(TProgressLine::TMode::Terminal);
        f.Line.Begin(QStringLiteral("a.bin"), 1000);
        // Advance() comes at 30, 60 and so on up to 300 ms. The line is due at 120 ms but not yet
        // at 90, so RedrawMs must lie above 90 and at most at 120 for the count of three to hold.
        for (int i = 1; i <= 10; ++i) {
            f.Now += 30;
            f.Line.Advance(i * 100);
        }
        // Drawn at the start, at 120 ms and at 240 ms.
        QCOMPARE(f.Text.count(u'\r'), 3);
        // The last drawing shows the state at 240 ms: 800 bytes in 0.24 s are 3333 bytes per
        // second, or 3.3 KiB/s. The 0.06 s left round up to 0:01.
        QVERIFY2(f.Text.endsWith(u"800 B / 1000 B   80%     3.3 KiB/s  ETA  0:01"), qPrintable(f.Text));
        // Only 60 ms have passed since the last drawing, but End() ignores the spacing; otherwise
        // the line would stop at 80%.
        f.Line.End();
        QVERIFY2(f.Text.endsWith(u"1000 B / 1000 B  100%     3.3 KiB/s   in  0:00\n"), qPrintable(f.Text));
    }

    // A name from the server must not move the cursor, clear the screen or end the line.
    void controlCharactersInNames() {
        TFixture f(TProgressLine::TMode::Terminal);
        f.Line.Begin(QStringLiteral("evil\x1b[2J\r\nname.txt"), 10);
        f.Line.End();
        f.Line.Status(QStringLiteral("bell\a"));
        QVERIFY2(!f.Text.contains(u'\x1b') && !f.Text.contains(u'\a'), qPrintable(f.Text));
        // The single newline is the one End() writes. The carriage return and line feed in the
        // name come out as visible escapes.
        QCOMPARE(f.Text.count(u'\n'), 1);
        QVERIFY2(f.Text.contains(u"evil\\u001b[2J\\u000d\\u000aname.txt"), qPrintable(f.Text));
    }

    // A redraw shorter than the line before blanks what the longer one left behind.
    void shorterRedrawBlanksTheRest() {
        TFixture f(TProgressLine::TMode::Terminal);
        f.Line.Status(QStringLiteral("a long status text"));
        // The status has 18 characters, so 18 blanks wipe it before the progress line is drawn.
        f.Line.Begin(QStringLiteral("x"), 100 * MiB);
        QVERIFY2(f.Text.startsWith(u"\ra long status text\r                  \r\rx "), qPrintable(f.Text));
        f.Now = 1000;
        // 10 KiB per second leave 10239 seconds, or 2:50:39. That is two characters wider than the
        // padded " 0:01" of the next drawing, which therefore ends in two blanks.
        f.Line.Advance(10 * 1024); // hours left
        QVERIFY2(f.Text.endsWith(u"ETA 2:50:39"), qPrintable(f.Text));
        f.Now = 2000;
        f.Line.Advance(99 * MiB);
        QVERIFY2(f.Text.endsWith(u"ETA  0:01  "), qPrintable(f.Text));
    }

    // An error after a half-drawn line must start on a line of its own.
    void brokenOffLinesEnd_data() {
        QTest::addColumn<bool>("status");
        QTest::addColumn<QString>("ending");
        QTest::newRow("progress stays, line ends") << false << QStringLiteral("ETA --:--\n");
        QTest::newRow("status is wiped") << true << QStringLiteral("\r         \r");
    }

    void brokenOffLinesEnd() {
        QFETCH(bool, status);
        QFETCH(QString, ending);
        QString text;
        {
            // The inner block destroys the line, then the stream, before text is checked. End() is
            // not called, so the ending comes from the destructor: a newline keeps the progress
            // visible, while a status is overwritten with blanks.
            QTextStream stream(&text);
            TProgressLine line(stream, TProgressLine::TMode::Terminal, 80, [] { return qint64(0); });
            if (status)
                line.Status(QStringLiteral("Moving..."));
            else
                line.Begin(QStringLiteral("a.bin"), 100);
        }
        QVERIFY2(text.endsWith(ending), qPrintable(text));
    }
};

// Runs the slots without a GUI application. The .moc include that follows is needed because a
// Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestCliProgress)
#include "tst_cliprogress.moc"
