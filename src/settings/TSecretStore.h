#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A place for the secrets of one settings file (the container pass phrase, the SMTP password)
// other than the file itself. Failures throw EConfigError.
class TSecretStore {
public:
    virtual ~TSecretStore() = default;

    // Where the secrets live, as `config show` says it.
    virtual QString Place() const = 0;
    // nullopt when nothing is stored under the name.
    virtual std::optional<QByteArray> Read(const QString& name) = 0;
    virtual void Write(const QString& name, const QByteArray& value) = 0;
    virtual void Remove(const QString& name) = 0;
};
