// Fuzz target of the study-transfer client's reading of what a server
// sends: the input's first line is the reply to a STAT, formatted into
// buffers of several sizes; its first byte after that line chooses the
// compression method and the declared byte count, and the rest is the
// stream of a study, unpacked by the receiving worker into a scratch
// folder. The first line is also read as a one-line proof of the token. Whatever the bytes, the status text stays inside its buffer,
// the worker ends (success or failure) and frees its state, and a failed
// stream leaves the folder empty. Never a crash.
// fuzz-runs: 2000

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "hcbx.h"
#include "profile.h"
#include "../../../scratch_dir.h"

namespace {

namespace fbx = std::filesystem;

// The scratch folder of this process, cleared at exit.
ScratchDir &fbx_scratch()
{
    static ScratchDir root("fuzz_hcbx_");
    return root;
}
std::string g_fbxRoot;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_fbxRoot.empty()) {
        if (!fbx_scratch().ok())
            abort();
        g_fbxRoot = fbx_scratch().path();
        setenv("HALCYRA_PROFILE", (g_fbxRoot + "/win.ini").c_str(), 1);
        profile_WriteString("Halcyra", "SocketTimeout", "1");
    }
    if (size > 60000)
        return 0;
    // The folder is emptied only after a stream that put a study in it (a
    // failed one leaves it empty): the file system's work is per study
    // received, not per input.
    const std::string dir = g_fbxRoot + "/study";
    std::error_code missing;
    if (!fbx::is_empty(dir, missing)) {
        if (!fbx_scratch().Remove(dir))
            abort();
        fbx::create_directory(dir);
    }
    const char *bytes = reinterpret_cast<const char *>(data);
    const char *nl = static_cast<const char *>(memchr(bytes, '\n', size));
    size_t statLen = nl ? static_cast<size_t>(nl - bytes) + 1 : size;

    // The same line as a one-line proof of the token: one that parses is
    // written again as it was read, and parses to the same parts.
    {
        std::string nonce, proof;
        long long seconds = 0;
        const std::string line(bytes, nl ? static_cast<size_t>(nl - bytes) : size);
        if (hcbx_parse_proof_line(line, nonce, seconds, proof)) {
            const std::string again = "AUTH " + nonce + " " + std::to_string(seconds) + " " + proof;
            std::string n2, p2;
            long long s2 = -1;
            if (!hcbx_parse_proof_line(again, n2, s2, p2) || n2 != nonce || s2 != seconds || p2 != proof ||
                proof.size() != 64 || nonce.size() < 32 || nonce.size() > 64)
                abort();
        }
    }

    // The STAT reply, read by the client from one end of a socket pair.
    for (unsigned outSize : {12u, 13u, 40u, 300u}) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            abort();
        send(fds[1], bytes, statLen, MSG_NOSIGNAL);
        shutdown(fds[1], SHUT_WR);
        ClientSocket client{};
        client.socket = fds[0];
        HCbxConnection conn{&client, 1};
        char out[301];
        memset(out, 'Z', sizeof out);
        HCbxStatusSent(&conn, "1-2-3", out, outSize);
        if (memchr(out, '\0', outSize) == nullptr)
            abort();
        close(fds[0]);
        close(fds[1]);
    }

    // The stream of a study.
    if (statLen >= size)
        return 0;
    uint8_t pick = data[statLen];
    const short methods[] = {COMPRESS_COPY, COMPRESS_HUFFMAN, COMPRESS_RLE};
    short method = methods[pick % 3];
    size_t streamAt = statLen + 1;
    long count = static_cast<long>((size - streamAt) * ((pick >> 2) % 4 + 1));
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        abort();
    send(fds[1], bytes + streamAt, size - streamAt, MSG_NOSIGNAL);
    shutdown(fds[1], SHUT_WR);
    ClientSocket client{};
    client.socket = fds[0];
    ClientSocket *cp = &client;
    CompressState *state = nullptr;
    if (compress_init(&state, method, COMPRESS_DIR_EXPAND) != 0)
        abort();
    short rc = _recvPackedDir(&cp, &state, "1-2-3", dir.c_str(), 0, count, nullptr, nullptr);
    if (state)
        abort();
    if (rc != 0 && !fbx::is_empty(dir))
        abort();
    close(fds[0]);
    close(fds[1]);
    return 0;
}
