// Fixture of tests that make one model in a fresh directory and remove, at
// the end, only what they made: the model's session files, one by one, the
// private profile, then the directory itself (which must then be empty).
#ifndef MODEL_FILES_DIR_H
#define MODEL_FILES_DIR_H

#include "hcerror.h"
#include "hcheader.h"
#include "profile.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

class ModelFilesDir : public ::testing::Test {
protected:
    std::string dir, base;

    void SetUp() override
    {
        char tmpl[] = "/tmp/modelfiles_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        base = dir + "/m";
        setenv(PROFILE_ENV_VAR, (dir + "/win.ini").c_str(), 1);
        hc_ResetError();
    }
    void TearDown() override
    {
        hc_DeleteSession(base.c_str(), 1 | 2 | 4 | 8);
        hc_DeleteSession(base.c_str(), 128);
        unlink((dir + "/win.ini").c_str());
        EXPECT_EQ(rmdir(dir.c_str()), 0) << "files left in " << dir;
        unsetenv(PROFILE_ENV_VAR);
        hc_ResetError();
    }
};

#endif
