/* hcquota.h - what a tag's folder takes on the disk, and the watch that
 * measures it while a run writes. A file is counted by the blocks its size
 * needs, at least one (HCQUOTA_BLOCK bytes), however little it holds, so a
 * study of many tiny files counts what it really takes; every folder, link
 * or other entry counts one block too. Links are never followed.
 */
#ifndef HCQUOTA_H
#define HCQUOTA_H

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

#define HCQUOTA_BLOCK 4096LL
/* Folders deeper than this beneath a tag's folder are not walked: a folder
 * that has them counts as over every quota. */
#define HCQUOTA_DEPTH 64

struct HCDiskUse {
    long long bytes = 0; /* the blocks taken, in bytes */
    long long files = 0; /* the entries: files, folders, links, others */
    bool tooDeep = false;
};

/* The bytes counted for a file of that size: its blocks, at least one. */
long long hcquota_fileBytes(unsigned long long size);

/* What the folder holds at any depth (the folder itself not counted);
 * nothing when it cannot be opened. */
HCDiskUse hcquota_folderUse(const std::string &folder);

/* What a folder holds beneath it, to HCQUOTA_DEPTH: each entry's path
 * relative to the folder ("a", "a/b"), with its size (a regular file) or
 * -1 (anything else). */
typedef std::map<std::string, long long> HCFolderEntries;
HCFolderEntries hcquota_entries(const std::string &folder);

/* Takes out of the folder what is not in before, entry by entry at any
 * depth (files and links unlinked, folders once emptied), and cuts a
 * regular file of before that grew back to its size then. Links are never
 * followed, and the walk goes up a level only to the folder it came from
 * (else it stops). The entries taken out or cut. */
long hcquota_removeAdded(const std::string &folder, const HCFolderEntries &before);

/* Measures a folder while a run writes to it, on a thread of its own: at
 * once, then whenever the kernel tells of a change beneath it (and at
 * least every HCQUOTA_WATCH_MS), until judge, given each measure, returns
 * true. Start it from a thread the kernel's fence does not bind, as the
 * watching thread inherits the fence of the one that starts it. */
#define HCQUOTA_WATCH_MS 100
class HCRunWatch {
public:
    /* Throws std::system_error when no thread can be had. */
    HCRunWatch(const std::string &folder, std::function<bool(const HCDiskUse &)> judge);
    /* Stops the watch and waits for its thread. */
    ~HCRunWatch();
    HCRunWatch(const HCRunWatch &) = delete;
    HCRunWatch &operator=(const HCRunWatch &) = delete;

private:
    void watch();
    std::string folder_;
    std::function<bool(const HCDiskUse &)> judge_;
    int stopFd_ = -1; /* an eventfd that ends the watch */
    std::thread thread_;
};

#endif
