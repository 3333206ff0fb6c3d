/* The fast contourizer: its edge cases, random operand lists against
 * GEOS (the operands flattened at a 1-unit sagitta and combined in order),
 * island and hole counts of separated features, cancel at every report,
 * and bounded work arrays on a long run. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdarg.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <geos_c.h>

#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_blaze_int.h"
#include "mat/contour/cont_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/mat_test_log.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr int kRounds = 6;
#else
constexpr int kRounds = 40;
#endif

void geos_message(const char *, ...) {}

struct Geos {
    GEOSContextHandle_t h;
    Geos() : h(GEOS_init_r())
    {
        GEOSContext_setNoticeHandler_r(h, geos_message);
        GEOSContext_setErrorHandler_r(h, geos_message);
    }
    ~Geos() { GEOS_finish_r(h); }

    GEOSGeometry *ring_polygon(const std::vector<dpt> &pts)
    {
        const unsigned n = (unsigned)pts.size() + 1;
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, n, 2);
        for (unsigned i = 0; i < n; i++)
            GEOSCoordSeq_setXY_r(h, s, i, pts[i % pts.size()].x, pts[i % pts.size()].y);
        GEOSGeometry *shell = GEOSGeom_createLinearRing_r(h, s);
        GEOSGeometry *p = GEOSGeom_createPolygon_r(h, shell, nullptr, 0);
        GEOSGeometry *v = GEOSMakeValid_r(h, p);
        GEOSGeom_destroy_r(h, p);
        return v;
    }

    /* The area of a contour: its polygons combined even-odd. */
    GEOSGeometry *area(const mat_cont_struc *c)
    {
        GEOSGeometry *acc = GEOSGeom_createEmptyPolygon_r(h);
        for (const mat_cont_struc *p : polys_of(c)) {
            GEOSGeometry *g = ring_polygon(densify_sagitta(p, 1.0));
            GEOSGeometry *n = GEOSSymDifference_r(h, acc, g);
            GEOSGeom_destroy_r(h, acc);
            GEOSGeom_destroy_r(h, g);
            acc = n;
        }
        return acc;
    }

    double area_of(GEOSGeometry *g)
    {
        double a = 0;
        GEOSArea_r(h, g, &a);
        return a;
    }
};

cont_op op_of(const shape &s, int op)
{
    cont_op o;
    memset(&o, 0, sizeof o);
    o.shape = s;
    o.op = (int16_t)op;
    return o;
}

shape square(int x, int y, int r)
{
    shape s{};
    s.type = MAT_SHAPE_SQUARE;
    s.s.square = {{x, y}, r};
    return s;
}

shape circle(int x, int y, int r)
{
    shape s{};
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle = {{x, y}, r};
    return s;
}

shape rect(int x, int y, int w, int h)
{
    shape s{};
    s.type = MAT_SHAPE_RECT;
    s.s.rect = {{x, y}, w, h};
    return s;
}

shape stroke(int x1, int y1, int x2, int y2, int r)
{
    shape s{};
    s.type = MAT_SHAPE_LINE;
    s.s.line.seg = {{x1, y1}, {x2, y2}};
    s.s.line.w = MAT_W_MAKE(r, MAT_CAP_ROUND);
    return s;
}

int count_polys(const mat_cont_struc *c, int *islands, int *holes)
{
    *islands = *holes = 0;
    for (const mat_cont_struc *p : polys_of(c))
        (MAT_POLY_GET_ISLAND(p) ? *islands : *holes)++;
    return *islands + *holes;
}

