// A model that writes down every notification the study sends it, for the
// tests of the jobs that teach and use models.
#ifndef MODEL_WATCHER_H
#define MODEL_WATCHER_H

#include "hcmodelobj.h"

#include <utility>
#include <vector>

class JtModelWatcher : public HCModel {
public:
    static JtModelWatcher *make()
    {
        auto *w = new JtModelWatcher();
        w->makeSafeForDelete();
        return w;
    }
    void handleNotification(long id, short what) override
    {
        seen.emplace_back(id, what);
        HCModel::handleNotification(id, what);
    }
    // The notifications about object id, in order.
    std::vector<short> about(long id) const
    {
        std::vector<short> whats;
        for (const auto &[who, what] : seen)
            if (who == id)
                whats.push_back(what);
        return whats;
    }
    std::vector<std::pair<long, short>> seen;
};

#endif
