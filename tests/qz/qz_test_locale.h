// A decimal-comma locale for tests whose output must not depend on the
// user's numeric locale: de_DE.UTF-8, generated into a temporary directory
// when the system lacks it; the test is skipped when none can be had.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include "../scratch_dir.h"

class CommaLocale : public ::testing::Test {
protected:
    std::unique_ptr<ScratchDir> scratch;
    std::filesystem::path dir;
    bool active = false;
    void SetUp() override
    {
        active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        if (!active) {
            scratch = std::make_unique<ScratchDir>("qzloc");
            dir = scratch->path();
            std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() +
                              "' >/dev/null 2>&1";
            if (scratch->ok() && std::system(cmd.c_str()) != -1) {
                ::setenv("LOCPATH", dir.c_str(), 1);
                active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
            }
        }
        if (!active)
            GTEST_SKIP() << "no decimal-comma locale can be made here";
    }
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
        scratch.reset();
        dir.clear();
    }
};
