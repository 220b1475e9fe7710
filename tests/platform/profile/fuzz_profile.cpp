// Profile files from outside: any bytes are read without harm, and
// rewriting one entry leaves every other entry as it read before.
#include "profile.h"

#include "../../support/files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include <unistd.h>

namespace {

std::vector<std::string> split_list(const char *buf, long n)
{
    std::vector<std::string> names;
    for (long i = 0; i < n;) {
        std::string s(buf + i);
        names.push_back(s);
        i += static_cast<long>(s.size()) + 1;
    }
    return names;
}

const std::string &scratch_file()
{
    static std::string file = std::string(test_support::scratch_root()) + "/fuzz_profile_" + std::to_string(getpid()) + ".ini";
    return file;
}

// Every (section, key) -> value as the reader sees it; the first of
// duplicate names wins, as in lookups.
std::vector<std::string> snapshot(const char *file)
{
    std::vector<std::string> out;
    std::vector<char> buf(4096);
    long n = profile_GetPrivateString(nullptr, nullptr, nullptr, buf.data(), buf.size(), file);
    for (const std::string &sec : split_list(buf.data(), n)) {
        std::vector<char> keys(4096);
        long k = profile_GetPrivateString(sec.c_str(), nullptr, nullptr, keys.data(), keys.size(), file);
        for (const std::string &key : split_list(keys.data(), k)) {
            char value[512];
            profile_GetPrivateString(sec.c_str(), key.c_str(), "", value, sizeof value, file);
            profile_GetPrivateInt(sec.c_str(), key.c_str(), 0, file);
            out.push_back(sec + "\n" + key + "\n" + value);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *file = scratch_file().c_str();
    FILE *fp = fopen(file, "wb");
    if (!fp) return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);
    std::vector<std::string> before = snapshot(file);
    if (profile_WritePrivateString("FuzzAdded", "Key", "value", file) != 0) abort();
    std::vector<std::string> after = snapshot(file);
    // Apart from the new entry (the file could hold it already, in any case)
    // nothing changes.
    const std::string mine = "FuzzAdded\nKey\n";
    std::vector<std::string> kept, others;
    for (const std::string &e : before)
        if (strncasecmp(e.c_str(), mine.c_str(), mine.size()) != 0) kept.push_back(e);
    for (const std::string &e : after)
        if (strncasecmp(e.c_str(), mine.c_str(), mine.size()) != 0) others.push_back(e);
    if (others != kept) abort();
    char value[16];
    profile_GetPrivateString("FuzzAdded", "Key", "", value, sizeof value, file);
    if (strcmp(value, "value") != 0) abort();
    unlink(file);
    return 0;
}
