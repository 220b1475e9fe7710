// Predictions of a model over a number field that was never binned (every
// row's value its own criterion, so each output's lists hold about as many
// entries as the model has rows): the consultation that visits only the
// entries the row's criteria can excite predicts, row by row, what the walk
// of every entry predicts, and leaves the same msgText.
#include "hcrb32.h"
#include "hcrbint.h"

#include "../core/model_files_dir.h"
#include "hcagent.h"
#include "hcpxindex.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kLearnt = 2000;
constexpr int kPredicted = 300;

// Row i of a fixed stream: Size a decimal that differs on every row (it
// decides the class), Spread one of 2,000 decimals, Band one of 4 values.
std::vector<std::string> xc_row(int i)
{
    uint32_t x = (uint32_t)i * 2654435761u + 77u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    char size[32], spread[32];
    double s = (double)(x % 100000u) / 1000.0 + (double)i * 1e-7;
    snprintf(size, sizeof size, "%.7f", s);
    snprintf(spread, sizeof spread, "%.3f", (double)((x >> 7) % 2000u) / 300.0);
    bool low = s < 50.0;
    if ((x >> 24) % 10 == 0) // some noise
        low = !low;
    return {size, spread, "b" + std::to_string((x >> 3) % 4), low ? "low" : "high"};
}

// A predicted row: every third one takes a learnt row's Size and class,
// the others are new rows.
std::vector<std::string> xc_predictedRow(int k)
{
    std::vector<std::string> r = xc_row(kLearnt + k);
    if (k % 3 == 0) {
        std::vector<std::string> learnt = xc_row((k * 7) % kLearnt);
        r[0] = learnt[0];
        r[3] = learnt[3];
    }
    return r;
}

const char *const kFields[] = {"Size", "Spread", "Band", "Class"};

class HcrbExciteTest : public ModelFilesDir {
protected:
    void SetUp() override
    {
        ModelFilesDir::SetUp();
        hcrb_ResetLastError();
    }
    void TearDown() override
    {
        ModelFilesDir::TearDown();
        hcrb_ResetLastError();
    }
    void xc_learn()
    {
        HCModelHandle h = nullptr;
        ASSERT_EQ(HCModelCreate(base.c_str()), 0);
        ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_LEARN), 0);
        uint32_t fields[4];
        for (int k = 0; k < 4; k++) {
            HCFieldDefinition d{};
            d.size = sizeof d;
            d.output = k == 3;
            d.name = kFields[k];
            ASSERT_EQ(HCFieldAdd(h, &d), 0);
            fields[k] = d.id;
        }
        for (int i = 0; i < kLearnt; i++) {
            std::vector<std::string> row = xc_row(i);
            uint32_t in[4] = {0, 0, 0, 0}, out[2] = {0, 0};
            for (int k = 0; k < 4; k++) {
                uint32_t id = 0;
                if (HCCriteriaGetId(h, fields[k], row[(size_t)k].c_str(), &id) != 0) {
                    ASSERT_EQ(HCCriteriaAdd(h, fields[k], row[(size_t)k].c_str(), &id), 0);
                }
                (k == 3 ? out[0] : in[k]) = id;
            }
            ASSERT_EQ(HCModelAddEx(h, out, in), 0) << "row " << i;
        }
        ASSERT_EQ(HCModelClose(h), 0);
    }
    // Every predicted row's table (outcome, the order, each output's count
    // and state) as numbers, in row order; the network's msgText after each
    // row in msgs.
    std::vector<long> xc_predict(HCModelHandle h, long *evaluated, std::vector<std::string> &msgs)
    {
        std::vector<long> out;
        uint32_t fields[4];
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(HCFieldGetId(h, kFields[k], &fields[k]), 0);
        *evaluated = 0;
        for (int r = 0; r < kPredicted; r++) {
            std::vector<std::string> row = xc_predictedRow(r);
            std::vector<uint32_t> in;
            uint32_t expected = 0;
            for (int k = 0; k < 4; k++) {
                uint32_t id = 0;
                EXPECT_GE(HCCriteriaGetId(h, fields[k], row[(size_t)k].c_str(), &id), 0);
                if (k == 3)
                    expected = id;
                else if (id != 0)
                    in.push_back(id);
            }
            *evaluated += in.empty() ? 0 : 1;
            in.push_back(0);
            EXPECT_EQ(HCPredictRun(h, in.data(), expected), 0) << "row " << r;
            msgs.push_back(static_cast<HcrbRecord *>(h)->network->msgText);
            const HCPredictionTable *t = h->prediction;
            out.push_back(t->outcome);
            for (uint32_t i = 0; i < t->entryCount; i++) {
                out.push_back(t->order[i]);
                out.push_back(t->entries[i].count);
                out.push_back(t->entries[i].state);
            }
        }
        return out;
    }
};

TEST_F(HcrbExciteTest, NeverBinnedNumberFieldPredictsAsTheWalkOfEveryEntry)
{
    xc_learn();
    HCModelHandle h = nullptr;
    ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    long evaluated = 0;
    std::vector<std::string> indexedMsgs, walkedMsgs;
    std::vector<long> indexed = xc_predict(h, &evaluated, indexedMsgs);
    PxIndexCounts counts = hc_PxIndexGetCounts(static_cast<HcrbRecord *>(h)->network);
    hc_PxIndexEnable(0);
    long again = 0;
    std::vector<long> walked = xc_predict(h, &again, walkedMsgs);
    hc_PxIndexEnable(1);
    ASSERT_EQ(HCModelClose(h), 0);

    // Both outputs were indexed once and the rows were evaluated.
    EXPECT_EQ(counts.built, 2);
    EXPECT_EQ(counts.indexed, 2);
    EXPECT_EQ(evaluated, kPredicted);
    ASSERT_EQ(indexed.size(), walked.size());
    EXPECT_TRUE(indexed == walked);
    for (size_t i = 0; i < indexed.size() && i < walked.size(); i++)
        if (indexed[i] != walked[i]) {
            ADD_FAILURE() << "first difference at " << i;
            break;
        }
    // The outputs come close to validation and ask for their premises in
    // question mode: each row leaves the text of the walk of every entry.
    ASSERT_EQ(indexedMsgs.size(), walkedMsgs.size());
    for (size_t r = 0; r < indexedMsgs.size() && r < walkedMsgs.size(); r++)
        EXPECT_EQ(indexedMsgs[r], walkedMsgs[r]) << "row " << r;
    EXPECT_NE(std::count_if(walkedMsgs.begin(), walkedMsgs.end(), [](const std::string &t) { return !t.empty(); }), 0);
    // The rows with a learnt Size are predicted better than the others (the
    // check that the predictions compared mean something).
    long known = 0, right = 0, other = 0, otherRight = 0;
    size_t at = 0;
    for (int r = 0; r < kPredicted; r++) {
        bool success = walked[at] == HCRB_OUTCOME_SUCCESS;
        at += 1 + 3 * 2;
        (r % 3 == 0 ? known : other)++;
        (r % 3 == 0 ? right : otherRight) += success ? 1 : 0;
    }
    EXPECT_GE(right * 10, known * 6);
    EXPECT_GT(right * other, otherRight * known) << right << "/" << known << " against " << otherRight << "/" << other;
}

} // namespace
