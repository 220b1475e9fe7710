/* hcserver.h - the compute server stand-in: it receives studies over the
 * study-transfer protocol (hcbx.h), runs a job of a received study on a
 * worker thread, reports its status, and sends the study back. This module
 * owns the listening endpoint, one thread per connection, one directory per
 * transfer tag under its root, and the runs; the protocol's lines and
 * streams are the class library's.
 *
 * Rules it keeps:
 *   - Tags must read "%d-%d-%d"; each has the directory <root>/<tag>.
 *     SEND over a tag whose study arrived whole is refused; a study that
 *     arrived broken is dropped first, so a retry can send it again.
 *   - With a token, every command but AUTH is refused until the client has
 *     proved it (HMAC-SHA-256 of a fresh nonce); a wrong proof closes the
 *     connection. Without a token the server listens on loopback only.
 *   - A tag is refused while its study is being received; a reception
 *     that fails removes the files it wrote and the tag's directory.
 *   - RVFL patterns name files of the tag's directory only.
 *   - A job runs only inside its tag's directory: a path the study names
 *     that is absolute elsewhere, holds a ".." step or passes a link ends
 *     the run with a failure naming it, before anything is read. Beyond
 *     that check, the run's thread reaches files only through a descriptor
 *     of the tag's directory (sys_deps_root_Enter), and where the kernel
 *     offers Landlock the thread fences itself in before it opens anything:
 *     it may write beneath the tag's directory only, read only the system
 *     folders its libraries need, and connect nowhere unless the study uses
 *     a database source of the server's own.
 *   - Replies are written without holding the server's lock, within the
 *     socket time-out: a client that does not read is dropped.
 *   - At most maxConnections connections are served at once (others get
 *     421); the login must end within loginSeconds; after failed proofs
 *     from an address, its next login waits longer each time.
 *   - Log lines written for a client name its address and port.
 *   - A job runs with empty application settings, so the server never
 *     forwards a run elsewhere; the study is saved after the run.
 *   - PURG waits for the tag's run to stop, then deletes its directory.
 *
 * Replies: 200/250 success, 334/354 go on, 235 authenticated; 4xx/5xx
 * failures with a text.
 */
#ifndef HCSERVER_H
#define HCSERVER_H

#include <functional>
#include <memory>
#include <string>

class HCJob;

/* The profile keys (section "Halcyra") of the server program: its token
 * file, the most connections served at once, the seconds a login may
 * take. */
#define HCSERVER_KEY_TOKEN_FILE "BrevanTokenFile"
#define HCSERVER_KEY_MAX_CONNECTIONS "BrevanMaxConnections"
#define HCSERVER_KEY_LOGIN_SECONDS "BrevanLoginSeconds"
#define HCSERVER_DEFAULT_MAX_CONNECTIONS 32
#define HCSERVER_DEFAULT_LOGIN_SECONDS 30

struct HCServerOptions {
    std::string service; /* port or service name; empty: 9860 */
    std::string root;    /* directory that holds the tags' directories */
    std::string token;   /* empty: no authentication */
    /* Compression names offered to COMP, in the client's order of asking;
     * the default offers both of the core's. */
    std::string methods = "hc_arith hc_rle";
    long maxConnections = HCSERVER_DEFAULT_MAX_CONNECTIONS;
    /* Seconds from the connection to the end of its login (with a token). */
    long loginSeconds = HCSERVER_DEFAULT_LOGIN_SECONDS;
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

/* One line for the peer from a job's error record: "<code> <detail>
 * <text>", without line ends. */
std::string hcserver_error_line(unsigned long code, long detail, const std::string &text);

#endif
