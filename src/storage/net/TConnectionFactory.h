#pragma once

#include "storage/net/TConnection.h"
#include "storage/net/TEndpoint.h"

#include <memory>

// Opens connections for the mail clients. The default opens a verified TLS or plain TCP socket;
// tests derive from it to hand the client another peer.
class TConnectionFactory {
public:
    virtual ~TConnectionFactory() = default;

    // Connects (and with implicitTls negotiates TLS) within the endpoint's connect time-out.
    virtual std::unique_ptr<TConnection> open(const TEndpoint& endpoint);
};
