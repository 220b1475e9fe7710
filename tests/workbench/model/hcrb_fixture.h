// Fixture of the model engine's tests: a fresh directory, the model "m" in
// it, the engine's and the core module's errors cleared, and the small
// table of six examples the hand-worked cases use:
//
//   Income  Age    Town
//   low     young  paris
//   low     young  rome
//   low     young  paris
//   high    old    paris
//   high    old    rome
//   low     old    rome
#ifndef HCRB_FIXTURE_H
#define HCRB_FIXTURE_H

#include "hcrb32.h"
#include "hcrbint.h"

#include "hcagent.h"
#include "hcerror.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "../../scratch_dir.h"

class HcrbTest : public ::testing::Test {
protected:
    ScratchDir scratch{"hcrb"};
    std::string dir, base;
    HCModelHandle h = nullptr;
    // Field and criterion ids of the six-row table.
    uint32_t fAge = 0, fTown = 0, fIncome = 0;
    uint32_t young = 0, old = 0, paris = 0, rome = 0, low = 0, high = 0;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        base = dir + "/m";
        hc_ResetError();
        hcrb_ResetLastError();
    }
    void TearDown() override
    {
        if (h)
            HCModelClose(h);
        h = nullptr;
        scratch.Remove();
        hcrb_ResetLastError();
        hc_ResetError();
    }
    std::string hcrb_lastText()
    {
        char text[HCRB_ERROR_TEXT_MAX + 1] = {};
        unsigned short number = 0;
        HCErrorGetLast(text, sizeof text, &number);
        return text;
    }
    unsigned short hcrb_lastNumber()
    {
        char text[HCRB_ERROR_TEXT_MAX + 1] = {};
        unsigned short number = 0;
        HCErrorGetLast(text, sizeof text, &number);
        return number;
    }
    uint32_t hcrb_field(const char *name, int output)
    {
        HCFieldDefinition d{};
        d.size = sizeof d;
        d.output = (uint16_t)output;
        d.name = name;
        EXPECT_EQ(HCFieldAdd(h, &d), 0) << name;
        return d.id;
    }
    uint32_t hcrb_criterion(uint32_t field, const char *value)
    {
        uint32_t id = 0;
        EXPECT_EQ(HCCriteriaAdd(h, field, value, &id), 0) << value;
        return id;
    }
    int hcrb_learn(uint32_t output, std::vector<uint32_t> inputs)
    {
        uint32_t outs[2] = {output, 0};
        inputs.push_back(0);
        return HCModelAddEx(h, outs, inputs.data());
    }
    // Creates the model, learns the six rows into it and closes it.
    void hcrb_learnTable(const std::string &at)
    {
        ASSERT_EQ(HCModelCreate(at.c_str()), 0);
        ASSERT_EQ(HCModelOpen(&h, at.c_str(), nullptr, 0, HCRB_MODE_LEARN), 0);
        fAge = hcrb_field("Age", 0);
        fTown = hcrb_field("Town", 0);
        fIncome = hcrb_field("Income", 1);
        young = hcrb_criterion(fAge, "young");
        old = hcrb_criterion(fAge, "old");
        paris = hcrb_criterion(fTown, "paris");
        rome = hcrb_criterion(fTown, "rome");
        low = hcrb_criterion(fIncome, "low");
        high = hcrb_criterion(fIncome, "high");
        const uint32_t rows[][3] = {{low, young, paris}, {low, young, rome}, {low, young, paris},
                                    {high, old, paris},  {high, old, rome},  {low, old, rome}};
        for (const auto &r : rows)
            ASSERT_EQ(hcrb_learn(r[0], {r[1], r[2]}), 0);
        ASSERT_EQ(HCModelClose(h), 0);
        h = nullptr;
    }
    std::string hcrb_slurp(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void hcrb_spit(const std::string &path, const std::string &bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
};

#endif
