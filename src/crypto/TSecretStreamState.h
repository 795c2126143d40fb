#pragma once

#include <sodium.h>

// libsodium's stream state, kept out of the public headers; wiped when it goes.
struct TSecretStreamState {
    crypto_secretstream_xchacha20poly1305_state State;
    ~TSecretStreamState() { sodium_memzero(&State, sizeof State); }
};
