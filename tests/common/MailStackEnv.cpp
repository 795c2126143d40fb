/*
 * Turns the lines of an env file into a map, where a later line replaces an earlier one with the
 * same key.
 */
#include "MailStackEnv.h"

#include <QFile>

QMap<QString, QString> ParseMailStackEnv(const QByteArray& text) {
    QMap<QString, QString> env;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Only the first equals sign splits: A=b=c gives A the value b=c. Lines without one, or
        // with nothing before it, are dropped.
        if (eq > 0)
            env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1).trimmed()));
    }
    return env;
}

QMap<QString, QString> ReadMailStackEnv() {
    QFile file(qEnvironmentVariable("STOWBOX_MAILSTACK_ENV"));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return ParseMailStackEnv(file.readAll());
}
