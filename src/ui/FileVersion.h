#pragma once

#include <QString>

// Name of the ELF section that holds an executable's version record.
#define STOWBOX_VERSION_SECTION ".stowbox.version"

// The FileVersion text of the version record in the executable file at path; empty when the file
// cannot be read or holds no record.
QString ReadOwnFileVersion(const QString& path);
