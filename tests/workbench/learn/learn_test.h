// Fixture of the learning module's tests: a new model "m" in a fresh
// directory (made with hc_hmModelCreate: kindByte 9, the normal layout),
// closed after each test, and readers of its agents and error record.
#ifndef LEARN_TEST_H
#define LEARN_TEST_H

#include "../core/model_dir_test.h"

#include "hcagent.h"
#include "hcbtree.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hckb.h"
#include "hclabel.h"
#include "hclearn.h"
#include "hcpxtext.h"
#include "hcstore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A copy of an agent record (head and bytes up to allocSize).
struct RecordCopy {
    PxRecord head{};
    std::vector<uint8_t> bytes;
    template <typename T> T at(long offset) const
    {
        T v;
        memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    }
    PxListEntry entry(long offset) const { return at<PxListEntry>(offset); }
    PxItem item(long offset) const { return at<PxItem>(offset); }
    std::vector<int32_t> children() const
    {
        std::vector<int32_t> ids;
        for (long i = 0; i < head.childCount; i++)
            ids.push_back(at<PxChild>(head.childOffset + i * HC_PX_CHILD_SIZE).agentId);
        return ids;
    }
};

class LearnTest : public ModelDirTest {
  protected:
    ModelHandle *m = nullptr;

    void SetUp() override
    {
        ModelDirTest::SetUp();
        ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
    }
    void TearDown() override
    {
        if (m != nullptr)
            hc_hmModelClose(m);
        m = nullptr;
        ModelDirTest::TearDown();
    }
    // Closes the model and opens it again (HM_OPEN_ flags).
    void reopen(int flags)
    {
        ASSERT_EQ(hc_hmModelClose(m), 0);
        m = nullptr;
        ASSERT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, flags, HM_SESSION_SLOTS, HM_SESSION_RESIDENT), 0);
    }
    int32_t idOf(const std::string &name)
    {
        int32_t id = 0;
        return hc_hmGetIdPyx(m, name.c_str(), &id) == 0 ? id : 0;
    }
    LabelRecord labelOf(const std::string &name)
    {
        LabelRecord l{};
        int32_t no = 0;
        if (btree_lecture(m, name.c_str(), &no) == 0)
            lire_label(m, &l, no);
        return l;
    }
    int32_t labelNoOf(const std::string &name)
    {
        int32_t no = 0;
        return btree_lecture(m, name.c_str(), &no) == 0 ? no : 0;
    }
    RecordCopy record(int32_t id)
    {
        RecordCopy c;
        PxRecord *r = nullptr;
        if (pb_GetPyxo(m, id, &r, 0) != 0 || r == nullptr)
            return c;
        c.head = *r;
        c.bytes.assign((const uint8_t *)r, (const uint8_t *)r + r->allocSize);
        pb_StorePyxo(m, id, r, 0);
        return c;
    }
    // Compiles a names part as a new definition and hands the record back;
    // the agent's id, or the step's result when it is not 0.
    int32_t define(const std::string &names)
    {
        m->curPxId = 0;
        short r = kb_ParseHeader(m, names.c_str());
        if (r != 0)
            return r;
        PxRecord *rec = static_cast<PxRecord *>(m->curPx);
        if (rec == nullptr)
            return 0;
        m->curPx = nullptr;
        int32_t id = rec->id;
        return pb_StorePyxo(m, id, rec, 1) == 0 ? id : -100;
    }
    // Runs fn on agent id's record fetched for writing and hands it back.
    template <typename Fn> short onRecord(int32_t id, Fn fn)
    {
        PxRecord *r = nullptr;
        if (pb_GetPyxo(m, id, &r, 1) != 0 || r == nullptr)
            return -100;
        short result = fn(&r);
        pb_StorePyxo(m, id, r, 1);
        return result;
    }
    ErrorInfo error()
    {
        ErrorInfo e{};
        e.size = HC_ERRORINFO_SIZE;
        hc_hmGetErrorInfo(&e);
        return e;
    }
    std::string msg() const { return std::string(m->msgText); }

    // The reference invariant of the model: every record is sound, every
    // item of an agent's lists names a live agent that has the agent among
    // its children, and every child is a live agent that names the agent
    // (the system output agent's children are the outputs, which name it
    // nowhere). The first problem found, or "" when there is none.
    std::string refsProblem()
    {
        std::vector<RecordCopy> recs((size_t)m->maxPxId + 1);
        std::vector<bool> live((size_t)m->maxPxId + 1, false);
        for (int32_t id = 1; id <= m->maxPxId; id++) {
            recs[(size_t)id] = record(id);
            live[(size_t)id] = !recs[(size_t)id].bytes.empty();
        }
        hc_ResetError();
        auto named = [&](const RecordCopy &r) {
            std::vector<int32_t> ids;
            long pos = r.head.nezCount != 0 ? r.head.nezOffset : r.head.cezOffset;
            for (long e = 0; e < (long)r.head.nezCount + r.head.cezCount; e++) {
                PxListEntry h = r.entry(pos);
                for (long k = 0; k < h.itemCount; k++)
                    ids.push_back(r.item(pos + HC_PX_ENTRY_HEAD + k * HC_PX_ITEM_SIZE).agentId);
                pos += HC_PX_ENTRY_HEAD + (long)h.itemCount * HC_PX_ITEM_SIZE;
            }
            return ids;
        };
        auto has = [](const std::vector<int32_t> &v, int32_t id) {
            return std::find(v.begin(), v.end(), id) != v.end();
        };
        for (int32_t id = 1; id <= m->maxPxId; id++) {
            if (!live[(size_t)id])
                continue;
            const RecordCopy &r = recs[(size_t)id];
            std::string at = "agent " + std::to_string(id) + ": ";
            if (r.head.id != id)
                return at + "holds id " + std::to_string(r.head.id);
            long used = r.head.varOffset;
            if (r.head.usedSize < used || r.head.usedSize > r.head.allocSize)
                return at + "sizes";
            for (int32_t x : named(r)) {
                if (x < 1 || x > m->maxPxId || !live[(size_t)x])
                    return at + "names the dead agent " + std::to_string(x);
                if (!has(recs[(size_t)x].children(), id))
                    return at + "names " + std::to_string(x) + ", which lacks it as a child";
            }
            std::vector<int32_t> kids = r.children();
            for (size_t i = 0; i < kids.size(); i++) {
                int32_t c = kids[i];
                if (std::count(kids.begin(), kids.end(), c) != 1)
                    return at + "child " + std::to_string(c) + " twice";
                if (c < 1 || c > m->maxPxId || !live[(size_t)c])
                    return at + "has the dead child " + std::to_string(c);
                if (id != m->sysOutId && !has(named(recs[(size_t)c]), id))
                    return at + "has the child " + std::to_string(c) + ", which does not name it";
            }
        }
        return "";
    }
};

#endif
