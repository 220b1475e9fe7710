/* hcserver.h - the compute server stand-in: it receives studies over the
 * study-transfer protocol (hcbx.h), runs a job of a received study on a
 * worker thread, reports its status, and sends the study back. This module
 * owns the listening endpoint, one thread per connection, one directory per
 * transfer tag under its root, and the runs; the protocol's lines and
 * streams are the class library's.
 *
 * Rules it keeps:
 *   - A client names its study "%d-%d-%d" in SEND; the server gives it a
 *     tag of 128 random bits from the kernel (hcbx.h), names that tag in
 *     its 354 reply to that connection alone, and keeps it in the
 *     directory <root>/<tag>. The client's name reaches the study on its
 *     own connection only; the tag on any connection, so a client that
 *     reconnects presents it. A name or tag the server does not know, or
 *     never gave, is answered as a tag that does not exist.
 *     SEND over a tag whose study arrived whole is refused; a study that
 *     arrived broken is dropped first, so a retry can send it again.
 *   - Quotas count the disk (hcquota.h): every file at least one block.
 *     A study may not expand to more than tagBytes (the count SEND
 *     announces, which the stream may not exceed, nor the blocks its files
 *     take), nor hold more than tagFiles files; all tags together hold at
 *     most totalBytes, at most maxTags tags exist, at most maxRuns runs go
 *     at once (OPER beyond is refused), and a run that lasts longer than
 *     runSeconds is stopped and ends as Aborted. A refused upload makes
 *     nothing; one cut off at a quota or that breaks off leaves nothing.
 *     While a run goes its folder is measured at each change, at any depth:
 *     beyond tagBytes, tagFiles or the room the other tags leave of
 *     totalBytes, the run is stopped at once and ends with Error; the
 *     folder is kept and counted until PURG. start() refuses quotas that
 *     are not positive.
 *   - With a token, every command but AUTH is refused until the client has
 *     proved it: in its first line (hcbx_proof_line: a nonce of its own,
 *     its clock's time and the server's port under HMAC-SHA-256; each
 *     nonce taken once, a time within HCBX_PROOF_WINDOW seconds, a clock
 *     further off told so), or, for older clients, as the HMAC-SHA-256 of
 *     a fresh nonce the server gives after a bare AUTH. A token that does
 *     not look random is refused at start (hcserver_token_is_strong).
 *     The login side lives in hclogin.h.
 *     After a wrong proof the same connection's next AUTH is answered only
 *     after a wait that doubles with each failure; the third wrong proof
 *     closes it. Wrong proofs are answered within a budget per client
 *     address and one of the server's, refilled over time, whatever the
 *     client reconnects; a right proof is accepted at once, also while
 *     they are spent. Without a token the server listens on loopback only.
 *   - With a certificate and key every connection is a TLS session (1.2
 *     or later) from its first byte, begun within the login time; a client
 *     whose first line is plain text is told "421 TLS only" in plain and
 *     cut. Without them the server listens on loopback only.
 *   - A tag is refused while its study is being received; a reception
 *     that fails removes the files it wrote and the tag's directory.
 *   - RVFL patterns name files of the tag's directory only.
 *   - A job runs only inside its tag's directory: a path the study names
 *     that is absolute elsewhere, holds a ".." step or passes a link ends
 *     the run with a failure naming it, before anything is read. Beyond
 *     that check, each run goes in a process of its own (hcrun.h), made by
 *     a starter process that holds nothing of the server's secrets: it
 *     holds only the tag's directory as its working folder, its pipes to
 *     the server and the standard three descriptors; its job reaches files
 *     through a descriptor of the tag's directory (sys_deps_root_Enter),
 *     and where the kernel offers Landlock it fences itself in before it
 *     opens anything: it may write beneath the tag's directory only, read
 *     only the system folders its libraries need, and connect nowhere
 *     unless the study uses a database source of the server's own. A
 *     seccomp allow-list leaves it only the calls jobs make (no process,
 *     root, mount, namespace, kernel program, key or clock), with modes,
 *     owners, signals to other processes and (without a database source)
 *     datagrams refused (hcfence.h); it runs under limits of address space,
 *     processor time, file size and descriptors. A crash or a signal ends
 *     that run as failed; its log lines are written by the server.
 *   - Replies are written without holding the server's lock, within the
 *     socket time-out: a client that does not read is dropped.
 *   - At most maxConnections logged-in connections are served at once
 *     (others get 421); the login must end within loginSeconds.
 *   - Connections still logging in are counted apart (maxLogins), and
 *     shared per source address (sourceLogins); a new connection is never
 *     refused for want of a place before its first line is read: one that
 *     has proved nothing gives way (hcadmit.h). A few places are kept for
 *     sources that logged in recently, and a source that keeps failing is
 *     refused for a while that grows. A flood of idle or guessing
 *     connections from other addresses thus cannot keep out a client that
 *     proves the token in its first line. A connection whose place goes to
 *     another is told why ("421 ...") before the close, and a refused TLS
 *     client in plain words before any handshake; TLS handshakes are
 *     bounded per source (hclogin.h). The last reply before a close is
 *     followed by a drain of what the client still sends, so it is read.
 *   - Before the login, lines are read in blocks and may hold at most
 *     HCSERVER_PRELOGIN_LINE_MAX characters; HCSERVER_PRELOGIN_LINES lines
 *     other than AUTH close the connection. Lines about a connection that
 *     has not logged in are written at a bounded rate per source (those
 *     held back are written when it logs in, else counted).
 *   - An upload slower than uploadMinRate over the last uploadRateSeconds
 *     (a window sliding from the 354 reply, HCbxFloor) is cut, told 451,
 *     and what it reserved freed.
 *   - Log lines written for a client name its address and port; a tag in
 *     them shows only its first 6 digits and "...".
 *   - A study's database sources may name only data sources of the
 *     server's own driver-manager configuration (dataSources narrows them)
 *     and no other connection keyword (hcdb.h); a study that names
 *     another ends with a failure naming it, before anything connects.
 *   - Its threads take none of the process's asynchronous signals, so a
 *     host program's signals never break a client's socket calls off.
 *   - A job runs with empty application settings and on a thread that
 *     runs every job here (HCJob::setThreadRunsHere), so the server never
 *     forwards a run elsewhere, also not a job the study stores as remote
 *     with a host and port of its own; the study is saved after the run.
 *   - A tag's state changes under the server's lock only. PURG asks the
 *     tag's run to stop and waits for it, then deletes its directory;
 *     meanwhile every other command treats the tag as gone (SEND of it is
 *     refused with 450). A run's thread is joined by exactly one taker.
 *     OPER and PURG wait while the study is being sent back (450).
 *
 * Replies: 200/250 success, 334/354 go on, 235 authenticated; 4xx/5xx
 * failures with a text.
 */
