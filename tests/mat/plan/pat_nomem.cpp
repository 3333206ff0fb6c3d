/*
 * Pattern fill when memory runs out: every refused allocation comes back as
 * a status with nothing left live, and a successful fill leaves nothing
 * live once its contour shapes and arrays are released.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mat/mat_test_fixtures.h"
#include "mat/plan/mat_pat.h"
#include "support/case_count.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"
#include "tov/tov_com.h"

using refusing_manager::live;
using refusing_manager::refuse_after;

namespace {

shape pat_shape(int type, int x, int y, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = type;
    if (type == MAT_SHAPE_LINE) {
        s.s.line.seg = {{x - r, y}, {x + 3 * r, y + r}};
        s.s.line.w = MAT_W_MAKE(r / 3, 0);
    } else if (type == MAT_SHAPE_RECT) {
        s.s.rect = {{x - r, y - r}, 2 * r, r};
    } else {
        s.s.circle = {{x, y}, r};
    }
    return s;
}

shape triangle(int x, int y, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CONT;
    s.s.cont = fx_cont({fx_poly_pts({{x, y}, {x, y + r}, {x + r, y}}, true)});
    return s;
}

void release(shape *a, int n)
{
    for (int i = 0; i < n; i++)
        if (a[i].type == MAT_SHAPE_CONT)
            mat__cont_free(a[i].s.cont);
    if (a)
        tov__mem_free(a, 1, __FILE__, __LINE__);
}

int fill_once(const mat_cont_struc *c, const pat *p, const pat_const *pc)
{
    shape *fill = (shape *)(uintptr_t)0x55, *border = (shape *)(uintptr_t)0x55;
    int nf = -1, nb = -1;
    const int st = mat__pat(c, p, pc, &fill, &nf, &border, &nb, nullptr);
    if (st == 0) {
        release(fill, nf);
        release(border, nb);
    } else {
        EXPECT_EQ(fill, (shape *)(uintptr_t)0x55);
        EXPECT_EQ(nf, -1);
    }
    return st;
}

TEST(PatNoMem, EveryRefusalIsAStatusWithNothingLeaked)
{
    refusing_manager::install();
    log_recorder::install();
    /* Ten islands with a hole each, a pattern with a contour shape. */
    std::vector<mat_cont_struc *> polys;
    for (int k = 0; k < 10; k++) {
        const int x = (k % 5) * 5000, y = (k / 5) * 5000;
        polys.push_back(fx_rect(x, y, x + 3000, y + 3000, true));
        polys.push_back(fx_rect(x + 1000, y + 1000, x + 1800, y + 1600, false));
    }
    mat_cont_struc *many = fx_cont(polys);
    std::vector<shape> shapes = {pat_shape(MAT_SHAPE_CIRCLE, 150, 150, 150), pat_shape(MAT_SHAPE_RECT, 900, 700, 200),
                                 pat_shape(MAT_SHAPE_LINE, 1500, 2900, 150), triangle(2800, 1200, 500),
                                 pat_shape(MAT_SHAPE_CIRCLE, 3200, 3200, 100)};
    pat p = {shapes.data(), (int)shapes.size(), 4000, 4000};
    pat_const pc;
    memset(&pc, 0, sizeof pc);
    pc.cont_margin = 1000;
    pc.island_margin = 1200;
    pc.cont_frame = 300;
    pc.island_frame = 200;
    pc.keep_partial = 1;
    /* A first call of each kind sets up the engines' lasting tables. */
    pc.cut_border = 1;
    ASSERT_EQ(fill_once(many, &p, &pc), 0);
    pc.cut_border = 0;
    int before = live;
    ASSERT_EQ(fill_once(many, &p, &pc), 0);
    EXPECT_EQ(live, before);
    pc.cut_border = 1;
    ASSERT_EQ(fill_once(many, &p, &pc), 0);
    EXPECT_EQ(live, before);

    /* A fine pattern of contour shapes, grouped. */
    mat_cont_struc *one = fx_cont({fx_rect(0, 0, 3000, 3000, true)});
    std::vector<shape> fine = {triangle(0, 0, 10), triangle(3090, 3090, 10)};
    pat pf = {fine.data(), 2, 30, 30};
    pat_const pg;
    memset(&pg, 0, sizeof pg);
    pg.cont_margin = pg.island_margin = 1000;
    pg.keep_partial = 1;
    before = live;
    ASSERT_EQ(fill_once(one, &pf, &pg), 0);
    EXPECT_EQ(live, before);

    /* Each refusal in turn, on two islands. */
    mat_cont_struc *two = fx_cont({fx_rect(0, 0, 3000, 3000, true), fx_rect(1000, 1000, 1800, 1600, false),
                                   fx_rect(5000, 0, 8000, 3000, true)});
    /* The same pattern shrunk to a 900-unit pitch takes the cell bitmap. */
    std::vector<shape> small = {pat_shape(MAT_SHAPE_CIRCLE, 100, 100, 100), pat_shape(MAT_SHAPE_RECT, 400, 300, 100),
                                pat_shape(MAT_SHAPE_LINE, 150, 600, 60), triangle(600, 100, 200)};
    pat ps = {small.data(), (int)small.size(), 900, 900};
    ASSERT_EQ(fill_once(two, &ps, &pc), 0); /* the bitmap's lasting tables */
    const int stride = test_case_count(1, 7);
    for (int cut = 0; cut < 3; cut++) {
        const pat *pp = cut < 2 ? &p : &ps;
        pc.cut_border = (char)(cut & 1);
        bool done = false;
        for (int k = 0; k < 20000 && !done; k += stride) {
            before = live;
            refuse_after = k;
            const int st = fill_once(two, pp, &pc);
            done = refuse_after >= 0; /* the refusal was never reached */
            refuse_after = -1;
            if (done) {
                EXPECT_EQ(st, 0);
            }
            /* a refusal may make a callee give back a work cache it keeps */
            EXPECT_LE(live, before) << "cut " << cut << " k " << k << " status " << st;
        }
        EXPECT_TRUE(done);
    }
    mat__cont_free(two);
    mat__cont_free(one);
    mat__cont_free(many);
    for (shape &s : shapes)
        if (s.type == MAT_SHAPE_CONT)
            mat__cont_free(s.s.cont);
    for (shape &s : fine)
        mat__cont_free(s.s.cont);
    mat__cont_free(small[3].s.cont);
}

