/*
 * Builds a CA and a server certificate signed by it with OpenSSL, then converts them to Qt's types
 * by way of PEM. make() finishes and signs the CA first, because the server certificate takes its
 * issuer name and authority key identifier from it. The OpenSSL objects live in owning pointers
 * and are freed when make() returns; failed steps that go through check() end in an exception.
 */
#include "TTestPki.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace {

// The deleter is a lambda type without state, so the pointer is no larger than a raw one and
// cannot be given the wrong free function.
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Cert = Owned<X509, X509_free>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test PKI: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const QByteArray& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context gives OpenSSL the certificates that values such as "hash" and "keyid:always" are
    // worked out from.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    check(ext != nullptr, "extension");
    // X509_add_ext() stores a copy, so the extension made here still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert newCertificate(EVP_PKEY* key, const char* commonName, long serial) {
    Cert cert(X509_new());
    // Version numbers count from 0: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until a day from now, so a small clock difference does not matter.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    return cert;
}

QByteArray pem(X509* cert) {
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // data points into the BIO's own buffer; QByteArray copies it before bio is freed.
    return QByteArray(data, size);
}

QByteArray pem(EVP_PKEY* key) {
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

} // namespace

TTestPki TTestPki::make(const QStringList& dnsNames, const QStringList& ipAddresses) {
    const Key caKey = newKey();
    const Cert ca = newCertificate(caKey.get(), "Test CA", 1);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must be in place before the server certificate is made, whose "keyid:always" copies this
    // identifier.
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "CA signature");

    const Key serverKey = newKey();
    const Cert server = newCertificate(serverKey.get(), "Test server", 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    QStringList names;
    for (const QString& d : dnsNames)
        names << "DNS:" + d;
    for (const QString& ip : ipAddresses)
        names << "IP:" + ip;
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    addExtension(server.get(), ca.get(), NID_subject_alt_name, names.join(',').toLatin1());
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "server signature");

    TTestPki pki;
    pki.caPem = pem(ca.get());
    pki.caCertificate = QSslCertificate(pki.caPem);
    pki.serverCertificate = QSslCertificate(pem(server.get()));
    pki.serverKey = QSslKey(pem(serverKey.get()), QSsl::Ec);
    // Qt's constructors report unreadable input by a null object, not by an exception.
    check(!pki.serverKey.isNull() && !pki.serverCertificate.isNull(), "conversion to Qt");
    return pki;
}

QString TTestPki::writeCaFile(const QString& dir) const {
    const QString path = dir + "/ca.pem";
    QFile file(path);
    check(file.open(QIODevice::WriteOnly) && file.write(caPem) == caPem.size(), "writing the CA file");
    return path;
}
