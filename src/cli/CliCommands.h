#pragma once

#include <QStringList>

class TCliContext;

// One sub-command of stowbox-cli: its name, a one-line synopsis and what runs it.
struct TCliCommand {
    const char* Name;
    const char* Synopsis;
    int (*Run)(TCliContext& context, const QStringList& args);
};

int RunEncrypt(TCliContext& context, const QStringList& args);
int RunDecrypt(TCliContext& context, const QStringList& args);
int RunConfig(TCliContext& context, const QStringList& args);

inline constexpr TCliCommand CliCommands[] = {
    {"encrypt", "encrypt FILE [-o OUT] [--force]   write FILE's encrypted container", RunEncrypt},
    {"decrypt", "decrypt FILE.crp [-o OUT] [--force]   write the plain file back", RunDecrypt},
    {"config", "config show | config set KEY VALUE   show or change the settings", RunConfig},
};