/* The polygons of a result as sorted (island, box, edge count) rows. */
std::vector<std::vector<long long>> poly_rows(const mat_cont_struc *c)
{
    std::vector<std::vector<long long>> rows;
    for (const mat_cont_struc *p : polys_of(c)) {
        const limits &l = p[1].e.lim.limits;
        rows.push_back({MAT_POLY_GET_ISLAND(p) ? 1 : 0, l.x_min, l.y_min, l.x_max, l.y_max, p->e.poly.nedge});
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

cop_setup setup_of(int accuracy)
{
    cop_setup su;
    mat__cop_default_setup(&su);
    su.simplify_tol = accuracy;
    return su;
}

/* At the default accuracy (pixel 632) a shape 10000 high takes 16 rows:
 * its sides and bottom come back exactly, its top at 10112.  (A square of
 * side 10000 is nearly a circle at the simplification tolerance 2540 and
 * comes back as one; a wider rectangle keeps its corners.) */
TEST(Blaze, RowsAtTheDefaultAccuracy)
{
    std::vector<cont_op> ops = {op_of(rect(0, 0, 30000, 10000), 1)};
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__blaze_do(ops.data(), 1, &res, nullptr), 0);
    int isl, hol;
    ASSERT_EQ(count_polys(res, &isl, &hol), 1);
    EXPECT_EQ(isl, 1);
    limits lim;
    ASSERT_EQ(mat__cont_get_cont_limits(res, &lim), 0);
    EXPECT_EQ(lim.x_min, 0);
    EXPECT_EQ(lim.x_max, 30000);
    EXPECT_EQ(lim.y_min, 0);
    EXPECT_EQ(lim.y_max, 10112);
    EXPECT_EQ(polys_of(res)[0]->e.poly.nedge, 4);
    mat__cont_free(res);
}

TEST(Blaze, EdgeCases)
{
    mat_cont_struc *res = nullptr;
    int isl, hol;
    /* A circle minus a concentric smaller one: an island with a hole. */
    {
        std::vector<cont_op> ops = {op_of(circle(0, 0, 50000), 1), op_of(circle(0, 0, 20000), 3)};
        ASSERT_EQ(mat__blaze_do(ops.data(), 2, &res, nullptr), 0);
        count_polys(res, &isl, &hol);
        EXPECT_EQ(isl, 1);
        EXPECT_EQ(hol, 1);
        mat__cont_free(res);
    }
    /* Squares meeting at a corner along the rising diagonal: one outline.
     * The rows of 632 from y 0: the lower square ends within row 7 (centre
     * 4740), the upper one starts in row 8 (centre 5372). */
    {
        cop_setup su = setup_of(2540);
        std::vector<cont_op> ops = {op_of(rect(0, 0, 10000, 5000), 1), op_of(rect(10000, 5000, 10000, 5000), 1)};
        ASSERT_EQ(mat__blaze_do(ops.data(), 2, &res, &su), 0);
        count_polys(res, &isl, &hol);
        EXPECT_EQ(isl, 1);
        EXPECT_EQ(hol, 0);
        mat__cont_free(res);
    }
    /* Operand op 2 and a type without area: 277001 without a record. */
    {
        log_clear();
        std::vector<cont_op> ops = {op_of(square(0, 0, 1000), 2)};
        EXPECT_EQ(mat__blaze_do(ops.data(), 1, &res, nullptr), MAT_BLAZE_ERR_ARG);
        shape seg{};
        seg.type = MAT_SHAPE_SEG;
        ops = {op_of(seg, 1)};
        EXPECT_EQ(mat__blaze_do(ops.data(), 1, &res, nullptr), MAT_BLAZE_ERR_ARG);
        EXPECT_TRUE(log_recorder::checks().empty());
        EXPECT_EQ(mat__blaze_do(ops.data(), 1, nullptr, nullptr), MAT_BLAZE_ERR_ARG);
        EXPECT_EQ(log_internal_count("((unsigned int)(res_cont_p) > 1000)"), 1);
    }
    /* No operands: no raster line at all. */
    EXPECT_EQ(mat__blaze_do(nullptr, 0, &res, nullptr), MAT_BLAZE_ERR_ARG);
    /* A gap below half a pixel is joined. */
    {
        cop_setup su = setup_of(2540); /* pixel 632 */
        std::vector<cont_op> ops = {op_of(rect(0, 0, 20000, 20000), 1), op_of(rect(20200, 0, 20000, 20000), 1)};
        ASSERT_EQ(mat__blaze_do(ops.data(), 2, &res, &su), 0);
        EXPECT_EQ(count_polys(res, &isl, &hol), 1);
        mat__cont_free(res);
    }
    /* Added and subtracted: an empty contour. */
    {
        std::vector<cont_op> ops = {op_of(square(0, 0, 10000), 1), op_of(square(0, 0, 10000), 3)};
        ASSERT_EQ(mat__blaze_do(ops.data(), 2, &res, nullptr), 0);
        int nrec = 0;
        ASSERT_EQ(mat__cont_get_nrec(res, &nrec), 0);
        EXPECT_EQ(nrec, 2);
        mat__cont_free(res);
    }
    /* Clean-up at accuracy 1000 works at pixel 254: the top of a square
     * lands on the 254 grid. */
    {
        mat_cont_struc *c = nullptr;
        const mat_square sq = {{50000, 50000}, 10000};
        ASSERT_EQ(mat__cont_square(&sq, &c), 0);
        ASSERT_EQ(mat__blaze_clean(&c, 1000), 0);
        limits lim;
        ASSERT_EQ(mat__cont_get_cont_limits(c, &lim), 0);
        EXPECT_EQ(lim.y_min, 40000);
        EXPECT_EQ((lim.y_max - lim.y_min) % 254, 0);
        EXPECT_LT(abs(lim.y_max - 60000), 254);
        mat__cont_free(c);
        EXPECT_EQ(mat__blaze_clean(nullptr, 1000), MAT_BLAZE_ERR_ARG);
    }
}

TEST(Blaze, FallingDiagonalKeepsTwoOutlines)
{
    mat_cont_struc *res = nullptr;
    int isl, hol;
    cop_setup su = setup_of(2540);
    std::vector<cont_op> ops = {op_of(rect(10000, 0, 10000, 5000), 1), op_of(rect(0, 5000, 10000, 5000), 1)};
    ASSERT_EQ(mat__blaze_do(ops.data(), 2, &res, &su), 0);
    count_polys(res, &isl, &hol);
    EXPECT_EQ(isl, 2);
    EXPECT_EQ(hol, 0);
    mat__cont_free(res);
}

/* Random unions and differences: the symmetric difference with GEOS's
 * result stays within a pixel along the outline. */
TEST(Blaze, RandomOperandsAgainstGeos)
{
    Geos g;
    std::mt19937 rng(1234);
    double worst = 0;
    for (int round = 0; round < kRounds; round++) {
        const int accuracy = round % 2 ? 2540 : 254;
        const int pixel = accuracy >= 1016 ? (accuracy / 16) * 4 : 254;
        std::uniform_int_distribution<int> pos(0, 400000), size(3000, 40000), kind(0, 3), sub(0, 4);
        std::vector<cont_op> ops;
        const int n = std::uniform_int_distribution<int>(1, 25)(rng);
        for (int i = 0; i < n; i++) {
            shape s;
            const int k = kind(rng), x = pos(rng), y = pos(rng), r = size(rng);
            if (k == 0)
                s = circle(x, y, r);
            else if (k == 1)
                s = square(x, y, r);
            else if (k == 2)
                s = rect(x, y, r, size(rng));
            else
                s = stroke(x, y, x + size(rng) * 2 - 40000, y + size(rng) * 2 - 40000, r / 4);
            ops.push_back(op_of(s, i > 0 && sub(rng) == 0 ? 3 : 1));
        }
        /* GEOS: the operands combined in order. */
        GEOSGeometry *want = GEOSGeom_createEmptyPolygon_r(g.h);
        double perimeter = 0;
        for (const cont_op &o : ops) {
            mat_cont_struc *c = nullptr;
            ASSERT_EQ(mat__cont_shape(&o.shape, &c), 0);
            GEOSGeometry *a = g.area(c);
            mat__cont_free(c);
            GEOSGeometry *next = o.op == 1 ? GEOSUnion_r(g.h, want, a) : GEOSDifference_r(g.h, want, a);
            GEOSGeom_destroy_r(g.h, want);
            GEOSGeom_destroy_r(g.h, a);
            want = next;
        }
        GEOSLength_r(g.h, want, &perimeter);
        cop_setup su = setup_of(accuracy);
        mat_cont_struc *res = nullptr;
        int st = mat__blaze_do(ops.data(), (int)ops.size(), &res, &su);
        ASSERT_EQ(st, 0) << "round " << round;
        /* Partial tracings every few rows, deciding by the components'
         * tops or by the literal walk of every open loop: the same
         * outlines. */
        const auto want_rows = poly_rows(res);
        for (int literal = 0; literal < 2; literal++) {
            mat_blaze_test_tracing(200, literal);
            mat_cont_struc *again = nullptr;
            ASSERT_EQ(mat__blaze_do(ops.data(), (int)ops.size(), &again, &su), 0);
            mat_blaze_test_tracing(0, 0);
            mat_blaze_stats stats;
            mat_blaze_get_stats(&stats);
            EXPECT_GE(stats.partial_traces, 1) << "round " << round;
            EXPECT_EQ(poly_rows(again), want_rows) << "round " << round << " literal " << literal;
            mat__cont_free(again);
        }
        GEOSGeometry *got = g.area(res);
        GEOSGeometry *x = GEOSSymDifference_r(g.h, got, want);
        const double diff = g.area_of(x);
        /* The simplification may move the outline by its tolerance. */
        EXPECT_LE(diff, perimeter * pixel) << "round " << round << " perimeter " << perimeter;
        worst = std::max(worst, diff / perimeter / pixel);
        GEOSGeom_destroy_r(g.h, x);
        GEOSGeom_destroy_r(g.h, got);
        GEOSGeom_destroy_r(g.h, want);
        mat__cont_free(res);
    }
    printf("worst symmetric difference: %.3f pixel along the outline\n", worst);
}

/* Features more than two pixels apart: the same islands and holes as
 * GEOS finds. */
TEST(Blaze, SeparatedFeaturesKeepTheirIslandsAndHoles)
{
    Geos g;
    std::mt19937 rng(77);
    for (int round = 0; round < kRounds / 2; round++) {
        std::vector<cont_op> ops;
        int want_isl = 0, want_hol = 0;
        /* A grid of cells 60000 apart: a disc with or without a hole, a
         * square, or a ring of a square minus a disc. */
        for (int gx = 0; gx < 4; gx++)
            for (int gy = 0; gy < 4; gy++) {
                const int x = gx * 60000, y = gy * 60000;
                switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
                case 0:
                    ops.push_back(op_of(circle(x, y, 20000), 1));
                    want_isl++;
                    break;
                case 1:
                    ops.push_back(op_of(circle(x, y, 20000), 1));
                    ops.push_back(op_of(circle(x, y, 9000), 3));
                    want_isl++, want_hol++;
                    break;
                case 2:
                    ops.push_back(op_of(square(x, y, 15000), 1));
                    want_isl++;
                    break;
                default:
                    ops.push_back(op_of(square(x, y, 20000), 1));
                    ops.push_back(op_of(circle(x, y, 12000), 3));
                    ops.push_back(op_of(circle(x, y, 5000), 1));
                    want_isl += 2, want_hol++;
                    break;
                }
            }
        for (int accuracy : {254, 2540}) {
            cop_setup su = setup_of(accuracy);
            mat_cont_struc *res = nullptr;
            ASSERT_EQ(mat__blaze_do(ops.data(), (int)ops.size(), &res, &su), 0);
            int isl, hol;
            count_polys(res, &isl, &hol);
            EXPECT_EQ(isl, want_isl) << round;
            EXPECT_EQ(hol, want_hol) << round;
            mat__cont_free(res);
        }
    }
}

