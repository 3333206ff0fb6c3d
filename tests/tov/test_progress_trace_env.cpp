/* The trace setting is read as a number: one outside 0 to 3, however large,
 * turns tracing off (the settings are read once per process, hence a
 * program of its own). */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "tov/container_log.h"
#include "tov/tov_com.h"

namespace {

int level0_records()
{
    int n = 0;
    for (const LoggedRecord &r : logged())
        n += r.level == 0;
    return n;
}

TEST(ProgressTraceEnv, HugeValueIsOutOfRange)
{
    /* 2^32 + 3: wrapped into an int it would read as 3. */
    setenv("TOV_COM_TRACE_PROGRESS", "4294967299", 1);
    log_start();
    ASSERT_EQ(tov__com_progress_init(nullptr, 0, 0, 2, 10, 100), 0);
    unsigned char stop = 0;
    ASSERT_EQ(tov__com_progress_frame_open("Top", 2, "t.cpp", 1, &stop), 0);
    ASSERT_EQ(tov__com_progress_step_open("Top", 1, 0, "t.cpp", 2, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_open("Inner", 4, "t.cpp", 3, &stop), 0);
    ASSERT_EQ(tov__com_progress_step_open("Inner", 1, 1, "t.cpp", 4, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_open("Deep", 1, "t.cpp", 5, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_close("Deep", "t.cpp", 6, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_close(nullptr, "t.cpp", 7, &stop), 0);
    EXPECT_EQ(level0_records(), 0);
}

} // namespace
