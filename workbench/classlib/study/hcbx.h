/* hcbx.h - the study-transfer protocol between the workbench and the
 * compute server: the client calls (connect, send and receive a study, run
 * it, poll, abort, purge), the command lines and their replies, the two
 * stream workers that both sides use, the server's line helpers, transfer
 * tags and the authentication token. The server program itself lives in
 * workbench/computeserver; the study's packing format is the model engine's
 * (hcrbpack.h).
 *
 * Line protocol: one command line at a time, each answered by one reply
 * line; lines end with CR LF. A reply beginning with '2' or '3' is a
 * success. Commands:
 *   AUTH <nonce> <seconds> <proof>
 *                        the token proved in one line (hcbx_proof_line):
 *                        a fresh nonce of the client's, its clock's time
 *                        and the HMAC-SHA-256 of both and of the server's
 *                        identity under the token; 235 accepted (only with
 *                        a token; before it every other command is
 *                        refused)
 *   AUTH                 older clients: 334 <nonce>, then the client's
 *                        line: the HMAC-SHA-256 of the nonce under the
 *                        token, in hex; 235 accepted
 *   VERS 1 1             version
 *   COMP <name>          compression "hc_arith" (1) or "hc_rle" (3)
 *   SEND <tag> <count>   3xx, then the packed, compressed stream, then one
 *                        more reply; the 354 reply ends with the tag the
 *                        server gave the study (below)
 *   RECV <tag>           2xx <word> <count>, then the stream; the client
 *                        ends with DONE
 *   RVFL <tag> <pattern> as RECV for the files that match the pattern
 *   OPER <tag> <id>      run that job of the sent study
 *   STAT <tag>           250 <n> <percent> <rows> <text> while running;
 *                        2xx Done... when finished; a failure reply with
 *                        the job's error text when the run failed
 *   ABRT <tag>, PURG <tag>
 *
 * Stream: the packed study compressed with the negotiated method. After
 * every 32,768 stream bytes the sender waits for one '.' from the receiver.
 * The sender packs 1,024 bytes at a time and writes the compressed bytes
 * gathered in pieces of about 16 KB; the receiver reads whatever has
 * arrived up to the next checkpoint and expands it 1,024 bytes at a time.
 * The bytes on the wire are the same whatever the pieces. Both ends send
 * without delay (TCP_NODELAY), as each checkpoint waits for one byte.
 *
 * A server with a certificate speaks TLS from the first byte (hc_tls.h);
 * the client then begins the session and checks the server's certificate
 * before its first line. Without one the lines and the study travel as
 * clear text, and the token only proves who may use the server.
 *
 * Results are 16-bit: 0 success, -1 failure, unless said otherwise.
 * Failures are written to the error log (hc_LogErrorCode) with the call ids
 * below; informational lines go to the communication log ("BXLog").
 */
#ifndef HCBX_H
#define HCBX_H

#include "hc_compress.h"
#include "hc_socket.h"
#include "hc_tls.h"
#include "hcrbpack.h"

#include <chrono>
#include <string>

/* Call ids (module 0x4D). */
#define HCBX_ID_REPLY 0x4D01
#define HCBX_ID_COMMAND 0x4D02
#define HCBX_ID_SEND 0x4D03
#define HCBX_ID_RECV 0x4D04

/* A failed remote run of a job: place 9, this code, the step's detail
 * below and the step in words ("The task did not finish on the compute
 * server (<tag>)"); its related record holds the cause. */
#define HC_ERR_REMOTE_STEP 622
/* The steps. */
#define HCBX_DETAIL_CONNECT 170
#define HCBX_DETAIL_AUTH 171
#define HCBX_DETAIL_SEND 172
#define HCBX_DETAIL_EXECUTE 173
#define HCBX_DETAIL_STATUS 174
#define HCBX_DETAIL_RECEIVE 175
#define HCBX_DETAIL_RELOAD 176
/* The cause recorded under a failed remote run: the server's refusal or
 * what could not be done (place 9, the step's detail, the text). */
