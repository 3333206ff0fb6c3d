/*
 * Damaged records of the geometry that a host owns and passes back in --
 * intersection-point lists, free-standing polygons, polygon lists and
 * contours -- through every function that takes them: each answers a status
 * and one assertion record, writes nothing, and leaves every tracked block
 * sound.  A seeded random mix of damaged and valid calls is checked against
 * plain models: the points appended to a list, a polygon's vertices and its
 * shoelace area, a contour's polygons.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/mat_test_fixtures.h"
#include "mat/mat_test_log.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_mem.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitized builds run a tenth of the rounds because each one costs far more there. The closing
// check on refused calls divides this same constant by 40, so its bound follows along: 100 here,
// 1000 in the plain build.
const int k_random_rounds = 4000;
#else
const int k_random_rounds = 40000;
#endif

// Counts the tracked blocks before a test body and compares after it. A test here therefore has to
// release what it made and undo its damage before freeing, since a block lost behind a damaged
// record fails the test in TearDown.
class DamagedGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        /* Work lists of the modules are made on first use and kept by the
         * thread: make them before counting. */
        ip warm;
        memset(&warm, 0, sizeof warm);
        mat__int_construct(&warm, 2);
        // Two half circles of radius 10 about (0, 0) and (5, 0), stroked, so their outlines meet
        // near (2.5, 9.7). The warm-up call has to find real crossings to reach the work lists.
        // Its status is not looked at, because only the side effect matters.
        const mat_arc t1 = {{10, 0}, {-10, 0}, {0, 0}, 0, MAT_W_MAKE(2, MAT_CAP_ROUND)};
        const mat_arc t2 = {{15, 0}, {-5, 0}, {5, 0}, 0, MAT_W_MAKE(2, MAT_CAP_ROUND)};
        mat_int_arc2arc(&t1, &t2, &warm, 0);
        mat__int_destruct(&warm);
        log_clear();
        // Taken last, after the warm list is gone, so that the blocks the thread keeps belong to
        // the baseline and are not reported as leaks.
        blocks_before = live_blocks();
    }
    void TearDown() override
    {
        // Equality catches both directions: more blocks mean a leak, fewer mean that something
        // from before the test was released.
        EXPECT_EQ(live_blocks(), blocks_before) << "leaked blocks";
        EXPECT_EQ(tov__mem_validate(), 0);
        log_clear();
    }
    int blocks_before = 0;
};

/* A refusal: a non-zero status and one assertion record.  At the door of
 * the function itself that is the only record; where the refusal comes
 * from a callee (or from the module's inner step, which its entry traces)
 * the frame adds its status trace (`traced`).  The memory tracker must find every block sound (asked after
 * counting: the validation writes records of its own). */
void expect_refused(int status, const std::string &what, bool traced = false)
{
    // Judges the log as it stands since the caller's last log_clear, so callers clear it just
    // before the damaged call. It empties the log again on the way out, which lets the next case
    // start from zero records.
    EXPECT_NE(status, 0) << what;
    EXPECT_EQ(log_recorder::count_type("INTERNAL"), 1) << what;
    // With a trace expected, the total number of records is left open and only the single INTERNAL
    // record is pinned. Without one, a second record of whatever type fails the case.
    if (!traced) {
        EXPECT_EQ(log_records().size(), 1u) << what;
    }
    EXPECT_EQ(tov__mem_validate(), 0) << what;
    log_clear();
}

/* ---- intersection-point lists ------------------------------------------ */

struct IpDamage {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The spare
    // arrays that one entry needs are handed in as parameters instead.
    void (*apply)(ip *l, point *other_pt, dpt *other_dpt);
};

// Each entry breaks the agreement between count, room, arrays and magic. They change only the list
// structure itself and never the points, so restoring a saved copy of the structure repairs any of
// them.
const IpDamage k_ip_damage[] = {
    {"negative num", [](ip *l, point *, dpt *) { l->num = -1; }},
    {"most negative num", [](ip *l, point *, dpt *) { l->num = INT_MIN; }},
    {"num past the room", [](ip *l, point *, dpt *) { l->num = l->num_alloc + 1; }},
    {"negative room",
     [](ip *l, point *, dpt *) {
         // The count goes to 0 so that the negative room is the only thing wrong. Had num stayed
         // at 2, a plain comparison of num with num_alloc would already refuse the list and the
         // room's own sign would go untested.
         l->num = 0;
         l->num_alloc = -3;
     }},
    {"room claimed, no integer points", [](ip *l, point *, dpt *) { l->pt = nullptr; }},
    {"room claimed, no double points", [](ip *l, point *, dpt *) { l->dpt = nullptr; }},
    {"room claimed, small pointer", [](ip *l, point *, dpt *) { l->pt = (point *)24; }},
    {"arrays without room",
     [](ip *l, point *p, dpt *d) {
         // The pointers stored here are real blocks owned by the test, and the list's own arrays
         // stay reachable through the copy the caller saved before the damage.
         l->num = 0;
         l->num_alloc = 0;
         l->pt = p;
         l->dpt = d;
     }},
    {"no magic", [](ip *l, point *, dpt *) { l->magic = 0; }},
};

using ip_call = std::function<int(ip *)>;

/* Every routine that writes a list, on inputs that meet (so each would
 * append points if it wrote at all). */
