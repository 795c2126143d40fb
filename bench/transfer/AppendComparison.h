#pragma once

#include "storage/TStorageEngine.h"

#include <QString>

// Uploads by APPEND against uploads by SMTP, on the same engine, account and data: one large
// file, and many small ones in one call. Seconds are the best of the runs, each until the upload
// call returned (the file is then in its folder either way).
struct TAppendComparison {
    double SmtpLarge = 0;
    double AppendLarge = 0;
    double SmtpSmall = 0;
    double AppendSmall = 0;
    int SmallCount = 0;
    qint64 SmallBytes = 0;
};

// Uploads path (the large file) and smallCount files of smallBytes, written into dir, into folder
// with each method; removes what it stored. Throws std::runtime_error when a step fails.
TAppendComparison CompareAppendWithSmtp(TStorageEngine& engine, const QString& dir, const QString& path,
                                        const QString& folder, int runs, int smallCount = 1000,
                                        qint64 smallBytes = 10 * 1024);
