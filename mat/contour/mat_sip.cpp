/*
 * mat_sip.cpp -- polygons that cross themselves: detection and repair.
 *
 * The repair works on an edge array: a copy of every SEG and CURVE record
 * of the contour, all polygons one after the other.  The pair pass cancels
 * segments that run over each other in opposite directions; segments that
 * lose their whole length become zero-length and are dropped when the
 * remaining edges are chained into a new contour.
 *
 * The pair pass compares each segment with the later segments whose boxes
 * (widened as mat__util_segs_overlap widens them) can meet its own.  The
 * candidates come from a grid over the original boxes; an edit moves a
 * segment only onto the line it shares with its partner, so a segment
 * whose new box leaves the box it was filed under is put on a short list
 * that every query scans.  Candidates are visited in ascending order, so
 * the edits are those of the plain loop over all later segments.
 */
#include "mat/contour/mat_sip.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "mat/boolean/mat_cop_pass.h"
#include "mat/boolean/mat_blaze.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/path/mat_util.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/shape/mat_dipoly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_SIP_ERR_ARG
#define ERR_MEM MAT_SIP_ERR_MEM

// The four numbers are x and y in inches, then x and y in millimetres; the call in
// mat_sip_collect_self_inter must pass them in this order, all as doubles.
static const char SELF_INTER_MSG[] =
    "@$@#mat/mat_sip@$@#GENERAL@$@#1324@$@#Self Intersection at: (%.4f %.4f)\"  (%.4f %.4f)mm \n";
static const char FIXED_MSG[] = "@$@#mat/mat_sip@$@#GENERAL@$@#1155@$@#SIP was found and fixed.\n";
static const char FAILED_MSG[] = "@$@#mat/mat_sip@$@#GENERAL@$@#1157@$@#Repair of SIP failed.\n";

/* Units per inch of the kernel's coordinates. */
#define UNITS_PER_INCH 10160000.0

/* Overlap classes of a segment pair. */
#define OVL_NONE 0
// The second segment is the first one reversed, as 0->10 and 10->0: both lose their whole length.
#define OVL_REVERSE 1
// The two meet end to start and the path doubles back, as 0->10 then 10->4: one segment 0->4
// remains and the other becomes zero-length.
#define OVL_SPIKE 2
// The two overlap in opposite directions without a common end, as 0->6 and 9->3: the shared
// stretch 3..6 goes and two remainders, 9->6 and 0->3, are left.
#define OVL_PARTIAL 3

// Nonzero selects the plain double loop instead of the grid in mat_sip_repair_edges. Being
// thread-local, the choice holds only for the thread that set it.
static thread_local int t_literal_pairs = 0;
// Intersection list used by mat_sip_fix_arc_joint and kept per thread between calls. Its content
// is valid only until the next use, so points are copied out of it and the list is not freed
// there.
static thread_local mat_int_scratch t_joint_list;

void mat_sip_set_reference(int literal)
{
    t_literal_pairs = literal;
}

/* ------------------------------------------------------------------ */
/* small helpers                                                        */
/* ------------------------------------------------------------------ */

static bool same_pt(const point &a, const point &b)
{
    return a.x == b.x && a.y == b.y;
}

static bool is_seg(const mat_cont_struc *e)
{
    return MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG;
}

// Zero length is the mark of a cancelled edge: the pair pass sets it, and the arc pass and the
// final copy skip such edges. A curve never counts as cancelled, even when its start equals its
// end.
static bool is_zero_seg(const mat_cont_struc *e)
{
    return is_seg(e) && same_pt(e->e.seg.ps, e->e.seg.pe);
}

/* Distance of two points rounded to the nearest unit. */
static int pt_dist(const point &a, const point &b)
{
    // The coordinates become doubles before the subtraction, so two far apart ints cannot
    // overflow. Adding 0.5 before the cut rounds to nearest: an offset of (1, 1) is 1.414 and
    // gives 1.
    double dx = (double)a.x - (double)b.x, dy = (double)a.y - (double)b.y;
    return (int)(sqrt(dx * dx + dy * dy) + 0.5);
}

static void make_seg(mat_cont_struc *rec, const point &ps, const point &pe)
{
    // Everything but the type and the two ends is cleared. apply_pair therefore copies only the
    // e.seg part of a remainder, which leaves the other fields of the edited record as they were.
    memset(rec, 0, sizeof(*rec));
    MAT_REC_SET_TYPE(rec, MAT_CONT_TYPE_SEG);
    rec->e.seg.ps = ps;
    rec->e.seg.pe = pe;
}

/* Rounded distance of p to the segment a->b and the foot on it. */
static int on_seg(const point &p, const point &a, const point &b, point *foot, int *on)
{
    mat_seg s;
    s.ps = a;
    s.pe = b;
    int d = 0;
    TOV_TRY(mat__dist_pt2seg(&p, &s, foot, &d));
    *on = d == 0;
    return 0;
}

/* ------------------------------------------------------------------ */
/* segment-pair classification                                          */
/* ------------------------------------------------------------------ */

/* The overlap class of seg1 = a1->b1 and seg2 = a2->b2 and, for classes 1
 * to 3, the replacement segments rem1 (for seg1) and rem2 (for seg2). */
