/* hc_tls.cpp - encrypted sessions over the core's TCP endpoints.
 *
 * A session's bytes move through a BIO of our own over the record's socket:
 * it sends with MSG_NOSIGNAL (a peer that has gone makes the send fail
 * instead of ending the process) and goes through the socket calls in use
 * (socket_ops), as every other byte of the endpoints does. The socket is
 * non-blocking for the whole session; the callers in hc_socket.cpp wait
 * with poll within their own time-outs.
 */

#include "hc_tls.h"

#include "hclog.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

struct HcTlsServer {
    SSL_CTX *ctx = nullptr;
};

struct HcTlsSession {
    SSL *ssl = nullptr;
    int fd = -1;
    std::unique_ptr<HcTlsPin> pin; // the client's, for a reset
    // Set while a client's first answer has not been looked at: the socket
    // is not read for the library until then (see run_handshake).
    bool holdRead = false;
};

namespace {

using TlsClock = std::chrono::steady_clock;

// The first byte of a TLS record that opens a handshake, and of an alert.
constexpr unsigned char kHandshakeRecord = 0x16;
constexpr unsigned char kAlertRecord = 0x15;
// The longest a client's handshake may take, whatever the socket time-out.
constexpr long kClientHandshakeSeconds = 30;

int bio_write(BIO *bio, const char *data, int length)
{
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<HcTlsSession *>(BIO_get_data(bio))->fd;
    const ssize_t n = socket_ops()->send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return n < 0 ? -1 : static_cast<int>(n);
}

int bio_read(BIO *bio, char *data, int length)
{
    BIO_clear_retry_flags(bio);
    const HcTlsSession *session = static_cast<HcTlsSession *>(BIO_get_data(bio));
    if (session->holdRead) {
        BIO_set_retry_read(bio);
        return -1;
    }
    const ssize_t n = socket_ops()->recv(session->fd, data, static_cast<size_t>(length), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return n < 0 ? -1 : static_cast<int>(n);
}

long bio_ctrl(BIO *, int command, long, void *)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bio_create(BIO *bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD *bio_method()
{
    static BIO_METHOD *method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "hc socket");
        if (m) {
            BIO_meth_set_write(m, bio_write);
            BIO_meth_set_read(m, bio_read);
            BIO_meth_set_ctrl(m, bio_ctrl);
            BIO_meth_set_create(m, bio_create);
        }
        return m;
    }();
    return method;
}

// The oldest error of the thread's queue in words (the queue emptied).
std::string tls_error_text(const char *fallback)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    const char *reason = code ? ERR_reason_error_string(code) : nullptr;
    return reason ? reason : fallback;
}

void tls_common_options(SSL_CTX *ctx)
{
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

SSL_CTX *client_context()
{
    static SSL_CTX *ctx = [] {
        SSL_CTX *c = SSL_CTX_new(TLS_client_method());
        if (c) {
            tls_common_options(c);
            // The server is known by its certificate (checked after the
            // handshake, before anything is sent), not by a chain.
            SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
        }
        return c;
    }();
    return ctx;
}

void set_non_blocking(int fd)
{
    int on = 1;
    ioctl(fd, FIONBIO, &on);
}

long ms_left(TlsClock::time_point deadline)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TlsClock::now()).count());
}

// Waits for the events until the deadline: 1 ready, 0 time-out, -1 error.
int wait_events(int fd, short events, TlsClock::time_point deadline)
{
    for (;;) {
        const long left = ms_left(deadline);
        if (left <= 0)
            return 0;
        pollfd p = {fd, events, 0};
        const int rc = socket_ops()->poll(&p, 1, static_cast<int>(std::min<long>(left, INT_MAX)));
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

std::string colon_hex(const unsigned char *bytes, unsigned length)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        if (i)
            out.push_back(':');
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 15]);
    }
    return out;
}

std::string cert_fingerprint(X509 *cert)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), md, &length) != 1)
        return std::string();
    return colon_hex(md, length);
}

