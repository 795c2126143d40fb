#pragma once

#include <functional>

class QWidget;

// Runs one command of the window. An error it raises ends the command and is shown in an error
// box with its text; the window goes on.
void RunCommand(QWidget* parent, const std::function<void()>& command);
