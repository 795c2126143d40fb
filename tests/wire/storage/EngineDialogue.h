#pragma once

// Script pieces shared by the engine's dialogue tests (see TScriptedPeer for the directives).
#include "TScriptedPeer.h"

#include <QString>
#include <QStringList>

namespace EngineDialogue {

inline const QString Greeting = QStringLiteral("S: * OK IMAP4rev1 ready\n");

// Logged in as alice with the password "pw"; the next tag is C3.
inline const QString LoggedIn = Greeting + QStringLiteral(R"(
    C: C1 LOGIN "alice" "pw"
    S: C1 OK LOGIN completed
    C: C2 CAPABILITY
    S: * CAPABILITY IMAP4rev1 UIDPLUS MOVE
    S: C2 OK done
)");

// The separator asked of a server without NAMESPACE, before the first name below the root.
inline QString SeparatorAsked(int tag, const QString& separator = QStringLiteral("/")) {
    return QStringLiteral("C: C%1 LIST \"\" \"\"\nS: * LIST (\\Noselect) \"%2\" \"\"\nS: C%1 OK done\n")
        .arg(tag)
        .arg(separator);
}

inline QString Logout(int tag) {
    return QStringLiteral("C: C%1 LOGOUT\nS: * BYE bye\nS: C%1 OK done\nexpect-close\n").arg(tag);
}

// What went wrong on the peer's side, with everything it received; empty when nothing did.
inline QString Failures(TScriptedPeer& peer) {
    const QStringList failures = peer.finish();
    return failures.isEmpty()
               ? QString()
               : failures.join(u'\n') + QStringLiteral("\nreceived:\n") + QString::fromUtf8(peer.received());
}

} // namespace EngineDialogue
