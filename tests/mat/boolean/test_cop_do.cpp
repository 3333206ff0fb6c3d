/*
 * The boolean operations end to end: the driver's tries, statuses and
 * dump, nested calls, left-out operands, degenerate arrangements with
 * their areas and counts, and loose edges chained into contours.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cop_result_util.h"
#include "cop_step_util.h"
#include "cop_degenerate.h"
#include "cop_test_util.h"
#include "cop_validate.h"
#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_cop_chain.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_local.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "tov/tov_2d.h"
#include "mat/mat_test_fixtures.h"
#include "mat/shape/mat_poly.h"
#include "support/log_recorder.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

using namespace cop_result;

namespace {

const char *DUMP = "/tmp/mat_cop";

std::string slurp(const char *path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/* Exact signed area of a contour's polygons (counter-clockwise positive):
 * chords plus circular segments. */
double exact_area(const mat_cont_struc *c)
{
    double a = 0;
    int idx = 0;
    mat_cont_struc *poly = nullptr;
    while (mat__cont_get_next_poly(c, &idx, &poly) == 0 && poly != nullptr) {
        for (int k = 0; k < poly[0].e.poly.nedge; k++) {
            const mat_cont_struc *e = &poly[k + 2];
            const point ps = e->e.seg.ps, pe = e->e.seg.pe;
            a += 0.5 * ((double)ps.x * pe.y - (double)pe.x * ps.y);
            if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
                const point pc = e->e.curve.pc;
                const double r = hypot((double)ps.x - pc.x, (double)ps.y - pc.y);
                double s = atan2((double)pe.y - pc.y, (double)pe.x - pc.x) - atan2((double)ps.y - pc.y, (double)ps.x - pc.x);
                if (MAT_CURVE_GET_CW(e->e.curve.flags)) {
                    while (s >= 0)
                        s -= 2 * M_PI;
                } else {
                    while (s <= 0)
                        s += 2 * M_PI;
                }
                a += 0.5 * r * r * (s - sin(s));
            }
        }
        if (idx < 0)
            break;
    }
    return a;
}

struct result {
    int status = -1;
    bool null = true;
    int islands = 0, holes = 0, edges = 0;
    double area = 0; /* islands positive */
};

result summarise(int status, mat_cont_struc *res)
{
    result r;
    r.status = status;
    r.null = res == nullptr;
    if (res != nullptr) {
        mat__cont_holes_isls(res, &r.holes, &r.islands, &r.edges);
        r.area = -exact_area(res);
        mat__cont_free(res);
    }
    return r;
}

result run(std::vector<cont_op> ops, cop_setup *setup = nullptr)
{
    mat_cont_struc *res = nullptr;
    const int st = mat__cop_do(ops.data(), (int)ops.size(), &res, setup);
    return summarise(st, res);
}

class CopDo : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        unsetenv("MAT_COP_ERR_DEBUG");
        unsetenv("MAT_COP_DEBUG");
        unlink(DUMP);
        mat__cop_set_normal_prec();
    }
    void TearDown() override
    {
        mat_cop_set_pass_hook(nullptr, nullptr);
        mat__cop_set_normal_prec();
        unsetenv("MAT_COP_ERR_DEBUG");
    }
};

/* ---- the driver's own cases ---- */

TEST_F(CopDo, EmptyArraysNoAreaAndOneOperand)
{
    mat_cont_struc *res = (mat_cont_struc *)1234;
    EXPECT_EQ(mat__cop_do(nullptr, 0, &res, nullptr), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res[0].e.hdr.nrec, 2);
    mat__cont_free(res);
    EXPECT_NE(access(DUMP, F_OK), 0);

    result r = run({line_op(0, 0, 1000, 0, 0, 0, 1), circle_op(0, 0, 0, 1)});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.null);
    EXPECT_EQ(r.islands + r.holes, 0);

    r = run({circle_op(0, 0, 0, 1), rect_op(0, 0, 1000, 2000, 1)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.islands, 1);
    EXPECT_DOUBLE_EQ(r.area, 2e6);

    EXPECT_EQ(mat__cop_do(nullptr, 1, (mat_cont_struc **)8, nullptr), MAT_COP_ERR_ARG);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(res_cont_p) > 1000)"), 1);
}