std::vector<std::pair<std::string, ip_call>> ip_writers()
{
    // The operands are static because the lambdas capture nothing and run after this function has
    // returned. Automatic variables could neither be named in them nor still exist by then. The
    // two diagonals s1 and s2 cross at (0, 0).
    static const mat_seg s1 = {{-20, -20}, {20, 20}}, s2 = {{-20, 20}, {20, -20}}, sh = {{-20, 0}, {20, 0}};
    static const mat_circle c1 = {{0, 0}, 10}, c2 = {{5, 0}, 10};
    // a1 is the upper half of the circle of radius 10 about the origin. a2 is centred at (5, 0)
    // with radius sqrt(125), and its end (0, 10) lies on a1, so the pair meets exactly there.
    static const mat_curve a1 = {{10, 0}, {-10, 0}, {0, 0}, 0}, a2 = {{0, -10}, {0, 10}, {5, 0}, 0};
    static const dseg d1 = {{-20, -20}, {20, 20}}, d2 = {{-20, 20}, {20, -20}};
    static const dcircle dc1 = {{0, 0}, 10}, dc2 = {{5, 0}, 10};
    static const dcurve da1 = {{10, 0}, {-10, 0}, {0, 0}, 0}, da2 = {{0, -10}, {0, 10}, {5, 0}, 0};
    // The first rectangle spans 0 to 10 on both axes and the second 5 to 15, so their borders
    // cross at (10, 5) and (5, 10).
    static const mat_rect r1 = {{0, 0}, 10, 10}, r2 = {{5, 5}, 10, 10};
    static const mat_square q1 = {{0, 0}, 5}, q2 = {{5, 5}, 5};
    static const mat_arc t1 = {{10, 0}, {-10, 0}, {0, 0}, 0, MAT_W_MAKE(2, MAT_CAP_ROUND)};
    static const mat_arc t2 = {{15, 0}, {-5, 0}, {5, 0}, 0, MAT_W_MAKE(2, MAT_CAP_ROUND)};
    return {
        {"append step", [](ip *l) { return MAT_INT_ADD_POINT(l, 1, 2, 1.0, 2.0); }},
        {"seg2seg", [](ip *l) { return mat__int_seg2seg(&s1, &s2, l, 0); }},
        {"seg2seg appending", [](ip *l) { return mat__int_seg2seg(&s1, &s2, l, 1); }},
        {"seg2circle", [](ip *l) { return mat__int_seg2circle(&sh, &c1, l, 0); }},
        {"virt_seg2circle",
         [](ip *l) {
             // Works on a copy because sh is shared with other entries. The comparison runs for
             // sound and damaged lists alike: whatever the routine does with the segment on its
             // way, the caller must get it back unchanged.
             mat_seg s = sh;
             int st = mat__int_virt_seg2circle(&s, &c1, l, 0);
             EXPECT_EQ(memcmp(&s, &sh, sizeof s), 0) << "the caller's segment";
             return st;
         }},
        {"seg2curve", [](ip *l) { return mat__int_seg2curve(&sh, &a1, l, 0); }},
        {"circle2circle", [](ip *l) { return mat__int_circle2circle(&c1, &c2, l, 0); }},
        {"circle2curve", [](ip *l) { return mat__int_circle2curve(&c2, &a1, l, 0); }},
        {"curve2curve", [](ip *l) { return mat__int_curve2curve(&a1, &a2, l, 0); }},
        {"virt_seg2seg",
         [](ip *l) {
             // Both flags start at 7, so a refused call can be seen to have left them alone (7 + 7
             // = 14). A successful call may set them, hence the check only on a non-zero status.
             char v1 = 7, v2 = 7;
             int st = mat__int_virt_seg2seg(&s1, &s2, l, 0, &v1, &v2);
             if (st != 0) {
                 EXPECT_EQ(v1 + v2, 14) << "the caller's flags";
             }
             return st;
         }},
        {"seg2curve_round", [](ip *l) { return mat_int_seg2curve_round(&sh, &a1, l, 0); }},
        {"curve2curve_round", [](ip *l) { return mat_int_curve2curve_round(&a1, &a2, l, 0); }},
        {"rect2rect", [](ip *l) { return mat_int_rect2rect(&r1, &r2, l, 0); }},
        {"square2square", [](ip *l) { return mat_int_square2square(&q1, &q2, l, 0); }},
        {"square2rect", [](ip *l) { return mat_int_square2rect(&q1, &r2, l, 0); }},
        {"arc2arc", [](ip *l) { return mat_int_arc2arc(&t1, &t2, l, 0); }},
        {"dseg2dseg", [](ip *l) { return mat__int_dseg2dseg(&d1, &d2, l, 0); }},
        {"dseg2dcircle", [](ip *l) { return mat__int_dseg2dcircle(&d1, &dc1, l, 0); }},
        {"dseg2dcurve", [](ip *l) { return mat__int_dseg2dcurve(&d1, &da1, l, 0); }},
        {"dcircle2dcircle", [](ip *l) { return mat__int_dcircle2dcircle(&dc1, &dc2, l, 0); }},
        {"dcircle2dcircle_tol", [](ip *l) { return mat__int_dcircle2dcircle_tol(&dc1, &dc2, l, 0, 0.5); }},
        {"dcurve2dcircle", [](ip *l) { return mat__int_dcurve2dcircle(&da1, &dc2, l, 0); }},
        {"dcurve2dcurve", [](ip *l) { return mat__int_dcurve2dcurve(&da1, &da2, l, 0); }},
        {"doutline2doutline",
         [](ip *l) {
             // The outlines are zeroed first so that their s members are null if a build step
             // fails, which lets the cleanup below test the pointers. A failed build also skips
             // the intersection and its status is returned.
             doutline o1, o2;
             memset(&o1, 0, sizeof o1);
             memset(&o2, 0, sizeof o2);
             int st = mat__trans_arc_doutline(&t1, &o1);
             if (st == 0)
                 st = mat__trans_arc_doutline(&t2, &o2);
             log_clear(); /* the outlines are sound: only the list is damaged */
             if (st == 0)
                 st = mat_int_doutline2doutline(l, &o1, &o2);
             // The piece arrays belong to this lambda and are released whether or not the list was
             // refused. It runs once per damage, so a missed free would add up in the fixture's
             // block count.
             if (o1.s)
                 TOV_FREE(o1.s);
             if (o2.s)
                 TOV_FREE(o2.s);
             return st;
         }},
    };
}

// Pairs each writer with each damage. A writer first runs on a sound list, which proves that its
// inputs produce points and a silent log, and then gets a fresh list for each damage, so no case
// inherits state from another.
TEST_F(DamagedGeometryTest, IntersectionListsAreRefusedAtTheDoor)
{
    point *other_pt = (point *)TOV_MALLOC(4 * sizeof(point));
    dpt *other_dpt = (dpt *)TOV_MALLOC(4 * sizeof(dpt));
    for (const auto &w : ip_writers()) {
        /* Sound, the routine finds points. */
        ip sound;
        memset(&sound, 0, sizeof sound);
        ASSERT_EQ(mat__int_construct(&sound, 4), 0);
        log_clear();
        ASSERT_EQ(w.second(&sound), 0) << w.first;
        // Guards the meaning of the cases that follow: if the inputs did not meet, a damaged list
        // left unwritten would prove nothing.
        EXPECT_GT(sound.num, 0) << w.first;
        EXPECT_TRUE(log_records().empty()) << w.first;
        ASSERT_EQ(mat__int_destruct(&sound), 0);

        for (const IpDamage &d : k_ip_damage) {
            const std::string what = w.first + ": " + d.name;
            ip l;
            memset(&l, 0, sizeof l);
            ASSERT_EQ(mat__int_construct(&l, 4), 0);
            // Two recognisable points and a non-zero tangent make a reset visible. Most writers
            // are called with append 0, so clearing the list before checking it would change num
            // or tangent and fail the comparison below.
            l.num = 2;
            l.pt[0] = {11, 12};
            l.pt[1] = {13, 14};
            l.dpt[0] = {11.5, 12.5};
            l.dpt[1] = {13.5, 14.5};
            l.tangent = 3;
            // A shallow copy: it shares the arrays with l. It serves to look at the points even
            // when the damage has replaced l's pointers, and to put the structure back afterwards.
            const ip kept = l;
            d.apply(&l, other_pt, other_dpt);
            // The reference is the damaged state, not the sound one, since a refusal may not
            // repair the list either.
            const ip before = l;
            log_clear();
            expect_refused(w.second(&l), what);
            EXPECT_EQ(memcmp(&l, &before, sizeof l), 0) << what;
            EXPECT_TRUE(kept.pt[0].x == 11 && kept.pt[1].y == 14 && kept.dpt[1].x == 13.5) << what;
            // The sound structure goes back before the destructor runs. With the damaged one the
            // destructor would face a wrong magic, count or pointer, and the two arrays could be
            // lost.
            l = kept;
            ASSERT_EQ(mat__int_destruct(&l), 0);
        }
    }
    TOV_FREE(other_pt);
    TOV_FREE(other_dpt);
}

/* ---- free-standing polygons -------------------------------------------- */

struct PolyDamage {
    const char *name;
    // Only the first record is changed, in nedge or nalloc, so saving and restoring that one
    // record is enough to repair a polygon.
    void (*apply)(mat_cont_struc *p);
};