/* A progress callback that answers stop at its k-th report: 277003, no
 * result, nothing left behind, no frame left open. */
int g_reports, g_stop_at;
std::string g_last_frame;
void stop_cb(const char *frame, int, unsigned char, double, double, const char *, unsigned char, unsigned char,
             unsigned char, unsigned char *stop)
{
    g_last_frame = frame != nullptr ? frame : "";
    if (++g_reports == g_stop_at && stop != nullptr)
        *stop = 1;
}

/* A clock that moves on 10 s at every reading, so every frame close and
 * step may report. */
long long g_now;
long long racing_clock(void) { return g_now += 10; }

TEST(Blaze, CancelAtEveryReport)
{
    log_clear();
    tov_com_set_clock(racing_clock);
    ASSERT_EQ(tov__com_progress_init(stop_cb, 0, 1, 1, 1, 1000), 0);
    std::vector<cont_op> ops;
    for (int i = 0; i < 30; i++)
        ops.push_back(op_of(circle(i * 9000, (i % 5) * 9000, 6000), i % 7 == 6 ? 3 : 1));
    g_stop_at = -1;
    g_reports = 0;
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__blaze_do(ops.data(), (int)ops.size(), &res, nullptr), 0);
    mat__cont_free(res);
    const int total = g_reports;
    ASSERT_GT(total, 3);
    tov_mem_info before, after;
    for (int k = 1; k <= total; k++) {
        tov__mem_get_info(&before);
        g_reports = 0;
        g_stop_at = k;
        res = nullptr;
        const int st = mat__blaze_do(ops.data(), (int)ops.size(), &res, nullptr);
        unsigned char latch = 0;
        tov__com_get_stop_was_hit(&latch);
        EXPECT_EQ(st, MAT_BLAZE_CANCEL) << "k " << k;
        EXPECT_EQ(res, nullptr) << "k " << k;
        tov__mem_get_info(&after);
        EXPECT_EQ(after.alloc_num, before.alloc_num) << "k " << k;
        /* Every frame was closed: a report now names no frame. */
        g_stop_at = -1;
        tov__com_progress_force_show();
        EXPECT_EQ(g_last_frame, "") << "k " << k;
    }
    tov_com_set_clock(nullptr);
}

} // namespace