TEST_F(CopDo, LeftOutLeadingOperandsAndIntersectingWithNothing)
{
    mat_cont_struc *empty = nullptr;
    mat__cont_create(2, &empty);
    result r = run({cont_shape_op(empty, 1), circle_op(0, 0, 5000, 3)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.islands, 0);

    mat_cont_struc *sq = fx_cont({fx_rect(0, 0, 10000, 10000, true)});
    mat_cont_struc *res = nullptr;
    EXPECT_EQ(mat__cop_intersect(empty, sq, &res, nullptr), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(summarise(0, res).islands, 0);

    r = run({rect_op(0, 0, 10000, 10000, 1), rect_op(0, 0, 0, 5000, 2), rect_op(20000, 0, 3000, 4000, 1)});
    EXPECT_EQ(r.islands, 1);
    EXPECT_DOUBLE_EQ(r.area, 12e6);
    /* a duplicate at the end keeps the accumulated result */
    r = run({rect_op(0, 0, 10000, 10000, 1), line_op(0, 0, 5000, 0, 500, 0, 2), line_op(0, 0, 5000, 0, 500, 0, 2)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.islands, 1);
    mat__cont_free(empty);
    mat__cont_free(sq);
}

int fail_always(int, void *) { return MAT_COP_ERR_ARG; }

int fail_first(int try_num, void *arg)
{
    std::vector<int> *seen = (std::vector<int> *)arg;
    const mat_cop_marks *m = mat_cop_op_marks();
    seen->push_back(try_num * 100 + (m->alloc > 0 ? m->ignored[0] : 0) * 10 + (m->alloc > 1 ? m->ignored[1] : 0));
    return try_num == 0 ? MAT_COP_ERR_ARG : 0;
}

TEST_F(CopDo, TriesAfterFailures)
{
    std::vector<int> seen;
    mat_cop_set_pass_hook(fail_first, &seen);
    result r = run({line_op(0, 0, 10000, 0, 500, 0, 1), line_op(0, 0, 10000, 0, 500, 0, 1)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.islands, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 100 + 10 * MAT_COP_IGN_DUPLICATE); /* try 1 without the lower index */

    /* ten failures: the tenth status, no result, the dump as shifted last
     * (the contourizer of the last try refuses the intersection) */
    mat_cop_set_pass_hook(fail_always, nullptr);
    std::vector<cont_op> ops = {circle_op(1000, 1000, 500, 1), circle_op(1600, 1000, 500, 2)};
    mat_cont_struc *res = (mat_cont_struc *)1234;
    EXPECT_EQ(mat__cop_do(ops.data(), 2, &res, nullptr), MAT_BLAZE_ERR_ARG);
    EXPECT_EQ(res, nullptr);
    char want[200];
    snprintf(want, sizeof want, "n0\nP\nc %d %d 500\nn1\nc %d %d 500\nn2\n& 0 1\n", ops[0].shape.s.circle.pc.x,
             ops[0].shape.s.circle.pc.y, ops[1].shape.s.circle.pc.x, ops[1].shape.s.circle.pc.y);
    EXPECT_EQ(slurp(DUMP), want);
    EXPECT_TRUE(ops[0].shape.s.circle.pc.x != 1000 || ops[0].shape.s.circle.pc.y != 1000 ||
                ops[1].shape.s.circle.pc.x != 1600 || ops[1].shape.s.circle.pc.y != 1000); /* shifted */

    /* the same through the two-contour form: 0, null, no final dump */
    unlink(DUMP);
    mat_cont_struc *a = fx_cont({fx_rect(0, 0, 1000, 1000, true)}), *b = fx_cont({fx_rect(500, 0, 1500, 1000, true)});
    res = (mat_cont_struc *)1234;
    EXPECT_EQ(mat__cop_union(a, b, &res, nullptr), 0);
    EXPECT_EQ(res, nullptr);
    EXPECT_NE(access(DUMP, F_OK), 0);

    /* with MAT_COP_ERR_DEBUG "1" a failed try rewrites the dump */
    setenv("MAT_COP_ERR_DEBUG", "1", 1);
    seen.clear();
    mat_cop_set_pass_hook(fail_first, &seen);
    EXPECT_EQ(mat__cop_union(a, b, &res, nullptr), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(summarise(0, res).islands, 1);
    EXPECT_EQ(slurp(DUMP).substr(0, 5), "n0\nP\n");
    mat__cont_free(a);
    mat__cont_free(b);
}

/* The nine engine tries failing on a circle of radius 2^29: the last try
 * works within the raster's row budget at a coarsened pixel (a WARNING
 * record) and gives the circle. */
TEST_F(CopDo, LastTryOnAHugeCircleKeepsToTheRowBudget)
{
    const int r = 1 << 29;
    const long long coarse = (2LL * r + MAT_BLAZE_MAX_ROWS - 1) / MAT_BLAZE_MAX_ROWS;
    const long long pixel = coarse + (coarse & 1);
    mat_cop_set_pass_hook(fail_always, nullptr);
    const long long tries_before = mat_cop_tries()->tries;
    log_recorder::clear();
    std::vector<cont_op> ops = {circle_op(0, 0, r, 1)};
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__cop_do(ops.data(), 1, &res, nullptr), 0);
    mat_cop_set_pass_hook(nullptr, nullptr);
    EXPECT_EQ(mat_cop_tries()->tries - tries_before, 9);
    EXPECT_EQ(log_recorder::count_text("Fast contourize: pixel 254 coarsened to " + std::to_string(pixel) +
                                       " to keep the raster within 524288 rows"),
              1);
    ASSERT_NE(res, nullptr);
    limits lim;
    ASSERT_EQ(mat__cont_get_cont_limits(res, &lim), 0);
    const double slack = 6.0 * (double)pixel;
    const point c = ops[0].shape.s.circle.pc; /* the tries shifted it a little */
    EXPECT_NEAR(lim.x_min, (double)c.x - r, slack);
    EXPECT_NEAR(lim.x_max, (double)c.x + r, slack);
    EXPECT_NEAR(lim.y_min, (double)c.y - r, slack);
    EXPECT_NEAR(lim.y_max, (double)c.y + r, slack);
    EXPECT_EQ(summarise(0, res).islands, 1);
}

/* ---- nesting ---- */

struct nest_state {
    int depth = 0;
    int inner_status = -1;
    int outer_try_after = -1;
    int outer_mark_after = -1;
};

int nesting_hook(int, void *arg)
{
    nest_state *s = (nest_state *)arg;
    if (s->depth > 0)
        return MAT_COP_ERR_ARG; /* every inner pass fails */
    s->depth++;
    /* the inner call's engine passes fail and the contourizer of its last
     * try refuses the intersection, so the inner call fails as a whole */
    std::vector<cont_op> inner = {rect_op(0, 0, 100, 100, 1), rect_op(50, 0, 100, 100, 2)};
    mat_cont_struc *res = nullptr;
    s->inner_status = mat__cop_do(inner.data(), 2, &res, nullptr);
    mat__cont_free(res);
    s->depth--;
    s->outer_try_after = mat_cop_current_call()->try_num;
    s->outer_mark_after = mat_cop_op_marks()->ignored[1];
    return 0;
}

TEST_F(CopDo, NestedCallLeavesTheOuterCallIntact)
{
    nest_state s;
    mat_cop_set_pass_hook(nesting_hook, &s);
    result r = run({rect_op(0, 0, 10000, 10000, 1), circle_op(0, 0, 0, 1), rect_op(5000, 0, 10000, 10000, 1)});
    EXPECT_EQ(s.inner_status, MAT_BLAZE_ERR_ARG);
    EXPECT_EQ(s.outer_try_after, 0);
    EXPECT_EQ(s.outer_mark_after, MAT_COP_IGN_NO_AREA);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.islands, 1);
    EXPECT_DOUBLE_EQ(r.area, 1.5e8);
}

int cb_inner_status = -1;
void nested_from_callback(int, int)
{
    /* the engine refuses a pass from the callback and the contourizer of
     * the last try refuses the intersection */
    std::vector<cont_op> inner = {rect_op(0, 0, 100, 100, 1), rect_op(50, 0, 100, 100, 2)};
    mat_cont_struc *res = nullptr;
    cb_inner_status = mat__cop_do(inner.data(), 2, &res, nullptr);
    mat__cont_free(res);
}

TEST_F(CopDo, PassFromTheCallbackFailsAndTheOuterResultStands)
{
    cop_setup setup;
    mat__cop_default_setup(&setup);
    setup.cb = nested_from_callback;
    setup.cb_period = 1;
    result r = run({rect_op(0, 0, 10000, 10000, 1), rect_op(5000, 0, 10000, 10000, 1), rect_op(0, 0, 1000, 1000, 3)},
                   &setup);
    EXPECT_EQ(cb_inner_status, MAT_BLAZE_ERR_ARG);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.islands, 1);
    EXPECT_DOUBLE_EQ(r.area, 1.5e8 - 1e6);
}

/* ---- freeing an operand array ---- */

TEST_F(CopDo, FreeOperandArray)
{
    int num = 3, alloc = 4;
    cont_op *ops = (cont_op *)tov__mem_malloc(4 * (int)sizeof(cont_op), 1, __FILE__, __LINE__);
    ops[0] = cont_shape_op(fx_cont({fx_rect(0, 0, 10, 10, true)}), 1);
    ops[1] = circle_op(0, 0, 5, 1);
    ops[2] = cont_shape_op(fx_cont({fx_rect(0, 0, 20, 20, true)}), 3);
    EXPECT_EQ(mat__cop_free(&ops, &num, nullptr), 19001);
    EXPECT_EQ(num, 3);
    EXPECT_EQ(mat__cop_free(&ops, &num, &alloc), 0);
    EXPECT_EQ(ops, nullptr);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(alloc, 0);
}

/* ---- the dump ---- */

TEST_F(CopDo, DumpFormatLinkAndMode)
{
    /* a contour with an island of segments and an arc, and a hole */
    std::vector<FxEdge> isl(4);
    isl[0].p = {0, 0};
    isl[1].p = {0, 1000};
    isl[2].p = {1000, 1000};
    isl[2].is_arc = true;
    isl[2].c = {1000, 500};
    isl[2].cw = true;
    isl[3].p = {1000, 0};
    mat_cont_struc *c = fx_cont({fx_poly(isl, true), fx_rect(200, 200, 400, 400, false)});
    cont_op arc;
    memset(&arc, 0, sizeof arc);
    arc.shape.type = MAT_SHAPE_ARC;
    arc.shape.s.arc.ps = {10, 0};
    arc.shape.s.arc.pe = {0, 10};
    arc.shape.s.arc.pc = {0, 0};
    arc.shape.s.arc.w = MAT_W_MAKE(3, 0);
    cont_op sq, pt;
    memset(&sq, 0, sizeof sq);
    sq.shape.type = MAT_SHAPE_SQUARE;
    sq.shape.s.square.pc = {50, 60};
    sq.shape.s.square.r = 5;
    sq.op = 2;
    memset(&pt, 0, sizeof pt);
    pt.shape.type = MAT_SHAPE_POINT;
    pt.op = 1;
    arc.op = 1;
    const std::vector<cont_op> ops = {line_op(1, 2, 3, 4, 5, 1, 1), line_op(1, 2, 3, 4, 6, 0, 3), circle_op(7, 8, 9, 1),
                                      sq, rect_op(10, 20, 30, 40, 2), arc, pt, cont_shape_op(c, 1)};
    mat_cop_dump_operands(ops.data(), (int)ops.size());
    const std::string want = "n0\n"
                             "P\nl 1 2 3 4 5 S\n"
                             "N\nl 1 2 3 4 6  \n"
                             "P\nc 7 8 9\n"
                             "n1\nr 45 55 55 65\nn2\n& 0 1\n"
                             "n3\nr 10 20 40 60\nn4\n& 2 3\n"
                             "P\na 10 0 0 10 0 0 3 n\n"
                             "P\nPoint - N/I\n"
                             "P\nC\ni 4 0 0\ne 0 1000\ne 1000 1000\nc 1000 0 1000 500 c\ne 0 0\n"
                             "h 4 200 200\ne 400 200\ne 400 400\ne 200 400\ne 200 200\nE\n";
    EXPECT_EQ(slurp(DUMP), want);
    struct stat st;
    ASSERT_EQ(stat(DUMP, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    /* a link planted at the path is not followed */
    unlink(DUMP);
    char target[] = "/tmp/cop_dump_target_XXXXXX";
    const int fd = mkstemp(target);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "keep\n", 5), 5);
    close(fd);
    ASSERT_EQ(symlink(target, DUMP), 0);
    log_recorder::clear();
    mat_cop_dump_operands(ops.data(), (int)ops.size());
    EXPECT_EQ(slurp(target), "keep\n");
    EXPECT_EQ(log_recorder::count_check("fp != ((void *)0)"), 1);
    unlink(DUMP);
    unlink(target);
    mat__cont_free(c);
}

/* The error record's print against text written from its format: equal
 * entries merge their reasons, coordinates in inches. */
TEST_F(CopDo, ErrorRecordPrintGoldenText)
{
    mat_cop_call call;
    mat_cop_call_enter(&call);
    mat_cop_err_reset(1);
    ASSERT_EQ(mat_cop_err_add_point(10160000, -2540000, 1), 0);
    const local_edge seg = seg_edge(0, 0, 5080000, 1016);
    ASSERT_EQ(mat_cop_err_add_edge(&seg, 2), 0);
    ASSERT_EQ(mat_cop_err_add_point(10160000.2, -2540000, 2), 0);
    ASSERT_EQ(mat_cop_err_add_edge(&seg, 2), 0);
    const local_edge arc = arc_edge({10160000, 0}, {0, 10160000}, {0, 0}, 0);
    ASSERT_EQ(mat_cop_err_add_edge(&arc, 2), 0);
    log_recorder::clear();
    mat_cop_err_print();
    std::string got;
    for (const auto &r : log_recorder::records())
        got += r.text;
    const std::string want = "\n ******** 3 critical points: ********\n"
                             "  0: 3\n"
                             "POINT   1.000000 -  -0.250000\n"
                             "  1: 2\n"
                             "SEG: PS   0.000000 -   0.000000\n"
                             "     PE   0.500000 -   0.000100\n"
                             "  2: 2\n"
                             "CURVE: PS   1.000000 -   0.000000\n"
                             "       PE   0.000000 -   1.000000\n"
                             "       PC   0.000000 -   0.000000\n";
    EXPECT_EQ(got, want);
    mat_cop_call_leave(&call, 0);
}

/* ---- degenerate arrangements (cop_degenerate.h) ---- */

TEST_F(CopDo, DegenerateTable)
{
    for (int prec = 0; prec < 2; prec++) {
        mat__cop_set_accuracy(prec);
        for (const int at : {0, 1 << 28}) {
            for (const degenerate_row &row : degenerate_rows(at, at)) {
                const result r = run(row.ops);
                EXPECT_EQ(r.status, 0) << row.name;
                EXPECT_EQ(r.islands, row.islands) << row.name << " prec " << prec << " at " << at;
                EXPECT_EQ(r.holes, row.holes) << row.name << " prec " << prec << " at " << at;
                if (row.rel < 0)
                    continue;
                /* normal precision simplifies long polygons (at most 254 units off) */
                const double tol = prec == 1 ? row.rel * row.area + 1e-6 : row.area * 2e-3 + 1e-6;
                EXPECT_NEAR(r.area, row.area, row.rel == 0 ? 1e-6 : tol) << row.name << " prec " << prec;
            }
        }
    }
}

/* Every result of the degenerate table is sound (cop_validate.h). */
TEST_F(CopDo, DegenerateTableResultsAreSound)
{
    for (int prec = 0; prec < 2; prec++) {
        mat__cop_set_accuracy(prec);
        for (const int at : {0, 1 << 28}) {
            for (degenerate_row &row : degenerate_rows(at, at)) {
                mat_cont_struc *res = nullptr;
                ASSERT_EQ(mat__cop_do(row.ops.data(), (int)row.ops.size(), &res, nullptr), 0) << row.name;
                EXPECT_EQ(cop_valid::problems(res), "")
                    << row.name << " prec " << prec << " at " << at << "\n" << cop_valid::dump(res);
                mat__cont_free(res);
            }
        }
    }
}

/* GEOS's union of round-cap strokes and round pads (1024 segments a
 * circle). */
GEOSGeometry *geos_strokes(GEOSContextHandle_t h, const std::vector<cont_op> &ops)
{
    std::vector<GEOSGeometry *> parts;
    for (const cont_op &o : ops) {
        GEOSGeometry *g = nullptr;
        if (o.shape.type == MAT_SHAPE_LINE) {
            const mat_line &l = o.shape.s.line;
            GEOSCoordSequence *cs = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, cs, 0, l.seg.ps.x, l.seg.ps.y);
            GEOSCoordSeq_setXY_r(h, cs, 1, l.seg.pe.x, l.seg.pe.y);
            g = GEOSGeom_createLineString_r(h, cs);
            parts.push_back(GEOSBuffer_r(h, g, MAT_W_GET_R(l.w), 256));
        } else {
            g = GEOSGeom_createPointFromXY_r(h, o.shape.s.circle.pc.x, o.shape.s.circle.pc.y);
            parts.push_back(GEOSBuffer_r(h, g, o.shape.s.circle.r, 256));
        }
        GEOSGeom_destroy_r(h, g);
    }
    return union_of(h, parts);
}

/* Two traces of one width meeting at one centre after a third has cut the
 * first one's end cap: the snapping re-centres that cap a tenth of a unit
 * off the second cap's circle, and the two nearly equal circles cross at a
 * shallow angle.  The first pass succeeds, and the union is GEOS's union of
 * the buffered strokes within half a unit times its perimeter (our
 * vertices are integers; the diagonal trace's sides are not). */
TEST_F(CopDo, NearlyEqualCapsNeedNoRetry)
{
    Geos g;
    for (int prec = 0; prec < 2; prec++) {
        mat__cop_set_accuracy(prec);
        for (const int at : {0, 1 << 28}) {
            const std::vector<degenerate_row> rows = degenerate_rows(at, at);
            const degenerate_row &row = rows.back();
            ASSERT_STREQ(row.name, "equal caps about one centre after a crossing");
            GEOSGeometry *u = geos_strokes(g.h, row.ops);
            double want = 0, perimeter = 0;
            GEOSArea_r(g.h, u, &want);
            GEOSLength_r(g.h, u, &perimeter);
            GEOSGeom_destroy_r(g.h, u);

            const long long tries0 = mat_cop_tries()->tries;
            const result r = run(row.ops);
            EXPECT_EQ(mat_cop_tries()->tries - tries0, 0) << "prec " << prec << " at " << at;
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.islands, 1);
            EXPECT_EQ(r.holes, 0);
            /* normal precision simplifies long polygons (at most 254 units off) */
            EXPECT_NEAR(r.area, want, prec == 1 ? 0.5 * perimeter : want * 2e-3) << "prec " << prec << " at " << at;
        }
    }
}

/* The same arrangement at random: round-cap traces of one width meeting at
 * pad centres on the 0.127 mm grid, other traces crossing near those
 * centres, some pads.  Every list succeeds on the first pass, with GEOS's
 * island and hole counts; in ultra-high precision the symmetric difference
 * stays within the perimeter times one unit. */
/* Lists of the pad-centre arrangement from one seed. */
std::vector<std::vector<cont_op>> centre_lists(uint64_t seed, int count)
{
    std::mt19937_64 rng(seed);
    const int grid = 50800;
    auto pick = [&](int n) { return (int)(rng() % (uint64_t)n); };
    std::vector<std::vector<cont_op>> lists;
    for (int k = 0; k < count; k++) {
        std::vector<cont_op> ops;
        const int centres = 1 + pick(3);
        for (int c = 0; c < centres; c++) {
            const int cx = pick(40) * grid, cy = pick(40) * grid, r = 40000 + pick(9) * 10000;
            const int traces = 2 + pick(3);
            for (int t = 0; t < traces; t++) {
                const double a = pick(8) * M_PI / 4;
                const int len = 5 + pick(60);
                const int ex = cx + (int)lround(cos(a) * len) * grid, ey = cy + (int)lround(sin(a) * len) * grid;
                ops.push_back(pick(2) ? line_op(cx, cy, ex, ey, r, 0, 1) : line_op(ex, ey, cx, cy, r, 0, 1));
            }
            const int others = pick(4);
            for (int t = 0; t < others; t++) {
                const double a = pick(8) * M_PI / 4;
                const int ox = cx + (pick(11) - 5) * grid / 2, oy = cy + (pick(11) - 5) * grid / 2;
                const int len = (10 + pick(60)) * grid, r2 = 20000 + pick(20) * 2540;
                const int dx = (int)(cos(a) * len), dy = (int)(sin(a) * len);
                ops.push_back(line_op(ox - dx, oy - dy, ox + dx, oy + dy, r2, 0, 1));
            }
            if (pick(3) == 0)
                ops.push_back(circle_op(cx, cy, r + pick(3) * 20000, 1));
        }
        for (int i = (int)ops.size() - 1; i > 0; i--)
            std::swap(ops[i], ops[pick(i + 1)]);
        lists.push_back(ops);
    }
    return lists;
}

/* A union result against GEOS's union of the same strokes: the same
 * island and hole counts and, where `area_too`, a symmetric difference no
 * larger than the perimeter times one unit. */
static void expect_geos_union(const Geos &g, const mat_cont_struc *res, const GEOSGeometry *want,
                              const counts &cg, bool area_too)
{
    const std::vector<ring> rs = rings_of(res, 1.0);
    const counts co = count_loops(rs);
    EXPECT_EQ(co.islands, cg.islands);
    EXPECT_EQ(co.holes, cg.holes);
    if (!area_too)
        return;
    GEOSGeometry *got = region(g.h, rs);
    GEOSGeometry *x = GEOSSymDifference_r(g.h, want, got);
    double xa = 0, perimeter = 0;
    GEOSArea_r(g.h, x, &xa);
    GEOSLength_r(g.h, want, &perimeter);
    EXPECT_LE(xa, perimeter);
    GEOSGeom_destroy_r(g.h, got);
    GEOSGeom_destroy_r(g.h, x);
}