// A polygon takes nedge + 2 records: its header, its limits and its edges. With nalloc 6, nedge
// becomes 5 and would need 7. The values at the ends of the int range matter because nedge + 2 or
// nalloc - 2 no longer fits an int, so a careless bound check could wrap and let them through.
const PolyDamage k_poly_damage[] = {
    {"negative nedge", [](mat_cont_struc *p) { p->e.poly.nedge = -1; }},
    {"most negative nedge", [](mat_cont_struc *p) { p->e.poly.nedge = INT_MIN; }},
    {"run past the records", [](mat_cont_struc *p) { p->e.poly.nedge = p->e.poly.nalloc - 1; }},
    {"nedge at INT_MAX", [](mat_cont_struc *p) { p->e.poly.nedge = INT_MAX; }},
    {"no records", [](mat_cont_struc *p) { p->e.poly.nalloc = 0; }},
    {"negative records", [](mat_cont_struc *p) { p->e.poly.nalloc = INT_MIN; }},
};

using poly_call = std::function<int(mat_cont_struc **)>;

/* Every function that reads or writes a polygon's run, with `traced` set
 * where the refusal comes from a callee. */
struct PolyReader {
    std::string name;
    // Takes the address of the caller's pointer because the functions that add edges or simplify
    // may replace the block. The test can then check that a refused call left the pointer itself
    // alone too.
    poly_call fn;
    bool traced;
};

std::vector<PolyReader> poly_readers()
{
    // Static so that the captureless lambdas can reach the records after the function returns.
    // They are refilled on each call of poly_readers and only copied from later.
    static mat_cont_struc edge_recs[2];
    memset(edge_recs, 0, sizeof edge_recs);
    MAT_REC_SET_TYPE(&edge_recs[0], MAT_CONT_TYPE_SEG);
    MAT_REC_SET_TYPE(&edge_recs[1], MAT_CONT_TYPE_SEG);
    edge_recs[0].e.seg.ps = {50, 50};
    edge_recs[1].e.seg.ps = {60, 50};
    return {
        {"get_nedges", [](mat_cont_struc **p) { int n; return mat__poly_get_nedges(*p, &n); }, false},
        {"get_edge", [](mat_cont_struc **p) { mat_cont_struc *e; return mat__poly_get_edge(*p, 0, &e); }, false},
        {"add_edges",
         [](mat_cont_struc **p) {
             // The callee gets a fresh copy each time, so anything it does to the edges it is
             // given cannot carry over into the next damage case.
             mat_cont_struc e[2];
             memcpy(e, edge_recs, sizeof e);
             return mat__poly_add_edges(p, e, 2);
         },
         false},
        {"add_edges_round",
         [](mat_cont_struc **p) {
             mat_cont_struc e[2];
             memcpy(e, edge_recs, sizeof e);
             return mat__poly_add_edges_round(p, e, 1, 1, 2);
         },
         false},
        {"add_mat_shapes",
         [](mat_cont_struc **p) {
             shape s;
             memset(&s, 0, sizeof s);
             s.type = MAT_SHAPE_SEG;
             s.s.seg = {{50, 50}, {70, 50}};
             return mat__poly_add_mat_shapes(p, &s, 1);
         },
         false},
        {"close", [](mat_cont_struc **p) { return mat__poly_close(*p); }, false},
        {"close_round", [](mat_cont_struc **p) { return mat__poly_close_round(*p, 0); }, false},
        {"join_ends", [](mat_cont_struc **p) { return mat__poly_join_ends(*p); }, false},
        {"calc_area", [](mat_cont_struc **p) { double a; return mat__poly_calc_area(*p, &a); }, false},
        {"change_dir", [](mat_cont_struc **p) { return mat__poly_change_dir(*p); }, false},
        {"recalc_limits", [](mat_cont_struc **p) { return mat__poly_recalc_limits(*p); }, false},
        {"simplify", [](mat_cont_struc **p) { return mat__poly_simplify(p); }, false},
        {"simplify_and_smoothen",
         [](mat_cont_struc **p) { return mat__poly_simplify_and_smoothen(p, 2540, 100, 100000, 0); }, false},
        {"short_edge_marks",
         [](mat_cont_struc **p) {
             // Nothing here frees the list's array. A refused call should have added no marks, and
             // a tracked array left behind would appear in the fixture's block count.
             mat_cont_violation_list v = {nullptr, 0, 0};
             return mat__poly_short_edge_marks(*p, 0, 1000000, &v);
         },
         false},
        {"narrow_edge_marks",
         [](mat_cont_struc **p) {
             mat_cont_violation_list v = {nullptr, 0, 0};
             return mat__poly_narrow_edge_marks(*p, 0, 1000000, 1000000, &v);
         },
         false},
        {"gui_array",
         [](mat_cont_struc **p) {
             point *pts = nullptr;
             int n = 0, alloc = 0;
             int st = mat__poly_gui_array(*p, 0, nullptr, 1.0, &pts, &n, &alloc);
             // The refusal comes from a callee here, so the array may already exist when the
             // status returns. It is released in that case, and a null pointer is left alone.
             if (pts != nullptr)
                 TOV_FREE(pts);
             return st;
         },
         true},
        {"gui_arraylim",
         [](mat_cont_struc **p) {
             point *pts = nullptr;
             int n = 0, alloc = 0;
             limits vis = {-100, -100, 100, 100};
             int st = mat__poly_gui_arraylim(*p, 1, nullptr, &vis, 1.0, &pts, &n, &alloc);
             if (pts != nullptr)
                 TOV_FREE(pts);
             return st;
         },
         true},
        {"cont2simple",
         [](mat_cont_struc **p) {
             mat_point_list simple = {nullptr, 0};
             int st = mat__poly_cont2simple(*p, &simple);
             // Checked inside the call because the output is local to the lambda: a refused
             // conversion must not hand out a list that the caller would then have to free.
             EXPECT_EQ(simple.p, nullptr);
             return st;
         },
         true},
        {"break_curves",
         [](mat_cont_struc **p) {
             mat_cont_struc *q = nullptr;
             int st = mat__poly_break_curves(*p, 1.0, &q);
             EXPECT_EQ(q, nullptr);
             return st;
         },
         false},
        {"point_in_cont_poly",
         [](mat_cont_struc **p) {
             point q = {5, 5};
             int in;
             return mat__query_point_in_cont_poly(*p, &q, &in);
         },
         false},
        {"point_in_cont",
         [](mat_cont_struc **p) {
             point q = {5, 5};
             int in;
             return mat__query_point_in_cont(*p, &q, &in);
         },
         true},
        {"cont_dup",
         [](mat_cont_struc **p) {
             mat_cont_struc *d = nullptr;
             int st = mat__cont_dup(*p, &d);
             EXPECT_EQ(d, nullptr);
             return st;
         },
         false},
        {"cont_get_nrec", [](mat_cont_struc **p) { int n; return mat__cont_get_nrec(*p, &n); }, false},
        {"cont_get_sorted_poly",
         [](mat_cont_struc **p) {
             mat_cont_poly_entry *l = nullptr;
             int n;
             return mat__cont_get_sorted_poly(*p, &l, &n);
         },
         false},
        {"cont_count_poly", [](mat_cont_struc **p) { int n; return mat__cont_count_poly(*p, &n); }, false},
        {"cont_get_poly", [](mat_cont_struc **p) { mat_cont_struc *q; return mat__cont_get_poly(*p, 0, &q); }, false},
        {"cont_get_first_poly",
         [](mat_cont_struc **p) { mat_cont_struc *q; return mat__cont_get_first_poly(*p, &q); }, false},
        {"cont_get_next_poly",
         [](mat_cont_struc **p) {
             mat_cont_struc *q;
             int i = 0;
             return mat__cont_get_next_poly(*p, &i, &q);
         },
         false},
        {"cont_get_next_edge",
         [](mat_cont_struc **p) {
             mat_cont_struc e;
             int i = 0;
             return mat__cont_get_next_edge(*p, &i, &e);
         },
         false},
        {"cont_get_next_point",
         [](mat_cont_struc **p) {
             point q;
             int i = 0;
             return mat__cont_get_next_point(*p, &i, &q);
         },
         false},
        {"cont_edges2shapes",
         [](mat_cont_struc **p) {
             shape *s = nullptr;
             int n;
             return mat__cont_edges2shapes(*p, 10, &s, &n);
         },
         false},
        {"cont_holes_isls", [](mat_cont_struc **p) { int a, b, c; return mat__cont_holes_isls(*p, &a, &b, &c); }, false},
        {"cont_calc_area", [](mat_cont_struc **p) { double a; return mat__cont_calc_area(*p, &a); }, false},
        {"cont_compare",
         [](mat_cont_struc **p) {
             // The same damaged record stands on both sides. Comparing it with itself must still
             // be refused, not answered as equal on the strength of the pointers alone.
             char eq;
             return mat__cont_compare(*p, *p, 0.0, &eq);
         },
         false},
        {"cont_get_type", [](mat_cont_struc **p) { int t; return mat__cont_get_type(*p, &t); }, false},
        {"cont_add_phys_poly",
         [](mat_cont_struc **p) {
             mat_cont_struc *c = nullptr;
             mat__cont_create(2, &c);
             // Creating the target is only preparation, so its records are dropped and the count
             // afterwards belongs to the addition alone.
             log_clear();
             int st = mat__cont_add_phys_poly(*p, &c);
             // An empty contour holds the header and limits records, hence 2. A higher count would
             // mean that part of the damaged polygon had been taken in.
             EXPECT_EQ(c[0].e.hdr.nrec, 2);
             mat__cont_free(c);
             return st;
         },
         false},
    };
}

