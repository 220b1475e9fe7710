// A self-signed certificate and its private key for a test's TLS server,
// made with OpenSSL's library into files of the test's own folder (created
// new; the key only its owner may read), and the certificate's SHA-256
// fingerprint computed over its DER bytes, as "AB:CD:...".
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace test_support {

struct TlsPair {
    std::string certFile;
    std::string keyFile;
    std::string fingerprint; // empty when the pair could not be made
};

inline FILE *tls_new_file(const std::string &path, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    return fd < 0 ? nullptr : fdopen(fd, "w");
}

inline std::string tls_der_fingerprint(X509 *cert)
{
    unsigned char *der = nullptr;
    const int length = i2d_X509(cert, &der);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    std::string out;
    if (length > 0 && EVP_Digest(der, static_cast<size_t>(length), md, &mdLength, EVP_sha256(), nullptr) == 1) {
        static const char hex[] = "0123456789ABCDEF";
        for (unsigned i = 0; i < mdLength; ++i) {
            if (i)
                out.push_back(':');
            out.push_back(hex[md[i] >> 4]);
            out.push_back(hex[md[i] & 15]);
        }
    }
    OPENSSL_free(der);
    return out;
}

// Writes <stem>.crt and <stem>.key; the fingerprint is empty on failure.
inline TlsPair tls_make_pair(const std::string &stem, const char *commonName = "127.0.0.1")
{
    TlsPair pair{stem + ".crt", stem + ".key", ""};
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        long number = 1;
        for (unsigned char b : serial)
            number = (number << 7) ^ b;
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), number < 0 ? -number : number);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName),
                                   -1, -1, 0);
        X509_set_issuer_name(cert, name);
        ok = X509_sign(cert, key, EVP_sha256()) > 0;
    }
    FILE *keyOut = ok ? tls_new_file(pair.keyFile, 0600) : nullptr;
    ok = keyOut && PEM_write_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (keyOut)
        ok = fclose(keyOut) == 0 && ok;
    FILE *certOut = ok ? tls_new_file(pair.certFile, 0644) : nullptr;
    ok = certOut && PEM_write_X509(certOut, cert) == 1;
    if (certOut)
        ok = fclose(certOut) == 0 && ok;
    if (ok)
        pair.fingerprint = tls_der_fingerprint(cert);
    X509_free(cert);
    EVP_PKEY_free(key);
    return pair;
}

} // namespace test_support
