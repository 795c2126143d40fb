// The engine's listing, download, delete and move reading a whole server byte stream, through
// the connection seam: framer, parser, FETCH items, BODYSTRUCTURE, the download sink.
#include "FuzzConnection.h"
#include "FuzzTargets.h"
#include "storage/UGMailStorage.h"

#include <QTemporaryDir>

int FuzzImapEngine(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    TFuzzStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TGmailStorageImpl engine(std::make_shared<TFuzzFactory>(stream));
    engine.Configure(false, false, QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("pw"),
                     QStringLiteral("127.0.0.1"), QString(), QString(), 143, 25, false);
    TFileInfos files;
    try {
        files = engine.ListFiles(QStringLiteral("/"));
    } catch (const std::exception&) {
    }
    if (files.isEmpty())
        return 0;
    try {
        engine.DownloadFile(*files.first(), dir.filePath(QStringLiteral("download")));
    } catch (const std::exception&) {
    }
    try {
        engine.DeleteFiles(QStringLiteral("/"), {files.first()});
    } catch (const std::exception&) {
    }
    try {
        engine.MoveFiles(files, QStringLiteral("/"), QStringLiteral("elsewhere"));
    } catch (const std::exception&) {
    }
    return 0;
}
