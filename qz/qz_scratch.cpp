// qz_scratch: the process-wide list of the living threads' scratches (see
// qz_scratch.h). The list itself is never freed: threads may end during
// static destruction.
#include "qz_scratch.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct scratch_list {
    std::mutex lock;
    std::vector<void *> held;
};

scratch_list &scratches()
{
    static scratch_list *list = new scratch_list;
    return *list;
}

} // namespace

void qz_scratch_enter(void *scratch)
{
    scratch_list &l = scratches();
    std::lock_guard<std::mutex> hold(l.lock);
    try {
        l.held.push_back(scratch);
    } catch (const std::bad_alloc &) {
        // not listed: only a leak check in a forked process would miss it
    }
}

void qz_scratch_leave(void *scratch)
{
    scratch_list &l = scratches();
    std::lock_guard<std::mutex> hold(l.lock);
    auto it = std::find(l.held.begin(), l.held.end(), scratch);
    if (it != l.held.end())
        l.held.erase(it);
}
