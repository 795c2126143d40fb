// The window's remembered state: where it was, how it was split, what it showed last.
#include "settings/SettingsKeys.h"
#include "settings/UConfig.h"

// Reads and writes the remembered window state through ReadString() and Write(), one settings key
// for each value. Geometry and splitter state are binary, so they are stored as Base64 text, while
// the other values pass through unchanged. Nothing is checked here, so callers must cope with an
// empty or outdated value.
QByteArray TConfig::WindowGeometry() const {
    return QByteArray::fromBase64(ReadString(SettingsKeys::WindowGeometry).toLatin1());
}
void TConfig::SetWindowGeometry(const QByteArray& value) {
    Write(SettingsKeys::WindowGeometry, QString::fromLatin1(value.toBase64()));
}
// fromBase64() skips characters outside its alphabet instead of failing, so a damaged setting
// yields other bytes and no error.
QByteArray TConfig::SplitterState() const {
    return QByteArray::fromBase64(ReadString(SettingsKeys::SplitterState).toLatin1());
}
// Base64 is plain ASCII, so Latin-1 loses nothing: the bytes 1, 2, 3 are stored as AQID.
void TConfig::SetSplitterState(const QByteArray& value) {
    Write(SettingsKeys::SplitterState, QString::fromLatin1(value.toBase64()));
}
QString TConfig::FileListView() const {
    return ReadString(SettingsKeys::FileListView);
}
void TConfig::SetFileListView(const QString& value) {
    Write(SettingsKeys::FileListView, value);
}
QString TConfig::FileListSort() const {
    return ReadString(SettingsKeys::FileListSort);
}
void TConfig::SetFileListSort(const QString& value) {
    Write(SettingsKeys::FileListSort, value);
}
QString TConfig::LastFolder() const {
    return ReadString(SettingsKeys::LastFolder);
}
void TConfig::SetLastFolder(const QString& value) {
    Write(SettingsKeys::LastFolder, value);
}
QString TConfig::LastUploadDirectory() const {
    return ReadString(SettingsKeys::LastUploadDirectory);
}
void TConfig::SetLastUploadDirectory(const QString& value) {
    Write(SettingsKeys::LastUploadDirectory, value);
}
QString TConfig::LastDownloadDirectory() const {
    return ReadString(SettingsKeys::LastDownloadDirectory);
}
void TConfig::SetLastDownloadDirectory(const QString& value) {
    Write(SettingsKeys::LastDownloadDirectory, value);
}