TEST_F(CopDo, TracesMeetingAtCentresNeedNoRetry)
{
    Geos g;
    /* the sanitizers' run keeps the first lists (the third one failed its
     * first pass before shallow crossings of arcs were found) */
#if defined(__SANITIZE_ADDRESS__)
    const int count = 6;
#else
    const int count = 40;
#endif
    const std::vector<std::vector<cont_op>> lists = centre_lists(4, count);
    long long retried[2] = {0, 0};
    for (size_t k = 0; k < lists.size(); k++) {
        GEOSGeometry *want = geos_strokes(g.h, lists[k]);
        const counts cg = count_geos(g.h, want);
        for (int prec = 0; prec < 2; prec++) {
            mat__cop_set_accuracy(prec);
            const long long tries0 = mat_cop_tries()->tries;
            mat_cont_struc *res = nullptr;
            std::vector<cont_op> ops = lists[k]; /* a retry would rewrite them */
            ASSERT_EQ(mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr), 0) << k;
            ASSERT_NE(res, nullptr);
            retried[prec] += mat_cop_tries()->tries > tries0;
            SCOPED_TRACE("list " + std::to_string(k) + " prec " + std::to_string(prec));
            expect_geos_union(g, res, want, cg, prec == 1);
            mat__cont_free(res);
        }
        GEOSGeom_destroy_r(g.h, want);
    }
    EXPECT_EQ(retried[0], 0);
    EXPECT_EQ(retried[1], 0);
}

/* Lists of that arrangement on which the first pass failed: round ends of
 * one width about one centre whose circles end up 1e-5 to 1e-4 apart after
 * the snapping re-centres one of them (for instance five ends about one
 * centre, three of them 45-degree traces whose cap ends round off their
 * circle), beside sides tangent to those caps.  Pairing, twins and the
 * location of the arcs' ends now take them for one circle alike: every
 * list succeeds on the first pass with GEOS's island and hole counts, in
 * ultra-high precision within the perimeter times one unit of GEOS's
 * union, also translated by (2^28, -2^28). */
TEST_F(CopDo, RoundEndsOnOneCircleNeedNoRetry)
{
    Geos g;
    const struct {
        int seed, list;
    } rows[] = {{12, 41}, {57, 295}, {93, 32},   {107, 354}, {110, 357},
                {130, 87}, {137, 361}, {162, 125}, {162, 195}, {219, 119},
                {139, 3}};
    /* the sanitizers' run keeps the two lists first traced */
#if defined(__SANITIZE_ADDRESS__)
    const size_t num_rows = 2;
#else
    const size_t num_rows = sizeof rows / sizeof rows[0];
#endif
    for (size_t r = 0; r < num_rows; r++) {
        const auto &row = rows[r];
        const std::vector<cont_op> base = centre_lists((uint64_t)row.seed, row.list + 1)[(size_t)row.list];
        for (const int at : {0, 1 << 28}) {
            std::vector<cont_op> list = base;
            for (cont_op &o : list) {
                if (o.shape.type == MAT_SHAPE_LINE) {
                    o.shape.s.line.seg.ps.x += at;
                    o.shape.s.line.seg.ps.y -= at;
                    o.shape.s.line.seg.pe.x += at;
                    o.shape.s.line.seg.pe.y -= at;
                } else {
                    o.shape.s.circle.pc.x += at;
                    o.shape.s.circle.pc.y -= at;
                }
            }
            GEOSGeometry *want = geos_strokes(g.h, list);
            const counts cg = count_geos(g.h, want);
            for (int prec = 0; prec < 2; prec++) {
                mat__cop_set_accuracy(prec);
                const long long tries0 = mat_cop_tries()->tries;
                mat_cont_struc *res = nullptr;
                std::vector<cont_op> ops = list;
                ASSERT_EQ(mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr), 0);
                ASSERT_NE(res, nullptr);
                EXPECT_EQ(mat_cop_tries()->tries - tries0, 0)
                    << "seed " << row.seed << " list " << row.list << " at " << at << " prec " << prec;
                SCOPED_TRACE("seed " + std::to_string(row.seed) + " list " + std::to_string(row.list));
                expect_geos_union(g, res, want, cg, prec == 1);
                mat__cont_free(res);
            }
            GEOSGeom_destroy_r(g.h, want);
        }
    }
}

/* The union of the strokes in both precisions: the first pass succeeds
 * (no retry) and gives GEOS's counts and area. */
static void expect_first_pass_union(const Geos &g, const std::vector<cont_op> &list, int at)
{
    GEOSGeometry *want = geos_strokes(g.h, list);
    const counts cg = count_geos(g.h, want);
    for (int prec = 0; prec < 2; prec++) {
        mat__cop_set_accuracy(prec);
        const long long tries0 = mat_cop_tries()->tries;
        mat_cont_struc *res = nullptr;
        std::vector<cont_op> ops = list;
        EXPECT_EQ(mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr), 0);
        if (res == nullptr) {
            ADD_FAILURE() << "no result at " << at << " prec " << prec;
            continue;
        }
        EXPECT_EQ(mat_cop_tries()->tries - tries0, 0) << "at " << at << " prec " << prec;
        SCOPED_TRACE("at " + std::to_string(at) + " prec " + std::to_string(prec));
        expect_geos_union(g, res, want, cg, prec == 1);
        mat__cont_free(res);
    }
    GEOSGeom_destroy_r(g.h, want);
}

/* Two traces of one width meeting at a corner above a wider trace whose
 * side cuts their shared round end a few units below the tangent points of
 * the corner's outer sides.  The cut leaves pieces of the end a few units
 * long, which become chords; the corner's other end must still find them
 * on its circle, or a tangent side ends inside the result by 1e-4 and
 * crosses it 4 units further on.  Taken from a board layer, at its place
 * and moved to the origin; both precisions, GEOS's counts and area. */
TEST_F(CopDo, CapCutIntoChordsNeedsNoRetry)
{
    Geos g;
    const int cx = 125406000, cy = 229006400;
    for (const auto &at : std::vector<std::pair<int, int>>{{cx, cy}, {0, 0}}) {
        const int x = at.first, y = at.second;
        const std::vector<cont_op> list = {
            line_op(x - 34677200, y - 152400, x + 70000, y - 152400, 93000, 0, 1),
            line_op(x - 3403600, y + 3403600, x, y, 84000, 0, 1),
            line_op(x, y, x + 2946400, y + 2946400, 84000, 0, 1),
        };
        expect_first_pass_union(g, list, x);
    }
}

/* The corner above with a thinner diagonal trace first, which cuts the
 * first corner trace's round end at a point off the grid: the rounded
 * end lies half a unit off the circle, so the rest of that cap is
 * re-centred by half a unit and is no longer one circle with the second
 * trace's round end about the same centre.  The two circles cross a
 * fraction of a unit-thousandth beside the second trace's tangent point,
 * which must be taken as that point: split beside it, the sliver and the
 * chord left there have no twins and the groups come out odd. */
TEST_F(CopDo, ReCentredCapCrossingBesideATangentPointNeedsNoRetry)
{
    Geos g;
    const int cx = 125406000, cy = 229006400;
    for (const auto &at : std::vector<std::pair<int, int>>{{cx, cy}, {0, 0}}) {
        const int x = at.first, y = at.second;
        const std::vector<cont_op> list = {
            line_op(x + 5861200, y + 5842000, x - 2216000, y - 2235200, 36500, 0, 1),
            line_op(x - 34677200, y - 152400, x + 70000, y - 152400, 93000, 0, 1),
            line_op(x - 3403600, y + 3403600, x, y, 84000, 0, 1),
            line_op(x, y, x + 2946400, y + 2946400, 84000, 0, 1),
        };
        expect_first_pass_union(g, list, x);
    }
}

/* A round end cut near its top by a diagonal trace: the snapping
 * re-centres the rest of the cap half a unit off, and a second trace of
 * the same width leaves the same centre with its side tangent at the top.
 * That side's start lies 1e-6 outside the re-centred circle, so the
 * location puts it inside while the intersection finds the shifted cap
 * through it (the cap's tip there becomes a segment along the side).  The
 * vertex is on both outlines for all its edges: the side's first piece
 * pairs up as the twin of the cap's tip, and the first pass succeeds with
 * GEOS's union. */
TEST_F(CopDo, CapBesideATangentSideNeedsNoRetry)
{
    Geos g;
    for (const int at : {0, 1 << 28}) {
        const std::vector<cont_op> list = {
            line_op(at + 2133600, at + 254000, at + 965200, at + 1422400, 110000, 0, 1),
            line_op(at + 2067483, at + 2702483, at - 949883, at - 314883, 47940, 0, 1),
            line_op(at + 965200, at + 1422400, at + 3454400, at + 1422400, 110000, 0, 1),
        };
        expect_first_pass_union(g, list, at);
    }
}

/* Two nearly collinear traces overlapping at their round ends, whose
 * centres lie a few units apart.  First, of one width, vertical: the sides
 * cross within 3 units of the ends and run less than 2e-6 apart there, so
 * the sliver's edges end on the boundary and their midpoints lie a hair
 * left of the other trace's steep side; such a point is on that side, not
 * outside it.  Second, diagonal, one radius 3 units larger: one trace's side
 * passes 1e-6 inside the point where the other's round end leaves its own
 * side, so the line's foot on that circle lies just beyond the arc while
 * it crosses the arc 0.37 units further on; that crossing must be found.
 * Either way the side pieces were kept beside the outline and the chaining
 * closed at an odd place.  At the origin and translated by (2^28, -2^28). */
TEST_F(CopDo, NearlyCollinearOverlappingEndsNeedNoRetry)
{
    Geos g;
    for (const int at : {0, 1 << 28}) {
        const int x = at, y = -at;
        expect_first_pass_union(g,
                                {line_op(x + 1066800, y - 3098800, x + 1066801, y + 50802, 100000, 0, 1),
                                 line_op(x + 1066801, y + 50797, x + 1066800, y + 2743200, 100000, 0, 1)},
                                at);
        expect_first_pass_union(g,
                                {line_op(x - 304800, y + 3200400, x + 1219202, y + 1676400, 99999, 0, 1),
                                 line_op(x + 1219199, y + 1676399, x + 254000, y + 2641600, 100002, 0, 1)},
                                at);
    }
}

/* Two level traces of one width, nearly collinear, whose right round ends
 * lie one unit apart: the longer one's lower side is split where the
 * shorter one's cap leaves it, a unit from its end, and the two lower
 * sides cross 0.9 units beyond with no split there.  The shorter side's end is 3e-7 outside and its other
 * end inside, so the repair looks for the nearest edge of the other trace
 * and finds two at distance zero, the cut piece and the rest of that
 * side, both outside: they meet at the cut, which is where the side's end
 * belongs.  At the origin and translated by (2^28, -2^28). */
TEST_F(CopDo, ConflictTouchingTwoPiecesOfOneSideNeedsNoRetry)
{
    Geos g;
    for (const int at : {0, 1 << 28}) {
        const int x = at, y = -at;
        expect_first_pass_union(g,
                                {line_op(x + 1320797, y + 1981199, x - 152400, y + 1981200, 110000, 0, 1),
                                 line_op(x - 1828800, y + 1981200, x + 1320798, y + 1981199, 110000, 0, 1)},
                                at);
    }
}

/* A thin trace along a wide one's axis runs through the wide trace's
 * round end, whose snapped ends put it half a unit outside a pad of the
 * same centre and nominal radius; the thin trace's sides cut the cap
 * where the snapping leaves both cuts 1.4e-3 units inside the
 * pad.  Folding the pad, the crossing beside the first cut is taken as
 * that cut, and splitting the pad there re-centres it, which puts the
 * second cut 5e-4 outside it: the side from there has no crossing left
 * and its ends conflict.  The repair brings that end onto the pad (it
 * once split the side at the pad's far start instead, an odd place the
 * chaining cannot close).  At the origin and translated by
 * (2^28, -2^28). */
TEST_F(CopDo, SideEndLeftBesideARecentredPadNeedsNoRetry)
{
    Geos g;
    for (const int at : {0, 1 << 28}) {
        const int x = at, y = 1270000 - at;
        const std::vector<cont_op> list = {
            line_op(x + 735104, y - 735104, x - 989104, y + 989104, 30160, 0, 1),
            line_op(x, y, x - 1574800, y + 1574800, 90000, 0, 1),
            circle_op(x, y, 90000, 1),
        };
        expect_first_pass_union(g, list, at);
    }
}

/* A pad at the far end of a trace of its radius, with a second trace of
 * that width ending a few units off the pad's centre: the pad lies inside
 * the union of the traces but for a sliver 2e-5 wide at its only vertex,
 * which the location finds 1.7e-5 outside.  No crossing is found, so the
 * step decides the pad's containment without a crossing; taken from that
 * vertex alone, the pad became a second island overlapping the first.
 * At the origin and translated by (2^28, -2^28). */
TEST_F(CopDo, PadWhoseVertexGrazesTheResultIsNotAnIsland)
{
    Geos g;
    for (const int at : {0, 1 << 28}) {
        const int x = at, y = -at;
        const std::vector<cont_op> list = {
            line_op(x + 101601, y + 1473203, x + 1066800, y + 508000, 80000, 0, 1),
            line_op(x - 533709, y + 2210109, x + 1549709, y + 126691, 25080, 0, 1),
            line_op(x + 101600, y + 711200, x + 101601, y + 1473199, 80000, 0, 1),
            circle_op(x + 101600, y + 1473200, 80000, 1),
        };
        expect_first_pass_union(g, list, at);
    }
}

/* Three traces of one width ending at one centre, two of them at 45
 * degrees: their round ends have integer ends a third of a unit off the
 * circle, and the union of the first two re-centres the shared cap by
 * 2e-4.  The third trace's cap end lies on that arc, which is split there;
 * the piece must end exactly at that vertex (re-centring an arc moves its
 * centre, never its ends), or the graphs hold the vertex a few ulps apart
 * and the location of the last end fails.  At its place (where an end
 * shifted by that centre and back came out 7e-12 off), at the origin and
 * at (2^28, -2^28); both precisions, GEOS's counts and area. */
