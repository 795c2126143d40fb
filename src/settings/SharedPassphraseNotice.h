#pragma once

// What the window and the CLI say while the shared default pass phrase is in use.
inline constexpr char SharedPassphraseNotice[] =
    "Your files are encrypted with the pass phrase every installation shares: anyone with the program can "
    "read them. Set your own with: stowbox-cli config set ContainerPassphrase (or Options > Encryption).";
