// The fixture of a test of one import driver: the drivers registered, the
// driver of the given id, a private temporary directory, and a file opened
// through the driver (message holds what it says on failure).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dmz_test_util.h"

namespace dmz_fix {

template <int DriverId>
class driver_test : public ::testing::Test {
  protected:
    temp_dir tmp;
    import_driver *drv = nullptr;
    char message[IMPORT_MESSAGE_SIZE] = "";
    void SetUp() override
    {
        ASSERT_EQ(init_drivers(), 1);
        drv = get_driver(DriverId);
        ASSERT_NE(drv, nullptr);
        ASSERT_NE(drv->open, nullptr);
    }
    void *open(const std::string &name)
    {
        message[0] = '\0';
        return drv->open(name.c_str(), message, nullptr, nullptr);
    }
};

} // namespace dmz_fix
