#include "cli/TByteNames.h"

#include "cli/CliErrors.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// A U+FFFD that is really in the name passes too, since its own three bytes come back the same.
bool IsUtf8(QByteArrayView bytes) {
    // Bytes that are UTF-8 come back unchanged; others come back as U+FFFD.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Each UTF-8 sequence as it is, each other byte as other(byte) makes it.
template <typename TOther> QString Decoded(QByteArrayView bytes, TOther other) {
    QString text;
    for (qsizetype at = 0; at < bytes.size();) {
        const uchar lead = uchar(bytes[at]);
        // The lead byte gives the length to try and IsUtf8 decides. In "caf\xE9.txt" the E9 asks
        // for three bytes, E9 2E 74 fails, and E9 alone goes to other, so ".txt" is still read as
        // text. A continuation byte in lead position tries two and fails the same way.
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        if (at + length <= bytes.size() && IsUtf8(bytes.sliced(at, length))) {
            text += QString::fromUtf8(bytes.sliced(at, length));
            at += length;
        } else {
            text += other(lead);
            ++at;
        }
    }
    return text;
}

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A symbolic link's target is read from the link's own directory: relative names must not be.
QByteArray Absolute(const QByteArray& bytes) {
    if (bytes.startsWith('/'))
        return bytes;
    QByteArray directory(4096, '\0');
    while (!getcwd(directory.data(), size_t(directory.size()))) {
        if (errno != ERANGE)
            throw ECliError(QStringLiteral("Cannot tell the current directory: %1.").arg(ErrnoText()));
        directory.resize(directory.size() * 2);
    }
    // getcwd ends the path with a NUL inside the larger buffer; going through constData() drops
    // what follows it.
    return QByteArray(directory.constData()) + '/' + bytes;
}

// The directory part and the last name of a path ("a/b/" is a/ and b).
std::pair<QByteArray, QByteArray> Split(QByteArray bytes) {
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    const qsizetype slash = bytes.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), bytes};
    return {slash == 0 ? QByteArray("/") : bytes.left(slash), bytes.mid(slash + 1)};
}

} // namespace

QString ReadableName(QByteArrayView bytes) {
    return Decoded(bytes, [](uchar byte) { return QString(QChar(byte)); });
}

QString EscapedName(QByteArrayView bytes) {
    return Decoded(bytes, [](uchar byte) {
        return QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    });
}

TByteNames::TByteNames() = default;

TByteNames::~TByteNames() = default;

QString TByteNames::PrivateDirectory() {
    if (!FDir) {
        FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/stowbox-names-XXXXXX"));
        if (!FDir->isValid())
            throw ECliError(QStringLiteral("Cannot make a private directory in %1: %2.")
                                .arg(QDir::tempPath(), FDir->errorString()));
    }
    return FDir->path();
}

QStringList TByteNames::Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (IsUtf8(bytes)) {
            arguments << QString::fromUtf8(bytes);
            continue;
        }
        // The argument's index gives it a directory of its own, so two names that read alike do
        // not collide.
        const QString directory = PrivateDirectory() + QStringLiteral("/%1").arg(i);
        QString name = ReadableName(Split(bytes).second);
        // Happens when the bytes that are not UTF-8 are in the directory part, as in "\xE9/.."; no
        // link can be made under either name.
        if (name == u"." || name == u"..")
            name = QStringLiteral("_");
        const QString standIn = directory + u'/' + name;
        if (!QDir().mkdir(directory) ||
            symlink(Absolute(bytes).constData(), QFile::encodeName(standIn).constData()) != 0)
            throw ECliError(QStringLiteral("Cannot reach %1 through %2: %3.")
                                .arg(EscapedName(bytes), directory, ErrnoText()));
        FBytes.insert(standIn, bytes);
        FShown.insert(standIn, EscapedName(bytes));
        arguments << standIn;
    }
    return arguments;
}

QByteArray TByteNames::Bytes(const QString& path) const {
    return FBytes.value(path, QFile::encodeName(path));
}

QString TByteNames::Shown(QString text) const {
    for (auto standIn = FShown.cbegin(); standIn != FShown.cend(); ++standIn)
        text.replace(standIn.key(), standIn.value());
    return text;
}

// The link stands for the directory, whose bytes may not be UTF-8 either. The temporary file lies
// beside the target because rename cannot cross file systems. The "w" keeps these links apart from
// the numbered directories of Arguments.
TByteNames::TStaging TByteNames::StagingFor(const QByteArray& bytes) {
    const QByteArray directory = Absolute(Split(bytes).first);
    const QString link = PrivateDirectory() + QStringLiteral("/w%1").arg(++FLinks);
    if (symlink(directory.constData(), QFile::encodeName(link).constData()) != 0)
        throw ECliError(QStringLiteral("Cannot write %1: %2.").arg(EscapedName(bytes), ErrnoText()));
    const QString name = QStringLiteral(".stowbox-%1.part")
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    const TStaging staging{link + u'/' + name, directory + '/' + QFile::encodeName(name)};
    // An error that quotes the staging path then shows the name the user asked for.
    FShown.insert(staging.Path, EscapedName(bytes));
    return staging;
}

void TByteNames::Discard(const TStaging& staging) {
    unlink(staging.Bytes.constData());
}

void TByteNames::Rename(const TStaging& staging, const QByteArray& bytes) const {
    if (std::rename(staging.Bytes.constData(), bytes.constData()) == 0)
        return;
    // Taken before Discard, whose unlink may set errno anew.
    const QString reason = ErrnoText();
    Discard(staging);
    throw ECliError(QStringLiteral("Cannot write %1: %2.").arg(EscapedName(bytes), reason));
}
