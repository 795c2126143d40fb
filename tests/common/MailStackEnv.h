#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The KEY=VALUE lines that "scripts/mailstack env" prints (MAILSTACK_HOST, MAILSTACK_IMAPS_PORT,
// MAILSTACK_USER1, ...), as a map.
QMap<QString, QString> ParseMailStackEnv(const QByteArray& text);

// The env file that STOWBOX_MAILSTACK_ENV names, parsed; empty when it is unset or unreadable.
QMap<QString, QString> ReadMailStackEnv();