namespace {

/* The pixel a run takes for a box of that height at that asked pixel:
 * the asked one, or past the row budget the least even one that fits. */
long long budget_pixel(long long height, int asked)
{
    if (height / asked <= MAT_BLAZE_MAX_ROWS)
        return asked;
    long long p = (height + MAT_BLAZE_MAX_ROWS - 1) / MAT_BLAZE_MAX_ROWS;
    return p + (p & 1);
}

/* A circle of radius r as a contour, cleaned at accuracy 254 (pixel 254):
 * up to the row budget at that pixel, with no record; beyond it (radius
 * 2^29 and 2^30 need 4.2 and 8.5 million rows) at a coarser pixel with
 * one WARNING record, and in both cases one island within a few pixels of
 * the circle. */
TEST(Blaze, RowBudgetBoundsLargeExtents)
{
    for (const int r : {1 << 24, 1 << 29, 1 << 30}) {
        const long long pixel = budget_pixel(2LL * r, 254);
        mat_circle cir = {{0, 0}, r};
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_circle(&cir, &c), 0);
        log_clear();
        ASSERT_EQ(mat__blaze_clean(&c, 254), 0) << r;
        const std::string text = "Fast contourize: pixel 254 coarsened to " + std::to_string(pixel) +
                                 " to keep the raster within 524288 rows";
        int warnings = 0, coarsened = 0;
        for (const LogRecord &rec : log_records())
            if (rec.type == "WARNING" || rec.level == 4) {
                warnings++;
                coarsened += rec.text.find(text) != std::string::npos;
            }
        EXPECT_EQ(warnings, pixel > 254 ? 1 : 0) << r;
        EXPECT_EQ(coarsened, pixel > 254 ? 1 : 0) << r;
        int isl = 0, hol = 0;
        ASSERT_EQ(count_polys(c, &isl, &hol), 1) << r;
        EXPECT_EQ(isl, 1);
        limits lim;
        ASSERT_EQ(mat__cont_get_cont_limits(c, &lim), 0);
        const double slack = 2.0 * std::max(2540.0, 3.0 * pixel);
        EXPECT_NEAR(lim.x_min, -(double)r, slack) << r;
        EXPECT_NEAR(lim.x_max, (double)r, slack) << r;
        EXPECT_NEAR(lim.y_min, -(double)r, slack) << r;
        EXPECT_NEAR(lim.y_max, (double)r, slack) << r;
        mat__cont_free(c);
    }
}

} // namespace
