// Fixture of the model tests: a fresh directory holding the model "m", the
// error record reset and write faults off before and after each test.
#ifndef MODEL_DIR_TEST_H
#define MODEL_DIR_TEST_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "hcerror.h"
#include "hcstore.h"
#include "../../scratch_dir.h"

class ModelDirTest : public ::testing::Test {
  protected:
    ScratchDir scratch{"hcmodel"};
    std::string dir, base;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        base = dir + "/m";
        hc_ResetError();
        pb_SetWriteFault(-1);
    }
    void TearDown() override
    {
        pb_SetWriteFault(-1);
        scratch.Remove();
    }
};

#endif
