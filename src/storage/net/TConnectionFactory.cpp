/*
 * Gives the caller sole ownership of a new, already connected TSocketConnection.
 */
#include "storage/net/TConnectionFactory.h"

#include "storage/net/TSocketConnection.h"

std::unique_ptr<TConnection> TConnectionFactory::open(const TEndpoint& endpoint) {
    return std::make_unique<TSocketConnection>(endpoint);
}
