#pragma once

#include <QChar>
#include <QString>

// A server's file name reduced to one file name that stays inside the chosen directory; throws
// EStorageError (ekFormat) for a name that gives none.
QString SafeFileName(const QString& name);
// The first character of name that a stored file's Subject cannot give back (: ? | > "), or a
// null QChar. Uploads refuse such names before anything is sent; listing still reads them.
QChar UnstorableNameCharacter(const QString& name);
// name for 1, else "name (2)", "name (3)"... with the number before the extension.
QString NumberedFileName(const QString& name, int number);
