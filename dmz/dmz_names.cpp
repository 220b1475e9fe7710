// dmz_names: unique field names (see dmz_names.h).
#include "dmz_names.h"

#include <cstdio>

std::string dmz_name_set::take(const std::string &name)
{
    if (taken_.insert(name).second)
        return name;
    // Suffixes below the remembered one are all taken already: each is
    // tried once for its name, so the work stays linear.
    int &n = next_.try_emplace(name, 2).first->second;
    for (;; n++) {
        char buf[32];
        snprintf(buf, sizeof buf, "-%d", n);
        std::string s = name + buf;
        if (taken_.insert(s).second) {
            n++;
            return s;
        }
    }
}