static int mat_sip_seg_overlap(const mat_cont_struc *seg1, const mat_cont_struc *seg2, int tol, int *cls,
                               mat_cont_struc *rem1, mat_cont_struc *rem2)
{
    TOV_CHECK(TOV_PTR_OK(seg1) && TOV_PTR_OK(seg2) && is_seg(seg1) && is_seg(seg2) && TOV_PTR_OK(cls) &&
                  TOV_PTR_OK(rem1) && TOV_PTR_OK(rem2),
              "((unsigned int)(seg1) > 1000) && ((unsigned int)(seg2) > 1000) && ((((mat_cont_struc *) "
              "(seg1))->flags.type) == 3) && ((((mat_cont_struc *) (seg2))->flags.type) == 3) && ((unsigned "
              "int)(remaining_seg_1) > 1000) && ((unsigned int)(remaining_seg_2) > 1000)",
              ERR_ARG);
    *cls = OVL_NONE;
    // This test comes first and ends the call for pairs that do not overlap. The grid relies on it
    // too: the index widens boxes by the same amount, so leaving a pair out there gives the same
    // answer as this test.
    char overlap = 0;
    TOV_TRY(mat__util_segs_overlap(seg1, seg2, &overlap));
    if (!overlap)
        return 0;

    const point a1 = seg1->e.seg.ps, b1 = seg1->e.seg.pe;
    const point a2 = seg2->e.seg.ps, b2 = seg2->e.seg.pe;
    point q_a1, q_b1, q_a2, q_b2;
    int meet_start1_middle2, meet_end1_middle2, meet_start2_middle1, meet_end2_middle1;
    // Four tests: which end of one segment lies on the other, each with its foot. The feet serve
    // below as the cut points of the remainders.
    TOV_TRY(on_seg(a1, a2, b2, &q_a1, &meet_start1_middle2));
    TOV_TRY(on_seg(b1, a2, b2, &q_b1, &meet_end1_middle2));
    TOV_TRY(on_seg(a2, a1, b1, &q_a2, &meet_start2_middle1));
    TOV_TRY(on_seg(b2, a1, b1, &q_b2, &meet_end2_middle1));
    int s = meet_start1_middle2 + meet_end1_middle2 + meet_start2_middle1 + meet_end2_middle1;
    // One contact is a mere touch, for instance an end resting on the middle of the other segment.
    // An overlap with some length needs at least two contacts.
    if (s < 2)
        return 0;

    if (s == 2) {
        // Two contacts made by one common end are an ordinary corner: with b1 == a2, b1 lies on
        // seg2 and a2 on seg1, which already makes s == 2. Without this test neighbouring edges
        // would be taken for overlaps.
        if (same_pt(b1, a2) || same_pt(b1, b2) || same_pt(a1, b2) || same_pt(a1, a2))
            return 0;
        // Each remainder runs from the start of one segment to the end of the other, so the chain
        // of edges keeps its starts and ends. Example: seg1 6->3 inside seg2 0->10 takes the first
        // branch twice and gives rem1 6->10 and rem2 0->3, with 3..6 cancelled.
        point p1s, p1e, p2s, p2e, ref;
        if (meet_start1_middle2) {
            p1s = q_a1;
            p1e = b2;
            if (meet_end1_middle2) {
                p2s = a2;
                p2e = q_b1;
            } else {
                // With s == 2 the second contact is a start or end of seg2. For seg1 6->0 and seg2
                // 2->9 the remainders are 6->9 and 2->0. If the second contact is the end of seg2,
                // the direction test below turns the pair down.
                p2s = q_a2;
                p2e = b1;
            }
            ref = a1;
        } else if (meet_start2_middle1) {
            p1s = q_a2;
            p1e = b1;
            if (meet_end2_middle1) {
                p2s = a1;
                p2e = q_b2;
            } else {
                p2s = q_a1;
                p2e = b2;
            }
            ref = a2;
        } else {
            // Neither start has a contact, so both ends have one: seg1 0->6 and seg2 9->3 give
            // rem1 9->6 and rem2 0->3.
            p1s = a2;
            p1e = q_b1;
            p2s = a1;
            p2e = q_b2;
            ref = a2;
        }
        point foot;
        int ref_on = 0;
        // The direction test. For opposite directions the remainders lie apart; for equal
        // directions they still share the overlap, so the reference start falls on the second one.
        // Example: seg1 3->6 in seg2 0->10 gives 3->10 and 0->6, and the start 3 lies on 0->6, so
        // the pair is left alone.
        TOV_TRY(on_seg(ref, p2s, p2e, &foot, &ref_on));
        if (ref_on)
            return 0; /* the overlap runs one way: nothing is run twice */
        make_seg(rem1, p1s, p1e);
        make_seg(rem2, p2s, p2e);
        *cls = OVL_PARTIAL;
        return 0;
    }

    /* an end meets an end */
    bool m1 = labs((long)b1.x - a2.x) <= tol && labs((long)b1.y - a2.y) <= tol;
    // m1 says seg1 ends where seg2 starts, m2 that seg1 starts where seg2 ends. tol is allowed per
    // axis; mat_sip_fix_run passes 0, so there the points must be equal.
    bool m2 = labs((long)a1.x - b2.x) <= tol && labs((long)a1.y - b2.y) <= tol;
    if (m1 && m2) {
        // rem2 is not written in this branch, and apply_pair reads neither remainder for this
        // class: it collapses both edges onto the start of edge i.
        make_seg(rem1, a1, a1);
        *cls = OVL_REVERSE;
        return 0;
    }
    point ps, pe;
    // seg2 follows seg1, and the longer one decides what is left. If seg1 starts on seg2, as 4->10
    // then 10->0, the rest is 4->0; if seg2 ends on seg1, as 0->10 then 10->4, the rest is 0->4.
    if (m1) {
        if (meet_start1_middle2) {
            ps = q_a1;
            pe = b2;
        } else if (meet_end2_middle1) {
            ps = a1;
            pe = q_b2;
        } else {
            return 0;
        }
    } else if (m2) {
        // The mirrored case, where seg2 comes first: 4->10 followed by seg1 10->0 leaves 4->0,
        // from the start of seg2 to the end of seg1.
        if (meet_start2_middle1) {
            ps = q_a2;
            pe = b1;
        } else if (meet_end1_middle2) {
            ps = a2;
            pe = q_b1;
        } else {
            return 0;
        }
    } else {
        // Reached for instance by segments with a common start that run the same way, or by two
        // equal copies of 0->10. Neither is a run back, so nothing is cancelled.
        return 0;
    }
    // The whole rest goes to seg2 and seg1 becomes zero-length. The pair pass can then leave edge
    // i for good, while edge j carries the rest on to later comparisons.
    make_seg(rem1, a1, a1);
    make_seg(rem2, ps, pe);
    *cls = OVL_SPIKE;
    return 0;
}