#ifndef HCSERVER_H
#define HCSERVER_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HCJob;

/* The profile keys (section "Halcyra") of the server program: its token
 * file, the most logged-in connections served at once, the seconds a login
 * may take, the most connections logging in at once and the count of them
 * from which new ones are refused at random. */
#define HCSERVER_KEY_TOKEN_FILE "BrevanTokenFile"
#define HCSERVER_KEY_MAX_CONNECTIONS "BrevanMaxConnections"
#define HCSERVER_KEY_LOGIN_SECONDS "BrevanLoginSeconds"
/* The data sources a received study may name, separated by commas or
 * blanks; empty or missing: every one the server has configured. */
#define HCSERVER_KEY_DATA_SOURCES "BrevanDataSources"
#define HCSERVER_KEY_MAX_LOGINS "BrevanMaxLogins"
/* The server's certificate (PEM, its own first, then any chain) and its
 * private key (PEM, a file only its owner may read); both or neither. */
#define HCSERVER_KEY_CERT_FILE "BrevanCertFile"
#define HCSERVER_KEY_KEY_FILE "BrevanKeyFile"
#define HCSERVER_KEY_LOGIN_REFUSAL_START "BrevanLoginRefusalStart"
#define HCSERVER_DEFAULT_MAX_CONNECTIONS 32
#define HCSERVER_DEFAULT_LOGIN_SECONDS 30
#define HCSERVER_DEFAULT_MAX_LOGINS 64
#define HCSERVER_DEFAULT_LOGIN_REFUSAL_START 32
/* The connections one source address may have logging in at once, and the
 * penalty of a source that keeps failing (seconds): what a wrong proof or a
 * misbehaviour before the login adds, what any other connection that ends
 * without a login adds, the penalty from which the source's connections
 * are refused until it has run out, and the most it holds (hcadmit.h). */
#define HCSERVER_KEY_SOURCE_LOGINS "BrevanSourceLogins"
#define HCSERVER_KEY_PENALTY_FAILURE "BrevanPenaltyFailure"
#define HCSERVER_KEY_PENALTY_NO_LOGIN "BrevanPenaltyNoLogin"
#define HCSERVER_KEY_PENALTY_START "BrevanPenaltyStart"
#define HCSERVER_KEY_PENALTY_MOST "BrevanPenaltyMost"
#define HCSERVER_DEFAULT_SOURCE_LOGINS 3
#define HCSERVER_DEFAULT_PENALTY_FAILURE 5
#define HCSERVER_DEFAULT_PENALTY_NO_LOGIN 1
#define HCSERVER_DEFAULT_PENALTY_START 15
#define HCSERVER_DEFAULT_PENALTY_MOST 600
/* The least rate of an upload: an upload that brings fewer than
 * BrevanUploadMinRate bytes a second in a span of BrevanUploadRateSeconds
 * is cut, and what it reserved freed. */
