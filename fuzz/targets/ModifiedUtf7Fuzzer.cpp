// Mailbox names in modified UTF-7 as LIST replies carry them; what decodes encodes back the same.
#include "FuzzTargets.h"
#include "storage/imap/TModifiedUtf7.h"

#include <cstdlib>

int FuzzModifiedUtf7(const uint8_t* data, size_t size) {
    const QByteArrayView wire(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QString> name = TModifiedUtf7::decode(wire)) {
        if (TModifiedUtf7::decode(TModifiedUtf7::encode(*name)) != name)
            std::abort();
    }
    (void)TModifiedUtf7::decodeOrRaw(wire);
    return 0;
}
