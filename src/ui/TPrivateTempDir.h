#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A temporary folder only this user can enter (0700, random name), made on first use and removed
// with the object: copies opened for viewing never lie under a name another user could predict.
class TPrivateTempDir {
public:
    QString Path();

private:
    std::unique_ptr<QTemporaryDir> FDir;
};
