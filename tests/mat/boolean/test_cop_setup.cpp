/* The engine's operation records, default setup and precision switches. */
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/mat_test_log.h"

namespace {

// Checks the engine's default setup record, the copies handed to callers and the precision
// switches that change two tolerances in that record. The record is shared by the whole program,
// so a switch in one test is seen by the next, and tests that change it return it to normal. The
// helper takes the two tolerances as arguments because the other defaults are expected to be the
// same at either precision.
void expect_defaults(const cop_setup &s, int simplify_tol, int arc_tol)
{
    EXPECT_EQ(s.first_op, 0);
    EXPECT_EQ(s.end_op, 2147483647);
    EXPECT_EQ(s.cb_period, 2147483647);
    EXPECT_EQ(s.cb, nullptr);
    EXPECT_EQ(s.grid, 1);
    EXPECT_EQ(s.quanta[0], 30);
    EXPECT_EQ(s.quanta[1], 30);
    EXPECT_EQ(s.quanta[2], 10000);
    EXPECT_EQ(s.quanta[3], 30);
    EXPECT_EQ(s.print_index, 0);
    EXPECT_EQ(s.print_graph, 0);
    EXPECT_EQ(s.simplify_tol, simplify_tol);
    EXPECT_EQ(s.arc_tol, arc_tol);
    EXPECT_EQ(s.local_diff, 0);
}

// Starts from -1, which is neither of the two settings, so a call that reports success without
// writing is noticed.
int accuracy()
{
    int a = -1;
    EXPECT_EQ(mat__cop_get_accuracy(&a), 0);
    return a;
}

/* Runs first in this program: nothing has switched the precision yet. */
TEST(CopSetup, AtLoadNormalPrecision)
{
    cop_setup s;
    // Fills the record with a pattern first, so a field the call does not write cannot pass for a
    // default by chance.
    memset(&s, 0x5a, sizeof s);
    ASSERT_EQ(mat__cop_default_setup(&s), 0);
    expect_defaults(s, 254, 20);
    EXPECT_EQ(accuracy(), 0);
}

TEST(CopSetup, RecordLayout)
{
    EXPECT_EQ(offsetof(cont_op, shape), 0u);
    // The operation follows the shape without a gap.
    EXPECT_EQ(offsetof(cont_op, op), sizeof(shape));
    // The operand of sizeof is not evaluated, so the null pointer is never read.
    EXPECT_EQ(sizeof(((cont_op *)nullptr)->op), 2u);
    /* Fields in record order. */
    EXPECT_LT(offsetof(cop_setup, first_op), offsetof(cop_setup, end_op));
    // Only the order of the fields is pinned here, not their distances, which may vary with
    // pointer size and padding.
    EXPECT_LT(offsetof(cop_setup, end_op), offsetof(cop_setup, cb_period));
    EXPECT_LT(offsetof(cop_setup, cb_period), offsetof(cop_setup, cb));
    EXPECT_LT(offsetof(cop_setup, cb), offsetof(cop_setup, grid));
    EXPECT_LT(offsetof(cop_setup, grid), offsetof(cop_setup, quanta));
    EXPECT_LT(offsetof(cop_setup, quanta), offsetof(cop_setup, print_index));
    EXPECT_LT(offsetof(cop_setup, print_index), offsetof(cop_setup, print_graph));
    EXPECT_LT(offsetof(cop_setup, print_graph), offsetof(cop_setup, simplify_tol));
    EXPECT_LT(offsetof(cop_setup, simplify_tol), offsetof(cop_setup, arc_tol));
    EXPECT_LT(offsetof(cop_setup, arc_tol), offsetof(cop_setup, local_diff));
}

TEST(CopSetup, SwitchesReachTheDefaultAndSparePriorCopies)
{
    // Taken at normal precision, which relies on the tests before this one having left it so.
    cop_setup before;
    ASSERT_EQ(mat__cop_default_setup(&before), 0);

    EXPECT_EQ(mat__cop_set_accuracy(5), 0);
    // 5 was passed and 1 comes back: the argument acts as a flag and is not stored as given.
    EXPECT_EQ(accuracy(), 1);
    cop_setup fresh;
    ASSERT_EQ(mat__cop_default_setup(&fresh), 0);
    expect_defaults(fresh, 0, 1);
    /* A call without a setup uses the default record itself. */
    EXPECT_EQ(mat_cop_default()->simplify_tol, 0);
    EXPECT_EQ(mat_cop_default()->arc_tol, 1);
    EXPECT_EQ(mat_cop_accuracy(), 1);
    /* The copy taken before keeps its tolerances. */
    expect_defaults(before, 254, 20);

    EXPECT_EQ(mat__cop_set_accuracy(0), 0);
    EXPECT_EQ(accuracy(), 0);
    ASSERT_EQ(mat__cop_default_setup(&fresh), 0);
    expect_defaults(fresh, 254, 20);

    // The two named switches work on the same setting as mat__cop_set_accuracy, so its reader
    // reports them as 1 and 0.
    EXPECT_EQ(mat__cop_set_ultra_hi_prec(), 0);
    EXPECT_EQ(accuracy(), 1);
    EXPECT_EQ(mat__cop_set_normal_prec(), 0);
    EXPECT_EQ(accuracy(), 0);
    ASSERT_EQ(mat__cop_default_setup(&fresh), 0);
    expect_defaults(fresh, 254, 20);
}

TEST(CopSetup, SettersTouchOnlyTheTolerances)
{
    // This is the live record and not a copy, so the changes below reach the engine until the last
    // line puts the saved values back. The checks between are EXPECT, which carry on after a
    // failure, so that line is still reached.
    cop_setup *d = mat_cop_default();
    const cop_setup saved = *d;
    // The four values differ from the defaults 0, 1, 10000 and 0, so a switch that rewrote the
    // whole record would show.
    d->first_op = 7;
    d->grid = 0;
    d->quanta[2] = 5;
    d->local_diff = 1;
    mat__cop_set_ultra_hi_prec();
    mat__cop_set_normal_prec();
    EXPECT_EQ(d->first_op, 7);
    EXPECT_EQ(d->grid, 0);
    EXPECT_EQ(d->quanta[2], 5);
    EXPECT_EQ(d->local_diff, 1);
    *d = saved;
}

TEST(CopSetup, BadPointersCopyNothing)
{
    log_clear();
    // The check demands an address above 1000, so 1000 itself is the highest one refused. Each of
    // the three is rejected once by each function, which gives the counts of 3 below.
    for (uintptr_t v : {(uintptr_t)0, (uintptr_t)1, (uintptr_t)1000}) {
        EXPECT_EQ(mat__cop_default_setup((cop_setup *)v), MAT_COP_ERR_ARG);
        EXPECT_EQ(mat__cop_get_accuracy((int *)v), MAT_COP_ERR_ARG);
    }
    EXPECT_EQ(log_internal_count("((unsigned int)(cop_setup) > 1000)"), 3);
    EXPECT_EQ(log_internal_count("((unsigned int)(accuracy) > 1000)"), 3);
}

} // namespace
