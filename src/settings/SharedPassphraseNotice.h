#pragma once

#include <QtGlobal>

// What the CLI and the window say while the shared default pass phrase is in use.
inline constexpr char SharedPassphraseNotice[] =
    "Your files are encrypted with the pass phrase every installation shares: anyone with the program can "
    "read them. Set your own with: stowbox-cli config set ContainerPassphrase (or Options > Encryption).";
inline constexpr char SharedPassphraseWindowNotice[] = QT_TRANSLATE_NOOP(
    "Stowbox",
    "Your files are encrypted with the pass phrase every installation of Stowbox shares, so anyone who has "
    "the program can read them.\n\nSet a pass phrase of your own in Options > Encryption. Keep it safe: "
    "files cannot be recovered without it.");