/* ------------------------------------------------------------------ */
/* candidate index of the pair pass                                     */
/* ------------------------------------------------------------------ */

namespace {

// Inclusive bounds, 64 bits wide so that widening a box at the edge of the int range cannot
// overflow.
struct box64 {
    long long x0, y0, x1, y1;
};

// Grid over the boxes the segments had at the start of the pair pass. The cells are not updated by
// edits; an edge that outgrows its filed box goes to extra as well. A query must look at both, or
// it misses moved edges.
struct pair_index {
    int count = 0;
    long long gx0 = 0, gy0 = 0, cell = 1;
    int nx = 0, ny = 0;
    int *start = nullptr;    /* nx * ny + 1 offsets into items */
    int *items = nullptr;    /* edge numbers, ascending within a cell */
    box64 *filed = nullptr;  /* box each edge is filed under */
    char *in_extra = nullptr;
    int *extra = nullptr;    /* edges every query scans */
    int n_extra = 0, cap_extra = 0;
    int *stamp = nullptr;
    int cur_stamp = 0;
    int *cand = nullptr;     /* query result, room for count */

    // Owns every array, so an early return by TOV_TRY from index_build or the pair pass also
    // releases what was allocated up to then.
    ~pair_index()
    {
        TOV_FREE_SOME(start);
        TOV_FREE_SOME(items);
        TOV_FREE_SOME(filed);
        TOV_FREE_SOME(in_extra);
        TOV_FREE_SOME(extra);
        TOV_FREE_SOME(stamp);
        TOV_FREE_SOME(cand);
    }
};

} // namespace

/* The box of a segment widened as mat__util_segs_overlap widens it. */
static box64 seg_box(const mat_cont_struc *e)
{
    const point &a = e->e.seg.ps, &b = e->e.seg.pe;
    const long long w = MAT_UTIL_SEGS_OVERLAP_WIDEN;
    box64 r;
    r.x0 = (long long)std::min(a.x, b.x) - w;
    r.x1 = (long long)std::max(a.x, b.x) + w;
    r.y0 = (long long)std::min(a.y, b.y) - w;
    r.y1 = (long long)std::max(a.y, b.y) + w;
    return r;
}

static bool box_inside(const box64 &in, const box64 &out)
{
    return in.x0 >= out.x0 && in.x1 <= out.x1 && in.y0 >= out.y0 && in.y1 <= out.y1;
}

// Gives the block of cells that a box touches, clamped to the grid. Returns 0 when the box misses
// the grid, and then the four outputs are not set.
static int cell_range(const pair_index *ix, const box64 &b, int *cx0, int *cy0, int *cx1, int *cy1)
{
    long long x0 = (b.x0 - ix->gx0) / ix->cell, x1 = (b.x1 - ix->gx0) / ix->cell;
    long long y0 = (b.y0 - ix->gy0) / ix->cell, y1 = (b.y1 - ix->gy0) / ix->cell;
    // The comparison with gx0 and gy0 is needed because division cuts toward zero: with gx0 = 100
    // and cell = 50, a box ending at 90 gives (90 - 100) / 50 = 0 and would pass for cell 0.
    if (b.x1 < ix->gx0 || b.y1 < ix->gy0 || x0 >= ix->nx || y0 >= ix->ny)
        return 0;
    *cx0 = (int)std::max(0LL, x0);
    *cy0 = (int)std::max(0LL, y0);
    *cx1 = (int)std::min((long long)ix->nx - 1, x1);
    *cy1 = (int)std::min((long long)ix->ny - 1, y1);
    return 1;
}