// Runs each function against each header damage on a newly built rectangle. It then compares the
// pointer, the damaged header and the five records behind it, so a partial write by a refused call
// is noticed wherever it lands in the block.
TEST_F(DamagedGeometryTest, PolygonRunsAreRefusedAtTheDoor)
{
    for (const PolyReader &r : poly_readers()) {
        for (const PolyDamage &d : k_poly_damage) {
            const std::string what = r.name + ": " + d.name;
            /* A closed rectangle of 4 edges in 6 records: nothing spare, so
             * any run past the records leaves the block. */
            mat_cont_struc *p = fx_rect(0, 0, 10, 10, true);
            // The six records are the header, the limits and four edges. The copy is taken before
            // the damage and serves both as reference for the edges and as source for the repair.
            std::vector<mat_cont_struc> records(p, p + 6);
            d.apply(p);
            const mat_cont_struc header = p[0];
            mat_cont_struc *p_before = p;
            log_clear();
            expect_refused(r.fn(&p), what, r.traced);
            EXPECT_EQ(p, p_before) << what;
            EXPECT_EQ(memcmp(&p[0], &header, sizeof header), 0) << what;
            EXPECT_EQ(memcmp(&p[1], &records[1], 5 * sizeof(mat_cont_struc)), 0) << what;
            // The true header goes back before the free, so the release works on a sound polygon.
            p[0] = records[0];
            mat__cont_free(p);
        }
    }
}

/* Polygon lists: the counts the list walks by. */
TEST_F(DamagedGeometryTest, PolygonListsAreRefusedAtTheDoor)
{
    const struct {
        const char *name;
        void (*apply)(poly_list *l);
    } damage[] = {
        {"negative num", [](poly_list *l) { l->num = -1; }},
        {"num past the room", [](poly_list *l) { l->num = l->num_alloc + 5; }},
        {"room claimed, no array", [](poly_list *l) { l->polys = nullptr; }},
        {"negative room",
         [](poly_list *l) {
             l->num = 0;
             l->num_alloc = -1;
         }},
    };
    // The function pointers share one signature so that a single loop can drive the three calls,
    // and truncate and free just ignore the element. Truncating to 0 and freeing would both change
    // a sound list, so an unchanged list shows that neither began its work.
    const struct {
        const char *name;
        int (*fn)(poly_list *l, mat_cont_struc *element);
    } calls[] = {
        {"add", [](poly_list *l, mat_cont_struc *e) { return mat__poly_list_add(l, e); }},
        {"truncate", [](poly_list *l, mat_cont_struc *) { return mat__poly_list_truncate(0, l); }},
        {"free", [](poly_list *l, mat_cont_struc *) { return mat__poly_list_free(l, 1); }},
    };
    for (const auto &d : damage) {
        for (const auto &c : calls) {
            const std::string what = std::string(c.name) + ": " + d.name;
            poly_list l;
            memset(&l, 0, sizeof l);
            // The list takes over the rectangles passed here: no pointer to them is kept, and the
            // mat__poly_list_free that closes the case has to release them for the block count to
            // balance.
            ASSERT_EQ(mat__poly_list_add(&l, fx_rect(0, 0, 5, 5, true)), 0);
            ASSERT_EQ(mat__poly_list_add(&l, fx_rect(0, 0, 6, 6, true)), 0);
            const poly_list sound = l;
            // This polygon stays with the test, because an addition that was refused must not take
            // it over. It is therefore freed below after each of the calls, including the two that
            // never look at it.
            mat_cont_struc *element = fx_rect(0, 0, 7, 7, true);
            d.apply(&l);
            const poly_list before = l;
            log_clear();
            expect_refused(c.fn(&l, element), what);
            EXPECT_EQ(memcmp(&l, &before, sizeof l), 0) << what;
            // Gives the list back its real count and array. Only then can the final free reach the
            // two rectangles.
            l = sound;
            mat__cont_free(element);
            ASSERT_EQ(mat__poly_list_free(&l, 1), 0) << what;
        }
    }
}

/* ---- contours ------------------------------------------------------------- */

