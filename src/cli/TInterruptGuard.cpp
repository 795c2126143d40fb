/*
 * Installs a SIGINT handler for the life of a guard object. A signal handler receives no object,
 * so engine, note and counter are globals, and a second guard alive at the same time would
 * overwrite them along with the saved handler.
 */
#include "cli/TInterruptGuard.h"

#include "storage/UGMailStorage.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t NoteBytes = 4096;

// Two buffers, so the handler never reads one being written.
char Notes[2][NoteBytes];
std::size_t NoteLengths[2];
std::atomic<int> ShownNote{0};
std::atomic<TStorageEngine*> Engine{nullptr};
std::atomic<int> Interrupts{0};
struct sigaction Previous;

extern "C" void OnInterrupt(int) {
    // fetch_add returns the count before this signal, so 0 means the first.
    if (Interrupts.fetch_add(1) == 0) {
        if (TStorageEngine* engine = Engine.load())
            engine->RequestCancel();
        return;
    }
    // write and _exit may be called from a signal handler; stdio and exit may not.
    const int shown = ShownNote.load();
    ssize_t ignored = ::write(STDERR_FILENO, Notes[shown], NoteLengths[shown]);
    (void)ignored;
    ::_exit(130);
}

} // namespace

TInterruptGuard::TInterruptGuard(TStorageEngine& engine) {
    Interrupts.store(0);
    Engine.store(&engine);
    // The note and the engine are in place before sigaction lets the handler run.
    SetNote(QString());
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restartable system calls resume after the first Ctrl-C instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &Previous);
}

TInterruptGuard::~TInterruptGuard() {
    sigaction(SIGINT, &Previous, nullptr);
    Engine.store(nullptr);
}

void TInterruptGuard::SetNote(const QString& note) {
    QByteArray text = QByteArrayLiteral("\nstowbox-cli: interrupted.");
    if (!note.isEmpty())
        text += ' ' + note.toUtf8();
    text += '\n';
    // Fills the buffer not on show, then switches to it.
    const int next = 1 - ShownNote.load();
    const std::size_t length = std::min<std::size_t>(std::size_t(text.size()), NoteBytes);
    std::memcpy(Notes[next], text.constData(), length);
    NoteLengths[next] = length;
    ShownNote.store(next);
}
