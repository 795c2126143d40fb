#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Test content and whole-file reads and writes, shared by every test group (header only: the
// crypto tests link nothing but the cipher).

// Bytes that show a shift, a lost block or a wrong key: every value, in no simple order; the
// same seed gives the same bytes.
inline QByteArray TestBytes(qsizetype size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = char(seed >> 24);
    }
    return data;
}

// The file's bytes; "<missing>" when it cannot be read, which no test content equals.
inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
}

// Writes the whole file or ends the test program: a test on a half-written file proves nothing.
inline void WriteAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A file of size test bytes named name in directory; returns its path.
inline QString WriteTestFile(const QString& directory, const QString& name, qsizetype size,
                             quint32 seed = 0) {
    const QString path = QDir(directory).filePath(name);
    WriteAll(path, TestBytes(size, seed));
    return path;
}