TEST_F(DamagedGeometryTest, ContourCountsAreRefusedAtTheDoor)
{
    /* [HDR][LIM] island at 2 (4 edges), hole at 8 (4 edges): nrec 14. */
    struct Damage {
        const char *name;
        void (*apply)(mat_cont_struc *c);
        // Pairs with walks_runs in the call table: run damage is tried only on calls that step by
        // nedge, while damaged header counts are tried on all of them.
        bool counts; /* the header's counts (else a polygon's run) */
    };
    const Damage damage[] = {
        {"nrec 1", [](mat_cont_struc *c) { c->e.hdr.nrec = 1; }, true},
        {"negative nrec", [](mat_cont_struc *c) { c->e.hdr.nrec = -7; }, true},
        {"nrec past nalloc", [](mat_cont_struc *c) { c->e.hdr.nrec = c->e.hdr.nalloc + 1; }, true},
        {"nrec at INT_MAX", [](mat_cont_struc *c) { c->e.hdr.nrec = INT_MAX; }, true},
        {"negative nalloc", [](mat_cont_struc *c) { c->e.hdr.nalloc = -1; }, true},
        /* both polygons' runs: every walk meets a damaged one first */
        {"runs past nrec",
         [](mat_cont_struc *c) {
             // Each run ends exactly one record too far. The island at 2 with 11 edges needs 2 +
             // 11 + 2 = 15 records, the hole at 8 with 5 edges needs 8 + 5 + 2 = 15, and the
             // contour has 14.
             c[2].e.poly.nedge = 11;
             c[8].e.poly.nedge = 5;
         },
         false},
        {"runs at INT_MAX",
         [](mat_cont_struc *c) {
             // Adding the record offset to such a run overflows an int, so the bound has to be
             // tested without forming the sum first.
             c[2].e.poly.nedge = INT_MAX;
             c[8].e.poly.nedge = INT_MAX;
         },
         false},
        {"negative runs",
         [](mat_cont_struc *c) {
             // With -2 edges the step to the next polygon is 2 - 2 + 2 = 2, the same index again,
             // so a walk that trusted it would never end. INT_MIN would send the step far in front
             // of the records.
             c[2].e.poly.nedge = -2;
             c[8].e.poly.nedge = INT_MIN;
         },
         false},
    };
    using cont_call = std::function<int(mat_cont_struc **)>;
    const struct {
        const char *name;
        cont_call fn;
        bool walks_runs; /* steps from polygon to polygon or hands one out */
    } calls[] = {
        {"dup", [](mat_cont_struc **c) { mat_cont_struc *d = nullptr; return mat__cont_dup(*c, &d); }, false},
        {"get_nrec", [](mat_cont_struc **c) { int n; return mat__cont_get_nrec(*c, &n); }, false},
        {"get_sorted_poly",
         [](mat_cont_struc **c) {
             mat_cont_poly_entry *l = nullptr;
             int n;
             int st = mat__cont_get_sorted_poly(*c, &l, &n);
             EXPECT_EQ(l, nullptr);
             return st;
         },
         true},
        {"count_poly", [](mat_cont_struc **c) { int n; return mat__cont_count_poly(*c, &n); }, true},
        {"get_poly", [](mat_cont_struc **c) { mat_cont_struc *p = nullptr; return mat__cont_get_poly(*c, 8, &p); }, true},
        {"get_first_poly", [](mat_cont_struc **c) { mat_cont_struc *p; return mat__cont_get_first_poly(*c, &p); }, true},
        {"get_next_poly",
         [](mat_cont_struc **c) {
             mat_cont_struc *p = nullptr;
             int i = 0, st = 0;
             // A sound contour yields its island, its hole and then the end, so three calls cover
             // the whole walk. The loop stops at the first refusal, since another call would log a
             // second record.
             for (int k = 0; k < 3 && st == 0; k++)
                 st = mat__cont_get_next_poly(*c, &i, &p);
             return st;
         },
         true},
        {"get_next_edge",
         [](mat_cont_struc **c) {
             mat_cont_struc e;
             int i = 0;
             return mat__cont_get_next_edge(*c, &i, &e);
         },
         false},
        {"get_next_point",
         [](mat_cont_struc **c) {
             point q;
             int i = 0;
             return mat__cont_get_next_point(*c, &i, &q);
         },
         false},
        {"edges2shapes", [](mat_cont_struc **c) { shape *s = nullptr; int n; return mat__cont_edges2shapes(*c, 0, &s, &n); }, false},
        {"holes_isls", [](mat_cont_struc **c) { int a, b, e; return mat__cont_holes_isls(*c, &a, &b, &e); }, true},
        {"calc_area", [](mat_cont_struc **c) { double a; return mat__cont_calc_area(*c, &a); }, true},
        {"compare", [](mat_cont_struc **c) { char eq; return mat__cont_compare(*c, *c, 0.0, &eq); }, false},
        {"get_type", [](mat_cont_struc **c) { int t; return mat__cont_get_type(*c, &t); }, true},
        {"add_phys_poly",
         [](mat_cont_struc **c) {
             mat_cont_struc *p = fx_rect(0, 0, 3, 3, true);
             // Drops anything logged while building the rectangle, so that only the addition to
             // the damaged contour is counted.
             log_clear();
             int st = mat__cont_add_phys_poly(p, c);
             mat__cont_free(p);
             return st;
         },
         false},
        {"add_phys_poly of its own", [](mat_cont_struc **c) { return mat__cont_add_phys_poly(&(*c)[8], c); }, true},
        {"copy_poly_to_end", [](mat_cont_struc **c) { return mat_cont_copy_poly_to_end(8, c); }, true},
        {"point_in_cont",
         [](mat_cont_struc **c) {
             // The point lies within both rectangles, so neither polygon's box rules it out and
             // the query depends on both runs.
             point q = {15, 15};
             int in;
             return mat__query_point_in_cont(*c, &q, &in);
         },
         true},
    };
    for (const Damage &d : damage) {
        for (const auto &call : calls) {
            if (!d.counts && !call.walks_runs)
                continue; /* record-by-record walks do not read nedge */
            const std::string what = std::string(call.name) + ": " + d.name;
            mat_cont_struc *c = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(10, 10, 20, 20, false)});
            // The damage functions address records 2 and 8 directly. This pins the layout they
            // count on: 2 records for the contour, then 4 + 2 for each rectangle, 14 in total.
            ASSERT_EQ(c[0].e.hdr.nrec, 14);
            // Read before the damage, because some entries change nalloc itself. The copies, the
            // comparison and the repair all use this saved size.
            const int nalloc = c[0].e.hdr.nalloc;
            std::vector<mat_cont_struc> records(c, c + nalloc);
            d.apply(c);
            // A second copy taken after the damage, so the comparison proves that a refused call
            // changed nothing, spare records behind nrec included.
            const std::vector<mat_cont_struc> damaged(c, c + nalloc);
            mat_cont_struc *c_before = c;
            log_clear();
            /* the point query takes the counts from the contour module */
            const bool traced = d.counts && std::string(call.name) == "point_in_cont";
            expect_refused(call.fn(&c), what, traced);
            EXPECT_EQ(c, c_before) << what;
            EXPECT_EQ(memcmp(c, damaged.data(), (size_t)nalloc * sizeof(mat_cont_struc)), 0) << what;
            // Puts the counts and runs back before the free, which would otherwise be handed the
            // damaged header.
            memcpy(c, records.data(), (size_t)nalloc * sizeof(mat_cont_struc));
            mat__cont_free(c);
        }
    }
}

/* ---- contours as operands: the door before the boxes ----------------------------- */

/* A contour or checked polygon with damaged counts, as a CONT shape of the
 * intersection of shapes or as either side of the union and difference of
 * contours, is refused whether or not its box meets the other operand's,
 * and nothing is written. */