TEST_F(CopDo, ThreeEndsAboutOneCentreNeedNoRetry)
{
    Geos g;
    for (const auto &at : std::vector<std::pair<int, int>>{{50800, 1727200}, {0, 0}, {1 << 28, -(1 << 28)}}) {
        const int x = at.first, y = at.second;
        const std::vector<cont_op> list = {
            line_op(x, y + 1524000, x, y, 110000, 0, 1),
            line_op(x + 1422400, y + 1422400, x, y, 110000, 0, 1),
            line_op(x - 1981200, y + 1981200, x, y, 110000, 0, 1),
        };
        expect_first_pass_union(g, list, x);
    }
}

/* A trace whose side is tangent at the top of another trace's round end
 * about the same centre, after a diagonal trace has cut that end two units
 * left of its top: the snapping re-centres the rest of the cap by 2e-5
 * sideways, so the top, on the circle to 1e-15, lies 2e-5 beside the
 * point where a level ray touches it.  The location must still find the
 * side's end on the arc, as the one-circle rule takes it, or it is inside
 * and the side's first piece has no twin.  At its place, at the origin
 * and at (2^28, -2^28); both precisions, GEOS's counts and area. */
TEST_F(CopDo, TangentSideAtTheTopOfARecentredCapNeedsNoRetry)
{
    Geos g;
    for (const auto &at : std::vector<std::pair<int, int>>{{254000, 1168400}, {0, 0}, {1 << 28, -(1 << 28)}}) {
        const int x = at.first, y = at.second;
        const std::vector<cont_op> list = {
            line_op(x, y, x, y - 2184400, 110000, 0, 1),
            line_op(x + 1206435, y + 1384235, x - 1308035, y - 1130235, 47940, 0, 1),
            line_op(x - 2082800, y, x, y, 110000, 0, 1),
        };
        expect_first_pass_union(g, list, x);
    }
}

/* Two traces of one width along one line ending at one centre, the
 * shorter one first, with a thin diagonal trace cutting their shared round
 * end: the cut's integer vertices lie 1.4e-3 inside the circle, so the
 * pieces of the first end are re-centred by up to 3e-3 and the second
 * end's pieces, split at the same vertices, take the same centres.  The
 * pairing then finds the first end's piece over the second one's (an
 * overlap), which splits only the other graph: the piece's end, put
 * inside by the location, must become a boundary vertex for every edge
 * there, or the diagonal's side leaves the end inside without a crossing.
 * At its place, at the origin and at (2^28, -2^28); both precisions,
 * GEOS's counts and area. */
TEST_F(CopDo, OverlappingRecentredEndsNeedNoRetry)
{
    Geos g;
    for (const auto &at : std::vector<std::pair<int, int>>{{152400, 101600}, {0, 0}, {1 << 28, -(1 << 28)}}) {
        const int x = at.first, y = at.second;
        const std::vector<cont_op> list = {
            line_op(x + 1719851, y - 1719851, x - 1872251, y + 1872251, 30160, 0, 1),
            line_op(x - 2895600, y + 254000, x + 203200, y + 254000, 60000, 0, 1),
            line_op(x - 2692400, y, x, y, 90000, 0, 1),
            line_op(x - 2895600, y, x, y, 90000, 0, 1),
        };
        expect_first_pass_union(g, list, x);
    }
}

/* A thin diagonal trace whose side passes 2.5 units above the right end
 * of a 45-degree trace's round end, and a vertical trace of the same
 * width ending at the same centre.  The snapping re-centres the rest of
 * the first end half a unit down, so its circle touches the vertical
 * trace's right side at a tangent point half a unit below that side's
 * start, which the location put 1e-6 outside it.  The split there leaves
 * a cap piece 2.5 units long that becomes its chord, along the side and
 * over its start: the pair must be tested again as two segments, so that
 * the overlap makes the start a boundary vertex, or the vertical trace's
 * round end runs from inside to outside.  At its place, at the origin and
 * at (2^28, -2^28); both precisions, GEOS's counts and area. */
TEST_F(CopDo, CrossedEndsAboutOneCentreNeedNoRetry)
{
    Geos g;
    for (const auto &at : std::vector<std::pair<int, int>>{{1066800, 1676400}, {0, 0}, {1 << 28, -(1 << 28)}}) {
        const int x = at.first, y = at.second;
        const std::vector<cont_op> list = {
            line_op(x - 2017740, y + 2195540, x + 2220940, y - 2043140, 47940, 0, 1),
            line_op(x - 1473200, y - 1473200, x, y, 110000, 0, 1),
            line_op(x, y - 2692400, x, y, 110000, 0, 1),
        };
        expect_first_pass_union(g, list, x);
    }
}

/* A corner of two traces of one width ending at one centre, the first
 * one's round end cut by a thin diagonal trace at integer points off its
 * circle (one 0.4 unit off: the rest of that end is re-centred by 0.67
 * unit).  The second trace's round end is split at the other cut point,
 * 1.3e-4 off its circle, and the piece re-centred there rises 1.3e-4
 * above its box's top, where the first trace's side is tangent: the
 * tangent point is inside that piece and must not be taken as outside for
 * lying on the operand's box (the box grows with the piece), or the side
 * and the cap piece beside it are kept with the piece over them.  At its
 * place, at the origin and at (2^28, -2^28); both precisions, GEOS's
 * counts and area. */
TEST_F(CopDo, CornerCapCutOffItsCircleNeedsNoRetry)
{
    Geos g;
    for (const auto &at : std::vector<std::pair<int, int>>{{1625600, 812800}, {0, 0}, {1 << 28, -(1 << 28)}}) {
        const int x = at.first, y = at.second;
        const std::vector<cont_op> list = {
            line_op(x + 1025025, y + 999625, x - 771025, y - 796425, 27620, 0, 1),
            line_op(x, y, x - 3048000, y, 80000, 0, 1),
            line_op(x, y, x, y - 2590800, 80000, 0, 1),
        };
        expect_first_pass_union(g, list, x);
    }
}

/* A pad and three traces of one width about the pad's centre, a wider
 * trace crossing above it and a thin diagonal trace whose side cuts the
 * round ends below it.  The cut's rounded vertex lies off the circle, so
 * the pad's piece and the last trace's cap piece between that vertex and
 * the next one are re-centred a few hundredths of a unit apart, yet run
 * within 1e-6 of each other: the location finds each on the other, and the
 * twin test must pair them, or both are dropped and the outline breaks
 * there.  At its place, at the origin and at (2^28, -2^28); both
 * precisions, GEOS's counts and area. */
TEST_F(CopDo, RecentredPiecesBetweenOneVertexPairAreTwins)
{
    Geos g;
    for (const auto &at : std::vector<std::pair<int, int>>{{355600, 711200}, {0, 0}, {1 << 28, -(1 << 28)}}) {
        const int x = at.first, y = at.second;
        const std::vector<cont_op> list = {
            line_op(x - 203200, y + 254000, x + 254000, y - 203200, 25080, 0, 1),
            circle_op(x, y, 120000, 1),
            line_op(x, y + 355600, x, y, 120000, 0, 1),
            line_op(x - 355600, y + 25400, x + 355600, y + 25400, 58100, 0, 1),
            line_op(x, y + 406400, x, y, 120000, 0, 1),
            line_op(x - 254000, y + 254000, x, y, 120000, 0, 1),
        };
        expect_first_pass_union(g, list, x);
    }
}

/* A hole that meets the outline at one point, where the hole's side and
 * the outline's side are collinear: the walk takes the hole into the
 * outline and the simplification merges the two collinear sides through
 * the touching point, so the ring touches one of its own edges there.
 * Split at that point it gives GEOS's island and hole. */
TEST_F(CopDo, HoleWalkedIntoTheOutlineSplitsIntoIslandAndHole)
{
    mat__cop_set_ultra_hi_prec();
    const std::vector<std::pair<int, std::vector<point>>> list = {
        {1, {{30000, 21000}, {20000, 25000}, {23000, 41000}, {32000, 32000}}},
        {1, {{39000, 39000}, {39000, 58000}, {44000, 58000}, {44000, 39000}}},
        {1,
         {{41000, 22000}, {37000, 22000}, {31000, 14000}, {25000, 17000}, {15000, 21000}, {19000, 24000},
          {21000, 27000}, {19000, 31000}, {17000, 36000}}},
        {1, {{32000, 27000}, {32000, 34000}, {42000, 34000}, {42000, 27000}}},
        {1, {{21000, 6000}, {21000, 18000}, {40000, 18000}, {40000, 6000}}},
        {1,
         {{39000, 29000}, {36000, 30000}, {28000, 40000}, {34000, 45000}, {44000, 45000}, {46000, 40000},
          {42000, 36000}}},
        {3, {{13000, 39000}, {13000, 56000}, {18000, 56000}, {18000, 39000}}},
        {3, {{11000, 18000}, {17000, 21000}, {20000, 22000}}},
    };
    std::vector<cont_op> ops;
    for (const auto &o : list)
        ops.push_back(cont_shape_op(fx_cont({fx_poly_pts(o.second, true)}), o.first));
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr), 0);
    ASSERT_NE(res, nullptr);
    const counts c = count_loops(rings_of(res));
    EXPECT_EQ(c.islands, 1);
    EXPECT_EQ(c.holes, 1);
    mat__cont_free(res);
    for (cont_op &o : ops)
        mat__cont_free(o.shape.s.cont);
}

TEST_F(CopDo, CirclePairsAgainstLensAreas)
{
    mat__cop_set_ultra_hi_prec();
    const double R = 10000, r = 7000, d = 12000;
    /* lens of two circles */
    const double a1 = r * r * acos((d * d + r * r - R * R) / (2 * d * r));
    const double a2 = R * R * acos((d * d + R * R - r * r) / (2 * d * R));
    const double a3 = 0.5 * sqrt((-d + r + R) * (d + r - R) * (d - r + R) * (d + r + R));
    const double lens = a1 + a2 - a3;
    const double pR = M_PI * R * R, pr = M_PI * r * r;
    const struct {
        int op;
        double area;
        int islands;
    } rows[] = {{1, pR + pr - lens, 1}, {2, lens, 1}, {3, pR - lens, 1}};
    for (const auto &row : rows) {
        const result res = run({circle_op(0, 0, (int)R, 1), circle_op((int)d, 0, (int)r, row.op)});
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.islands, row.islands) << row.op;
        /* Result vertices are integers: the two crossing points move by up
         * to 0.71 units, so the area may differ by that much per unit of
         * perimeter (here about 1e-4 of the area); the rest is exact. */
        EXPECT_NEAR(res.area, row.area, 0.75 * 2 * M_PI * (R + r)) << row.op;
        EXPECT_LT(res.edges, 8) << "arcs stay arcs";
    }
}

/* Area common to two circles, closed form in long double. */
long double lens_area(long double ax, long double ay, long double ra, long double bx, long double by, long double rb)
{
    const long double d = hypotl(bx - ax, by - ay);
    if (d >= ra + rb)
        return 0;
    const long double rmin = ra < rb ? ra : rb;
    if (d <= fabsl(ra - rb))
        return (long double)M_PI * rmin * rmin;
    const long double a1 = ra * ra * acosl((d * d + ra * ra - rb * rb) / (2 * d * ra));
    const long double a2 = rb * rb * acosl((d * d + rb * rb - ra * ra) / (2 * d * rb));
    const long double a3 = 0.5L * sqrtl((-d + ra + rb) * (d + ra - rb) * (d - ra + rb) * (d + ra + rb));
    return a1 + a2 - a3;
}

/* A circle's outline starts and ends at its leftmost point.  Crossings
 * there, through either operand, given as a circle or as a contour, must
 * split the other outline like any other crossing. */
TEST_F(CopDo, CirclesCrossingAtTheOutlineStart)
{
    struct circ {
        int x, y, r;
    };
    const struct {
        circ a, b;
    } pairs[] = {
        {{0, 0, 1000}, {-400, 800, 1000}},     /* through a's start */
        {{0, 0, 1000}, {-400, -800, 1000}},    /* the same, mirrored */
        {{0, 0, 1000}, {400, 800, 1000}},      /* a through b's start */
        {{0, 0, 1000}, {-1000, -1000, 1000}},  /* through a's start, square */
        {{1000, 1000, 1000}, {0, 0, 1000}},    /* a's start on b */
        {{0, 0, 1000}, {-1000, 700, 700}},     /* unequal radii */
        {{0, 0, 100000}, {-40000, 80000, 100000}},
        {{0, 0, 1000}, {300, 500, 1000}},      /* control: no start on the other */
        {{0, 0, 1000}, {1000, 1000, 1000}},    /* control */
    };
    for (const auto &pr : pairs) {
        const long double lens = lens_area(pr.a.x, pr.a.y, pr.a.r, pr.b.x, pr.b.y, pr.b.r);
        const long double pa = (long double)M_PI * pr.a.r * pr.a.r, pb = (long double)M_PI * pr.b.r * pr.b.r;
        const double tol = 0.75 * 2 * M_PI * (pr.a.r + pr.b.r);
        for (int swap = 0; swap < 2; swap++) {
            const circ &first = swap ? pr.b : pr.a, &second = swap ? pr.a : pr.b;
            const long double p_first = swap ? pb : pa;
            for (int as_contour = 0; as_contour < 4; as_contour++) {
                const struct {
                    int op;
                    long double area;
                } rows[] = {{1, pa + pb - lens}, {2, lens}, {3, p_first - lens}};
                for (const auto &row : rows) {
                    std::vector<cont_op> ops;
                    mat_cont_struc *conts[2] = {nullptr, nullptr};
                    const circ *cs[2] = {&first, &second};
                    for (int i = 0; i < 2; i++) {
                        const int op = i == 0 ? 1 : row.op;
                        if (as_contour & (1 << i)) {
                            shape sh;
                            memset(&sh, 0, sizeof sh);
                            sh.type = MAT_SHAPE_CIRCLE;
                            sh.s.circle.pc = {cs[i]->x, cs[i]->y};
                            sh.s.circle.r = cs[i]->r;
                            ASSERT_EQ(mat__cont_shape(&sh, &conts[i]), 0);
                            ops.push_back(cont_shape_op(conts[i], op));
                        } else {
                            ops.push_back(circle_op(cs[i]->x, cs[i]->y, cs[i]->r, op));
                        }
                    }
                    const result res = run(ops);
                    for (mat_cont_struc *c : conts)
                        mat__cont_free(c);
                    const std::string what = "circle (" + std::to_string(first.x) + "," + std::to_string(first.y) +
                                             "," + std::to_string(first.r) + ") op " + std::to_string(row.op) +
                                             " circle (" + std::to_string(second.x) + "," +
                                             std::to_string(second.y) + "," + std::to_string(second.r) +
                                             ") contours " + std::to_string(as_contour);
                    EXPECT_EQ(res.status, 0) << what;
                    EXPECT_EQ(res.islands, 1) << what;
                    EXPECT_EQ(res.holes, 0) << what;
                    EXPECT_NEAR(res.area, (double)row.area, tol) << what;
                }
            }
        }
    }
}

