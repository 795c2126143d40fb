#pragma once

#include <QString>
#include <QUrl>

class VersionInfoServiceSoap;

// What a front end needs around the version question: its texts, the silent start-up check and
// the page it may open. The front end shows the dialogs itself:
//   start-up: if (UpdateCheck::OffersDownloadAtStartup(own)) offer;
//   menu:     if (IsNewerVersionAvailable(own)) offer; else tell UpToDateMessage (errors pass on);
//   offer:    ask NewVersionQuestion (Yes/No); on Yes open ProductPageToOpen() unless it is
//             empty, then end the program.
namespace UpdateCheck {

// Translated in the context "Stowbox".
inline constexpr char NewVersionQuestion[] = QT_TRANSLATE_NOOP(
    "Stowbox", "There's a new version of Stowbox Available, would you like to download it?");
inline constexpr char UpToDateMessage[] = QT_TRANSLATE_NOOP("Stowbox", "Current version is up to date.");

// The start-up check: true when the download is to be offered. Every failure on the way is
// dropped, so start-up goes on as if there were no newer version.
bool OffersDownloadAtStartup(const QString& ownVersion) noexcept;
bool OffersDownloadAtStartup(const QString& ownVersion, VersionInfoServiceSoap& service) noexcept;

// The product page when it is an http or https URL with a host; empty otherwise, and then
// nothing is opened. Nothing the service answers ever takes part in it.
QUrl ProductPageToOpen();
QUrl ProductPageToOpen(const QString& address);

} // namespace UpdateCheck
