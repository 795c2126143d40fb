#pragma once

#include "BenchMailbox.h"

#include <QString>
#include <QStringList>

// The reference transfers: the curl command on the same ports, certificate checked against the
// stack's CA, logged in through a private netrc file so the password stays off the command line.
class TCurlReference {
public:
    // Writes the netrc file (owner-only) into workDir, which must be private and outlive this.
    TCurlReference(const TBenchAccount& stack, const QString& workDir);

    // The curl command, or empty when there is none.
    static QString Program();

    // Submits the message file with STARTTLS and AUTH to the account itself; returns the seconds
    // curl ran. Throws std::runtime_error with curl's error when it fails.
    double Send(const QString& messagePath) const;
    // UID FETCH uid BODY[section] from INBOX over implicit TLS into outPath; returns the seconds.
    double FetchSection(quint32 uid, const QByteArray& section, const QString& outPath) const;

private:
    double Run(const QStringList& arguments) const;

    TBenchAccount m_stack;
    QString m_netrc;
};