// Every certificate of a PEM file (owned by the caller); empty when the
// file cannot be read or holds none.
std::vector<X509 *> read_certificates(const char *path)
{
    std::vector<X509 *> certs;
    BIO *in = path && *path ? BIO_new_file(path, "r") : nullptr;
    while (in) {
        X509 *cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
        if (!cert)
            break;
        certs.push_back(cert);
    }
    if (in)
        BIO_free(in);
    ERR_clear_error();
    return certs;
}

void free_certificates(std::vector<X509 *> &certs)
{
    for (X509 *c : certs)
        X509_free(c);
    certs.clear();
}

HcTlsSession *new_session(SSL_CTX *ctx, int fd)
{
    SSL *ssl = ctx ? SSL_new(ctx) : nullptr;
    const BIO_METHOD *method = bio_method();
    BIO *bio = ssl && method ? BIO_new(method) : nullptr;
    if (!bio) {
        SSL_free(ssl);
        return nullptr;
    }
    auto *session = new HcTlsSession;
    session->ssl = ssl;
    session->fd = fd;
    BIO_set_data(bio, session);
    SSL_set_bio(ssl, bio, bio);
    return session;
}

// Drives the handshake until the deadline; 0, or -1 with the reason.
short run_handshake(HcTlsSession *session, bool client, TlsClock::time_point deadline, std::string &reason,
                    const std::function<bool(std::string &)> &beforeFirstRead)
{
    bool firstRead = true;
    // What the peer sent before the handshake began (a refusal the server
    // said at once) is looked at before the library takes it for a record.
    if (beforeFirstRead) {
        pollfd p{session->fd, POLLIN, 0};
        if (poll(&p, 1, 0) == 1) {
            firstRead = false;
            if (!beforeFirstRead(reason))
                return -1;
        }
    }
    // The library writes the first flight and then reads in one call: an
    // answer that came in between would be taken for a broken record before
    // it could be looked at, so the socket is read for it only after that.
    session->holdRead = firstRead && beforeFirstRead != nullptr;
    for (;;) {
        ERR_clear_error();
        const int rc = client ? SSL_connect(session->ssl) : SSL_accept(session->ssl);
        if (rc == 1)
            return 0;
        const int error = SSL_get_error(session->ssl, rc);
        short events = 0;
        if (error == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (error == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        if (!events) {
            reason = error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN
                         ? tls_error_text("the peer closed the connection")
                         : tls_error_text("the handshake failed");
            return -1;
        }
        const int ready = wait_events(session->fd, events, deadline);
        if (ready == 0) {
            reason = "no TLS handshake in time";
            return -1;
        }
        if (ready < 0) {
            reason = "the connection failed";
            return -1;
        }
        if (events == POLLIN && firstRead) {
            firstRead = false;
            session->holdRead = false;
            if (beforeFirstRead && !beforeFirstRead(reason))
                return -1;
        }
    }
}

// The first byte waiting on the socket (not taken); -1 when the peer
// closed or the socket failed.
int peek_byte(int fd)
{
    unsigned char c = 0;
    for (;;) {
        const ssize_t n = socket_ops()->recv(fd, &c, 1, MSG_PEEK);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

} // namespace

HcTlsServer *tls_server_load(const char *certFile, const char *keyFile, std::string &reason)
{
    reason.clear();
    if (!certFile || !*certFile || !keyFile || !*keyFile) {
        reason = "a certificate needs its key, and a key its certificate";
        return nullptr;
    }
    struct stat st;
    if (stat(keyFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = std::string("the key file ") + keyFile + " cannot be read";
        return nullptr;
    }
    if ((st.st_mode & 077) != 0 || st.st_uid != geteuid()) {
        reason = std::string("the key file ") + keyFile + " may be read by others than its owner";
        return nullptr;
    }
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        reason = "no TLS context";
        return nullptr;
    }
    tls_common_options(ctx);
    // Sessions are not resumed: no tickets to keep or send.
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile) != 1) {
        reason = std::string("the certificate file ") + certFile + " cannot be used: " +
                 tls_error_text("no certificate");
    } else if (SSL_CTX_use_PrivateKey_file(ctx, keyFile, SSL_FILETYPE_PEM) != 1) {
        reason = std::string("the key file ") + keyFile + " cannot be used: " + tls_error_text("no key");
    } else if (SSL_CTX_check_private_key(ctx) != 1) {
        ERR_clear_error();
        reason = std::string("the key of ") + keyFile + " is not the certificate's";
    }
    if (!reason.empty()) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    auto *server = new HcTlsServer;
    server->ctx = ctx;
    return server;
}

void tls_server_free(HcTlsServer *server)
{
    if (!server)
        return;
    SSL_CTX_free(server->ctx);
    delete server;
}

short tls_server_accept(HcTlsServer *server, ClientSocket *record, long milliseconds, std::string &reason)
{
    reason.clear();
    if (!server || !record || record->socket < 0 || record->tls) {
        reason = "no connection";
        return -1;
    }
    const auto deadline = TlsClock::now() + std::chrono::milliseconds(std::max(0L, milliseconds));
    set_non_blocking(record->socket);
    // A plain client's first line is no handshake: told apart before the
    // library takes any byte of it.
    const int ready = wait_events(record->socket, POLLIN, deadline);
    if (ready <= 0) {
        reason = ready == 0 ? "no TLS handshake in time" : "the connection failed";
        return -1;
    }
    const int first = peek_byte(record->socket);
    if (first < 0) {
        reason = "the peer closed the connection";
        return -1;
    }
    if (first != kHandshakeRecord) {
        reason = "the peer does not speak TLS";
        return HC_TLS_NOT_TLS;
    }
    HcTlsSession *session = new_session(server->ctx, record->socket);
    if (!session) {
        reason = "no TLS session";
        return -1;
    }
    if (run_handshake(session, false, deadline, reason, nullptr) != 0) {
        tls_session_end(session);
        return -1;
    }
    record->tls = session;
    return 0;
}

short tls_fingerprint_parse(const char *text, std::string &hex)
{
    hex.clear();
    for (const char *p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ':' || c == ' ' || c == '\t')
            continue;
        if (!std::isxdigit(c)) {
            hex.clear();
            return -1;
        }
        hex.push_back(static_cast<char>(std::tolower(c)));
    }
    if (hex.size() != 2 * 32) {
        hex.clear();
        return -1;
    }
    return 0;
}