// Lists an edge at most once, which in_extra ensures, so the list cannot exceed count entries
// however often an edge moves. Room grows 16, 32, 64 and so on.
static int add_extra(pair_index *ix, int e)
{
    if (ix->in_extra[e])
        return 0;
    if (ix->n_extra == ix->cap_extra) {
        int cap = ix->cap_extra ? 2 * ix->cap_extra : 16;
        // The new pointer is checked before it replaces ix->extra, so on failure the old one is
        // still there for the destructor.
        void *_new_buf = TOV_REALLOC(ix->extra, (long long)cap * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        ix->extra = (int *)_new_buf;
        ix->cap_extra = cap;
    }
    ix->extra[ix->n_extra++] = e;
    ix->in_extra[e] = 1;
    return 0;
}

// Expects a fresh index and count > 0; mat_sip_repair_edges returns before this for an empty
// array.
static int index_build(pair_index *ix, const mat_cont_struc *edges, int count)
{
    ix->count = count;
    ix->filed = (box64 *)TOV_MALLOC((long long)count * (long long)sizeof(box64));
    ix->in_extra = (char *)TOV_CALLOC(count, 1);
    ix->stamp = (int *)TOV_CALLOC(count, sizeof(int));
    ix->cand = (int *)TOV_MALLOC((long long)count * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(ix->filed) && TOV_PTR_OK(ix->in_extra) && TOV_PTR_OK(ix->stamp) && TOV_PTR_OK(ix->cand),
              "((unsigned int)(edge_index) > 1000)", ERR_MEM);
    int nseg = 0;
    // These bounds matter when there is no segment at all: the span becomes 0 and the grid a
    // single empty cell, so queries still work.
    box64 all = {0, 0, -1, -1};
    for (int k = 0; k < count; k++) {
        // Curves and zero-length segments get no filed box, and their slot stays unset. The later
        // passes must skip exactly the same edges. The pair pass does not read those slots either,
        // as it edits only segments that still have length.
        if (!is_seg(&edges[k]) || is_zero_seg(&edges[k]))
            continue;
        box64 b = seg_box(&edges[k]);
        ix->filed[k] = b;
        if (nseg == 0) {
            all = b;
        } else {
            all.x0 = std::min(all.x0, b.x0);
            all.y0 = std::min(all.y0, b.y0);
            all.x1 = std::max(all.x1, b.x1);
            all.y1 = std::max(all.y1, b.y1);
        }
        nseg++;
    }
    // Aims at about one segment per cell, with at most 2048 cells along an axis. Example: 100
    // segments over 1000 by 300 units give side 10, span 1001, cell (1001 + 9) / 10 = 101, and so
    // a grid of 10 by 3 square cells.
    int side = (int)sqrt((double)nseg);
    side = std::max(1, std::min(side, 2048));
    long long span = std::max(all.x1 - all.x0, all.y1 - all.y0) + 1;
    ix->gx0 = all.x0;
    ix->gy0 = all.y0;
    ix->cell = std::max(1LL, (span + side - 1) / side);
    ix->nx = (int)std::max(1LL, (all.x1 - all.x0) / ix->cell + 1);
    ix->ny = (int)std::max(1LL, (all.y1 - all.y0) / ix->cell + 1);
    const long long ncell = (long long)ix->nx * ix->ny;
    /* a segment across many cells is cheaper to test on every query */
    const long long max_cells = std::max(16LL, 4LL * (ix->nx + ix->ny));

    ix->start = (int *)TOV_CALLOC(ncell + 1, sizeof(int));
    TOV_CHECK(TOV_PTR_OK(ix->start), "((unsigned int)(edge_index) > 1000)", ERR_MEM);
    long long nitems = 0;
    // Pass 0 counts the entries of each cell one slot ahead, pass 1 places them. With two cells of
    // 2 and 3 entries, start is 0,2,3 after counting and 0,2,5 once summed; filling moves it to
    // 2,5,5 and the shift at the end restores 0,2,5.
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < count; k++) {
            if (!is_seg(&edges[k]) || is_zero_seg(&edges[k]))
                continue;
            int cx0, cy0, cx1, cy1;
            // The result need not be tested: each filed box is part of the overall box the grid
            // was made from, so it cannot miss the grid.
            cell_range(ix, ix->filed[k], &cx0, &cy0, &cx1, &cy1);
            // For a grid of 100 by 100 the limit is 800 cells, so a long diagonal whose box covers
            // 30 by 30 = 900 goes to the extra list and into no cell. Both passes must take the
            // same decision, or the counts would not match the fill.
            long long cells = (long long)(cx1 - cx0 + 1) * (cy1 - cy0 + 1);
            if (cells > max_cells) {
                if (pass == 0)
                    TOV_TRY(add_extra(ix, k));
                continue;
            }
            for (int cy = cy0; cy <= cy1; cy++)
                for (int cx = cx0; cx <= cx1; cx++) {
                    long long c = (long long)cy * ix->nx + cx;
                    if (pass == 0)
                        ix->start[c + 1]++;
                    else
                        ix->items[ix->start[c]++] = k;
                }
        }
        if (pass == 0) {
            for (long long c = 0; c < ncell; c++)
                ix->start[c + 1] += ix->start[c];
            nitems = ix->start[ncell];
            ix->items = (int *)TOV_MALLOC(std::max(1LL, nitems) * (long long)sizeof(int));
            TOV_CHECK(TOV_PTR_OK(ix->items), "((unsigned int)(edge_index) > 1000)", ERR_MEM);
        }
    }
    /* the fill moved every start to the next cell's start */
    for (long long c = ncell; c > 0; c--)
        ix->start[c] = ix->start[c - 1];
    // The shift runs from the last cell down, since going up would copy the first value into every
    // slot.
    ix->start[0] = 0;
    return 0;
}

/* The later segments (> i) whose filed box or whose listed box can meet
 * box b, ascending, into ix->cand; their number in *n. */
static void index_query(pair_index *ix, int i, const box64 &b, int *n)
{
    int m = 0;
    // A new stamp per query tells which edges are already listed, without clearing the array each
    // time. It keeps an edge that lies in several cells from appearing twice, and so keeps m
    // within the count entries of cand.
    if (++ix->cur_stamp == 0) {
        memset(ix->stamp, 0, (size_t)ix->count * sizeof(int));
        ix->cur_stamp = 1;
    }
    const int st = ix->cur_stamp;
    int cx0, cy0, cx1, cy1;
    if (cell_range(ix, b, &cx0, &cy0, &cx1, &cy1)) {
        for (int cy = cy0; cy <= cy1; cy++)
            for (int cx = cx0; cx <= cx1; cx++) {
                long long c = (long long)cy * ix->nx + cx;
                for (int k = ix->start[c]; k < ix->start[c + 1]; k++) {
                    int j = ix->items[k];
                    if (j <= i || ix->stamp[j] == st)
                        continue;
                    const box64 &f = ix->filed[j];
                    // Sharing a cell does not mean the boxes meet. Boxes that only touch are kept,
                    // as the bounds are inclusive.
                    if (f.x1 < b.x0 || b.x1 < f.x0 || f.y1 < b.y0 || b.y1 < f.y0)
                        continue;
                    // The stamp is set only after the box test. An edge turned down by its old
                    // filed box must stay unstamped, because it may have moved and still has to
                    // come in through the extra list below.
                    ix->stamp[j] = st;
                    ix->cand[m++] = j;
                }
            }
    }
    // No box test here: for a moved edge the filed box no longer covers it. mat_sip_seg_overlap
    // sorts out the pairs that do not meet.
    for (int k = 0; k < ix->n_extra; k++) {
        int j = ix->extra[k];
        if (j > i && ix->stamp[j] != st) {
            ix->stamp[j] = st;
            ix->cand[m++] = j;
        }
    }
    // Cells and the extra list deliver edges out of order. Each edit changes what the next
    // comparison sees, so ascending order is needed for the same result as the literal loop.
    std::sort(ix->cand, ix->cand + m);
    *n = m;
}