#define HC_ERR_REMOTE_REASON 620

#define HCBX_CHECKPOINT 32768
/* The sender writes compressed bytes in pieces of about this size. */
#define HCBX_SEND_GATHER 16384
/* Compressed bytes the sender keeps ready ahead of the socket. */
#define HCBX_SEND_AHEAD (4 * 1024 * 1024)
/* Stream bytes the receiver reads ahead of their expansion. */
#define HCBX_RECV_AHEAD (4 * 1024 * 1024)
#define HCBX_LINE_MAX 1024
#define HCBX_TAG_MAX 40
#define HCBX_TOKEN_MAX 1024
#define HCBX_NONCE_BYTES 32
/* The status buffer of a remote run. */
#define HCBX_STATUS_SIZE 300

/* One compute-server connection (hcAlloc'd). */
struct HCbxConnection {
    ClientSocket *client;
    int connected;
};

/* Progress of a transfer: bytes just handled, total packed bytes, tag;
 * non-zero stops the transfer. */
typedef short (*HCbxCallback)(long bytes, long total, const char *tag);

/* The client's settings that name the compute server's certificate: a
 * PEM file holding it, and its SHA-256 fingerprint (hcbx_pin_from). */
#define HCBX_KEY_SERVER_CERT_FILE "BrevanServerCertFile"
#define HCBX_KEY_SERVER_FINGERPRINT "BrevanServerFingerprint"

short HCbxConnect(HCbxConnection **out, const char *service, const char *host);
/* Connects as HCbxConnect and, when the pin names the server's
 * certificate, begins an encrypted session with it and checks the
 * certificate before anything is sent. Without a pin the session is plain,
 * which only a server on a loopback address is trusted with: a host that
 * resolves to another address is refused. 0, or -1 with the reason in
 * words (nothing connected then). */
short HCbxOpen(HCbxConnection **out, const char *service, const char *host, const HcTlsPin &pin,
               std::string &reason);
/* A pin from the two settings' texts (null: empty). */
HcTlsPin hcbx_pin_from(const char *certFile, const char *fingerprint);
short HCbxCloseConnection(HCbxConnection **conn);
short HCbxCanConnect(const char *service, const char *host);
/* Proves the token to a server that asks for one (AUTH). */
short HCbxAuthenticate(HCbxConnection *conn, const char *token);
/* Logs in as a job's remote run does: the token of tokenFile proved when
 * one is named (empty or null: none), then the version exchanged, which a
 * server that wants a proof refuses without one. 0 logged in; -1 with
 * the reason in words (the server's refusal when it gave one). */
short HCbxLogin(HCbxConnection *conn, const char *tokenFile, std::string &reason);
/* Connects (HCbxOpen with the pin; null: none), logs in (HCbxLogin) and
 * disconnects: 0, or -1 with the reason. */
short HCbxTestServer(const char *service, const char *host, const char *tokenFile, std::string &reason,
                     const HcTlsPin *pin = nullptr);
/* The last reply of this thread's connections that refused a command
 * ("530 authenticate first"), or a note that no reply came; empty when
 * none since the last HCbxClearRefusal. */
const std::string &HCbxLastRefusal();
/* True when HCbxLastRefusal is the server's own reply, false when it is a
 * note that no reply came ("the connection to the compute server was
 * lost", "the compute server did not answer in time"). */
bool HCbxLastRefusalIsReply();
void HCbxClearRefusal();

short HCbxSendStudy(HCbxConnection *conn, const char *dir, const char *tag, HCbxCallback cb);
short HCbxSendExplicitStudy(HCbxConnection *conn, const char *dir, const char *pattern,
                            const char *tag, HCbxCallback cb);
/* The study comes back into dir (not the process directory). */
short HCbxRecvStudy(HCbxConnection *conn, const char *dir, const char *tag, HCbxCallback cb);
short HCbxRecvExplicitStudy(HCbxConnection *conn, const char *dir, const char *pattern,
                            const char *tag, HCbxCallback cb);