bool pat_stop = false;
void pat_progress(const char *frame, int, unsigned char, double, double, const char *, unsigned char, unsigned char,
                  unsigned char, unsigned char *stop)
{
    if (stop && pat_stop && frame && strcmp(frame, "Decompose-Main") == 0)
        *stop = 1;
}

/* A stop asked in the decomposition: the frame strips end the fill with
 * the decomposition's cancel status, the cut with a failed check; nothing
 * is handed out or left live. */
TEST(PatNoMem, StopInTheDecomposition)
{
    refusing_manager::install();
    log_recorder::install();
    ASSERT_EQ(tov__com_progress_init(pat_progress, 0, 0, 1, 1, 100), 0);
    mat_cont_struc *c = fx_cont({fx_rect(0, 0, 3000, 3000, true), fx_rect(1000, 1000, 1800, 1600, false)});
    std::vector<shape> shapes = {pat_shape(MAT_SHAPE_CIRCLE, 150, 150, 150), pat_shape(MAT_SHAPE_RECT, 900, 700, 200),
                                 pat_shape(MAT_SHAPE_CIRCLE, 3200, 3200, 100)};
    pat p = {shapes.data(), (int)shapes.size(), 4000, 4000};
    pat_const pc;
    memset(&pc, 0, sizeof pc);
    pc.cont_margin = pc.island_margin = 1000;
    pc.cont_frame = 300;
    ASSERT_EQ(fill_once(c, &p, &pc), 0);
    const int before = live;
    pat_stop = true;
    EXPECT_EQ(fill_once(c, &p, &pc), 22004);
    tov__com_progress_unwind(0);
    pc.cont_frame = 0;
    pc.cut_border = 1;
    EXPECT_EQ(fill_once(c, &p, &pc), MAT_PAT_ERR_CHECK);
    tov__com_progress_unwind(0);
    pat_stop = false;
    EXPECT_EQ(live, before);
    mat__cont_free(c);
}

} // namespace
