#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

// SHA-256 by OpenSSL, which uses the processor's SHA instructions where there are any: the digest
// of a chunked file runs over every byte it moves, so it must keep up with the transfer.
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    void Add(QByteArrayView data);
    // The digest of everything added so far; adding may go on.
    QByteArray Result() const;

private:
    struct TFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, TFree> FContext;
};
