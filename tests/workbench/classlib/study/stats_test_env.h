// Shared set-up of the field statistics tests: a study, and a study with a number field
// "v", a string field "s" and an output field "o", and an accountant of
// the study filled with chosen values.
#ifndef STATS_TEST_ENV_H
#define STATS_TEST_ENV_H

#include "classlib_test_env.h"

#include "hcaccountant.h"
#include "hcbinner.h"
#include "hcfield.h"
#include "hcsettings.h"
#include "hcstatiter.h"

#include <sstream>
#include <string>
#include <vector>

// An atom's error record as "place code detail text"; "none" without one.
inline std::string st_error(const HCAtom &atom)
{
    HCError *e = atom.getError();
    if (!e)
        return "none";
    std::ostringstream os;
    os << e->getPlace() << ' ' << e->getErrorId() << ' ' << e->getDetail() << ' ' << e->getText().data();
    return os.str();
}

// A study in the test folder with settings of its own.
class StStudyEnv : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(study.setPath(dir.c_str()), 0);
        study.setDefaultSettings(&settings);
    }
    void TearDown() override
    {
        study.deleteObjects();
        ClassLibTestEnv::TearDown();
    }
    HCAppSettings settings;
    HCStudyManager study;
};

class StatsTestEnv : public StStudyEnv {
protected:
    void SetUp() override
    {
        StStudyEnv::SetUp();
        HCTopic *t = study.getTopic();
        t->generateNumericField(v, "v", 1, HC_VIEW_SOURCE);
        t->generateStringField(s, "s", 1, HC_VIEW_SOURCE);
        t->generateStringField(o, "o", 1, HC_VIEW_SOURCE);
        t->getField(v, vField);
        t->getField(s, sField);
    }
    // An accountant of the study over v and s, with o as its output field
    // when withOutput is set.
    HCAccountant *st_accountant(bool withOutput)
    {
        HCAccountant *a = HCAccountant::create();
        long id = -1;
        EXPECT_EQ(study.addAccountant(a, id), 0);
        a->setName("stats");
        if (withOutput)
            a->setOutputFieldId(o);
        HCINT32Array ids;
        ids.insert(static_cast<INT32>(v));
        ids.insert(static_cast<INT32>(s));
        EXPECT_EQ(a->setFields(ids, 0), 0);
        return a;
    }
    // Counts one example: value text of v, of s, and the output label.
    void st_add(HCAccountant *a, const std::string &value, const std::string &text = "x",
                const std::string &out = "all")
    {
        HCExample ex;
        ex.add(HCValue(v, value.c_str(), ""));
        ex.add(HCValue(s, text.c_str(), ""));
        ex.add(HCValue(o, out.c_str(), ""));
        ASSERT_EQ(a->addExample(ex, 1), 0) << value;
    }
    // The values from..to, each once.
    HCAccountant *st_range(long from, long to)
    {
        HCAccountant *a = st_accountant(false);
        for (long i = from; i <= to; ++i)
            st_add(a, std::to_string(i));
        return a;
    }
    // The limits of the field's binner as text, "value side" each.
    std::string st_limits(HCBinner &b)
    {
        std::string out;
        for (short i = 0; i <= b.getBinsNumber(); ++i) {
            double value = 0;
            HCLimitIncluded side = 0;
            b.getLimit(i, value, side);
            RWCString text;
            b.getLimitAsString(i, text);
            out += (i ? " " : "") + text.str() + (side ? "+" : "");
        }
        return out;
    }
    long v = -1, s = -1, o = -1;
    HCField *vField = nullptr;
    HCField *sField = nullptr;
};

#endif
