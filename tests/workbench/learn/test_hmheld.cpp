// Learning with the lists held in memory between examples against learning
// that rewrites every target's record at each example: the same example
// streams taught both ways into two models, which must come out with the
// same files, byte for byte. The streams cover fields whose every value is
// new, binned fields, agents that always come together (entries of several
// items), several outputs with an output observed while another one learns,
// a small cache (records leave memory between examples and are read back),
// records read in the middle of the teaching, weights given and taught on,
// and the large layout with its reinitialisation.
#include "learn_test.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

enum Layout { kNormal, kLarge };

struct Stream {
    const char *name;
    long rows;
    int fields;
    int values;   // values of a field; 0: every row's value is new
    int outputs;  // outputs learnt on each row
    int linked;   // the first `linked` fields always take the same value
    bool observeOutput; // the first output's class is observed by the others
    int slots;
    Layout layout;
};

std::map<std::string, std::string> modelFiles(const std::string &dir)
{
    std::map<std::string, std::string> files;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return files;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        FILE *f = fopen((dir + "/" + name).c_str(), "rb");
        if (f == nullptr)
            continue;
        std::string bytes;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        fclose(f);
        files[name] = bytes;
    }
    closedir(d);
    return files;
}

class HeldTeacher {
  public:
    HeldTeacher(const std::string &base, const Stream &s) : base_(base), s_(s) {}

    // Teaches the stream; "" or what went wrong.
    std::string teach()
    {
        ModelHandle *m = nullptr;
        if (hc_hmModelCreate(&m, base_.c_str(), nullptr) != 0 || hc_hmModelClose(m) != 0)
            return "create";
        int flags = HM_OPEN_UPDATE | (s_.layout == kLarge ? HM_OPEN_LARGE : 0);
        if (hc_hmModelOpen(&m_, base_.c_str(), nullptr, flags, s_.slots, 4) != 0)
            return "open";
        std::mt19937 rng(7);
        long fresh = 0;
        for (long row = 0; row < s_.rows; row++) {
            std::vector<int32_t> targets, observed;
            std::vector<int32_t> classes;
            for (int o = 0; o < s_.outputs; o++)
                classes.push_back(agent("O" + std::to_string(o) + "=" + std::to_string(rng() % 3)));
            long shared = -1;
            for (int f = 0; f < s_.fields; f++) {
                long v = s_.values == 0 ? fresh++ : (long)(rng() % (unsigned)s_.values);
                if (f < s_.linked) {
                    if (shared < 0)
                        shared = v;
                    v = shared;
                }
                observed.push_back(agent("F" + std::to_string(f) + "=" + std::to_string(v)));
            }
            if (s_.observeOutput && s_.outputs > 1)
                observed.push_back(classes[0]);
            observed.push_back(observed.front()); // an agent given twice
            observed.push_back(0);
            for (int o = 0; o < s_.outputs; o++) {
                targets.assign(1, classes[(size_t)o]);
                targets.push_back(0);
                if (hc_hmAddEx(m_, targets.data(), observed.data()) != 0)
                    return "example " + std::to_string(row);
            }
            // A reader in the middle: the record it gets is whole.
            if (row % 97 == 50) {
                PxRecord *r = nullptr;
                if (pb_GetPyxo(m_, classes[0], &r, 0) != 0 || r == nullptr)
                    return "read " + std::to_string(row);
                pb_StorePyxo(m_, classes[0], r, 0);
            }
            // Weights once, then more teaching over weighted lists.
            if (row == s_.rows / 2 && hc_hmUpdateWeight(m_) != 0)
                return "weights";
            if (s_.layout == kLarge && row % 211 == 100 && hc_hmReinitAllPx(m_) != 0)
                return "reinit";
        }
        if (hc_hmUpdateWeight(m_) != 0)
            return "weights";
        short closed = hc_hmModelClose(m_);
        m_ = nullptr;
        return closed == 0 ? "" : "close";
    }
    ~HeldTeacher()
    {
        if (m_ != nullptr)
            hc_hmModelClose(m_);
    }

  private:
    int32_t agent(const std::string &name)
    {
        int32_t id = 0;
        short r = hc_hmCreatePx(m_, name.c_str(), &id);
        return r == 0 || r == 3 ? id : 0;
    }
    std::string base_;
    Stream s_;
    ModelHandle *m_ = nullptr;
};

} // namespace

class HmHeldTest : public ::testing::Test {
  protected:
    ScratchDir held{"hcheld"}, rewritten{"hcrewritten"};
    void SetUp() override
    {
        ASSERT_TRUE(held.ok());
        ASSERT_TRUE(rewritten.ok());
        hc_ResetError();
    }
    void TearDown() override
    {
        hm_SetListsHeld(true);
        held.Remove();
        rewritten.Remove();
    }
};

TEST_F(HmHeldTest, SameModelFilesAsRewritingEveryExample)
{
    const Stream streams[] = {
        {"never binned", 700, 4, 0, 1, 0, false, 1500, kNormal},
        {"never binned, small cache", 700, 4, 0, 1, 0, false, 12, kNormal},
        {"binned", 900, 5, 4, 1, 0, false, 12, kNormal},
        {"linked fields", 800, 5, 0, 1, 3, false, 12, kNormal},
        {"linked binned fields", 800, 5, 6, 1, 2, false, 20, kNormal},
        {"several outputs", 600, 4, 0, 3, 2, true, 12, kNormal},
        {"several outputs, binned", 600, 3, 5, 2, 0, true, 1500, kNormal},
        {"large layout", 600, 4, 0, 2, 2, true, 12, kLarge},
        {"large layout, binned", 600, 4, 5, 1, 0, false, 1500, kLarge},
    };
    for (const Stream &s : streams) {
        SCOPED_TRACE(s.name);
        std::string heldBase = held.path() + "/" + std::to_string(&s - streams);
        std::string rewrittenBase = rewritten.path() + "/" + std::to_string(&s - streams);
        ASSERT_EQ(mkdir(heldBase.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(rewrittenBase.c_str(), 0700), 0);
        hm_SetListsHeld(true);
        ASSERT_EQ(HeldTeacher(heldBase + "/m", s).teach(), "");
        hm_SetListsHeld(false);
        ASSERT_EQ(HeldTeacher(rewrittenBase + "/m", s).teach(), "");
        hm_SetListsHeld(true);
        auto a = modelFiles(heldBase), b = modelFiles(rewrittenBase);
        ASSERT_FALSE(b.empty());
        ASSERT_EQ(a.size(), b.size());
        for (const auto &[name, bytes] : b) {
            ASSERT_TRUE(a.count(name)) << name;
            EXPECT_TRUE(a[name] == bytes) << name << " differs (" << a[name].size() << " and " << bytes.size()
                                          << " bytes)";
        }
        EXPECT_TRUE(held.Remove(heldBase));
        EXPECT_TRUE(rewritten.Remove(rewrittenBase));
    }
}
