/* The distance module's work records when memory runs out: a refused
 * allocation comes back as a status, the next call makes only what is
 * still missing, and the records go with their thread. */
#include <gtest/gtest.h>

#include <thread>

#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "support/log_recorder.h"
#include "tov/tov_mem.h"

#include "support/refusing_manager.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

/* The blocks of a full set of work records: two outlines and the two
 * arrays of the list. */
const int k_record_blocks = 4;

TEST(DistInitNoMem, EachRefusalIsReturnedAndTheNextCallMakesTheRest)
{
    refusing_manager::install();
    log_recorder::install();
    const int base = live;
    /* the k-th allocation of the first call refused, k = 0 .. 3 */
    const int expected_status[k_record_blocks] = {18001, 18001, 16001, 16001};
    for (int k = 0; k < k_record_blocks; k++) {
        int first = -1, second = -1, third = -1, after_first = -1, after_second = -1, after_third = -1;
        int measured = -1;
        std::thread t([&] {
            refuse_after = k;
            first = mat_dist_init();
            after_first = live;
            refuse_after = -1;
            second = mat_dist_init();
            after_second = live;
            third = mat_dist_init();
            after_third = live;
            const mat_seg a = {{0, 0}, {100, 100}}, b = {{0, 100}, {100, 0}};
            point p1, p2;
            int dist = -1, intersect = 0;
            measured = mat_dist_seg2seg(&a, &b, DIST_MODE_FULL, &p1, &p2, &dist, &intersect) == 0 && intersect;
        });
        t.join();
        EXPECT_EQ(first, expected_status[k]) << k;
        /* what was made before the refusal stays; a list whose second
         * array was refused gives its first one back */
        EXPECT_EQ(after_first - base, k < 2 ? k : 2) << k;
        EXPECT_EQ(second, 0) << k;
        EXPECT_EQ(after_second - base, k_record_blocks) << k << ": nothing is made twice";
        EXPECT_EQ(third, 0) << k;
        EXPECT_EQ(after_third, after_second) << k;
        EXPECT_EQ(measured, 1) << k;
        EXPECT_EQ(live, base) << k << ": the records go with their thread";
    }
}

} // namespace