/* ------------------------------------------------------------------ */
/* the pair pass                                                        */
/* ------------------------------------------------------------------ */

/* Applies the class of pair (i, j).  *again = 1 when edge i must be
 * compared again from the start; *next_i = 1 when the pass goes on with
 * the next i. */
static int apply_pair(mat_cont_struc *edges, int i, int j, int tol, bool *changed, bool *again, bool *next_i,
                      bool *moved_j)
{
    *again = false;
    *next_i = false;
    *moved_j = false;
    int cls = OVL_NONE;
    mat_cont_struc rem1, rem2;
    TOV_TRY(mat_sip_seg_overlap(&edges[i], &edges[j], tol, &cls, &rem1, &rem2));
    switch (cls) {
    case OVL_REVERSE: {
        // Both edges collapse onto one point and stay in the array, so the numbers of the other
        // edges, which the index stores, remain valid.
        point p = edges[i].e.seg.ps;
        edges[j].e.seg.ps = p;
        edges[j].e.seg.pe = p;
        edges[i].e.seg.pe = p;
        *changed = true;
        *next_i = true;
        break;
    }
    case OVL_SPIKE:
    case OVL_PARTIAL:
        // After a spike edge i has no length left, so the pass moves on. After a partial overlap
        // edge i has a new course and may now meet edges it was already compared with, hence the
        // restart.
        edges[i].e.seg = rem1.e.seg;
        edges[j].e.seg = rem2.e.seg;
        *changed = true;
        *moved_j = true;
        if (cls == OVL_SPIKE)
            *next_i = true;
        else
            *again = true;
        break;
    default:
        break;
    }
    return 0;
}

// The reference form of the pair pass, quadratic in count; pair_pass_indexed must make the same
// edits in the same order.
static int pair_pass_literal(mat_cont_struc *edges, int count, int tol, bool *changed)
{
    for (int i = 0; i < count; i++) {
        if (!is_seg(&edges[i]))
            continue;
        // A zero-length segment in the input counts as a change by itself, so the contour is
        // rebuilt without it even if no pair overlaps.
        if (is_zero_seg(&edges[i])) {
            *changed = true;
            continue;
        }
        for (int j = i + 1; j < count; j++) {
            if (!is_seg(&edges[j]))
                continue;
            if (is_zero_seg(&edges[j])) {
                *changed = true;
                continue;
            }
            bool again, next_i, moved_j;
            TOV_TRY(apply_pair(edges, i, j, tol, changed, &again, &next_i, &moved_j));
            if (next_i)
                break;
            if (again)
                j = i; /* the loop steps to i + 1 */
        }
    }
    return 0;
}