#define HCSERVER_KEY_UPLOAD_MIN_RATE "BrevanUploadMinRate"
#define HCSERVER_KEY_UPLOAD_RATE_SECONDS "BrevanUploadRateSeconds"
#define HCSERVER_DEFAULT_UPLOAD_MIN_RATE 8192
#define HCSERVER_DEFAULT_UPLOAD_RATE_SECONDS 30
/* Lines other than AUTH a connection may send before its login; the last
 * is answered, then the connection is closed. Only the first answer is
 * written to the communication log. */
#define HCSERVER_PRELOGIN_LINES 3
/* The most characters a line may hold before the login; a longer one is
 * answered "500 the line is too long" and the connection closed. */
#define HCSERVER_PRELOGIN_LINE_MAX 512
/* Quotas: the bytes a tag's study may hold, the bytes all tags may hold,
 * the tags, the runs at once, and the seconds a run may take. */
#define HCSERVER_KEY_TAG_BYTES "BrevanTagBytes"
#define HCSERVER_KEY_TOTAL_BYTES "BrevanTotalBytes"
#define HCSERVER_KEY_MAX_TAGS "BrevanMaxTags"
#define HCSERVER_KEY_MAX_RUNS "BrevanMaxRuns"
#define HCSERVER_KEY_RUN_SECONDS "BrevanRunSeconds"
/* The files (and folders) one tag's study and results may hold. */
#define HCSERVER_KEY_TAG_FILES "BrevanTagFiles"
#define HCSERVER_DEFAULT_TAG_FILES 10000
#define HCSERVER_DEFAULT_TAG_BYTES (512LL * 1024 * 1024)
#define HCSERVER_DEFAULT_TOTAL_BYTES (4LL * 1024 * 1024 * 1024)
#define HCSERVER_DEFAULT_MAX_TAGS 64
#define HCSERVER_DEFAULT_MAX_RUNS 8
#define HCSERVER_DEFAULT_RUN_SECONDS 3600
/* The largest values the server program takes for its settings: counts
 * (connections, logins, tags, runs), seconds (a week) and bytes (2^62). */
#define HCSERVER_MOST_COUNT 100000LL
#define HCSERVER_MOST_SECONDS (7LL * 24 * 3600)
#define HCSERVER_MOST_BYTES (1LL << 62)
/* The value of a setting's text: a whole decimal number from 1 to most,
 * else -1. */
long long hcserver_setting_value(const char *text, long long most);
/* Wrong proofs one connection may give; the last closes it. */
#define HCSERVER_LOGIN_TRIES 3
/* Wrong proofs answered across connections: each client address may have
 * HCSERVER_ADDRESS_FAILURES answered at once and one more every
 * HCSERVER_ADDRESS_REFILL_MS; all addresses together
 * HCSERVER_SERVER_FAILURES and one more every HCSERVER_SERVER_REFILL_MS.
 * The answer to a wrong proof beyond them waits until both allow it (or
 * the login's time runs out); a right proof never waits for them. */
#define HCSERVER_ADDRESS_FAILURES 3
#define HCSERVER_ADDRESS_REFILL_MS 1000
#define HCSERVER_SERVER_FAILURES 10
#define HCSERVER_SERVER_REFILL_MS 250

