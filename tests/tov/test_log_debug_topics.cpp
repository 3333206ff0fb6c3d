/*
 * Debug topics.  AMBRIX_DEBUG is read at the first call of the topic test,
 * and every failed check asks the configuration (which tests its own
 * topic), so this check runs in a program of its own before anything else
 * can read the variable.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/log_recorder.h"
#include "tov/tov_log.h"

namespace {

class LogCallback : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
};

TEST_F(LogCallback, DebugTopicsAreSubstringsOfTheList)
{
    /* AMBRIX_DEBUG is read at the first call only. */
    setenv("AMBRIX_DEBUG", "tov_mem tov_cfg", 1);
    EXPECT_TRUE(tov__log_print_debug("tov_mem"));
    EXPECT_TRUE(tov__log_print_debug("tov_cfg"));
    EXPECT_TRUE(tov__log_print_debug("cfg"));
    EXPECT_FALSE(tov__log_print_debug("tov_str"));
    EXPECT_FALSE(tov__log_print_debug(""));
    EXPECT_FALSE(tov__log_print_debug(nullptr));
    setenv("AMBRIX_DEBUG", "tov_str", 1);
    EXPECT_FALSE(tov__log_print_debug("tov_str"));
}

} // namespace