/* ---- loose edges ---- */

mat_cont_struc seg(int x0, int y0, int x1, int y1)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
    r.e.seg.ps = {x0, y0};
    r.e.seg.pe = {x1, y1};
    return r;
}

TEST_F(CopDo, EdgesToContour)
{
    std::vector<mat_cont_struc> sq = {seg(0, 0, 0, 1000), seg(0, 1000, 1000, 1000), seg(1000, 1000, 1000, 0),
                                      seg(1000, 0, 0, 0)};
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__cop_edges_to_cont(sq.data(), 4, &res), 0);
    result r = summarise(0, res);
    EXPECT_EQ(r.islands, 1);
    EXPECT_DOUBLE_EQ(r.area, 1e6);

    res = (mat_cont_struc *)1234;
    EXPECT_EQ(mat__cop_edges_to_cont(sq.data(), 3, &res), MAT_COP_ERR_ARG);
    EXPECT_EQ(res, nullptr);

    std::vector<mat_cont_struc> holed = {seg(0, 0, 0, 1000),     seg(0, 1000, 1000, 1000), seg(1000, 1000, 1000, 0),
                                         seg(1000, 0, 0, 0),     seg(200, 200, 400, 200),  seg(400, 200, 400, 400),
                                         seg(400, 400, 200, 400), seg(200, 400, 200, 200)};
    std::mt19937_64 rng(3);
    std::shuffle(holed.begin(), holed.end(), rng);
    ASSERT_EQ(mat__cop_edges_to_cont(holed.data(), (int)holed.size(), &res), 0);
    r = summarise(0, res);
    EXPECT_EQ(r.islands, 1);
    EXPECT_EQ(r.holes, 1);
    EXPECT_DOUBLE_EQ(r.area, 1e6 - 4e4);

    mat_cont_struc bad = seg(0, 0, 1, 1);
    MAT_REC_SET_TYPE(&bad, MAT_CONT_TYPE_POLY);
    EXPECT_EQ(mat__cop_edges_to_cont(&bad, 1, &res), 19001);
}

TEST_F(CopDo, ChainingFlattensShallowArcsByPrecision)
{
    /* a pie slice of 30 degrees: two radii and the arc between them */
    for (const int radius : {500, 1000}) {
        for (int prec = 0; prec < 2; prec++) {
            mat__cop_set_accuracy(prec);
            const int ex = (int)lround(radius * cos(M_PI / 6)), ey = (int)lround(radius * sin(M_PI / 6));
            mat_cont_struc arc = seg(radius, 0, 0, 0);
            MAT_REC_SET_TYPE(&arc, MAT_CONT_TYPE_CURVE);
            arc.e.curve.ps = {ex, ey};
            arc.e.curve.pe = {radius, 0};
            arc.e.curve.pc = {0, 0};
            MAT_CURVE_SET_CW(arc.e.curve.flags, 1);
            std::vector<mat_cont_struc> edges = {seg(0, 0, ex, ey), arc, seg(radius, 0, 0, 0)};
            mat_cont_struc *res = nullptr;
            ASSERT_EQ(mat__cop_edges_to_cont(edges.data(), 3, &res), 0);
            int arcs = 0, serial = 0;
            mat_cont_struc e;
            while (mat__cont_get_next_edge(res, &serial, &e) == 0 && serial >= 0)
                arcs += MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE;
            EXPECT_EQ(arcs, radius == 500 && prec == 0 ? 0 : 1) << radius << " " << prec;
            mat__cont_free(res);
        }
    }
}

/* The chaining simplifies every result polygon of more than 8 edges: a
 * vertex 2 units off the line through two 10,000-unit sides goes, at
 * either precision.  Asked to keep polygons unsimplified (the offset
 * clean-up), the chaining keeps it. */
TEST_F(CopDo, ChainingSimplifiesUnlessAskedToKeepPolygonsAsChained)
{
    const struct {
        int simplify_tol;
        int keep;
        bool bend_kept;
    } cases[] = {{254, 0, false}, {0, 0, false}, {254, 1, true}};
    for (const auto &k : cases) {
        /* an island with a slight bend in its top side and a zigzag bottom,
         * beside a square */
        mat_cont_struc *a = fx_cont({fx_poly_pts({{0, 0}, {0, 10000}, {10000, 10002}, {20000, 10000}, {20000, 0},
                                                  {16000, -2000}, {12000, 0}, {8000, -2000}, {4000, 0}},
                                                 true)});
        mat_cont_struc *b = fx_cont({fx_rect(30000, 0, 31000, 1000, true)});
        cop_setup setup;
        ASSERT_EQ(mat__cop_default_setup(&setup), 0);
        setup.simplify_tol = k.simplify_tol;
        std::vector<cont_op> ops = {cont_shape_op(a, 1), cont_shape_op(b, 1)};
        mat_cont_struc *res = nullptr;
        mat_cop_chain_keep_unsimplified(k.keep);
        const int st = mat__cop_do(ops.data(), 2, &res, &setup);
        mat_cop_chain_keep_unsimplified(0);
        ASSERT_EQ(st, 0);
        ASSERT_NE(res, nullptr);
        bool bend = false;
        int serial = 0;
        mat_cont_struc e;
        while (mat__cont_get_next_edge(res, &serial, &e) == 0 && serial >= 0)
            bend = bend || (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_SEG && e.e.seg.ps.x == 10000 && e.e.seg.ps.y == 10002);
        EXPECT_EQ(bend, k.bend_kept) << k.simplify_tol << " keep " << k.keep;
        EXPECT_EQ(summarise(0, res).islands, 2) << k.simplify_tol << " keep " << k.keep;
        mat__cont_free(a);
        mat__cont_free(b);
    }
}

} // namespace

/* ---- waiting for later parts of the engine ---- */

namespace {

/* A progress callback that answers stop at its first report while armed
 * (the callback stays installed for the rest of the program). */
bool g_stop_armed;
void stop_at_once(const char *, int, unsigned char, double, double, const char *, unsigned char, unsigned char,
                  unsigned char, unsigned char *stop)
{
    if (g_stop_armed && stop != nullptr)
        *stop = 1;
}

long long g_clock;
long long racing_clock(void) { return g_clock += 10; }

TEST_F(CopDo, LastTryUsesTheRasterContourizer)
{
    /* Every engine pass fails: the contourizer of the last try still gives
     * the union of two overlapping squares, to within its pixels. */
    mat_cop_set_pass_hook(fail_always, nullptr);
    std::vector<cont_op> ops = {rect_op(0, 0, 100000, 100000, 1), rect_op(50000, 0, 100000, 100000, 1)};
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, nullptr), 0);
    ASSERT_NE(res, nullptr);
    double area = 0;
    ASSERT_EQ(mat__cont_calc_area(res, &area), 0);
    EXPECT_NEAR(fabs(area), 1.5e10, 1.5e10 * 0.02);
    mat__cont_free(res);
    EXPECT_NE(access(DUMP, F_OK), 0);

    /* A stop answered inside the contourizer returns 277003 at once: no
     * result, no dump, nothing leaked. */
    tov_mem_info before, after;
    tov__mem_get_info(&before);
    tov_com_set_clock(racing_clock);
    ASSERT_EQ(tov__com_progress_init(stop_at_once, 0, 1, 1, 1, 1000), 0);
    g_stop_armed = true;
    ops = {rect_op(0, 0, 100000, 100000, 1), rect_op(50000, 0, 100000, 100000, 1)};
    res = (mat_cont_struc *)1234;
    EXPECT_EQ(mat__cop_do(ops.data(), 2, &res, nullptr), MAT_BLAZE_CANCEL);
    EXPECT_EQ(res, nullptr);
    EXPECT_NE(access(DUMP, F_OK), 0);
    g_stop_armed = false;
    tov_com_set_clock(nullptr);
    tov__mem_get_info(&after);
    EXPECT_EQ(after.alloc_num, before.alloc_num);
}

/* ---- the local-difference fast paths ---- */

bool is_indexed(const mat_cont_struc *c)
{
    char ind = 0;
    return mat__cont_is_ind_inh(c, &ind) == 0 && ind;
}

int holes_of(const mat_cont_struc *c)
{
    int holes = -1;
    mat__cont_holes_isls(c, &holes, nullptr, nullptr);
    return holes;
}

TEST_F(CopDo, HoleFastPathAddsAClearShapeAsAHole)
{
    /* 5 x 5 holes of radius 5000 at a pitch of 20000. */
    mat_cont_struc *plane = indexed_plane(100000, 5, 5000);
    ASSERT_TRUE(plane);
    ASSERT_TRUE(is_indexed(plane));
    mat_cont_struc *before = nullptr;
    ASSERT_EQ(mat__cont_dup(plane, &before), 0);
    const int id = plane->e.hdr.h_ind_id;
    mat_cop_local_stats *stats = mat_cop_local_stats_get();
    const long long taken = stats->taken;

    /* Between four holes, 4,000 units from each: taken. */
    std::vector<cont_op> ops = {cont_shape_op(plane, 1), circle_op(20000, 20000, 3000, 3)};
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, nullptr), 0);
    ASSERT_TRUE(res);
    EXPECT_NE(res, plane);
    EXPECT_EQ(stats->taken, taken + 1);
    EXPECT_EQ(holes_of(res), 26);
    EXPECT_EQ(res->e.hdr.h_ind_id, id);
    EXPECT_EQ(plane->e.hdr.h_ind_id, -1);
    EXPECT_TRUE(same_records(plane, before));
    /* The new hole is in the same index under its record index. */
    ind_list hits;
    ASSERT_EQ(tov__sort_ind_list_construct(&hits, 10, 10), 0);
    ASSERT_EQ(tov__2d_find(id, 0, 0, 0, 0, 1, &hits), 0);
    bool found = false;
    for (int k = 0; k < hits.num; k++)
        found = found || hits.ind[k] == plane->e.hdr.nrec;
    EXPECT_TRUE(found);
    tov__sort_ind_list_destruct(&hits);
    EXPECT_NEAR(-exact_area(res), 1e10 - 25 * M_PI * 25e6 - M_PI * 9e6, 1e10 * 1e-4);
    mat__cont_free(before);
    mat__cont_free(plane);

    /* Declined, and the full engine's result comes back: 5 units from a
     * hole, touching the outline, and a contour operand. */
    mat_cont_struc *square = nullptr;
    const cont_op sq = rect_op(18000, 18000, 4000, 4000, 1);
    mat_cont_struc *sq_poly = nullptr;
    ASSERT_EQ(mat__cont_shape(&sq.shape, &sq_poly), 0);
    ASSERT_EQ(mat__cont_create(20, &square), 0);
    ASSERT_EQ(mat__cont_add_phys_poly(sq_poly, &square), 0);
    mat__cont_free(sq_poly);
    struct Case {
        const char *what;
        cont_op op;
        int holes;
    };
    const Case declines[] = {
        {"5 units from a hole", circle_op(10000 + 5000 + 5 + 3000, 10000, 3000, 3), 26},
        {"touching the outline", circle_op(20000, 3000, 3000, 3), 25},
        {"a contour operand", cont_shape_op(square, 3), 26},
    };
    for (const Case &c : declines) {
        mat_cont_struc *p = indexed_plane(100000, 5, 5000);
        ASSERT_TRUE(p);
        const long long declined = stats->declined;
        std::vector<cont_op> o = {cont_shape_op(p, 1), c.op};
        mat_cont_struc *r = nullptr;
        ASSERT_EQ(mat__cop_do(o.data(), 2, &r, nullptr), 0) << c.what;
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(stats->declined, declined + 1) << c.what;
        EXPECT_TRUE(is_indexed(p)) << c.what;
        EXPECT_FALSE(is_indexed(r)) << c.what;
        EXPECT_EQ(holes_of(r), c.holes) << c.what;
        mat__cont_free(r);
        mat__cont_free(p);
    }
    mat__cont_free(square);
    mat__cont_free(res);
}

/* A contour of an outer square island and, when inner > 0, a square hole
 * of that side at the same centre, in hierarchy order (no index). */
