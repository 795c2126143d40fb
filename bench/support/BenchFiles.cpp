/*
 * Makes repeatable test data, compares two files and reads the process's memory peak. Writer and
 * comparison go through a file one MiB at a time, so file size does not add to the memory being
 * measured.
 */
#include "BenchFiles.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace {

constexpr qint64 MiB = 1024 * 1024;

} // namespace

bool WritePatternFile(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(MiB, Qt::Uninitialized);
    // The xorshift state must not be zero, as zero would only yield zeros. It carries on from
    // chunk to chunk, and the fixed start makes two files of one size identical.
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (qint64 done = 0; done < size; done += chunk.size()) {
        for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(chunk.data() + i, &x, 8);
        }
        // The last write is cut to the remainder: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        if (file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - done)) < 0)
            return false;
    }
    return file.flush();
}

bool SameContent(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(MiB) != fb.read(MiB))
            return false;
    return true;
}

long PeakRssKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmHWM:   5120 kB", mid(6) drops the label, trimming drops the padding, and the
        // first word gives 5120.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
