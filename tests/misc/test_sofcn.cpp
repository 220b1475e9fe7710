// Tests of shared-library loading and binding.
#include <gtest/gtest.h>

#include "sofcn.h"

// Checks loading a shared library, finding entry points by name and binding several function
// pointers in one call. so_bind takes pairs of pointer address and name, closed by a null pointer,
// and gives 1 when every pair was bound or 0 at the first that fails. The library is freed last,
// because the bound pointers lead into it.
TEST(Sofcn, LoadsAndBinds)
{
    void *lib = so_load("libm.so.6");
    ASSERT_NE(lib, nullptr);
    double (*fcos)(double) = nullptr;
    double (*fsqrt)(double) = nullptr;
    EXPECT_EQ(so_bind(lib, &fcos, "cos", &fsqrt, "sqrt", (void *) nullptr), 1);
    ASSERT_NE(fcos, nullptr);
    ASSERT_NE(fsqrt, nullptr);
    EXPECT_DOUBLE_EQ(fcos(0.0), 1.0);
    EXPECT_DOUBLE_EQ(fsqrt(16.0), 4.0);
    EXPECT_NE(so_symbol(lib, "sin"), nullptr);
    EXPECT_EQ(so_symbol(lib, "no_such_entry_point"), nullptr);
    so_free(lib);
}

TEST(Sofcn, MissingSymbolStopsBinding)
{
    void *lib = so_load("libm.so.6");
    ASSERT_NE(lib, nullptr);
    double (*a)(double) = nullptr;
    // Starts as non-null, so the null seen afterwards must have been written by so_bind.
    double (*b)(double) = reinterpret_cast<double (*)(double)>(1);
    double (*c)(double) = nullptr;
    EXPECT_EQ(so_bind(lib, &a, "cos", &b, "no_such_entry_point", &c, "sin", (void *) nullptr), 0);
    EXPECT_NE(a, nullptr); // bound before: kept
    EXPECT_EQ(b, nullptr); // the missing one is cleared
    EXPECT_EQ(c, nullptr); // not reached
    // A null name counts as a failed lookup, so a, bound above, is cleared again.
    EXPECT_EQ(so_bind(lib, &a, (const char *) nullptr, (void *) nullptr), 0);
    EXPECT_EQ(a, nullptr);
    so_free(lib);
}

TEST(Sofcn, Failures)
{
    EXPECT_EQ(so_load("libno_such_library_here.so"), nullptr);
    EXPECT_EQ(so_load(nullptr), nullptr);
    EXPECT_EQ(so_symbol(nullptr, "cos"), nullptr);
    so_free(nullptr);
}
