#pragma once

#include <QString>

#include <optional>

// The mail stack scripts/bench started, as the env file named by STOWBOX_MAILSTACK_ENV describes
// it (shell lines KEY=VALUE). The benchmark works in the first account.
struct TBenchMailStack {
    QString Host;
    quint16 ImapsPort = 0;
    quint16 SubmissionPort = 0;
    QString CaFile;
    QString User;
    QString Password;

    // Empty when the variable is unset or the file lacks what the benchmark needs.
    static std::optional<TBenchMailStack> FromEnvironment();
};
