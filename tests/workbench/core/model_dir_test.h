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

class ModelDirTest : public ::testing::Test {
  protected:
    std::string dir, base;

    void SetUp() override
    {
        char tmpl[] = "/tmp/hcmodelXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        base = dir + "/m";
        hc_ResetError();
        pb_SetWriteFault(-1);
    }
    void TearDown() override
    {
        pb_SetWriteFault(-1);
        std::filesystem::remove_all(dir);
    }
};

#endif