mat_cont_struc *square_ring(int cx, int cy, int outer, int inner)
{
    mat_cont_struc *cont = nullptr, *poly = nullptr;
    if (mat__cont_create(40, &cont) != 0)
        return nullptr;
    const cont_op o = rect_op(cx - outer / 2, cy - outer / 2, outer, outer, 1);
    if (mat__cont_shape(&o.shape, &poly) != 0 || mat__cont_add_phys_poly(poly, &cont) != 0)
        return nullptr;
    mat__cont_free(poly);
    if (inner > 0) {
        const cont_op i = rect_op(cx - inner / 2, cy - inner / 2, inner, inner, 1);
        if (mat__cont_shape(&i.shape, &poly) != 0 || mat__poly_change_dir(poly) != 0 ||
            mat__cont_add_phys_poly(poly, &cont) != 0)
            return nullptr;
        mat__cont_free(poly);
    }
    if (mat__cont_make_inh(&cont) != 0)
        return nullptr;
    return cont;
}

/* The full engine's answer on a copy of the plane without index. */
double full_engine_area(const mat_cont_struc *plane, cont_op sub, int *holes, int *islands)
{
    mat_cont_struc *copy = nullptr;
    if (mat__cont_dup(plane, &copy) != 0)
        return -1;
    std::vector<cont_op> ops = {cont_shape_op(copy, 1), sub};
    ops[1].op = 3;
    mat_cont_struc *res = nullptr;
    if (mat__cop_do(ops.data(), 2, &res, nullptr) != 0 || res == nullptr)
        return -1;
    mat__cont_holes_isls(res, holes, islands, nullptr);
    const double a = -exact_area(res);
    mat__cont_free(res);
    mat__cont_free(copy);
    return a;
}

/* Every hole behind a trailing island lies in that island's box (a hole
 * of the main island appended there would read as the island's hole). */
bool trailing_holes_inside(const mat_cont_struc *c)
{
    const limits *isl = nullptr;
    for (int nr = c[2].e.poly.next_isl; nr > 2 && nr < c->e.hdr.nrec;) {
        if (MAT_REC_TYPE(&c[nr]) != MAT_CONT_TYPE_POLY) {
            nr++;
            continue;
        }
        const limits *b = &c[nr + 1].e.lim.limits;
        if (MAT_POLY_GET_ISLAND(&c[nr]))
            isl = b;
        else if (isl == nullptr || b->x_min < isl->x_min || b->x_max > isl->x_max || b->y_min < isl->y_min ||
                 b->y_max > isl->y_max)
            return false;
        nr += c[nr].e.poly.nedge + 2;
    }
    return true;
}

TEST_F(CopDo, LocalDifferenceWorksInPlace)
{
    cop_setup setup;
    ASSERT_EQ(mat__cop_default_setup(&setup), 0);
    setup.local_diff = 1;
    mat_cop_local_stats *stats = mat_cop_local_stats_get();
    mat_cont_struc *ring = square_ring(20000, 20000, 9000, 4000);
    mat_cont_struc *empty = nullptr;
    ASSERT_TRUE(ring);
    ASSERT_EQ(mat__cont_create(2, &empty), 0);
    struct Case {
        const char *what;
        cont_op sub;
        int holes, islands, trailing;
    };
    /* Holes of radius 5000 at 10000 + 20000 k. */
    const Case cases[] = {
        {"overlapping two holes", rect_op(12000, 8000, 16000, 4000, 3), 24, 1, 0},
        {"crossing the outline", rect_op(-5000, 41000, 9000, 4000, 3), 25, 1, 0},
        {"one touched hole", circle_op(16000, 10000, 3000, 3), 25, 1, 0},
        {"clear of everything", circle_op(20000, 40000, 3000, 3), 26, 1, 0},
        {"a ring", cont_shape_op(ring, 3), 26, 2, 1},
    };
    for (const Case &c : cases) {
        mat_cont_struc *plane = indexed_plane(100000, 5, 5000);
        ASSERT_TRUE(plane);
        int want_holes = 0, want_islands = 0;
        const double want_area = full_engine_area(plane, c.sub, &want_holes, &want_islands);
        const long long taken = stats->taken;
        std::vector<cont_op> ops = {cont_shape_op(plane, 1), c.sub};
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, &setup), 0) << c.what;
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(stats->taken, taken + 1) << c.what;
        EXPECT_EQ(res, ops[0].shape.s.cont) << c.what << ": in place";
        EXPECT_TRUE(is_indexed(res)) << c.what;
        int holes = 0, islands = 0;
        mat__cont_holes_isls(res, &holes, &islands, nullptr);
        EXPECT_EQ(holes, c.holes) << c.what;
        EXPECT_EQ(islands, c.islands) << c.what;
        EXPECT_EQ(holes, want_holes) << c.what;
        EXPECT_EQ(islands, want_islands) << c.what;
        int ntrailing = -1;
        ASSERT_EQ(mat__cont_get_ntrailing(res, &ntrailing), 0);
        EXPECT_EQ(ntrailing, c.trailing) << c.what;
        EXPECT_NEAR(-exact_area(res), want_area, 2e6) << c.what;
        if (c.trailing > 0) {
            /* With trailing islands: a shape clear of them is still cut in
             * place, the trailing island kept behind the new hole; one
             * that may reach them (here on the trailing island) takes the
             * full engine. */
            const long long trailing = stats->trailing;
            std::vector<cont_op> clear = {cont_shape_op(res, 1), circle_op(60000, 60000, 1000, 3)};
            int clear_holes = 0, clear_islands = 0;
            const double clear_area = full_engine_area(res, clear[1], &clear_holes, &clear_islands);
            mat_cont_struc *res2 = nullptr;
            ASSERT_EQ(mat__cop_do(clear.data(), 2, &res2, &setup), 0);
            EXPECT_EQ(stats->trailing, trailing);
            EXPECT_EQ(res2, clear[0].shape.s.cont);
            res = res2;
            EXPECT_TRUE(is_indexed(res));
            ASSERT_EQ(mat__cont_get_ntrailing(res, &ntrailing), 0);
            EXPECT_EQ(ntrailing, 1);
            mat__cont_holes_isls(res, &holes, &islands, nullptr);
            EXPECT_EQ(holes, clear_holes);
            EXPECT_EQ(islands, clear_islands);
            EXPECT_NEAR(-exact_area(res), clear_area, 2e6);
            /* One on the trailing island is cut in place too: the island
             * less the circle (an island with a hole) stays behind. */
            std::vector<cont_op> near = {cont_shape_op(res, 1), circle_op(20000, 20000, 1000, 3)};
            int near_holes = 0, near_islands = 0;
            const double near_area = full_engine_area(res, near[1], &near_holes, &near_islands);
            const long long cuts = stats->trailing_cuts;
            res2 = nullptr;
            ASSERT_EQ(mat__cop_do(near.data(), 2, &res2, &setup), 0);
            EXPECT_EQ(stats->trailing, trailing);
            EXPECT_EQ(stats->trailing_cuts, cuts + 1);
            EXPECT_EQ(res2, near[0].shape.s.cont);
            res = res2;
            EXPECT_TRUE(is_indexed(res));
            ASSERT_EQ(mat__cont_get_ntrailing(res, &ntrailing), 0);
            EXPECT_EQ(ntrailing, 1);
            EXPECT_TRUE(trailing_holes_inside(res));
            mat__cont_holes_isls(res, &holes, &islands, nullptr);
            EXPECT_EQ(holes, near_holes);
            EXPECT_EQ(islands, near_islands);
            EXPECT_NEAR(-exact_area(res), near_area, 2e6);
            /* One covering the whole trailing island: none left. */
            std::vector<cont_op> all = {cont_shape_op(res, 1), circle_op(20000, 20000, 3500, 3)};
            int all_holes = 0, all_islands = 0;
            const double all_area = full_engine_area(res, all[1], &all_holes, &all_islands);
            res2 = nullptr;
            ASSERT_EQ(mat__cop_do(all.data(), 2, &res2, &setup), 0);
            EXPECT_EQ(stats->trailing, trailing);
            EXPECT_EQ(stats->trailing_cuts, cuts + 2);
            EXPECT_EQ(res2, all[0].shape.s.cont);
            res = res2;
            EXPECT_TRUE(is_indexed(res));
            ASSERT_EQ(mat__cont_get_ntrailing(res, &ntrailing), 0);
            EXPECT_EQ(ntrailing, 0);
            mat__cont_holes_isls(res, &holes, &islands, nullptr);
            EXPECT_EQ(holes, all_holes);
            EXPECT_EQ(islands, all_islands);
            EXPECT_EQ(islands, 1);
            EXPECT_NEAR(-exact_area(res), all_area, 2e6);
        }
        mat__cont_free(res);
    }
    /* An empty contour to subtract: the operand's contour itself. */
    mat_cont_struc *plane = indexed_plane(100000, 5, 5000), *before = nullptr;
    ASSERT_TRUE(plane);
    ASSERT_EQ(mat__cont_dup(plane, &before), 0);
    std::vector<cont_op> ops = {cont_shape_op(plane, 1), cont_shape_op(empty, 3)};
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, &setup), 0);
    EXPECT_EQ(res, plane);
    EXPECT_TRUE(same_records(plane, before));
    EXPECT_TRUE(is_indexed(plane));
    mat__cont_free(before);
    mat__cont_free(plane);
    mat__cont_free(empty);
    mat__cont_free(ring);
}

TEST_F(CopDo, FailedLocalStepRestoresTheCallersContour)
{
    cop_setup setup;
    ASSERT_EQ(mat__cop_default_setup(&setup), 0);
    setup.local_diff = 1;
    mat_cop_local_stats *stats = mat_cop_local_stats_get();
    const cont_op subs[] = {rect_op(12000, 8000, 16000, 4000, 3), circle_op(20000, 40000, 3000, 3),
                            rect_op(-5000, 41000, 9000, 4000, 3)};
    for (const cont_op &sub : subs) {
        mat_cont_struc *plane = indexed_plane(100000, 5, 5000), *before = nullptr;
        ASSERT_TRUE(plane);
        ASSERT_EQ(mat__cont_dup(plane, &before), 0);
        int holders = 0;
        ASSERT_EQ(tov__mem_link_get(plane, &holders), 0);
        int want_holes = 0, want_islands = 0;
        const double want_area = full_engine_area(plane, sub, &want_holes, &want_islands);
        const long long restores = stats->restores;
        mat_cop_local_fail_step(1);
        std::vector<cont_op> ops = {cont_shape_op(plane, 1), sub};
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, &setup), 0);
        mat_cop_local_fail_step(0);
        EXPECT_EQ(stats->restores, restores + 1);
        ASSERT_TRUE(res);
        EXPECT_NE(res, plane);
        EXPECT_EQ(ops[0].shape.s.cont, plane);
        EXPECT_TRUE(same_records(plane, before));
        EXPECT_EQ(plane->e.hdr.h_ind_id, -1);
        int now = 0;
        ASSERT_EQ(tov__mem_link_get(plane, &now), 0);
        EXPECT_EQ(now, holders);
        int holes = 0, islands = 0;
        mat__cont_holes_isls(res, &holes, &islands, nullptr);
        EXPECT_EQ(holes, want_holes);
        EXPECT_EQ(islands, want_islands);
        /* The next try shifts the operands by a few units. */
        EXPECT_NEAR(-exact_area(res), want_area, 1e5);
        mat__cont_free(res);
        mat__cont_free(before);
        mat__cont_free(plane);
    }
}

/* GEOS's region of a contour or shape (arcs at 1 unit of sagitta). */
GEOSGeometry *geos_region(GEOSContextHandle_t h, const mat_cont_struc *c)
{
    return region(h, rings_of(c, 1.0));
}

/* The plane less every subtracted operand so far, by GEOS, against ours:
 * the symmetric difference within perimeter x 1 unit, equal counts. */
void expect_geos_equal(const mat_cont_struc *plane0, const std::vector<cont_op> &subs, const mat_cont_struc *ours,
                       const char *what)
{
    Geos g;
    GEOSGeometry *want = geos_region(g.h, plane0);
    std::vector<GEOSGeometry *> cut;
    for (const cont_op &o : subs) {
        mat_cont_struc *c = nullptr;
        ASSERT_EQ(mat__cont_shape(&o.shape, &c), 0);
        cut.push_back(geos_region(g.h, c));
        mat__cont_free(c);
    }
    GEOSGeometry *u = union_of(g.h, cut);
    GEOSGeometry *d = GEOSDifference_r(g.h, want, u);
    GEOSGeometry *got = geos_region(g.h, ours);
    GEOSGeometry *x = GEOSSymDifference_r(g.h, d, got);
    double xa = 0, perimeter = 0;
    GEOSArea_r(g.h, x, &xa);
    GEOSLength_r(g.h, d, &perimeter);
    EXPECT_LE(xa, perimeter * 1.0) << what;
    const counts cg = count_geos(g.h, d), co = count_loops(rings_of(ours, 1.0));
    EXPECT_EQ(co.islands, cg.islands) << what;
    EXPECT_EQ(co.holes, cg.holes) << what;
    for (GEOSGeometry *q : {want, u, d, got, x})
        GEOSGeom_destroy_r(g.h, q);
}

/* One full-engine call of the non-indexed plane and all subtracted
 * operands: the same region and counts as ours. */