short HCbxExecuteSent(HCbxConnection *conn, const char *tag, long objectId);
short HCbxPurgeSent(HCbxConnection *conn, const char *tag);
short HCbxAbortSent(HCbxConnection *conn, const char *tag);
/* STAT: a running job gives "<percent>% <rows> <text>" (the text cut so the
 * whole fits outSize), a finished one the reply's text after its code
 * ("Done..."). A failure reply puts its text after the code into out and
 * gives -1; no reply leaves out empty (-1). outSize below 12: -1, nothing
 * sent. */
short HCbxStatusSent(HCbxConnection *conn, const char *tag, char *out, unsigned outSize);
/* Moves the study of dir by the outside program hcxfer (found in PATH),
 * started with the arguments host, port, dir, tag and 0 (send) or 1
 * (receive); 0 when it exits with 0. */
short HCbxExternSendStudy(HCbxConnection *conn, const char *dir, const char *tag);
short HCbxExternRecvStudy(HCbxConnection *conn, const char *dir, const char *tag);

/* Writes line and CR LF and reads one reply line (at most size - 1
 * characters kept; reply null: a private buffer). 0 for a '2' or '3'
 * reply. */
short client_send_with_response(ClientSocket *socket, const char *line, char *reply, unsigned size);
/* Reads one line (up to LF; CR LF dropped) within the socket time-out;
 * the count of characters kept, or -1. */
long hcbx_read_line(ClientSocket *socket, char *line, unsigned size);
short send_version_cmd(ClientSocket *socket);
short send_comp_cmd(ClientSocket *socket, const char *method);
short send_send_cmd(ClientSocket *socket, const char *tag, long count);
short send_recv_cmd(ClientSocket *socket, const char *tag, char *reply, unsigned size);
short send_rvfl_cmd(ClientSocket *socket, const char *tag, const char *pattern, char *reply,
                    unsigned size);
short send_done_cmd(ClientSocket *socket);
short send_oper_cmd(ClientSocket *socket, const char *tag, long objectId);
short send_status_cmd(ClientSocket *socket, const char *tag, char *reply, unsigned size);
short send_purge_cmd(ClientSocket *socket, const char *tag);
short send_abort_cmd(ClientSocket *socket, const char *tag);

/* Asks "hc_arith", "hc_rle", then none, and makes the state for the
 * direction (1 compress, 2 expand); the method, or -1 without memory. */
short hcbx_negotiate(ClientSocket *socket, CompressState **state, short direction);

/* The least rate a received stream must keep: bytesPerSecond times seconds
 * bytes over the last seconds, judged from since (the reply that asked for
 * the stream; unset: when the reading begins) on a window that slides with
 * each arrival. Each piece read counts as spread over the time since the
 * one before it, so a steady sender is judged the same however it cuts
 * its stream; the window is judged once the pieces that came together are
 * all in (a burst is never judged on its first piece), so what arrived in
 * it is what counts. A stream from which nothing comes for the whole window
 * is cut too. Time in which the receiver's own expansion holds the reading back
 * does not count. A slower stream is cut and cut set. */
struct HCbxFloor {
    long bytesPerSecond = 0;
    long seconds = 0;
    std::chrono::steady_clock::time_point since{};
    bool cut = false;
};

/* The stream workers. Each ends (and frees) the compression state. */
short _sendPackedDir(ClientSocket **socket, CompressState **state, const char *tag,
                     const char *dir, const char *pattern, int resetOnQuit, HCbxCallback cb,
                     int *connected);
/* admit, when given, is asked before each file of the stream is made
 * (HCUnpackSetAdmit); a refusal fails the stream, leaving nothing. */
short _recvPackedDir(ClientSocket **socket, CompressState **state, const char *tag,
                     const char *dir, int resetOnQuit, long count, HCbxCallback cb,
                     int *connected, HCbxFloor *floor = nullptr, HCUnpackAdmit admit = nullptr,
                     void *admitUser = nullptr);

