#pragma once

#include <QString>

// Reads one line from standard input; when it is a terminal, shows the prompt on stderr and
// turns echo off, so a password never appears on screen or in a command line.
QString ReadSecretLine(const QString& prompt);
bool StdinIsTerminal();
bool StderrIsTerminal();
// The columns of the terminal on stderr; 80 when it does not say.
int TerminalWidth();