void expect_full_engine_equal(const mat_cont_struc *plane0, const std::vector<cont_op> &subs,
                              const mat_cont_struc *ours, const char *what)
{
    mat_cont_struc *copy = nullptr;
    ASSERT_EQ(mat__cont_dup(plane0, &copy), 0);
    std::vector<cont_op> ops = {cont_shape_op(copy, 1)};
    for (const cont_op &o : subs)
        ops.push_back(o);
    mat_cont_struc *res = nullptr;
    ASSERT_EQ(mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr), 0) << what;
    Geos g;
    GEOSGeometry *a = geos_region(g.h, res), *b = geos_region(g.h, ours);
    GEOSGeometry *x = GEOSSymDifference_r(g.h, a, b);
    double xa = 0, perimeter = 0;
    GEOSArea_r(g.h, x, &xa);
    GEOSLength_r(g.h, a, &perimeter);
    EXPECT_LE(xa, perimeter * 1.0) << what;
    int h1 = 0, i1 = 0, h2 = 0, i2 = 0;
    mat__cont_holes_isls(res, &h1, &i1, nullptr);
    mat__cont_holes_isls(ours, &h2, &i2, nullptr);
    EXPECT_EQ(h1, h2) << what;
    EXPECT_EQ(i1, i2) << what;
    for (GEOSGeometry *q : {a, b, x})
        GEOSGeom_destroy_r(g.h, q);
    mat__cont_free(res);
    mat__cont_free(copy);
}

TEST_F(CopDo, LocalDifferencesAgreeWithTheFullEngineAndGeos)
{
    /* 20 x 20 holes of radius 1000 at a pitch of 5000; antipads of every
     * kind: well inside, overlapping holes, crossing the outline, outside;
     * ring-shaped operands last. */
    const int n_pads = cop_test_count(160, 40);
    std::mt19937 rng(2611);
    std::uniform_int_distribution<int> pos(-4000, 104000), size(300, 2500);
    mat_cont_struc *plane = indexed_plane(100000, 20, 1000), *plane0 = nullptr;
    ASSERT_TRUE(plane);
    ASSERT_EQ(mat__cont_dup(plane, &plane0), 0);
    cop_setup setup;
    ASSERT_EQ(mat__cop_default_setup(&setup), 0);
    setup.local_diff = 1;
    std::vector<cont_op> subs;
    std::vector<mat_cont_struc *> rings;
    mat_cop_local_stats *stats = mat_cop_local_stats_get();
    const mat_cop_local_stats s0 = *stats;
    for (int k = 0; k < n_pads + 4; k++) {
        cont_op o;
        if (k >= n_pads) {
            mat_cont_struc *r = square_ring(5000 + 20000 * (k - n_pads), 55000, 3000, 1400);
            ASSERT_TRUE(r);
            rings.push_back(r);
            o = cont_shape_op(r, 3);
        } else if (k % 2)
            o = circle_op(pos(rng), pos(rng), size(rng), 3);
        else
            o = rect_op(pos(rng), pos(rng), size(rng), size(rng), 3);
        subs.push_back(o);
        std::vector<cont_op> ops = {cont_shape_op(plane, 1), o};
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, &setup), 0) << k;
        ASSERT_TRUE(res) << k;
        if (res != ops[0].shape.s.cont)
            mat__cont_free(ops[0].shape.s.cont);
        plane = res;
        if (k == n_pads / 2 || k == n_pads - 1 || k == n_pads + 3) {
            const std::string what = "after " + std::to_string(k + 1);
            expect_full_engine_equal(plane0, subs, plane, what.c_str());
            expect_geos_equal(plane0, subs, plane, what.c_str());
        }
    }
    EXPECT_EQ(stats->restores, s0.restores);
    EXPECT_EQ(stats->taken - s0.taken, n_pads + 1); /* every antipad and the first ring */
    /* The first ring leaves a trailing island (or the indexed form): the
     * later ones take the full engine. */
    EXPECT_EQ(stats->declined - s0.declined, 3);
    mat__cont_free(plane);
    mat__cont_free(plane0);
    for (mat_cont_struc *r : rings)
        mat__cont_free(r);
}

TEST_F(CopDo, LocalDifferencesGoOnBesideTrailingIslands)
{
    /* A plane at board scale (holes of radius 20,000 at a pitch of
     * 200,000) keeps its index when a ring leaves a trailing island; the
     * antipads after it, anywhere and on and around the trailing island,
     * are all cut in place, no hole ever lands behind the trailing island,
     * and the whole agrees with the full engine and GEOS. */
    const int n_pads = cop_test_count(24, 8), n_near = cop_test_count(10, 5);
    std::mt19937 rng(3301);
    std::uniform_int_distribution<int> pos(-80000, 1080000), size(6000, 50000);
    std::uniform_int_distribution<int> near_pos(165000, 235000), near_size(2000, 14000);
    mat_cont_struc *plane = indexed_plane(1000000, 5, 20000), *plane0 = nullptr;
    ASSERT_TRUE(plane);
    ASSERT_EQ(mat__cont_dup(plane, &plane0), 0);
    cop_setup setup;
    ASSERT_EQ(mat__cop_default_setup(&setup), 0);
    setup.local_diff = 1;
    mat_cont_struc *ring = square_ring(200000, 200000, 60000, 28000);
    ASSERT_TRUE(ring);
    std::vector<cont_op> subs = {cont_shape_op(ring, 3)};
    /* Antipads anywhere, then ones on and around the trailing island
     * (some touch the ring's hole, which holds it, as well), interleaved. */
    for (int k = 0; k < n_pads + n_near; k++) {
        const bool near = k % 3 == 1 && k / 3 < n_near;
        const int x = near ? near_pos(rng) : pos(rng), y = near ? near_pos(rng) : pos(rng);
        const int w = near ? near_size(rng) : size(rng), h = near ? near_size(rng) : size(rng);
        subs.push_back(k % 2 ? circle_op(x, y, w / 2, 3) : rect_op(x, y, w, h, 3));
    }
    mat_cop_local_stats *stats = mat_cop_local_stats_get();
    const mat_cop_local_stats s0 = *stats;
    for (size_t k = 0; k < subs.size(); k++) {
        std::vector<cont_op> ops = {cont_shape_op(plane, 1), subs[k]};
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, &setup), 0) << k;
        ASSERT_TRUE(res) << k;
        EXPECT_EQ(res, ops[0].shape.s.cont) << k << ": in place";
        if (res != ops[0].shape.s.cont)
            mat__cont_free(ops[0].shape.s.cont);
        plane = res;
        ASSERT_TRUE(is_indexed(plane)) << k;
        EXPECT_TRUE(trailing_holes_inside(plane)) << k;
        if (k == 0) {
            int ntrailing = -1;
            ASSERT_EQ(mat__cont_get_ntrailing(plane, &ntrailing), 0);
            EXPECT_EQ(ntrailing, 1);
        }
    }
    EXPECT_EQ(stats->restores, s0.restores);
    EXPECT_EQ(stats->taken - s0.taken, (long long)subs.size());
    EXPECT_EQ(stats->trailing - s0.trailing, 0);
    EXPECT_GE(stats->trailing_cuts - s0.trailing_cuts, 2);
    expect_full_engine_equal(plane0, subs, plane, "around the trailing island");
    expect_geos_equal(plane0, subs, plane, "around the trailing island");
    mat__cont_free(plane);
    mat__cont_free(plane0);
    mat__cont_free(ring);
}

TEST_F(CopDo, HoleFastPathAgreesWithGeos)
{
    /* Circles clear of every hole (between four holes), then one that
     * touches a hole: declined, the full engine's result. */
    mat_cont_struc *plane = indexed_plane(100000, 10, 2000), *plane0 = nullptr;
    ASSERT_TRUE(plane);
    ASSERT_EQ(mat__cont_dup(plane, &plane0), 0);
    mat_cop_local_stats *stats = mat_cop_local_stats_get();
    const mat_cop_local_stats s0 = *stats;
    std::vector<cont_op> subs;
    for (int i = 1; i < 9; i += 2)
        for (int j = 1; j < 9; j += 3)
            subs.push_back(circle_op(i * 10000, j * 10000, 3000 + 100 * i, 3));
    subs.push_back(circle_op(15000, 15000 + 2500, 1000, 3));
    for (size_t k = 0; k < subs.size(); k++) {
        std::vector<cont_op> ops = {cont_shape_op(plane, 1), subs[k]};
        mat_cont_struc *res = nullptr;
        ASSERT_EQ(mat__cop_do(ops.data(), 2, &res, nullptr), 0) << k;
        ASSERT_TRUE(res);
        mat__cont_free(plane);
        plane = res;
    }
    EXPECT_EQ(stats->taken - s0.taken, (long long)subs.size() - 1);
    EXPECT_EQ(stats->declined - s0.declined, 1);
    expect_geos_equal(plane0, subs, plane, "clear circles");
    mat__cont_free(plane);
    mat__cont_free(plane0);
}

/* ---- work arrays kept between calls ---- */

/* A seeded layer of pads, round-ended traces and rectangles with a few
 * cut-outs; a fresh array each time, as a call may shift its operands. */
std::vector<cont_op> layer_ops(unsigned seed, int n)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pos(0, 60000), size(200, 3000), kind(0, 9);
    std::vector<cont_op> ops;
    for (int i = 0; i < n; i++) {
        const int x = pos(rng), y = pos(rng), s = size(rng), k = kind(rng);
        const int op = i > 0 && k == 9 ? MAT_COP_OP_DIFF : MAT_COP_OP_UNION;
        if (k < 4)
            ops.push_back(circle_op(x, y, s, op));
        else if (k < 7)
            ops.push_back(line_op(x, y, x + 4 * s - 6000, y + size(rng) - 1600, s / 5 + 50, 0, op));
        else
            ops.push_back(rect_op(x, y, s, size(rng), op));
    }
    return ops;
}

mat_cont_struc *layer_union(unsigned seed, int n, cop_setup *setup = nullptr)
{
    std::vector<cont_op> ops = layer_ops(seed, n);
    mat_cont_struc *res = nullptr;
    EXPECT_EQ(mat__cop_do(ops.data(), (int)ops.size(), &res, setup), 0) << "seed " << seed;
    return res;
}

/* A thread's later calls run on the pool, points and box index an earlier
 * call left (records on the free list in its order, stale contents past
 * the counts): larger before smaller operations and back, with releases
 * (asked for, or past the bound) between, give the very records of each
 * operation run on a fresh thread. */
TEST_F(CopDo, KeptWorkArraysLeaveNoTraceInLaterResults)
{
    const int n = cop_test_count(400, 100);
    const struct {
        unsigned seed;
        int n;
    } jobs[] = {{11, n}, {12, n / 5}, {13, n / 2}};
    mat_cont_struc *alone[3] = {};
    for (int j = 0; j < 3; j++) {
        std::thread t([&] { alone[j] = layer_union(jobs[j].seed, jobs[j].n); });
        t.join();
        ASSERT_NE(alone[j], nullptr);
    }
    std::thread t([&] {
        for (int round = 0; round < 2; round++) {
            for (int j : {0, 1, 2, 1, 0, 2}) {
                mat_cont_struc *res = layer_union(jobs[j].seed, jobs[j].n);
                EXPECT_TRUE(res != nullptr && same_records(res, alone[j])) << "round " << round << " job " << j;
                mat__cont_free(res);
            }
            const long long kept = mat_cop_engine_kept_bytes();
            EXPECT_GT(kept, 0);
            mat_cop_engine_trim(kept); /* within the bound: kept */
            EXPECT_EQ(mat_cop_engine_kept_bytes(), kept);
            if (round == 0)
                EXPECT_EQ(mat_cop_engine_release(), 0);
            else
                mat_cop_engine_trim(kept - 1);
            EXPECT_EQ(mat_cop_engine_kept_bytes(), 0);
        }
    });
    t.join();
    for (mat_cont_struc *c : alone)
        mat__cont_free(c);
}

/* A release asked for while a pass holds the engine is refused and frees
 * nothing the pass uses. */
TEST_F(CopDo, ReleaseDuringAPassIsRefused)
{
    static int statuses[2];
    static int calls;
    calls = 0;
    cop_setup setup = *mat_cop_default();
    setup.cb_period = 1;
    setup.cb = [](int, int) {
        if (calls < 2)
            statuses[calls] = mat_cop_engine_release();
        calls++;
    };
    mat_cont_struc *want = layer_union(21, 40);
    mat_cont_struc *res = layer_union(21, 40, &setup);
    ASSERT_GE(calls, 2);
    EXPECT_EQ(statuses[0], MAT_COP_ERR_ARG);
    EXPECT_EQ(statuses[1], MAT_COP_ERR_ARG);
    ASSERT_NE(res, nullptr);
    EXPECT_TRUE(same_records(res, want));
    mat__cont_free(res);
    mat__cont_free(want);
    EXPECT_GT(mat_cop_engine_kept_bytes(), 0);
}

} // namespace