TEST_F(DamagedGeometryTest, ContourOperandsAreRefusedBeforeTheBoxes)
{
    struct Damage {
        const char *name;
        int kind; /* 0: the holed square contour, 1: a checked polygon, 2: an empty contour */
        void (*apply)(mat_cont_struc *c);
    };
    const Damage damage[] = {
        {"negative nrec", 0, [](mat_cont_struc *c) { c->e.hdr.nrec = -3; }},
        {"nrec past nalloc", 0, [](mat_cont_struc *c) { c->e.hdr.nrec = c->e.hdr.nalloc + 1; }},
        {"nalloc below nrec", 0, [](mat_cont_struc *c) { c->e.hdr.nalloc = c->e.hdr.nrec - 1; }},
        {"negative nalloc", 0, [](mat_cont_struc *c) { c->e.hdr.nalloc = -1; }},
        {"empty, negative nalloc", 2, [](mat_cont_struc *c) { c->e.hdr.nalloc = -1; }},
        {"polygon, negative nedge", 1, [](mat_cont_struc *p) { p->e.poly.nedge = -1; }},
        {"polygon, run past the records", 1, [](mat_cont_struc *p) { p->e.poly.nedge = p->e.poly.nalloc - 1; }},
    };
    // Builds a new sound operand of the wanted kind for each case. The caller owns it and frees it
    // once the damage is undone.
    auto make = [](int kind) {
        mat_cont_struc *c = nullptr;
        if (kind == 0) {
            c = fx_cont({fx_rect(0, 0, 100, 100, true), fx_rect(10, 10, 20, 20, false)});
        } else if (kind == 1) {
            c = fx_rect(0, 0, 100, 100, true);
            // A polygon is accepted in place of a contour only when it is marked as checked.
            // Without the mark it would be refused for that reason and the damaged counts would
            // never be tested.
            MAT_POLY_SET_CHECKED(c, 1);
        } else {
            // A new contour holds the empty box, which meets no other box. A routine that compared
            // boxes first would return success without noticing the damaged count.
            mat__cont_create(2, &c);
        }
        return c;
    };
    /* The other operand of each kind about (o, o): on the square, or far off. */
    auto others = [](int o, mat_cont_struc *other_cont) {
        // Each push_back copies sh, so one variable is refilled for the next kind. With o = 50 the
        // shapes lie over the square from 0 to 100: the segment, for instance, runs from (-10, 50)
        // to (110, 50) and crosses its left and right sides.
        std::vector<std::pair<std::string, shape>> v;
        shape sh;
        memset(&sh, 0, sizeof sh);
        sh.type = MAT_SHAPE_SEG;
        sh.s.seg = {{o - 60, o}, {o + 60, o}};
        v.push_back({"seg", sh});
        sh.type = MAT_SHAPE_CURVE;
        sh.s.curve = {{o + 30, o}, {o - 30, o}, {o, o}, 0};
        v.push_back({"curve", sh});
        sh.type = MAT_SHAPE_LINE;
        sh.s.line = {{{o - 60, o}, {o + 60, o}}, MAT_W_MAKE(3, MAT_CAP_ROUND)};
        v.push_back({"line", sh});
        sh.type = MAT_SHAPE_CIRCLE;
        sh.s.circle = {{o, o}, 70};
        v.push_back({"circle", sh});
        sh.type = MAT_SHAPE_SQUARE;
        sh.s.square = {{o, o}, 70};
        v.push_back({"square", sh});
        sh.type = MAT_SHAPE_RECT;
        sh.s.rect = {{o - 5, o - 70}, 10, 140};
        v.push_back({"rect", sh});
        sh.type = MAT_SHAPE_ARC;
        sh.s.arc = {{o + 70, o}, {o - 70, o}, {o, o}, 0, MAT_W_MAKE(3, MAT_CAP_ROUND)};
        v.push_back({"arc", sh});
        sh.type = MAT_SHAPE_CONT;
        // The shape only borrows the contour. The test frees it once, after the loop over the
        // operands has finished with this position.
        sh.s.cont = other_cont;
        v.push_back({"cont", sh});
        return v;
    };
    ip list;
    memset(&list, 0, sizeof list);
    ASSERT_EQ(mat__int_construct(&list, 4), 0);
    for (const Damage &d : damage) {
        // At 50 the boxes of the two operands overlap, at 1000000 they are far apart. The answer
        // has to be the same refusal in both places.
        for (int o : {50, 1000000}) {
            mat_cont_struc *other_cont = fx_cont({fx_rect(o - 40, o - 40, o + 40, o + 40, true)});
            for (const auto &other : others(o, other_cont)) {
                for (int damaged_first : {1, 0}) {
                    const std::string what = std::string(d.name) + " against " + other.first + " at " +
                                             std::to_string(o) + (damaged_first ? "" : ", second");
                    mat_cont_struc *c = make(d.kind);
                    // The allocation size sits in a different member for a polygon than for a
                    // contour, and it is read before the damage because several entries overwrite
                    // it.
                    const int n = d.kind == 1 ? c->e.poly.nalloc : c->e.hdr.nalloc;
                    const std::vector<mat_cont_struc> sound(c, c + n);
                    d.apply(c);
                    const std::vector<mat_cont_struc> damaged(c, c + n);
                    shape cs;
                    memset(&cs, 0, sizeof cs);
                    cs.type = MAT_SHAPE_CONT;
                    cs.s.cont = c;
                    // One list serves all the cases, so its count is reset before each call. A
                    // count other than 0 afterwards then comes from this call.
                    list.num = 0;
                    log_clear();
                    // The damaged operand is tried on either side, since the order of the two may
                    // decide which one is examined first.
                    const int st = damaged_first ? mat__int(&cs, &other.second, &list, 0)
                                                 : mat__int(&other.second, &cs, &list, 0);
                    expect_refused(st, what, true);
                    EXPECT_EQ(list.num, 0) << what;
                    EXPECT_EQ(memcmp(c, damaged.data(), (size_t)n * sizeof(mat_cont_struc)), 0) << what;
                    memcpy(c, sound.data(), (size_t)n * sizeof(mat_cont_struc));
                    mat__cont_free(c);
                }
            }
            mat__cont_free(other_cont);
        }
        /* the union and the difference, the damaged record on either side */
        for (int op : {1, 3}) {
            for (int damaged_added : {1, 0}) {
                const std::string what = std::string(d.name) + (op == 1 ? ": add" : ": subtract") +
                                         (damaged_added ? " (added)" : " (target)");
                mat_cont_struc *c = make(d.kind);
                const int n = d.kind == 1 ? c->e.poly.nalloc : c->e.hdr.nalloc;
                const std::vector<mat_cont_struc> sound(c, c + n);
                d.apply(c);
                const std::vector<mat_cont_struc> damaged(c, c + n);
                // This rectangle overlaps the large square but keeps clear of its hole, so with
                // sound non-empty operands the union and the difference would have real work to
                // do.
                mat_cont_struc *other = fx_cont({fx_rect(30, 30, 60, 60, true)});
                // target is an alias of other or c, passed by address because the operation may
                // replace the block. The refusal has to leave it pointing where it did, which is
                // also why freeing c and other below releases both contours.
                mat_cont_struc *target = damaged_added ? other : c;
                const mat_cont_struc *added = damaged_added ? c : other;
                mat_cont_struc *const target_before = target;
                log_clear();
                // op is only a selector: 1 takes the union and the other value the difference. The
                // added operand comes first and the target second in both.
                const int st = op == 1 ? mat__cont_add_poly(added, &target) : mat__cont_subtract_poly(added, &target);
                expect_refused(st, what, true);
                EXPECT_EQ(target, target_before) << what;
                EXPECT_EQ(memcmp(c, damaged.data(), (size_t)n * sizeof(mat_cont_struc)), 0) << what;
                memcpy(c, sound.data(), (size_t)n * sizeof(mat_cont_struc));
                mat__cont_free(c);
                mat__cont_free(other);
            }
        }
    }
    mat__int_destruct(&list);
}

