#pragma once

#include "storage/TStorageEngine.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// A mail account of the local stack that a benchmark fills and reads.
struct TBenchAccount {
    QString Host;
    quint16 ImapsPort = 0;
    quint16 SubmissionPort = 0;
    QString CaFile;
    QString User;
    QString Password;

    // The stack's user 1 or 2 from the env file STOWBOX_MAILSTACK_ENV names (shell lines
    // KEY=VALUE); empty when the variable is unset or the file lacks what is needed.
    static std::optional<TBenchAccount> FromEnvironment(int user);
};

// One file as a benchmark stores it.
struct TBenchFile {
    QString Name;
    qint64 Size = 0;
};

// The message the upload would store for the file, with the cipher left out: a listing reads only
// headers and structure, so the body's bytes do not matter, only its size.
QByteArray StoredFileMessage(const QString& user, const TBenchFile& file);

// Makes the mailbox hold exactly `files` stored-file messages, message i storing file(i), each
// behind the trace fields a delivery through the stack would add: creates it when missing, appends only what
// a filled or half-filled one lacks, and starts it over when it holds more. Returns how many messages it
// appended. Throws std::runtime_error with the server's reply.
int FillMailbox(const TBenchAccount& account, const QString& mailbox, int files,
                const std::function<TBenchFile(int index)>& file);

// Deletes the folder, with what it holds, when the run ends on any path.
struct TFolderCleanup {
    TStorageEngine& Engine;
    QString Folder;
    ~TFolderCleanup();
};