namespace {

/* ---- valid operands that once gave unsound results ---- */

using cop_valid::ipt;
using cop_valid::iring;

struct sound_operand {
    std::vector<iring> rings;
    int op;
};

struct sound_row {
    const char *name;
    std::vector<sound_operand> ops;
    int islands, holes; /* loops of the result; -1: not checked */
};

GEOSGeometry *geos_rings(GEOSContextHandle_t h, const std::vector<iring> &rings)
{
    std::vector<GEOSGeometry *> parts;
    for (const iring &r : rings) {
        std::vector<xy> pts;
        for (const cop_valid::iedge &e : r.edges)
            pts.push_back({(double)e.ps.x, (double)e.ps.y});
        parts.push_back(ring_polygon(h, pts));
    }
    return xor_all(h, parts);
}

/* GEOS's overlay of the rows' rings left to right. */
GEOSGeometry *geos_overlay(GEOSContextHandle_t h, const std::vector<sound_operand> &ops)
{
    GEOSGeometry *acc = nullptr;
    for (const sound_operand &o : ops) {
        GEOSGeometry *g = geos_rings(h, o.rings);
        if (acc == nullptr) {
            acc = g;
            continue;
        }
        GEOSGeometry *r = o.op == 1   ? GEOSUnion_r(h, acc, g)
                          : o.op == 2 ? GEOSIntersection_r(h, acc, g)
                                      : GEOSDifference_r(h, acc, g);
        GEOSGeom_destroy_r(h, acc);
        GEOSGeom_destroy_r(h, g);
        acc = r;
    }
    return acc;
}

std::vector<sound_operand> moved(const std::vector<sound_operand> &ops, long long dx, long long dy)
{
    std::vector<sound_operand> out = ops;
    for (sound_operand &o : out)
        for (iring &r : o.rings)
            for (cop_valid::iedge &e : r.edges) {
                e.ps.x += dx, e.ps.y += dy, e.pe.x += dx, e.pe.y += dy, e.pc.x += dx, e.pc.y += dy;
            }
    return out;
}

iring tri(ipt a, ipt b, ipt c, bool island = true) { return cop_valid::seg_ring({a, b, c}, island); }

std::vector<sound_row> sound_rows()
{
    return {
        {"triangles sharing a vertex beside a sub-unit gap",
         {{{tri({-8000, 4121000}, {3108175, 62673}, {3070927, 80370})}, 1},
          {{tri({-23000, 4109500}, {-8000, 4121000}, {3138227, -7953})}, 1}},
         2, 0},
        {"quadrilateral and triangle sharing a vertex beside a sub-unit gap",
         {{{cop_valid::seg_ring({{29952330, 24019501}, {443497, 118035}, {2386909, 3126326}, {2803575, 5503655}},
                                true)},
           1},
          {{tri({2737870, 5128770}, {2386909, 3126326}, {821811, 703645})}, 1}},
         2, 0},
        {"difference leaving a needle",
         {{{tri({3598946, 52449202}, {3599593, 52460869}, {3656862, 52938484})}, 1},
          {{tri({650000, -720000}, {3660000, 53550000}, {33770000, 47560000})}, 3}},
         -1, 0},
        {"intersection leaving a needle",
         {{{tri({5267919, -444522}, {134389919, 32990478}, {125438097, 30672483})}, 1},
          {{tri({134390000, 32989000}, {5268000, -445000}, {-238000, 20726000})}, 2}},
         -1, 0},
        {"union with a contour of one lone hole",
         {{{tri({599593, 460870}, {660000, 1550000}, {677829, 1191073})}, 1},
          {{tri({599128, 452482}, {599593, 460869}, {599593, 460870}, false)}, 1}},
         1, 0},
        {"hole vertex on the outline, cut point rounded beside it",
         {{{cop_valid::seg_ring({{2800, 2200}, {200, 900}, {2800, 0}}, true),
            tri({1600, 800}, {600, 1100}, {1500, 1100}, false)},
           1},
          {{tri({1200, 1100}, {700, 1300}, {0, 700})}, 2}},
         2, 0},
        /* the wedge between the two nearly collinear sides at (0, 0) (3.7
         * units wide at most) is a sliver that goes: the hole opens into
         * the outline, and only soundness and the area are checked */
        {"hole touching the shell beside a thin wedge",
         {{{cop_valid::seg_ring({{168739000, 3534580}, {0, 0}, {2660030, -126988000}, {171399000, -123454000}},
                                true)},
           1},
          {{cop_valid::seg_ring({{0, 0}, {99978100, 2094240}, {101459000, -68600900}, {1480860, -70695200}},
                                true)},
           3}},
         -1, -1},
    };
}

/* Every row in both precisions, where it lies and moved by (2^28, -2^28):
 * a sound result (cop_validate.h) with GEOS's area within half a unit
 * times its perimeter. */
TEST_F(CopDo, ValidOperandsGiveSoundResults)
{
    Geos G;
    for (int prec = 0; prec < 2; prec++) {
        mat__cop_set_accuracy(prec);
        for (const sound_row &row : sound_rows()) {
            for (const long long shift : {0LL, 1LL << 28}) {
                const std::vector<sound_operand> ops = moved(row.ops, shift, -shift);
                std::vector<cont_op> cops;
                for (const sound_operand &o : ops)
                    cops.push_back(cont_shape_op(cop_valid::contour_of(o.rings), o.op));
                mat_cont_struc *res = nullptr;
                const int st = mat__cop_do(cops.data(), (int)cops.size(), &res, nullptr);
                for (cont_op &o : cops)
                    mat__cont_free(o.shape.s.cont);
                const std::string where = std::string(row.name) + " prec " + std::to_string(prec) + " shift " +
                                          std::to_string(shift) + "\n" + cop_valid::dump(res);
                ASSERT_EQ(st, 0) << where;
                ASSERT_NE(res, nullptr) << where;
                EXPECT_EQ(cop_valid::problems(res), "") << where;
                GEOSGeometry *want = geos_overlay(G.h, moved(row.ops, 0, 0));
                double a_want = 0, len = 0;
                GEOSArea_r(G.h, want, &a_want);
                GEOSLength_r(G.h, want, &len);
                GEOSGeom_destroy_r(G.h, want);
                const double a = -exact_area(res);
                EXPECT_NEAR(a, a_want, 0.5 * len + 1e-6) << where;
                const counts c = count_loops(rings_of(res));
                if (row.islands >= 0) {
                    EXPECT_EQ(c.islands, row.islands) << where;
                }
                if (row.holes >= 0) {
                    EXPECT_EQ(c.holes, row.holes) << where;
                }
                mat__cont_free(res);
            }
        }
    }
}

} // namespace

namespace {

/* Four triangles with one arc side each (one contour), once added and once
 * intersected, then a square-capped arc stroke subtracted and a circle
 * added.  The stroke's end line runs 0.7 units beside one triangle's side,
 * leaving a strip of that width, and the short arc that leaves the strip's
 * corner would, carried on 0.7 units backwards, meet the side: the
 * contour validation, which keeps a segment's points within one unit of an
 * arc's end, took that for a crossing.  The strip, narrower than a unit,
 * goes as a sliver, so neither the exact check nor the library's own
 * validation finds a crossing.  Both precisions, where it lies and moved
 * by (2^28, -2^28). */
TEST_F(CopDo, ArcSidedTrianglesAndAStrokeGiveASoundResult)
{
    using cop_valid::iedge;
    auto seg = [](ipt a, ipt b) { return iedge{a, b, false, false, {0, 0}}; };
    auto ccw = [](ipt a, ipt b, ipt c) { return iedge{a, b, true, false, c}; };
    for (int prec = 0; prec < 2; prec++) {
        mat__cop_set_accuracy(prec);
        for (const long long d : {0LL, 1LL << 28}) {
            auto at = [d](long long x, long long y) { return ipt{x + d, y - d}; };
            std::vector<iring> tris(4);
            tris[0].edges = {seg(at(5961982, 5852256), at(5961982, 6333972)),
                             ccw(at(5961982, 6333972), at(6492850, 5852256), at(7543664, 7543666)),
                             seg(at(6492850, 5852256), at(5961982, 5852256))};
            tris[1].edges = {seg(at(6071973, 9015356), at(6202319, 9015356)),
                             ccw(at(6202319, 9015356), at(6135637, 8951692), at(7543669, 7543666)),
                             seg(at(6135637, 8951692), at(6071973, 9015356))};
            tris[2].edges = {ccw(at(8594480, 5852256), at(9125082, 6333624), at(7543666, 7543666)),
                             seg(at(9125082, 6333624), at(9125082, 5852256)),
                             seg(at(9125082, 5852256), at(8594480, 5852256))};
            tris[3].edges = {seg(at(8885011, 9015356), at(9125082, 9015356)),
                             seg(at(9125082, 9015356), at(9125082, 8753707)),
                             ccw(at(9125082, 8753707), at(8885011, 9015356), at(7543665, 7543669))};
            mat_cont_struc *c1 = cop_valid::contour_of(tris), *c2 = cop_valid::contour_of(tris);
            cont_op stroke;
            memset(&stroke, 0, sizeof stroke);
            stroke.shape.type = MAT_SHAPE_ARC;
            stroke.shape.s.arc.ps = {(int)(4778510 + d), (int)(7640226 - d)};
            stroke.shape.s.arc.pe = {(int)(5587213 + d), (int)(9500116 - d)};
            stroke.shape.s.arc.pc = {(int)(7543665 + d), (int)(7543665 - d)};
            stroke.shape.s.arc.flags = 0;
            stroke.shape.s.arc.w = MAT_W_MAKE(741408, MAT_CAP_SQUARE);
            stroke.op = 3;
            std::vector<cont_op> ops = {cont_shape_op(c1, 1), cont_shape_op(c2, 2), stroke,
                                        circle_op((int)(7543634 + d), (int)(5410399 - d), 750901, 1)};
            mat_cont_struc *res = nullptr;
            const int st = mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
            mat__cont_free(c1);
            mat__cont_free(c2);
            const std::string where = "prec " + std::to_string(prec) + " shift " + std::to_string(d) + "\n" +
                                      cop_valid::dump(res);
            ASSERT_EQ(st, 0) << where;
            ASSERT_NE(res, nullptr) << where;
            EXPECT_EQ(cop_valid::problems(res), "") << where;
            /* the library's own validation finds no crossing either: a host
             * checking the result with it must not be told of one */
            int num = 0;
            int *kinds = nullptr;
            shape *marks = nullptr;
            ASSERT_EQ(mat__cont_validate_control(res, 0, 0, 0, 0, 0, 0, &num, &kinds, &marks), 0) << where;
            for (int k = 0; k < num; k++)
                EXPECT_NE(kinds[k], MAT_CONT_VIOL_CROSSING)
                    << where << "crossing at " << marks[k].s.point.x << "," << marks[k].s.point.y;
            if (kinds != nullptr)
                TOV_FREE(kinds);
            if (marks != nullptr)
                TOV_FREE(marks);
            mat__cont_free(res);
        }
    }
}

/* A triangle with a region subtracted whose side runs along the line one
 * unit beside the hypotenuse (0.7 units off) and then turns away along an
 * arc: what is left is the triangle's lower part and a strip 0.7 units
 * wide along the hypotenuse.  The arc starts 0.7 units beside the
 * hypotenuse, where the library's validation took the strip for a
 * crossing; the strip goes, the rest stays.  Both precisions, as drawn and
 * mirrored in the diagonal (which turns the walk round the needle). */
TEST_F(CopDo, ANeedleNarrowerThanAUnitEndingAtAnArcGoes)
{
    using cop_valid::iedge;
    for (int prec = 0; prec < 2; prec++) {
        mat__cop_set_accuracy(prec);
        for (const bool mirrored : {false, true}) {
            auto at = [mirrored](long long x, long long y) { return mirrored ? ipt{y, x} : ipt{x, y}; };
            auto seg = [&at](long long x0, long long y0, long long x1, long long y1) {
                return iedge{at(x0, y0), at(x1, y1), false, false, {0, 0}};
            };
            /* clockwise about (60001, 30000) over its top (radius^2 5e8) */
            const iedge arc = {at(50001, 50000), at(82001, 34000), true, !mirrored, at(60001, 30000)};
            std::vector<iring> tri(1), cut(1), left(1);
            tri[0].edges = {seg(0, 100000, 100000, 100000), seg(100000, 100000, 100000, 0), seg(100000, 0, 0, 100000)};
            cut[0].edges = {seg(1, 100000, 50001, 50000),         arc,
                            seg(82001, 34000, 100010, 34000),     seg(100010, 34000, 100010, 100010),
                            seg(100010, 100010, 1, 100010),       seg(1, 100010, 1, 100000)};
            /* the exact difference, strip included */
            left[0].edges = {seg(100000, 0, 100000, 34000), seg(100000, 34000, 82001, 34000),
                             {arc.pe, arc.ps, true, mirrored, arc.pc}, seg(50001, 50000, 1, 100000),
                             seg(1, 100000, 0, 100000), seg(0, 100000, 100000, 0)};
            const double exact = fabs(cop_valid::ring_area(left[0]));
            mat_cont_struc *c1 = cop_valid::contour_of(tri), *c2 = cop_valid::contour_of(cut);
            std::vector<cont_op> ops = {cont_shape_op(c1, 1), cont_shape_op(c2, 3)};
            mat_cont_struc *res = nullptr;
            const int st = mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
            mat__cont_free(c1);
            mat__cont_free(c2);
            const std::string where =
                "prec " + std::to_string(prec) + (mirrored ? " mirrored\n" : "\n") + cop_valid::dump(res);
            ASSERT_EQ(st, 0) << where;
            ASSERT_NE(res, nullptr) << where;
            EXPECT_EQ(cop_valid::problems(res), "") << where;
            const std::vector<iring> rings = cop_valid::rings_of(res);
            ASSERT_EQ(rings.size(), 1u) << where;
            /* what goes is less than a unit wide along the 141421-unit hypotenuse */
            EXPECT_NEAR(fabs(cop_valid::ring_area(rings[0])), exact, 141421.0) << where;
            int num = 0;
            int *kinds = nullptr;
            shape *marks = nullptr;
            ASSERT_EQ(mat__cont_validate_control(res, 0, 0, 0, 0, 0, 0, &num, &kinds, &marks), 0) << where;
            for (int k = 0; k < num; k++)
                EXPECT_NE(kinds[k], MAT_CONT_VIOL_CROSSING)
                    << where << "crossing at " << marks[k].s.point.x << "," << marks[k].s.point.y;
            if (kinds != nullptr)
                TOV_FREE(kinds);
            if (marks != nullptr)
                TOV_FREE(marks);
            mat__cont_free(res);
        }
    }
}

} // namespace
