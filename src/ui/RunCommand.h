#pragma once

#include <exception>
#include <functional>

class QWidget;

// Runs one command of the window. An error it raises ends the command and is shown (ShowFailure)
// with its text and what to do about it; failed hears of it first; the window goes on.
void RunCommand(QWidget* parent, const std::function<void()>& command,
                const std::function<void(const std::exception&)>& failed = {});

// An error box; for a cancel the user asked for, an information box saying what it left.
void ShowFailure(QWidget* parent, const std::exception& error);
