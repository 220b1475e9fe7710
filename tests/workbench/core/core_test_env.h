// Shared set-up of the core module's tests: a scratch folder and a private
// profile file whose "Halcyra" section points the logs into that folder.
#ifndef CORE_TEST_ENV_H
#define CORE_TEST_ENV_H

#include "profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "../../scratch_dir.h"
#include "../../support/files.h"

class CoreTestEnv : public ::testing::Test {
protected:
    ScratchDir scratch{"core_test_"};
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        setenv(PROFILE_ENV_VAR, path("win.ini").c_str(), 1);
    }
    void TearDown() override
    {
        EXPECT_TRUE(scratch.Remove());
        unsetenv(PROFILE_ENV_VAR);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    // Switches one log on ("Log File", "TimeLog", "BXLog") into dir/<file>.
    void log_to(const char *key, const std::string &file)
    {
        ASSERT_EQ(profile_WriteString("Halcyra", key, path(file).c_str()), 0);
    }
    std::string slurp(const std::string &name) const { return test_support::file_bytes(path(name)); }
    void spit(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
};

#endif
