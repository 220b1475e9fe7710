/* hc_tls.h - encrypted sessions (TLS 1.2 and later) over the core's TCP
 * endpoints. A connected record (hc_socket.h) is plain until a session is
 * begun on it; from then on every byte I/O call of hc_socket.h goes through
 * the session, so the line protocol above it reads and writes as before.
 *
 * The server side holds a certificate and its private key; the client side
 * knows the server it wants by its certificate (a PEM file holding it) or
 * by the SHA-256 fingerprint of that certificate, and refuses a session
 * whose server shows another. No chain or name is looked at beyond that:
 * the certificate named is the one accepted, whoever signed it.
 *
 * Results are 16-bit: 0 success, -1 failure, unless a function says
 * otherwise; reasons are in words for the user.
 */
#ifndef HC_TLS_H
#define HC_TLS_H

#include "hc_socket.h"

#include <string>

/* What a client knows of the server: a PEM file with the server's
 * certificate and/or the certificate's SHA-256 fingerprint (hex, with or
 * without colons, either case). Both empty: a plain session. When both are
 * given the certificate must match both. */
struct HcTlsPin {
    std::string certFile;
    std::string fingerprint;
    bool named() const { return !certFile.empty() || !fingerprint.empty(); }
};

/* A server's certificate and key, shared by its sessions. */
struct HcTlsServer;

/* Loads the certificate (PEM, the server's own first, then any chain) and
 * its private key (PEM, a file only its owner may read or write, mode 0600
 * or 0400); null with the reason. */
HcTlsServer *tls_server_load(const char *certFile, const char *keyFile, std::string &reason);
void tls_server_free(HcTlsServer *server);

/* Results of tls_server_accept besides 0 and -1: the peer's first byte is
 * no TLS handshake (a plain client), nothing was read of it. */
#define HC_TLS_NOT_TLS (-2)

/* The server's side of the handshake on an accepted record within the
 * milliseconds; 0 with the session begun, HC_TLS_NOT_TLS, or -1 (reason
 * set; the peer closed, the time ran out, or the handshake failed). */
short tls_server_accept(HcTlsServer *server, ClientSocket *record, long milliseconds, std::string &reason);

/* The client's side on a connected record: the handshake within the
 * socket time-out (at most 30 s), then the server's certificate checked
 * against the pin before any byte of the caller's is sent. 0 with the
 * session begun; -1 with the reason (a pin that cannot be read, a server
 * that does not speak TLS, a certificate that is not the one named). A
 * record whose session is begun is reset (client_reset) into a new
 * session under the same pin. */
short tls_client_start(ClientSocket *record, const HcTlsPin &pin, std::string &reason);

/* The 64 lowercase hex digits of a fingerprint as written by the user
 * (colons and blanks dropped); -1 when it is not 32 bytes of hex. */
short tls_fingerprint_parse(const char *text, std::string &hex);
/* The SHA-256 fingerprint of the certificate in a PEM file, as
 * "AB:CD:..."; empty when it holds none. */
std::string tls_file_fingerprint(const char *certFile);

/* 1 when the record's bytes go through a session. */
int socket_is_tls(const ClientSocket *record);
/* The session's protocol name ("TLSv1.3"); empty for a plain record. */
std::string socket_tls_version(const ClientSocket *record);

/* ---- The session's byte I/O, for hc_socket.cpp only ---------------------
 * One attempt each on the record's non-blocking socket: > 0 the count; 0
 * the peer ended the session; HC_TLS_WANT_READ / HC_TLS_WANT_WRITE: wait
 * for that and try again; HC_TLS_BROKEN: the session failed. */
#define HC_TLS_WANT_READ (-1)
#define HC_TLS_WANT_WRITE (-3)
#define HC_TLS_BROKEN (-2)
long tls_session_recv(HcTlsSession *session, char *buffer, long size);
long tls_session_send(HcTlsSession *session, const char *bytes, long length);
/* Bytes the session has decrypted and not yet handed out. */
int tls_session_pending(HcTlsSession *session);
/* Says goodbye without waiting and frees the session. */
void tls_session_end(HcTlsSession *session);
/* A copy of the client's pin (null for a server's session), for a reset. */
HcTlsPin *tls_session_pin(const HcTlsSession *session);

#endif