std::string tls_file_fingerprint(const char *certFile)
{
    std::vector<X509 *> certs = read_certificates(certFile);
    std::string out = certs.empty() ? std::string() : cert_fingerprint(certs.front());
    free_certificates(certs);
    return out;
}

short tls_client_start(ClientSocket *record, const HcTlsPin &pin, std::string &reason)
{
    reason.clear();
    if (!record || record->socket < 0 || record->tls) {
        reason = "no connection to the compute server";
        return -1;
    }
    if (!pin.named()) {
        reason = "the compute server's certificate is not named";
        return -1;
    }
    std::string wanted;
    if (!pin.fingerprint.empty() && tls_fingerprint_parse(pin.fingerprint.c_str(), wanted) != 0) {
        reason = "the fingerprint " + pin.fingerprint +
                 " of the compute server's certificate is not a SHA-256 fingerprint (64 hex digits)";
        return -1;
    }
    std::vector<X509 *> known;
    if (!pin.certFile.empty()) {
        known = read_certificates(pin.certFile.c_str());
        if (known.empty()) {
            reason = "the certificate file " + pin.certFile + " cannot be read or holds no certificate";
            return -1;
        }
    }
    HcTlsSession *session = new_session(client_context(), record->socket);
    if (!session) {
        free_certificates(known);
        reason = "no TLS session";
        return -1;
    }
    set_non_blocking(record->socket);
    const long seconds = std::min(socket_read_timeout(), kClientHandshakeSeconds);
    const auto deadline = TlsClock::now() + std::chrono::seconds(seconds);
    const int fd = record->socket;
    // A server that answers in plain text (a plain server, or a refusal
    // before any session) is quoted rather than taken for a broken record.
    auto plainAnswer = [fd](std::string &why) {
        const int first = peek_byte(fd);
        if (first < 0 || first == kHandshakeRecord || first == kAlertRecord)
            return true;
        std::string line;
        char c = 0;
        while (line.size() < 120 && socket_ops()->recv(fd, &c, 1, MSG_DONTWAIT) == 1 && c != '\n')
            if (c != '\r')
                line.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
        why = "the compute server answered without TLS: \"" + line + "\"";
        return false;
    };
    std::string failure;
    if (run_handshake(session, true, deadline, failure, plainAnswer) != 0) {
        free_certificates(known);
        tls_session_end(session);
        reason = failure.rfind("the compute server", 0) == 0 ? failure
                                                             : "no TLS session with the compute server: " + failure;
        return -1;
    }
    X509 *shown = SSL_get1_peer_certificate(session->ssl);
    const std::string fingerprint = cert_fingerprint(shown);
    std::string shownHex;
    tls_fingerprint_parse(fingerprint.c_str(), shownHex);
    bool match = shown != nullptr && !shownHex.empty();
    if (match && !wanted.empty())
        match = shownHex == wanted;
    if (match && !known.empty())
        match = std::any_of(known.begin(), known.end(), [shown](X509 *c) { return X509_cmp(c, shown) == 0; });
    X509_free(shown);
    free_certificates(known);
    if (!match) {
        tls_session_end(session);
        reason = "the compute server's certificate is not the one named" +
                 std::string(pin.certFile.empty() ? "" : " in " + pin.certFile) +
                 " (it showed SHA-256 fingerprint " + (fingerprint.empty() ? "none" : fingerprint) + ")";
        hc_BxLog(reason.c_str());
        return -1;
    }
    session->pin = std::make_unique<HcTlsPin>(pin);
    record->tls = session;
    return 0;
}

