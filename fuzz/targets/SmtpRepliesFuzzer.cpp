// The SMTP reply reader on whatever a server sends.
#include "FuzzConnection.h"
#include "FuzzTargets.h"
#include "storage/smtp/TSmtpReplyReader.h"

int FuzzSmtpReplies(const uint8_t* data, size_t size) {
    // The connection keeps a reference to this stream and the reader gets the connection's
    // address, so they are declared in that order.
    TFuzzStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TFuzzConnection connection(stream);
    TSmtpReplyReader reader;
    reader.setConnection(&connection);
    try {
        // At most 64 replies are read; a shorter input ends the loop through the EConnectionError
        // thrown past its end.
        for (int i = 0; i < 64; ++i)
            (void)reader.next();
    } catch (const std::exception&) {
    }
    return 0;
}
