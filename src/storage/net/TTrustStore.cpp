/*
 * Answers two questions for a TLS handshake: which extra certificates a CA file holds, and whether
 * the system's roots vouch for a chain that Qt did not accept. File contents are cached under a
 * key that changes with the file. The second check runs apart from Qt: the chain is converted to
 * OpenSSL objects and verified against one store shared by the process. Failures on the way come
 * back as an empty list or false.
 */
#include "storage/net/TTrustStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QUrl>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

struct TX509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using TX509Ptr = std::unique_ptr<X509, TX509Free>;

// The system's roots as OpenSSL finds them: a hash-named file per certificate, loaded when a chain
// asks for its issuer and kept in the store from then on. SSL_CERT_DIR overrides the directory.
X509_STORE* SystemStore() {
    // Built on first use, which the language makes thread-safe for a static local, and kept until
    // the process ends. If creation fails, the store stays null and VerifiedBySystemRoots()
    // answers false.
    static X509_STORE* const store = [] {
        X509_STORE* s = X509_STORE_new();
        if (!s)
            return s;
        X509_LOOKUP* lookup = X509_STORE_add_lookup(s, X509_LOOKUP_hash_dir());
        const char* fromEnvironment = std::getenv(X509_get_default_cert_dir_env());
        // An empty variable counts as unset. The value is a list of directories separated by
        // colons.
        const QByteArray dirs = fromEnvironment && *fromEnvironment
                                    ? QByteArray(fromEnvironment)
                                    : QByteArray(X509_get_default_cert_dir()) + ":/etc/ssl/certs";
        if (lookup)
            X509_LOOKUP_add_dir(lookup, dirs.constData(), X509_FILETYPE_PEM);
        return s;
    }();
    return store;
}

// d2i_X509 advances the pointer it is given, hence the separate variable data. Bytes it cannot
// parse give a null result.
TX509Ptr ToX509(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return TX509Ptr(d2i_X509(nullptr, &data, der.size()));
}

} // namespace

QList<QSslCertificate> TTrustStore::CaFileCertificates(const QString& path) {
    // By name, time and size: a file replaced while the program runs is read again.
    const QFileInfo info(path);
    const QString key = QStringLiteral("%1\n%2\n%3")
                            .arg(info.absoluteFilePath())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size());
    // Held while the file is read as well, so two connections opening at once do not both parse
    // it.
    static std::mutex mutex;
    static QHash<QString, QList<QSslCertificate>> read;
    const std::lock_guard lock(mutex);
    const auto it = read.constFind(key);
    if (it != read.constEnd())
        return it.value();
    QList<QSslCertificate> certificates;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    // An empty result is not kept, so the next call tries the file again.
    if (!certificates.isEmpty())
        read.insert(key, certificates);
    return certificates;
}

// An empty list gives false, as there is nothing to excuse. One error outside the listed codes is
// enough to refuse, for example an expired certificate next to an unknown issuer.
bool TTrustStore::OnlyUntrustedIssuer(const QList<QSslError>& errors) {
    if (errors.isEmpty())
        return false;
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
            break;
        default:
            return false;
        }
    }
    return true;
}

// RFC 5280 section 6 path validation and RFC 6125 name matching, both OpenSSL's.
bool TTrustStore::VerifiedBySystemRoots(const QList<QSslCertificate>& chain, const QString& host) {
    X509_STORE* store = SystemStore();
    if (!store || chain.isEmpty() || host.isEmpty())
        return false;
    const TX509Ptr leaf = ToX509(chain.first());
    if (!leaf)
        return false;
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    if (!untrusted)
        return false;
    // Starts at 1, because the leaf at 0 is what gets verified. The others only help to build the
    // path and earn no trust by being sent.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        TX509Ptr intermediate = ToX509(chain[i]);
        if (!intermediate || !sk_X509_push(untrusted.get(), intermediate.get()))
            return false;
        // Ownership passes to the stack only after the push has worked; until then the smart
        // pointer frees the certificate.
        intermediate.release();
    }
    // Declared last so that it is destroyed first: the context borrows the leaf and the stack.
    std::unique_ptr<X509_STORE_CTX, void (*)(X509_STORE_CTX*)> context(X509_STORE_CTX_new(),
                                                                       X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store, leaf.get(), untrusted.get()) != 1)
        return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    // A DNS name is converted to the ASCII form certificates carry; an IP address is matched
    // against the certificate's address entries. If the name cannot be set the result is false,
    // since the chain would otherwise be verified without the requested name.
    const bool named = QHostAddress(host).isNull()
                           ? X509_VERIFY_PARAM_set1_host(param, QUrl::toAce(host).constData(), 0) == 1
                           : X509_VERIFY_PARAM_set1_ip_asc(param, host.toLatin1().constData()) == 1;
    return named && X509_verify_cert(context.get()) == 1;
}
