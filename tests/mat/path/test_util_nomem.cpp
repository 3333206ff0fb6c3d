/* Shape utilities when memory runs out: a host manager refuses the k-th
 * allocation, for every k; every refused run gives a failure status (or
 * succeeds through a fallback) and leaves no block behind. */
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <set>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_fill.h"
#include "mat/mat_test_fixtures.h"
#include "mat/path/mat_util.h"
#include "support/every_refusal.h"

namespace {

// The callable passed to every_refusal is run many times over, so it has to start from the same
// state each time and release what it obtained on every way out, failures included.
class UtilNoMem : public refusal_test {
  protected:
    /* a refused growth may make a module drop its work list (fewer
     * blocks); a run that keeps one more block leaks */
    std::set<int> every_refusal(const std::function<int()> &call)
    {
        return refusing_manager::every_refusal(call, 20000, refusing_manager::MAY_SHRINK);
    }
};

shape stroke(point a, point b, int r)
{
    shape s;
    memset(&s, 0, sizeof(s));
    s.type = MAT_SHAPE_LINE;
    s.s.line.seg = {a, b};
    s.s.line.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
    return s;
}

TEST_F(UtilNoMem, WideningInclusionAndSimplification)
{
    /* the fixtures are built before any refusal; each run works on copies */
    mat_cont_struc *big = fx_rect(0, 0, 10000, 10000, true), *small = fx_rect(300, 300, 9700, 9700, true);
    const std::set<int> seen = every_refusal([&] {
        shape a, b;
        memset(&a, 0, sizeof(a));
        memset(&b, 0, sizeof(b));
        a.type = b.type = MAT_SHAPE_CONT;
        int st = mat__cont_dup(big, &a.s.cont);
        if (st != 0)
            return st;
        st = mat__cont_dup(small, &b.s.cont);
        if (st != 0) {
            // This early return skips the shared clean-up below, so the first copy has to be
            // released here or a refusal in the second copy would count as a leak.
            mat__cont_free(a.s.cont);
            return st;
        }
        int r = 0;
        // From here on a step runs only while st is 0, and control falls through to the releases
        // whatever the outcome.
        st = mat__util_compare_tol(&a, &b, 700, &r);
        if (st == 0)
            st = mat__util_thick_edge(&a, &b, -2000, 0);
        if (st == 0)
            st = mat__util_simplify_shape(&a, 10);
        // The type is read again because the calls above received the shapes by address; s.cont
        // may be released only while the shape is still a contour.
        if (a.type == MAT_SHAPE_CONT)
            mat__cont_free(a.s.cont);
        if (b.type == MAT_SHAPE_CONT)
            mat__cont_free(b.s.cont);
        return st;
    });
    EXPECT_FALSE(seen.empty());
    mat__cont_free(big);
    mat__cont_free(small);
}

TEST_F(UtilNoMem, SimplePolygonAndSweep)
{
    mat_cont_struc *tool = fx_rect(-4000, -4000, 4000, 4000, true);
    const std::set<int> seen = every_refusal([&] {
        std::vector<shape> e(3);
        const point c[3] = {{0, 0}, {10000, 10000}, {10000, 0}};
        for (int i = 0; i < 3; i++) {
            memset(&e[(size_t)i], 0, sizeof(shape));
            e[(size_t)i].type = MAT_SHAPE_SEG;
            // The modulo closes the triangle: the third edge runs from c[2] = (10000, 0) back to
            // c[0] = (0, 0).
            e[(size_t)i].s.seg = {c[i], c[(i + 1) % 3]};
        }
        shape out;
        // Zeroed so that the type test after the call reads a defined value even when a refusal
        // stops the call before it writes out.
        memset(&out, 0, sizeof(out));
        int st = mat__util_create_simple_polygon(e.data(), 3, 10, &out);
        // Released before the status is looked at, so that a result left behind by a failed call
        // is not lost.
        if (out.type == MAT_SHAPE_CONT)
            mat__cont_free(out.s.cont);
        if (st != 0)
            return st;
        shape arc;
        memset(&arc, 0, sizeof(arc));
        arc.type = MAT_SHAPE_CURVE;
        arc.s.curve = {{10000, 0}, {0, 10000}, {0, 0}, 0};
        mat_cont_struc *res = nullptr;
        st = mat__util_drive(tool, &arc, &res);
        mat__cont_free(res);
        return st;
    });
    EXPECT_FALSE(seen.empty());
    mat__cont_free(tool);
}

TEST_F(UtilNoMem, CutterPathProfile)
{
    const std::set<int> seen = every_refusal([] {
        const int W = 400000, H = 300000, r = 20000;
        /* a ring with one gap */
        const std::vector<shape> ring = {stroke({0, 0}, {0, H}, r), stroke({0, H}, {W, H}, r),
                                         stroke({W, H}, {W, 0}, r), stroke({W, 0}, {200000, 0}, r),
                                         stroke({150000, 0}, {0, 0}, r)};
        mat_cont_struc *prof = nullptr;
        const int st = mat__util_rout2prf(ring.data(), (int)ring.size(), 0, &prof);
        mat__cont_free(prof);
        return st;
    });
    EXPECT_FALSE(seen.empty());
}

TEST_F(UtilNoMem, ConcentricFill)
{
    mat_cont_struc *rect = fx_rect(0, 0, 60000, 40000, true);
    fill_setup fs;
    memset(&fs, 0, sizeof(fs));
    fs.min_round = 1000;
    fs.max_round = 12000;
    const std::set<int> seen = every_refusal([&] {
        fill_lines fl;
        int st = mat__fill_construct(&fl, 0);
        if (st != 0)
            return st;
        st = mat__util_fill(rect, &fl, &fs);
        // A rectangle gives four lines per ring, so a successful fill with fewer than 16 lines or
        // a broken ring is turned into -1, which the test looks for in the returned set.
        if (st == 0 && (fl.num < 16 || fl.num % 4 != 0))
            st = -1;
        const int dst = mat__fill_destruct(&fl);
        // The status of the fill goes first, so a failing destruct cannot hide it.
        return st != 0 ? st : dst;
    });
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(seen.count(-1), 0u);
    mat__cont_free(rect);
}

} // namespace
