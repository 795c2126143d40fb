#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A name read with each UTF-8 sequence as it is and each other byte as its Latin-1 letter: how a
// local file whose name is not UTF-8 is stored and bound ("caf\xE9.txt" as "café.txt").
QString ReadableName(QByteArrayView bytes);

// The name with each byte that is not UTF-8 written \xNN, as messages show it.
QString EscapedName(QByteArrayView bytes);

// Local names whose bytes are not UTF-8 (an old Latin-1 system's, one cut inside a character).
// Qt reads every argument as UTF-8 and puts U+FFFD for what is not, so such a name would reach
// another file, or none. Each becomes a stand-in Qt can use: a symbolic link in a private
// directory, named by the readable name and pointing at the real bytes. Files are read through
// it; a file written under such a name is made under a name of our own beside it and renamed.
class TByteNames {
public:
    TByteNames();
    ~TByteNames();

    // The program's arguments, each one that is not UTF-8 replaced by its stand-in.
    QStringList Arguments(int argc, char* argv[]);

    // The bytes of a local path: a stand-in's real ones, else the path's own.
    QByteArray Bytes(const QString& path) const;

    // The text with every stand-in in it written as the user typed it (\xNN for bytes not UTF-8).
    QString Shown(QString text) const;

    // Writes a file under bytes that need not be UTF-8: write(path) makes it at a path Qt can
    // use, which is then renamed to the bytes. A name that is UTF-8 is written directly.
    template <typename TWrite> void WriteAs(const QByteArray& bytes, TWrite write) {
        const QString direct = QString::fromUtf8(bytes);
        if (direct.toUtf8() == bytes)
            return void(write(direct));
        const TStaging staging = StagingFor(bytes);
        try {
            write(staging.Path);
        } catch (...) {
            Discard(staging);
            throw;
        }
        Rename(staging, bytes);
    }

private:
    // A name of our own in the target's directory: as Qt reaches it, and as bytes.
    struct TStaging {
        QString Path;
        QByteArray Bytes;
    };
    TStaging StagingFor(const QByteArray& bytes);
    static void Discard(const TStaging& staging);
    void Rename(const TStaging& staging, const QByteArray& bytes) const;
    QString PrivateDirectory();

    std::unique_ptr<QTemporaryDir> FDir;
    QHash<QString, QByteArray> FBytes; // stand-in -> the argument's bytes
    QHash<QString, QString> FShown;    // stand-in -> as typed
    int FLinks = 0;                    // links to directories written in
};