static int pair_pass_indexed(mat_cont_struc *edges, int count, int tol, bool *changed)
{
    pair_index ix;
    TOV_TRY(index_build(&ix, edges, count));
    for (int i = 0; i < count; i++) {
        if (!is_seg(&edges[i]))
            continue;
        // Zero-length segments are missing from the index, but i reaches every edge, so they still
        // set changed just as in the literal pass.
        if (is_zero_seg(&edges[i])) {
            *changed = true;
            continue;
        }
        bool requery = true;
        while (requery) {
            requery = false;
            int n = 0;
            // The box is taken from the current coordinates of edge i, since a partial overlap may
            // have stretched it beyond the first query. The query also refills ix.cand, which is
            // why the loop over the old candidates must be left first.
            index_query(&ix, i, seg_box(&edges[i]), &n);
            for (int k = 0; k < n; k++) {
                int j = ix.cand[k];
                if (!is_seg(&edges[j]))
                    continue;
                // An edge filed with some length can have been cancelled since by an earlier i.
                if (is_zero_seg(&edges[j])) {
                    *changed = true;
                    continue;
                }
                bool again, next_i, moved_j;
                TOV_TRY(apply_pair(edges, i, j, tol, changed, &again, &next_i, &moved_j));
                // Only edge j needs this. Edge i may leave its filed box as well, but later
                // queries ask only for edges above their own number and never look for i again.
                if (moved_j && !is_zero_seg(&edges[j]) && !box_inside(seg_box(&edges[j]), ix.filed[j]))
                    TOV_TRY(add_extra(&ix, j));
                if (next_i)
                    break;
                if (again) {
                    requery = true;
                    break;
                }
            }
        }
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* arc joints                                                           */
/* ------------------------------------------------------------------ */

static dcurve to_dcurve(const mat_curve &c)
{
    // The ends and centre are integers, so the centre is seldom equally far from both ends. The
    // rounding is tried on a copy, and d takes it over only on success.
    dcurve d;
    d.ps = {(double)c.ps.x, (double)c.ps.y};
    d.pe = {(double)c.pe.x, (double)c.pe.y};
    d.pc = {(double)c.pc.x, (double)c.pc.y};
    d.flags = MAT_CURVE_GET_CW(c.flags);
    double r = 0;
    /* an arc whose ends cannot be made equidistant keeps its centre */
    dcurve rounded = d;
    if (mat__trans_dcurve_round(&rounded, &r) == 0)
        d = rounded;
    return d;
}

static dseg to_dseg(const mat_seg &s)
{
    dseg d;
    d.ps = {(double)s.ps.x, (double)s.ps.y};
    d.pe = {(double)s.pe.x, (double)s.pe.y};
    return d;
}

/* When e1 and e2 meet end to start and also cross a little further on,
 * the loop they make between the two points is cut off: the joint moves
 * to the crossing. */
static int mat_sip_fix_arc_joint(mat_cont_struc *e1, mat_cont_struc *e2, char *joined)
{
    TOV_CHECK(TOV_PTR_OK(e1) && TOV_PTR_OK(e2) && TOV_PTR_OK(joined),
              "((unsigned int)(e1) > 1000) && ((unsigned int)(e2) > 1000) && ((unsigned int)(joined) > 1000)",
              ERR_ARG);
    *joined = 0;
    int t1 = MAT_REC_TYPE(e1), t2 = MAT_REC_TYPE(e2);
    bool ok1 = t1 == MAT_CONT_TYPE_SEG || t1 == MAT_CONT_TYPE_CURVE;
    bool ok2 = t2 == MAT_CONT_TYPE_SEG || t2 == MAT_CONT_TYPE_CURVE;
    // At least one of the two must be an arc; joints of two segments are left to the pair pass.
    if (!ok1 || !ok2 || (t1 != MAT_CONT_TYPE_CURVE && t2 != MAT_CONT_TYPE_CURVE))
        return 0;
    bool arc1 = t1 == MAT_CONT_TYPE_CURVE, arc2 = t2 == MAT_CONT_TYPE_CURVE;
    const point J = arc1 ? e1->e.curve.pe : e1->e.seg.pe;
    // The joint must match exactly. This also turns down array neighbours that belong to different
    // polygons and do not touch.
    if (!same_pt(J, arc2 ? e2->e.curve.ps : e2->e.seg.ps))
        return 0;

    ip *list = nullptr;
    TOV_TRY(t_joint_list.get(4, &list));
    if (arc1 && arc2) {
        dcurve c1 = to_dcurve(e1->e.curve), c2 = to_dcurve(e2->e.curve);
        TOV_TRY(mat__int_dcurve2dcurve(&c1, &c2, list, 0));
    } else {
        dseg s = to_dseg(arc1 ? e2->e.seg : e1->e.seg);
        dcurve c = to_dcurve(arc1 ? e1->e.curve : e2->e.curve);
        TOV_TRY(mat__int_dseg2dcurve(&s, &c, list, 0));
    }
    point P, M;
    // A single point is either the joint itself, within one unit of J, or a real second meeting
    // whose joint was not reported. In the latter case J stands in for the missing point.
    if (list->num == 1) {
        P = list->pt[0];
        if (pt_dist(J, P) <= 1)
            return 0;
        M.x = (int)(((long long)J.x + P.x) / 2);
        M.y = (int)(((long long)J.y + P.y) / 2);
    } else if (list->num == 2) {
        // One of two points must be the joint, and the crossing is the farther one: distances 0
        // and 40 select P1. If both are more than a unit away, the joint is not among them and the
        // case is left alone.
        point P0 = list->pt[0], P1 = list->pt[1];
        int d0 = pt_dist(J, P0), d1 = pt_dist(J, P1);
        if (d0 > 1 && d1 > 1)
            return 0;
        P = d0 < d1 ? P1 : P0;
        M.x = (int)(((long long)P0.x + P1.x) / 2);
        M.y = (int)(((long long)P0.y + P1.y) / 2);
    } else {
        // With no point, or more than two, it is not clear which loop to cut, so both edges stay
        // as they are.
        return 0;
    }
    // d is the length of the loop to be cut. An arc whose far end is nearer to the middle of the
    // loop than d is refused, as the cut would take too much of it.
    int d = pt_dist(J, P);
    if (arc1 && pt_dist(M, e1->e.curve.ps) < d)
        return 0;
    if (arc2 && pt_dist(M, e2->e.curve.pe) < d)
        return 0;
    point foot;
    int dm = 0;
    if (arc1) {
        // The middle of the line from joint to crossing must lie within a unit of each arc, so
        // only very flat loops are cut. With radius 1,000,000 a loop of 2000 units bulges 2000 *
        // 2000 / 8,000,000 = 0.5 and passes; one of 4000 bulges 2 and is refused.
        TOV_TRY(mat__dist_pt2curve(&M, &e1->e.curve, &foot, &dm));
        if (dm > 1)
            return 0;
    }
    if (arc2) {
        TOV_TRY(mat__dist_pt2curve(&M, &e2->e.curve, &foot, &dm));
        if (dm > 1)
            return 0;
    }
    // Both edges take the same point, so they still meet exactly. An arc keeps its centre and
    // flags.
    if (arc1)
        e1->e.curve.pe = P;
    else
        e1->e.seg.pe = P;
    if (arc2)
        e2->e.curve.ps = P;
    else
        e2->e.seg.ps = P;
    *joined = 1;
    return 0;
}

// Runs after the pair pass, so that an edge is matched with the next one that still has length.
// Neighbours go by array order, and the last edge is followed by the first.
static int arc_pass(mat_cont_struc *edges, int count, bool *changed)
{
    for (int i = 0; i < count; i++) {
        if (is_zero_seg(&edges[i]))
            continue;
        int j = i;
        do {
            j = j + 1 == count ? 0 : j + 1;
        } while (j != i && is_zero_seg(&edges[j]));
        // Every other edge is zero-length, so there is no joint to look at.
        if (j == i)
            continue;
        if (MAT_REC_TYPE(&edges[i]) != MAT_CONT_TYPE_CURVE && MAT_REC_TYPE(&edges[j]) != MAT_CONT_TYPE_CURVE)
            continue;
        char joined = 0;
        TOV_TRY(mat_sip_fix_arc_joint(&edges[i], &edges[j], &joined));
        if (joined)
            *changed = true;
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* edge repair                                                          */
/* ------------------------------------------------------------------ */

/* Edits the edge array and, when something changed, chains the remaining
 * edges into *res (a new contour, in hierarchy order; an empty contour
 * when nothing remains).  found: something changed; fixed: *res was made.
 * A chaining or hierarchy failure leaves *res null and fixed 0 and is not
 * an error. */
static int mat_sip_repair_edges(mat_cont_struc *edges, int count, int tol, int fix_arcs, mat_cont_struc **res,
                                char *found, char *fixed)
{
    // *res is not written on this path; the caller must have set it to null, as mat_sip_fix_run
    // does.
    if (count == 0) {
        *found = 0;
        *fixed = 0;
        return 0;
    }
    TOV_CHECK(TOV_PTR_OK(edges) && TOV_PTR_OK(res),
              "((unsigned int)(edges) > 1000) && ((unsigned int)(res) > 1000)", ERR_ARG);
    *res = nullptr;
    *found = 0;
    *fixed = 0;
    bool changed = false;
    if (t_literal_pairs)
        TOV_TRY(pair_pass_literal(edges, count, tol, &changed));
    else
        TOV_TRY(pair_pass_indexed(edges, count, tol, &changed));
    // Two edges that close a polygon meet at both ends, so their second common point is a joint
    // and not the crossing of a small loop.
    if (fix_arcs && count > 2)
        TOV_TRY(arc_pass(edges, count, &changed));
    *found = changed ? 1 : 0;
    if (!changed)
        return 0;

    mat_cont_struc *kept = (mat_cont_struc *)TOV_MALLOC((long long)count * (long long)sizeof(mat_cont_struc));
    TOV_CHECK(TOV_PTR_OK(kept), "((unsigned int)(new_edges) > 1000)", ERR_MEM);
    int n = 0;
    for (int k = 0; k < count; k++)
        if (!is_zero_seg(&edges[k]))
            kept[n++] = edges[k];
    if (n == 0) {
        /* every edge cancelled: the repaired contour is empty */
        TOV_FREE(kept);
        mat_cont_struc *empty = nullptr;
        TOV_TRY(mat__cont_create(2, &empty));
        *res = empty;
        *fixed = 1;
        return 0;
    }
    mat_cont_struc *cont = nullptr;
    int st = mat__cop_edges_to_cont(kept, n, &cont);
    TOV_FREE(kept);
    if (st == 0 && TOV_PTR_OK(cont))
        st = mat__cont_make_inh(&cont);
    else if (st == 0)
        st = -1;
    // The -1 above only marks a missing contour and is not returned. A partly built contour is
    // freed here, and the caller sees found = 1 with fixed = 0, which makes mat_sip_fix_run log
    // the failure message.
    if (st != 0) {
        if (TOV_PTR_OK(cont))
            mat__cont_free(cont);
        return 0;
    }
    *res = cont;
    *fixed = 1;
    return 0;
}

/* Copies every SEG and CURVE record of cont, in record order, into a new
 * array with room for nrec + 1 records. */
static int mat_sip_collect_edges(const mat_cont_struc *cont, mat_cont_struc **edges_p, int *count, int *has_arcs)
{
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    // The loop below runs while n <= nrec and so can store nrec + 1 edges, which is the reason for
    // the extra slot.
    mat_cont_struc *edges = (mat_cont_struc *)TOV_MALLOC(((long long)nrec + 1) * (long long)sizeof(mat_cont_struc));
    TOV_CHECK(TOV_PTR_OK(edges), "((unsigned int)(edges) > 1000)", ERR_MEM);
    int n = 0, arcs = 0;
    int serial = 0;
    while (serial >= 0 && n <= nrec) {
        mat_cont_struc e;
        int st = mat__cont_get_next_edge(cont, &serial, &e);
        if (st != 0) {
            TOV_FREE(edges);
            return TOV_TRACED(st);
        }
        // A negative serial means the walk is over and e holds no edge, so it must be tested
        // before e is used.
        if (serial < 0)
            break;
        if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE)
            arcs = 1;
        edges[n++] = e;
    }
    *edges_p = edges;
    *count = n;
    *has_arcs = arcs;
    return 0;
}

// Shared body of the two public repairs; quiet only suppresses the log lines. found and fixed may
// each be null, in which case locals take their place. On success without a repair, *poly_p keeps
// the old contour.
static int mat_sip_fix_run(mat_cont_struc **poly_p, char *found, char *fixed, int quiet)
{
    TOV_CHECK(TOV_PTR_OK(poly_p) && TOV_PTR_OK(*poly_p),
              "((unsigned int)(poly_p) > 1000) && ((unsigned int)(*poly_p) > 1000)", ERR_ARG);
    char found_local = 0, fixed_local = 0;
    if (!TOV_PTR_OK(found))
        found = &found_local;
    if (!TOV_PTR_OK(fixed))
        fixed = &fixed_local;
    *found = 0;
    *fixed = 0;

    mat_cont_struc *edges = nullptr;
    int count = 0, has_arcs = 0;
    TOV_TRY(mat_sip_collect_edges(*poly_p, &edges, &count, &has_arcs));
    mat_cont_struc *res = nullptr;
    char f = 0, x = 0;
    int st = mat_sip_repair_edges(edges, count, 0, has_arcs, &res, &f, &x);
    TOV_FREE(edges);
    if (st != 0)
        return TOV_TRACED(st);
    *found = f;
    *fixed = x;
    if (f && !quiet) {
        if (x)
            tov__log_write_severity(1, FIXED_MSG);
        else
            tov__log_write_severity(2, FAILED_MSG);
    }
    // The old contour is freed and replaced only once a new one exists, so a failed repair leaves
    // the input whole. After a repair, other pointers the caller held to the old contour are dead.
    if (res) {
        mat__cont_free(*poly_p);
        *poly_p = res;
    }
    return 0;
}

int mat__sip_fix(mat_cont_struc **poly_p, char *found, char *fixed)
{
    TOV_TRY(mat_sip_fix_run(poly_p, found, fixed, 0));
    return 0;
}

int mat__sip_fix_simple(mat_cont_struc **poly_p, char *found, char *fixed)
{
    TOV_TRY(mat_sip_fix_run(poly_p, found, fixed, 1));
    return 0;
}

/* ------------------------------------------------------------------ */
/* detection                                                            */
/* ------------------------------------------------------------------ */

/* The first self-crossing of the first polygon that has one, as arrays of
 * *num types and marks (new tracked arrays, null when num is 0). */
static int mat_sip_collect_self_inter(const mat_cont_struc *cont, int *num, int **types_p, shape **marks_p)
{
    *num = 0;
    *types_p = nullptr;
    *marks_p = nullptr;
    mat_cont_poly_entry *polys = nullptr;
    int npoly = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &polys, &npoly));
    // The list must start all zero, since the first push allocates its array from that state.
    mat_cont_violation_list list;
    memset(&list, 0, sizeof list);
    int st = 0;
    // The loop ends with the first polygon that yields a point, and only its first point is
    // pushed, so the list holds at most one entry.
    for (int k = 0; st == 0 && k < npoly && list.num == 0; k++) {
        mat_cont_struc *poly = nullptr;
        st = mat__cont_get_poly(cont, polys[k].nr, &poly);
        if (st != 0 || !TOV_PTR_OK(poly))
            break;
        point *pts = nullptr;
        int npt = 0;
        st = mat__poly_si(poly, true, &pts, &npt);
        if (st != 0)
            break;
        if (npt > 0) {
            // The point is copied because pts is freed before the push and the log line use it.
            point p = pts[0];
            TOV_FREE(pts);
            st = mat__cont_push_violation(&list, MAT_CONT_VIOL_CROSSING, &p);
            if (st != 0)
                break;
            // 5,080,000 units are logged as 0.5000 inch and 12.7000 mm. Both divisions are done in
            // double, so the fraction is kept.
            tov__log_write_severity(2, SELF_INTER_MSG, p.x / UNITS_PER_INCH, p.y / UNITS_PER_INCH,
                                    p.x * 25.4 / UNITS_PER_INCH, p.y * 25.4 / UNITS_PER_INCH);
        } else if (pts) {
            TOV_FREE(pts);
        }
    }
    TOV_FREE_SOME(polys);
    if (st == 0 && list.num > 0) {
        int *types = (int *)TOV_MALLOC((long long)list.num * (long long)sizeof(int));
        shape *marks = (shape *)TOV_MALLOC((long long)list.num * (long long)sizeof(shape));
        // All three arrays are released before TOV_CHECK(0, ...), since that returns at once with
        // ERR_MEM. The outputs then still hold 0 and null from the start of the function.
        if (!TOV_PTR_OK(types) || !TOV_PTR_OK(marks)) {
            TOV_FREE_SOME(types);
            TOV_FREE_SOME(marks);
            TOV_FREE(list.item);
            TOV_CHECK(0, "((unsigned int)(v_t) > 1000) && ((unsigned int)(v_m) > 1000)", ERR_MEM);
        }
        for (int k = 0; k < list.num; k++) {
            types[k] = list.item[k].type;
            marks[k] = list.item[k].mark;
        }
        *num = list.num;
        *types_p = types;
        *marks_p = marks;
    }
    TOV_FREE_SOME(list.item);
    if (st != 0)
        return TOV_TRACED(st);
    return 0;
}

// Reduces the finding to yes or no and drops the kinds and marks. On a failure after the pointer
// checks, *found is 0.
int mat__sip_find_self_inter(const mat_cont_struc *cont, char *found)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(found, ERR_ARG);
    *found = 0;
    int num = 0;
    int *types = nullptr;
    shape *marks = nullptr;
    TOV_TRY(mat_sip_collect_self_inter(cont, &num, &types, &marks));
    *found = num > 0 ? 1 : 0;
    TOV_FREE_SOME(types);
    TOV_FREE_SOME(marks);
    return 0;
}

