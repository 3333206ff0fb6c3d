/* Smoothing with arc fitting when memory runs out: a host manager refuses
 * one chosen allocation at a time.  Every refusal must come back as a
 * status with the caller's polygon as it was and nothing leaked; once no
 * allocation is refused, the result is the one of an undisturbed run. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <vector>

#include "mat/shape/mat_poly.h"
#include "support/log_recorder.h"
#include "tov/tov_mem.h"

#include "support/refusing_manager.h"

namespace {

using refusing_manager::live;
using refusing_manager::refuse_after;

/* A rounded rectangle whose corners are drawn as 24 chords each, starting
 * in the middle of a side. */
mat_cont_struc *chorded_rounded_rect()
{
    const double cx[] = {150000, -150000, -150000, 150000}, cy[] = {100000, 100000, -100000, -100000};
    std::vector<point> v = {{200000, 0}};
    for (int c = 0; c < 4; c++)
        for (int i = 0; i <= 24; i++) {
            double a = M_PI / 2 * c + M_PI / 2 * i / 24;
            v.push_back({(int)lround(cx[c] + 50000 * cos(a)), (int)lround(cy[c] + 50000 * sin(a))});
        }
    mat_cont_struc *p = nullptr;
    if (mat__poly_create(2, &p) != 0)
        return nullptr;
    for (point q : v) {
        mat_cont_struc r;
        memset(&r, 0, sizeof r);
        MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
        r.e.seg.ps = q;
        r.e.seg.pe = q;
        if (mat__poly_add_edges(&p, &r, 1) != 0) {
            mat__poly_free(p);
            return nullptr;
        }
    }
    if (mat__poly_close(p) != 0) {
        mat__poly_free(p);
        return nullptr;
    }
    return p;
}

std::vector<unsigned char> bytes_of(const mat_cont_struc *p)
{
    const unsigned char *b = (const unsigned char *)p;
    return std::vector<unsigned char>(b, b + (size_t)(p->e.poly.nedge + 2) * sizeof(mat_cont_struc));
}

TEST(FitNoMem, EveryRefusalLeavesThePolygonAsItWas)
{
    refusing_manager::install();
    log_recorder::install();
    /* The band tests' distance dispatcher keeps work lists after first
     * use; made here first, so that the refusals below step through the
     * smoothing's own allocations (the dispatcher's refusals are its own
     * tests' business). */
    {
        mat_cont_struc *p = chorded_rounded_rect();
        ASSERT_NE(p, nullptr);
        const point a = {150000, 150000}, b = {-150000, 150000};
        mat_curve arc = {{200000, 100000}, {150000, 150000}, {150000, 100000}, 0};
        int count = 0, stop = 0;
        ASSERT_EQ(mat_poly_line_band(2540, 0, p, p->e.poly.nedge, &a, &b, &count, &stop), 0);
        ASSERT_EQ(mat_poly_arc_band(50000, 2540, p, 1, 25, &arc, &count, &stop), 0);
        ASSERT_EQ(mat_poly_arc_band(50000, 2540, p, 1, 3, &arc, &count, &stop), 0);
        mat__poly_free(p);
    }

    std::set<int> statuses;
    std::vector<unsigned char> done;
    int marks_refused = 0;
    for (int k = 0; k < 200 && done.empty(); k++) {
        mat_cont_struc *p = chorded_rounded_rect();
        ASSERT_NE(p, nullptr);
        std::vector<unsigned char> before = bytes_of(p);
        int live_before = live;
        log_recorder::clear();
        refuse_after = k;
        mat_cont_struc *q = p;
        int st = mat__poly_simplify_and_smoothen(&q, 2540, 40, 10160000, 0);
        bool refused = refuse_after < 0;
        refuse_after = -1;
        if (st != 0) {
            EXPECT_TRUE(refused) << "k " << k;
            EXPECT_EQ(q, p) << "k " << k;
            EXPECT_EQ(bytes_of(p), before) << "k " << k;
            statuses.insert(st);
            for (const std::string &c : log_recorder::checks())
                marks_refused += c == "((unsigned int)(marks) > 1000)";
        } else {
            /* a refusal may fall on a block that the call does without */
            EXPECT_NE(q, p);
            if (!refused)
                done = bytes_of(q);
        }
        /* the static tables stay; everything else is given back */
        EXPECT_LE(live, live_before + 4) << "k " << k;
        mat__poly_free(q);
    }
    ASSERT_FALSE(done.empty()) << "every try was refused";
    EXPECT_TRUE(statuses.count(20002)) << "the tables' growth was refused somewhere";
    /* the joint repair's crossing list, built on first use */
    EXPECT_TRUE(statuses.count(16001));
    EXPECT_EQ(marks_refused, 1);

    /* the undisturbed run gives the same polygon */
    mat_cont_struc *p = chorded_rounded_rect();
    ASSERT_EQ(mat__poly_simplify_and_smoothen(&p, 2540, 40, 10160000, 0), 0);
    EXPECT_EQ(bytes_of(p), done);
    int arcs = 0;
    for (int i = 0; i < p->e.poly.nedge; i++)
        arcs += MAT_REC_TYPE(MAT_POLY_EDGE(p, i)) == MAT_CONT_TYPE_CURVE;
    EXPECT_EQ(arcs, 4);
    mat__poly_free(p);
}

} // namespace
