// Helpers shared by the tests of the foundation utilities: a scratch
// directory removed at the end of a test, and scoped environment changes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "../scratch_dir.h"

// A fresh directory below the system's temporary directory, cleared with
// the shared scratch folder at the end of its scope.
struct MiscScratchDir {
    ScratchDir made{"misc_test_"};
    std::filesystem::path path{made.path()};
    std::string sub(const std::string &name) const { return (path / name).string(); }
    // Creates a file (and its directories) with the given text.
    std::string file(const std::string &name, const std::string &text = "") const
    {
        std::filesystem::create_directories((path / name).parent_path());
        std::ofstream(path / name) << text;
        return sub(name);
    }
    std::string dir(const std::string &name) const
    {
        std::filesystem::create_directories(path / name);
        return sub(name);
    }
};

// Sets (or, with no value, unsets) an environment variable for a scope.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    ScopedEnv(const std::string &n, const std::optional<std::string> &value) : name(n)
    {
        if (const char *v = std::getenv(n.c_str()))
            old = v;
        if (value)
            setenv(n.c_str(), value->c_str(), 1);
        else
            unsetenv(n.c_str());
    }
    ~ScopedEnv()
    {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};