/* ---- random mix ---------------------------------------------------------------- */

/* Twice the signed area of a closed integer ring, counter-clockwise
 * positive. */
long long shoelace2(const std::vector<point> &v)
{
    // The index wraps to 0 after the last vertex, which closes the ring, and an empty ring gives
    // 0. The unit square (0, 0), (1, 0), (1, 1), (0, 1) sums 0 + 1 + 1 + 0 = 2, twice its area.
    // The casts widen the operands before the products are formed.
    long long s = 0;
    for (size_t i = 0; i < v.size(); i++) {
        const point &a = v[i], &b = v[(i + 1) % v.size()];
        s += (long long)a.x * b.y - (long long)b.x * a.y;
    }
    return s;
}

/* A star-shaped ring around (cx, cy): vertices at increasing angles, so it
 * never crosses itself; reversed for a clockwise one. */
std::vector<point> star(std::mt19937 &rng, int cx, int cy, int n, bool clockwise)
{
    std::vector<point> v;
    for (int k = 0; k < n; k++) {
        // Each vertex keeps to the middle half of its slot, between k + 0.25 and k + 0.7495.
        // Neighbours are thus at most 1.4995 slots apart, which for n = 3 is 179.94 degrees, just
        // under a half turn, so even a triangle goes round its centre.
        double ang = 2.0 * M_PI * (k + 0.25 + 0.5 * (double)(rng() % 1000) / 1000.0) / n;
        // The radius runs from 1000 to 9999. The lower limit keeps vertices well away from the
        // centre, where rounding to integers could disturb their order.
        double r = 1000.0 + (double)(rng() % 9000);
        v.push_back({cx + (int)lround(r * cos(ang)), cy + (int)lround(r * sin(ang))});
    }
    // Reversing the order keeps the outline and flips the sign of shoelace2, which is what makes
    // the closed polygon an island.
    if (clockwise)
        std::reverse(v.begin(), v.end());
    return v;
}

/* Lists, polygons and contours under a seeded mix of valid calls, checked
 * against plain models, and damaged calls, each refused with one record and
 * no change; the damage is then repaired and the work goes on. */
