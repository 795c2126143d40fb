/*
 * Fills the window's settings file from the stack's host, ports and CA.
 */
#include "TStackConfig.h"

#include "LocalStackSettings.h"
#include "TMailStack.h"

void WriteStackSettings(const QString& settingsFile, const TMailStack& stack) {
    WriteLocalStackSettings(settingsFile, stack.Host, stack.ImapsPort, stack.SubmissionPort, stack.CaFile);
}
