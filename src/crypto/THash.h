#pragma once

#include <QByteArray>
#include <QtGlobal>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_md_st EVP_MD;

// A message digest: Init, any number of Update calls, Final. Finishing clears the running state,
// so the next message needs Init again.
class THash {
public:
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;
    virtual ~THash();

    // Digest length in bits.
    virtual int HashSize() const = 0;

    virtual void Init();
    virtual void Update(const void* data, qsizetype length);
    // Writes HashSize()/8 bytes to digest.
    virtual void Final(void* digest);

    void Update(const QByteArray& data) { Update(data.constData(), data.size()); }
    QByteArray Final();

    bool Started() const { return FStarted; }

protected:
    explicit THash(const EVP_MD* algorithm);

private:
    void RequireStarted() const;

    const EVP_MD* FAlgorithm;
    EVP_MD_CTX* FContext;
    bool FStarted = false;
};
