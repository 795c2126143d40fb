/*
 * Ties the name of each sub-command to its synopsis and the function that runs it, in one table
 * fixed at compile time. The handlers share a signature: they take the context of the run and an
 * argument list, and return an int. They are declared ahead of the table because its rows take
 * their addresses. SignInWithOAuth stands outside this scheme: it has no row and hands back a
 * grant instead of an int.
 */
#pragma once

#include "oauth/TOAuthGrant.h"

#include <QStringList>

// A forward declaration is enough, since the context is passed only by reference here.
class TCliContext;

// One sub-command of stowbox-cli: its name, a one-line synopsis and what runs it.
struct TCliCommand {
    const char* Name;
    const char* Synopsis;
    // A plain function pointer, which keeps the table constexpr; it can carry no state, so
    // whatever a command needs arrives through context or args.
    int (*Run)(TCliContext& context, const QStringList& args);
};

int RunEncrypt(TCliContext& context, const QStringList& args);
int RunDecrypt(TCliContext& context, const QStringList& args);
int RunConfig(TCliContext& context, const QStringList& args);
int RunLogin(TCliContext& context, const QStringList& args);
int RunLogout(TCliContext& context, const QStringList& args);
// login --oauth: the device flow where the provider offers it, else the browser's; the refresh
// token stored and AuthMethod set to oauth2. Returns the grant for the session that follows.
TOAuthGrant SignInWithOAuth(TCliContext& context, const QString& userName);
int RunFolders(TCliContext& context, const QStringList& args);
int RunMkdir(TCliContext& context, const QStringList& args);
int RunRmdir(TCliContext& context, const QStringList& args);
int RunMvdir(TCliContext& context, const QStringList& args);
int RunList(TCliContext& context, const QStringList& args);
int RunPut(TCliContext& context, const QStringList& args);
int RunGet(TCliContext& context, const QStringList& args);
int RunRemove(TCliContext& context, const QStringList& args);
int RunMove(TCliContext& context, const QStringList& args);
int RunInbox(TCliContext& context, const QStringList& args);
int RunRecover(TCliContext& context, const QStringList& args);
int RunReencrypt(TCliContext& context, const QStringList& args);

// The array takes its length from its rows, so a new command needs a declaration above and a row
// here. Names and functions need not match: "ls" runs RunList and "rm" runs RunRemove. Long
// synopses are adjacent literals that the compiler joins, so the space before a closing quote
// keeps two words apart.
inline constexpr TCliCommand CliCommands[] = {
    {"encrypt", "encrypt FILE [-o OUT] [--force]   write FILE's encrypted container", RunEncrypt},
    {"decrypt", "decrypt FILE.crp [-o OUT] [--force]   write the plain file back", RunDecrypt},
    {"config", "config show | config set KEY VALUE   show or change the settings", RunConfig},
    {"login",
     "login [--oauth]   log in (or sign in with OAuth 2.0), create the top folder if missing, "
     "remember the user name",
     RunLogin},
    {"logout", "logout   delete the stored OAuth sign-in of the user", RunLogout},
    {"folders", "folders   list the folders", RunFolders},
    {"mkdir", "mkdir FOLDER   create a folder", RunMkdir},
    {"rmdir", "rmdir [--recursive] FOLDER   delete a folder and its files", RunRmdir},
    {"mvdir", "mvdir OLD NEW   rename or move a folder", RunMvdir},
    {"ls", "ls [FOLDER]   list the files of a folder (default: the top folder)", RunList},
    {"put", "put FILE... [--to FOLDER]   store files (default: in the top folder)", RunPut},
    {"get", "get NAME... [--from FOLDER] [-o PATH] [--force] [--all]   download stored files", RunGet},
    {"rm", "rm NAME... [--from FOLDER] [--all]   delete stored files", RunRemove},
    {"mv", "mv NAME... --from FOLDER --to FOLDER [--all]   move stored files to another folder", RunMove},
    {"inbox", "inbox   list uploads waiting in Inbox, never filed into their folder", RunInbox},
    {"recover", "recover [NAME...] --to FOLDER [--all]   file uploads waiting in Inbox into a folder",
     RunRecover},
    {"reencrypt",
     "reencrypt [FOLDER] [--recursive] --format N [--old-passphrase-file FILE]   store files again in "
     "format N with the current pass phrase",
     RunReencrypt},
};
