#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

// Starts program with arguments given as bytes, which need not be UTF-8. QProcess takes its
// arguments as text and writes them out as UTF-8, so the bytes go through a shell, written as
// printf's octal escapes.
inline void StartWithByteArguments(QProcess& process, const QString& program,
                                   const QList<QByteArray>& arguments) {
    QString command = QStringLiteral("exec \"$0\"");
    for (const QByteArray& argument : arguments) {
        QString escaped;
        for (const char c : argument)
            escaped += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        command += QStringLiteral(" \"$(printf '%1')\"").arg(escaped);
    }
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command, program});
}
