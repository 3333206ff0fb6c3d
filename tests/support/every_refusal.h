/*
 * every_refusal.h -- runs a call with each of its allocations refused in
 * turn (refusing_manager.h), checking that every refused run ends cleanly:
 * no block left behind, and a failure status where one is due.
 *
 * A fixture derives from refusal_test, which installs the refusing manager
 * once for the suite and the log recorder for each test, and calls
 * refusing_manager::every_refusal() with the checks its module promises.
 */
#ifndef TESTS_EVERY_REFUSAL_H
#define TESTS_EVERY_REFUSAL_H

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "support/log_recorder.h"
#include "support/refusing_manager.h"

namespace refusing_manager {

/* What every_refusal() asks of the runs beyond the common checks. */
enum {
    /* no plain run first (by default one runs first and must succeed: it
     * builds the scratch that modules keep from call to call, so that it is
     * not taken for a leak) */
    NO_WARM_UP = 0x1,
    /* a refused run must report a failure (else it may get round the
     * refusal, through a retry or a fallback) */
    MUST_FAIL = 0x2,
    /* a refused run may leave fewer blocks than it found (a module dropped
     * a work list it keeps); a plain run then builds them again */
    MAY_SHRINK = 0x4,
};

/*
 * Runs `call` (0: success) with its first, second, ... allocation refused,
 * until a run reaches no refusal; that run must succeed ("never ran
 * through" after `limit` refused runs).  `reset`, when given, puts the
 * inputs back before each run, before the blocks are counted.  Each run
 * starts with an empty log recorder and must leave as many blocks as it
 * found (MAY_SHRINK: no more).  `flags` adds the checks above.  Test
 * failures name the refusal k (the allocation refused after k granted ones)
 * and the status.  Returns the failure statuses of the refused runs.
 */
inline std::set<int> every_refusal(const std::function<int()> &call, int limit, unsigned flags = 0,
                                   const std::function<void()> &reset = {})
{
    if (!(flags & NO_WARM_UP)) {
        EXPECT_EQ(call(), 0);
    }
    const bool may_shrink = (flags & MAY_SHRINK) != 0;
    std::set<int> seen;
    for (int k = 0; k < limit; k++) {
        if (reset)
            reset();
        const int base = live;
        log_recorder::clear();
        refuse_after = k;
        const int st = call();
        const bool refused = refuse_after < 0;
        refuse_after = -1;
        if (may_shrink) {
            EXPECT_LE(live, base) << "k " << k << " status " << st;
        } else {
            EXPECT_EQ(live, base) << "k " << k << " status " << st;
        }
        if (!refused) {
            EXPECT_EQ(st, 0) << "k " << k;
            return seen;
        }
        if (flags & MUST_FAIL) {
            EXPECT_NE(st, 0) << "k " << k;
        }
        if (st != 0)
            seen.insert(st);
        if (may_shrink && live != base) {
            EXPECT_EQ(call(), 0) << "k " << k; /* builds the dropped work lists again */
        }
    }
    ADD_FAILURE() << "never ran through";
    return seen;
}

} // namespace refusing_manager

/* A suite of runs under the refusing manager, with the log recorded. */
class refusal_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { refusing_manager::install(); }
    void SetUp() override { log_recorder::install(); }
};

#endif
