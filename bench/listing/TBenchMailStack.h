#pragma once

#include <QMap>
#include <QString>

// A private mail stack for one benchmark run, started by scripts/mailstack on the first free base
// port from the one given, in a directory of its own; stopped and removed again on destruction.
class TBenchMailStack {
public:
    // Throws std::runtime_error when the stack cannot be installed or started.
    TBenchMailStack(const QString& directory, int firstBasePort);
    ~TBenchMailStack();
    TBenchMailStack(const TBenchMailStack&) = delete;
    TBenchMailStack& operator=(const TBenchMailStack&) = delete;

    // MAILSTACK_HOST, MAILSTACK_IMAPS_PORT, MAILSTACK_CA_FILE, MAILSTACK_USER2, ...
    QString Value(const char* key) const { return FEnv.value(QString::fromLatin1(key)); }

private:
    QString FDirectory;
    QMap<QString, QString> FEnv;
};