TEST_F(DamagedGeometryTest, RandomMixOfDamagedAndValidCalls)
{
    // The fixed seed lets a failure be replayed with the same build. Adding, removing or
    // reordering a pick changes what all later rounds do.
    std::mt19937 rng(7031);
    // Gives a number from 0 to n - 1. n has to be positive, since the value is a remainder by n.
    auto pick = [&rng](int n) { return (int)(rng() % (unsigned)n); };

    ip list;
    memset(&list, 0, sizeof list);
    ASSERT_EQ(mat__int_construct(&list, 2), 0);
    std::vector<point> list_model;
    mat_cont_struc *cont = nullptr;
    ASSERT_EQ(mat__cont_create(2, &cont), 0);
    // What the contour must report for one polygon. area2 carries a sign, positive for islands and
    // negative for holes, so the contour's area is simply half the sum over the model.
    struct PolyModel {
        int nedge;
        bool island;
        long long area2; /* twice the area the contour must sum */
    };
    std::vector<PolyModel> cont_model;
    point *other_pt = (point *)TOV_MALLOC(sizeof(point));
    dpt *other_dpt = (dpt *)TOV_MALLOC(sizeof(dpt));
    int refused = 0;

    for (int round = 0; round < k_random_rounds; round++) {
        // About one round in six is a damaged one. Within it, each kind of work decides for itself
        // where the damage goes.
        const bool damaged = pick(6) == 0;
        switch (pick(3)) {
        case 0: { /* intersection-point list */
            // A list without room is left out, because some of the damage is none there: clearing
            // the array pointers of a list that claims no room contradicts nothing.
            if (damaged && list.num_alloc > 0) {
                const ip sound = list;
                const IpDamage &d = k_ip_damage[pick((int)(sizeof k_ip_damage / sizeof *k_ip_damage))];
                d.apply(&list, other_pt, other_dpt);
                const ip before = list;
                log_clear();
                // The segments cross at (5, 0), so both this call and the append step would add a
                // point if the damaged list were accepted. The model is not touched, and the
                // comparison after the branches shows that the real list was not either.
                mat_seg a = {{0, 0}, {10, 0}}, b = {{5, -5}, {5, 5}};
                const int st = pick(2) ? MAT_INT_ADD_POINT(&list, 1, 1, 1.0, 1.0) : mat__int_seg2seg(&a, &b, &list, 1);
                ASSERT_NE(st, 0) << d.name;
                ASSERT_EQ(log_records().size(), 1u) << d.name;
                ASSERT_EQ(memcmp(&list, &before, sizeof list), 0) << d.name;
                list = sound;
                refused++;
            } else if (pick(20) == 0) {
                /* an axis-parallel crossing, exact, appended or fresh */
                const int x = pick(1000), y = pick(1000), append = pick(2);
                // Both segments reach 5 units to each side of (x, y), so the crossing is an
                // integer point and the model can state it exactly. Without append the routine
                // starts the list afresh, and the model is cleared to match.
                mat_seg h = {{x - 5, y}, {x + 5, y}}, v = {{x, y - 5}, {x, y + 5}};
                ASSERT_EQ(mat__int_seg2seg(&h, &v, &list, append), 0);
                if (!append)
                    list_model.clear();
                list_model.push_back({x, y});
            } else if (pick(300) == 0) {
                // No construct follows. The count must be 0 right away for the check below, and
                // the next point has to be accepted by the destructed list, which grows again from
                // nothing.
                ASSERT_EQ(mat__int_destruct(&list), 0);
                list_model.clear();
            } else {
                const point q = {pick(100000) - 50000, pick(100000) - 50000};
                ASSERT_EQ(MAT_INT_ADD_POINT(&list, q.x, q.y, q.x + 0.25, q.y - 0.25), 0);
                list_model.push_back(q);
            }
            ASSERT_EQ(list.num, (int)list_model.size());
            for (int k = 0; k < list.num; k++)
                ASSERT_TRUE(list.pt[k].x == list_model[(size_t)k].x && list.pt[k].y == list_model[(size_t)k].y);
            // The comparison above goes through the whole list in each such round, so its length
            // is capped. Setting num to 0 empties the list and keeps its arrays.
            if (list.num > 5000) {
                list.num = 0;
                list_model.clear();
            }
            break;
        }
        case 1: { /* a polygon built edge by edge, closed and measured */
            const bool cw = pick(2);
            const std::vector<point> v = star(rng, pick(20000) - 10000, pick(20000) - 10000, 3 + pick(12), cw);
            mat_cont_struc *p = nullptr;
            // The starting size is drawn from 2 to 4, while the finished ring of 3 to 14 vertices
            // takes 5 to 16 records, so building it also exercises growth.
            ASSERT_EQ(mat__poly_create(2 + pick(3), &p), 0);
            for (const point &q : v) {
                mat_cont_struc e;
                memset(&e, 0, sizeof e);
                MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
                // The edge is passed as a bare vertex with both ends on q. Once closed, the
                // polygon must still count one edge per vertex and have the area of the full ring.
                e.e.seg.ps = q;
                e.e.seg.pe = q;
                if (damaged && pick(4) == 0) {
                    const mat_cont_struc header = p[0];
                    const PolyDamage &d = k_poly_damage[pick((int)(sizeof k_poly_damage / sizeof *k_poly_damage))];
                    d.apply(p);
                    const mat_cont_struc bad = p[0];
                    log_clear();
                    // The status is pinned exactly, as the function refuses at its own door. The
                    // same edge is then added properly after the repair, so the damaged attempt
                    // leaves no gap in the ring.
                    ASSERT_EQ(mat__poly_add_edges(&p, &e, 1), MAT_POLY_ERR_ARG) << d.name;
                    ASSERT_EQ(log_records().size(), 1u) << d.name;
                    ASSERT_EQ(memcmp(&p[0], &bad, sizeof bad), 0) << d.name;
                    p[0] = header;
                    refused++;
                }
                ASSERT_EQ(mat__poly_add_edges(&p, &e, 1), 0);
            }
            ASSERT_EQ(mat__poly_close(p), 0);
            ASSERT_EQ(p[0].e.poly.nedge, (int)v.size());
            const long long s2 = shoelace2(v);
            // Islands are clockwise, which shoelace2 reports as negative. The area below therefore
            // has the opposite sign to s2: a clockwise ring with s2 = -200 measures +100.
            ASSERT_EQ(MAT_POLY_GET_ISLAND(p) != 0, s2 < 0);
            double area = 0;
            ASSERT_EQ(mat__poly_calc_area(p, &area), 0);
            ASSERT_NEAR(area, -(double)s2 / 2.0, 1e-6 * fabs((double)s2) + 1e-6);
            if (damaged) {
                const mat_cont_struc header = p[0];
                const PolyDamage &d = k_poly_damage[pick((int)(sizeof k_poly_damage / sizeof *k_poly_damage))];
                d.apply(p);
                log_clear();
                double a2 = 0;
                // Both calls walk the edges. If change_dir had turned some of them before
                // refusing, the area this polygon later adds to the contour would no longer fit
                // the model.
                ASSERT_NE(pick(2) ? mat__poly_calc_area(p, &a2) : mat__poly_change_dir(p), 0) << d.name;
                ASSERT_EQ(log_records().size(), 1u) << d.name;
                p[0] = header;
                refused++;
            }
            /* into the contour (kept small) */
            if (cont_model.size() >= 12) {
                // The contour and its model are emptied together; a polygon left in only one of
                // them would break the comparison in later walks.
                mat__cont_free(cont);
                ASSERT_EQ(mat__cont_create(2, &cont), 0);
                cont_model.clear();
            }
            // The polygons may overlap each other. The model still expects their edge counts and
            // signed areas to add up unchanged, so it relies on this call appending the polygon
            // without merging it. p stays with the test and is freed below.
            ASSERT_EQ(mat__cont_add_phys_poly(p, &cont), 0);
            cont_model.push_back({(int)v.size(), MAT_POLY_GET_ISLAND(p) != 0, -s2});
            mat__cont_free(p);
            break;
        }
        default: { /* walks of the contour */
            if (damaged && !cont_model.empty()) {
                const int nrec = cont[0].e.hdr.nrec;
                // Copies the whole allocation, not just the nrec records in use, and does so
                // before the damage, which may change the header's count.
                std::vector<mat_cont_struc> records(cont, cont + cont[0].e.hdr.nalloc);
                /* damage the header's count or one polygon's run */
                int target = 2;
                // The first polygon sits at record 2, behind the header and the limits, and each
                // step passes nedge + 2 records. After a first polygon of 4 edges, the next one is
                // at 2 + 4 + 2 = 8.
                for (int k = pick((int)cont_model.size()); k > 0; k--)
                    target += cont[target].e.poly.nedge + 2;
                // The header gets either 1, less than its own two records, or a count beyond
                // nalloc. A run gets -1 to -10 edges or nrec of them, which cannot fit because the
                // run starts inside those nrec records.
                if (pick(2))
                    cont[0].e.hdr.nrec = pick(2) ? 1 : cont[0].e.hdr.nalloc + 1 + pick(100);
                else
                    cont[target].e.poly.nedge = pick(2) ? -1 - pick(10) : nrec;
                log_clear();
                int n = 0;
                double a = 0;
                // Both calls step from polygon to polygon, so they meet the damage whichever of
                // the two places it was put in, even in the last polygon after sound ones.
                const int st = pick(2) ? mat__cont_count_poly(cont, &n) : mat__cont_calc_area(cont, &a);
                ASSERT_NE(st, 0);
                ASSERT_EQ(log_records().size(), 1u);
                memcpy(cont, records.data(), records.size() * sizeof(mat_cont_struc));
                refused++;
                break;
            }
            // Starting at -1 makes an output that was never written show up, since none of the
            // expected counts can be negative.
            int count = -1, holes = -1, isls = -1, edges = -1;
            ASSERT_EQ(mat__cont_count_poly(cont, &count), 0);
            ASSERT_EQ(count, (int)cont_model.size());
            ASSERT_EQ(mat__cont_holes_isls(cont, &holes, &isls, &edges), 0);
            int want_isls = 0, want_edges = 0;
            long long want_area2 = 0;
            for (const PolyModel &m : cont_model) {
                want_isls += m.island;
                want_edges += m.nedge;
                want_area2 += m.area2;
            }
            ASSERT_EQ(isls, want_isls);
            ASSERT_EQ(holes, count - want_isls);
            ASSERT_EQ(edges, want_edges);
            double area = 0;
            ASSERT_EQ(mat__cont_calc_area(cont, &area), 0);
            // The tolerance scales with the expected sum. The added constant keeps it above zero
            // when that sum is 0, as for an empty contour.
            ASSERT_NEAR(area, (double)want_area2 / 2.0, 1e-6 * (double)llabs(want_area2) + 1e-6);
            int idx = 0, seen = 0;
            mat_cont_struc *p = nullptr;
            // The end of the contour is a successful call that yields a null pointer. idx carries
            // the position between calls and must start at 0. The polygons have to come back in
            // the order in which they were added, since seen indexes the model.
            for (;;) {
                ASSERT_EQ(mat__cont_get_next_poly(cont, &idx, &p), 0);
                if (p == nullptr)
                    break;
                ASSERT_EQ(p[0].e.poly.nedge, cont_model[(size_t)seen].nedge);
                seen++;
            }
            ASSERT_EQ(seen, count);
            break;
        }
        }
    }
    // Shows that the damaged branches really ran. Damaged list rounds alone come to about one in
    // 18, some 2200 of 40000, well above the bound of 1000.
    EXPECT_GT(refused, k_random_rounds / 40);
    ASSERT_EQ(mat__int_destruct(&list), 0);
    mat__cont_free(cont);
    TOV_FREE(other_pt);
    TOV_FREE(other_dpt);
    log_clear();
}

} // namespace