/* ------------------------------------------------------------------ */
/* raster repair                                                        */
/* ------------------------------------------------------------------ */

int mat__sip_fix_tol(mat_cont_struc **poly, int tol, char *sip_found)
{
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK_PTR(*poly, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(*poly) || mat_cont_is_poly(*poly), MAT_CONT_OR_POLY_TEXT("*poly"), ERR_ARG);
    TOV_CHECK_PTR(sip_found, ERR_ARG);
    // The cleaning works on a copy, so *poly stays unchanged until the result has been checked for
    // crossings. If a step fails, the copy is freed and *sip_found is not written.
    mat_cont_struc *copy = nullptr;
    TOV_TRY(mat__cont_dup(*poly, &copy));
    int st = mat__blaze_clean(&copy, tol);
    char crossing = 0;
    if (st == 0)
        st = mat__sip_find_self_inter(copy, &crossing);
    if (st != 0) {
        mat__cont_free(copy);
        return TOV_TRACED(st);
    }
    // A crossing that survives the cleaning is reported by *sip_found = 1 with status 0, and *poly
    // keeps the original. Callers must therefore look at both the status and the flag.
    if (crossing) {
        mat__cont_free(copy);
        *sip_found = 1;
        return 0;
    }
    mat__cont_free(*poly);
    *poly = copy;
    *sip_found = 0;
    return 0;
}