struct HCServerOptions {
    std::string service; /* port or service name; empty: 9860 */
    std::string root;    /* directory that holds the tags' directories */
    std::string token;   /* empty: no authentication */
    /* The certificate and key files of encrypted sessions; both empty:
     * plain sessions (loopback only). */
    std::string certFile;
    std::string keyFile;
    /* Compression names offered to COMP, in the client's order of asking;
     * the default offers both of the core's. */
    std::string methods = "hc_arith hc_rle";
    long maxConnections = HCSERVER_DEFAULT_MAX_CONNECTIONS;
    /* Seconds from the connection to the end of its login (with a token). */
    long loginSeconds = HCSERVER_DEFAULT_LOGIN_SECONDS;
    /* The configured data sources a received study may name (compared
     * without regard to case); empty: every configured one. */
    std::vector<std::string> dataSources;
    /* Connections logging in at once (with a token), and the count of them
     * from which a new one is refused at random. */
    long maxLogins = HCSERVER_DEFAULT_MAX_LOGINS;
    long loginRefusalStart = HCSERVER_DEFAULT_LOGIN_REFUSAL_START;
    /* Connections logging in at once from one source, and the penalties of
     * a failing source (seconds; see above). */
    long sourceLogins = HCSERVER_DEFAULT_SOURCE_LOGINS;
    long penaltyFailure = HCSERVER_DEFAULT_PENALTY_FAILURE;
    long penaltyNoLogin = HCSERVER_DEFAULT_PENALTY_NO_LOGIN;
    long penaltyStart = HCSERVER_DEFAULT_PENALTY_START;
    long penaltyMost = HCSERVER_DEFAULT_PENALTY_MOST;
    /* The least rate of an upload (bytes a second over a span of seconds). */
    long uploadMinRate = HCSERVER_DEFAULT_UPLOAD_MIN_RATE;
    long uploadRateSeconds = HCSERVER_DEFAULT_UPLOAD_RATE_SECONDS;
    /* Quotas (see above). */
    long long tagBytes = HCSERVER_DEFAULT_TAG_BYTES;
    long long totalBytes = HCSERVER_DEFAULT_TOTAL_BYTES;
    long maxTags = HCSERVER_DEFAULT_MAX_TAGS;
    long maxRuns = HCSERVER_DEFAULT_MAX_RUNS;
    long runSeconds = HCSERVER_DEFAULT_RUN_SECONDS;
    long tagFiles = HCSERVER_DEFAULT_TAG_FILES;
    /* Called on the run's thread just before a job runs (the job is then
     * reachable by ABRT); may be empty. */
    std::function<void(HCJob &)> beforeRun;
};

class HCComputeServer {
public:
    /* Listens and serves on threads of its own; null with a reason in
     * error. */
    static std::unique_ptr<HCComputeServer> start(const HCServerOptions &options, std::string &error);
    ~HCComputeServer();
    HCComputeServer(const HCComputeServer &) = delete;
    HCComputeServer &operator=(const HCComputeServer &) = delete;
    /* Stops listening, cuts every connection, aborts and waits for the
     * runs. */
    void stop();
    /* Joins the threads of the connections that have ended; the number of
     * connections still served. */
    long settle();

    struct Impl;

private:
    explicit HCComputeServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/* 0 when name, a path a study names (absolute, or relative to dir), lies
 * inside the directory dir: no ".." step, and no link on the part of it that
 * exists; else -1. */
int hcserver_path_inside(const std::string &dir, const std::string &name);

/* Test seams of a run's confinement, for the whole process; each is on
 * unless a test turns it off: the check of the paths a study names, the
 * descriptor of the tag's directory, the kernel's fence. */
struct HCServerConfinement {
    bool checkPaths = true;
    bool folderDescriptor = true;
    bool kernelFence = true;
};
void hcserver_set_confinement(const HCServerConfinement &confinement);

/* Whether a token looks random enough to guard the server: the base64
 * text (standard or URL alphabet, its '=' pads optional) or the
 * hexadecimal digits (one case) of at least HCSERVER_TOKEN_BYTES bytes, and
 * nothing chance makes less than once in a billion: fewer than half the
 * different characters chance gives, digits (or letters of a case) far
 * from their shares, a walk over the keyboard (two thirds of its
 * neighbours on neighbouring keys); in its bytes, printable ones far above
 * their share (a text, also with a few other bytes), a byte value far
 * above its share (a text in UTF-16); or a pattern
 * (hcserver_token_is_patterned) in it, in its bytes or in every second or
 * third of its characters. */
#define HCSERVER_TOKEN_BYTES 32
#define HCSERVER_TOKEN_CHARS 43 /* the base64 characters of 32 bytes */
bool hcserver_token_is_strong(const std::string &token);

/* A token of the server's own (hcserver --make-token): the base64 text of
 * HCSERVER_TOKEN_BYTES bytes from the kernel's random source (getrandom),
 * as head -c 32 /dev/urandom | base64 gives; empty when there is none. */
std::string hcserver_make_token();

/* Whether a token is pattern rather than chance: it repeats a shorter text
 * (its period, hcserver_token_period, is at most half its length; '=' that
 * pad it left out), or it or the steps between its neighbouring characters
 * pack, each run that repeats an earlier stretch of four or more counted as
 * three characters, to under three quarters of its length. */
bool hcserver_token_is_patterned(const std::string &token);
/* The shortest p with text[i] == text[i + p] throughout; its length when
 * none is shorter. */
size_t hcserver_token_period(const std::string &text);

/* One line for the peer from a job's error record: "<code> <detail>
 * <text>", without line ends. */
std::string hcserver_error_line(unsigned long code, long detail, const std::string &text);

#endif
