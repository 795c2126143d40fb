#pragma once

#include "BenchMailbox.h"

#include <QString>

#include "storage/TStorageEngine.h"

// Many small files through the engine: one put of all of them (until filed in the folder) and one
// get of all of them, against python's smtplib sending the same messages in one session until
// all are in INBOX. The engine must be configured for the stack.
struct TSmallFilesResult {
    int Files = 0;
    double PutSeconds = 0;
    double GetSeconds = 0;
    double ReferenceSeconds = 0;
};

// Best of runs; the files live in workDir, the messages in folder, and both are removed again.
// tag makes the file names of this invocation unique. Throws std::runtime_error.
TSmallFilesResult RunSmallFiles(const TBenchAccount& stack, TStorageEngine& engine, const QString& folder,
                                const QString& workDir, const QString& tag, int files, int runs);