int socket_is_tls(const ClientSocket *record) { return record && record->tls ? 1 : 0; }

std::string socket_tls_version(const ClientSocket *record)
{
    return record && record->tls ? SSL_get_version(record->tls->ssl) : "";
}

namespace {

// One SSL_read or SSL_write and what its result means for the caller.
long session_io(HcTlsSession *session, char *in, const char *out, long size)
{
    if (!session || (!in && !out) || size <= 0)
        return HC_TLS_BROKEN;
    ERR_clear_error();
    const int length = static_cast<int>(std::min<long>(size, INT_MAX));
    const int n = in ? SSL_read(session->ssl, in, length) : SSL_write(session->ssl, out, length);
    if (n > 0)
        return n;
    switch (SSL_get_error(session->ssl, n)) {
    case SSL_ERROR_WANT_READ:
        return HC_TLS_WANT_READ;
    case SSL_ERROR_WANT_WRITE:
        return HC_TLS_WANT_WRITE;
    case SSL_ERROR_ZERO_RETURN:
        if (in)
            return 0;
        break;
    case SSL_ERROR_SYSCALL:
        // The peer closed without saying goodbye: closed all the same.
        if (in && ERR_peek_error() == 0) {
            ERR_clear_error();
            return 0;
        }
        break;
    default:
        break;
    }
    hc_BxLog((std::string(in ? "TLS read failed: " : "TLS write failed: ") + tls_error_text("error")).c_str());
    return HC_TLS_BROKEN;
}

} // namespace

long tls_session_recv(HcTlsSession *session, char *buffer, long size)
{
    return session_io(session, buffer, nullptr, size);
}

long tls_session_send(HcTlsSession *session, const char *bytes, long length)
{
    return session_io(session, nullptr, bytes, length);
}

int tls_session_pending(HcTlsSession *session) { return session ? SSL_pending(session->ssl) : 0; }

void tls_session_end(HcTlsSession *session)
{
    if (!session)
        return;
    // The goodbye goes out if the socket takes it at once; never waited for.
    ERR_clear_error();
    if (SSL_is_init_finished(session->ssl))
        SSL_shutdown(session->ssl);
    ERR_clear_error();
    SSL_free(session->ssl);
    delete session;
}

HcTlsPin *tls_session_pin(const HcTlsSession *session)
{
    return session && session->pin ? new HcTlsPin(*session->pin) : nullptr;
}