/* Server side. */
enum HCbxCommand {
    HCBX_VERS = 0,
    HCBX_COMP = 1,
    HCBX_SEND = 2,
    HCBX_OPER = 3,
    HCBX_STAT = 4,
    HCBX_RECV = 5,
    HCBX_RVFL = 6,
    HCBX_ABRT = 7,
    HCBX_PURG = 8,
    HCBX_UNKNOWN = 9
};
int parse_cmd(const char *line);
short reply(ClientSocket *socket, const char *text);
/* As reply, without its line in the communication log: for the answers a
 * peer may ask for again and again before it has logged in. */
short reply_unlogged(ClientSocket *socket, const char *text);
/* One line read in blocks, for a peer that has not logged in: pending
 * holds what came after the line, for the next call. 1 with the line (CR
 * LF dropped), 0 when none came whole by the deadline or the peer closed or
 * failed, -1 when a line holds more than most characters (nothing more is
 * read). Each read takes what has arrived, up to the most a line holds. */
int hcbx_read_line_until(ClientSocket *socket, std::string &pending, std::string &line, size_t most,
                         std::chrono::steady_clock::time_point deadline);

/* Tags. A client names its study "<object id>-<process id>-<counter>"
 * (the counter process-wide); that name holds on its own connection only.
 * The server gives the study a tag of 128 random bits (32 lowercase hex
 * digits) and names it to that connection alone, in its 354 reply to SEND:
 * presented on any connection, it reaches the study, so a client that
 * reconnects finds it again and no other client can guess it. */
void hcbx_make_tag(char *out, unsigned size, long objectId);
/* 1 when tag has the form "%d-%d-%d" (digits only, each part at most 10)
 * or is a tag the server gives, else 0. */
int hcbx_tag_is_valid(const char *tag);
/* 1 when tag has the form of a tag the server gives, else 0. */
int hcbx_tag_is_issued(const char *tag);
/* Text as the log shows it: every run of 32 or more lowercase hex digits
 * (a tag, also within a path) cut to its first 6 digits and "...". */
std::string hcbx_log_text(const char *text);
/* A new tag of 128 random bits from the kernel; empty when it gave none. */
std::string hcbx_make_issued_tag();
/* Sends the study as HCbxSendStudy does, and puts into issued the tag the
 * server gave it (the name itself when the server named none). */
short HCbxSendStudyAs(HCbxConnection *conn, const char *dir, const char *tag, HCbxCallback cb,
                      std::string &issued);

/* A name as a refusal shows it: at most HCBX_NAME_SHOWN characters, then
 * "..." when it was longer. */
#define HCBX_NAME_SHOWN 64
std::string hcbx_cut_name(const std::string &name);

/* The token of a file that only its owner may read or write (trailing
 * blanks and line ends dropped); -1 for a missing, empty, too long or
 * shared file. */
short hcbx_read_token(const char *path, std::string &token);
/* The hex HMAC-SHA-256 of text under token. */
std::string hcbx_token_answer(const std::string &token, const std::string &text);
/* A fresh random nonce in hex. */
std::string hcbx_make_nonce();

/* The one-line proof of the token: "AUTH <nonce> <seconds> <proof>", the
 * proof the hex HMAC-SHA-256 under the token of
 * "AUTH <nonce> <seconds> <identity>". The nonce is 32 to 64 hex digits,
 * the seconds the client's clock (since 1970, UTC), the identity the
 * server's: the decimal number of the port it listens on, as the client
 * connected to it. A server takes each nonce once, and a time no further
 * than HCBX_PROOF_WINDOW seconds from its own clock. */
#define HCBX_PROOF_WINDOW 300
std::string hcbx_proof_mac(const std::string &token, const std::string &nonce, long long seconds,
                           const std::string &identity);
std::string hcbx_proof_line(const std::string &token, const std::string &nonce, long long seconds,
                            const std::string &identity);
/* The parts of a one-line proof: true when line has its form (nonce of 32
 * to 64 lowercase hex digits, seconds a decimal number, proof 64 lowercase
 * hex digits). */
bool hcbx_parse_proof_line(const std::string &line, std::string &nonce, long long &seconds, std::string &proof);

#endif
