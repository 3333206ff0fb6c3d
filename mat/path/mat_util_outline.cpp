/*
 * mat_util_outline.cpp -- one closed outline for a group of loose shapes:
 * a simple polygon, the union of the widened shapes, the chained and
 * nested edges, the cutter-path profile, or the bounding RECT, the first
 * that passes the area test.
 */
#include "mat/path/mat_util.h"

#include <math.h>
#include <string.h>

#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/path/mat_pline.h"
#include "mat/path/mat_util_int.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"
#include "tov/tov_str.h"

#define U_ARG MAT_UTIL_ERR_ARG
#define U_MEM MAT_UTIL_ERR_MEM
// Shape types are tested as bits, so a type at or above MAT_SHAPE_POLY could share a bit with the
// mask; u_is_edge adds an upper bound to keep those out.
#define U_EDGE_MASK 0x8e
#define U_MIL 10160

static thread_local int u_literal;          /* test reference: the plain pairwise contact scan */
// Built on first use, recognised by its magic, and then reused by later sweeps. Being
// thread-local, it needs no lock, and a list set up on one thread is not seen by another.
static thread_local tov_scratch_ind_list u_hits; /* the contact candidates */

void mat_util_outline_set_literal(int on) { u_literal = on; }

static bool u_is_edge(const shape *s) { return (s->type & U_EDGE_MASK) != 0 && s->type < MAT_SHAPE_POLY; }
static bool u_is_straight(const shape *s) { return s->type == MAT_SHAPE_SEG || s->type == MAT_SHAPE_LINE; }
static bool u_is_arc(const shape *s) { return s->type == MAT_SHAPE_CURVE || s->type == MAT_SHAPE_ARC; }

/* Start and end of an edge shape (SEG, LINE, CURVE, ARC share the view). */
static point u_ps(const shape *s) { return s->s.seg.ps; }
static point u_pe(const shape *s) { return s->s.seg.pe; }
static bool u_same_pt(point a, point b) { return a.x == b.x && a.y == b.y; }
// Distance rounded to the nearest unit: (0,0) to (2,2) is 2.83, plus 0.5 gives 3.33, so 3. The
// clamp comes before the cast because converting a double beyond the int range is undefined.
static int u_rdist(point a, point b)
{
    const double d = hypot((double)a.x - b.x, (double)a.y - b.y) + 0.5;
    return d >= (double)INT_MAX ? INT_MAX : (int)d;
}

/* ======================================================================
 * Area test and largest polygon
 * ====================================================================== */

int mat_util_area_accept(double reference, int flags, int *ok_p, const mat_cont_struc *cont, double *area_p)
{
    // The verdict goes to *ok_p; the return value only reports errors. A NULL contour is no error:
    // its value stays 0 and it is rejected.
    TOV_CHECK_PTR(ok_p, U_ARG);
    *ok_p = 0;
    double value = 0.0, area = 0.0;
    if (cont != NULL) {
        TOV_TRY(mat__cont_calc_area(cont, &area));
        value = area;
        // Under this flag the bounding box is judged instead of the enclosed area, but *area_p
        // still receives the contour's own area, which mat_util_largest_polygon uses for ranking.
        // Reversed limits mean an empty contour and count as 0.
        if (flags & 0x10) {
            limits lim;
            TOV_TRY(mat__cont_get_cont_limits(cont, &lim));
            value = lim.x_max < lim.x_min ? 0.0 : ((double)lim.x_max - lim.x_min) * ((double)lim.y_max - lim.y_min);
        }
    }
    *ok_p = value / (reference + 1.0) > 0.1;
    if (area_p != NULL)
        *area_p = area;
    return 0;
}

// Works in two passes: the first keeps a copy of the largest polygon that passes the area test,
// the second counts how many rival it. The caller owns *poly_p, which is NULL with a count of 0
// when none passes.
int mat_util_largest_polygon(const mat_cont_struc *cont, int flags, double reference, mat_cont_struc **poly_p,
                             int *count_p)
{
    TOV_CHECK_PTR(cont, U_ARG);
    TOV_CHECK_PTR(poly_p, U_ARG);
    TOV_CHECK_PTR(count_p, U_ARG);
    *poly_p = NULL;
    *count_p = 0;
    mat_cont_poly_entry *list = NULL;
    int n = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &n));
    mat_cont_struc *best = NULL;
    double best_a = 0.0;
    int st = 0;
    // Errors are carried in st rather than returned from inside the loop, so that list and best
    // are still released below.
    for (int k = 0; k < n && st == 0; k++) {
        mat_cont_struc *p = NULL;
        int ok;
        double a;
        st = mat__cont_get_poly(cont, list[k].nr, &p);
        if (st == 0)
            st = mat_util_area_accept(reference, flags, &ok, p, &a);
        if (st != 0 || !ok || (best != NULL && !(a > best_a)))
            continue;
        mat_cont_struc *copy = NULL;
        // The polygon is duplicated so that the result stays valid after the caller frees cont, as
        // mat_util_thick_outline does.
        st = mat__cont_dup_fn(p, &copy, __FILE__, __LINE__);
        if (st != 0)
            break;
        mat__cont_free(best);
        best = copy;
        best_a = a;
    }
    int count = best ? 1 : 0;
    // The threshold depends on the final best area, so counting needs its own pass. With accepted
    // areas 100, 50 and 30 the limit is 40 and the count is 2; the winner counts itself.
    if (st == 0 && best && n > 1) {
        count = 0;
        for (int k = 0; k < n && st == 0; k++) {
            mat_cont_struc *p = NULL;
            int ok;
            double a;
            st = mat__cont_get_poly(cont, list[k].nr, &p);
            if (st == 0)
                st = mat_util_area_accept(reference, flags, &ok, p, &a);
            if (st == 0 && ok && a > 0.4 * best_a)
                count++;
        }
    }
    TOV_FREE_SOME(list);
    if (st != 0) {
        mat__cont_free(best);
        return TOV_TRACED(st);
    }
    *poly_p = best;
    *count_p = count;
    return 0;
}

/* ======================================================================
 * Outline by widening and uniting
 * ====================================================================== */

/* The work operands: copies of the shapes (CONT payloads duplicated). */
struct u_thick_work {
    cont_op *ops = NULL;
    int *contacts = NULL;
    limits *box = NULL;
    // The destructor frees contours only in the first n slots, so n may pass a slot only once its
    // payload is a private copy.
    int n = 0;      /* operands holding a copy */
    int ind_id = 0; /* contact index */
    // Releases everything on each early return of mat_util_thick_outline, including those hidden
    // in TOV_TRY. A slot whose contour has been freed elsewhere must have its type cleared first,
    // or it would be freed twice.
    ~u_thick_work()
    {
        if (ops) {
            for (int k = 0; k < n; k++)
                if (ops[k].shape.type == MAT_SHAPE_CONT)
                    mat__cont_free(ops[k].shape.s.cont);
            TOV_FREE(ops);
        }
        TOV_FREE_SOME(contacts);
        TOV_FREE_SOME(box);
        if (ind_id > 0)
            tov__2d_delete(ind_id);
    }
};

// Shapes that are not edges, and edges whose width cannot be determined, count as having no width.
static int u_half_width(const shape *s)
{
    int r = 0;
    if (u_is_edge(s) && mat_util_edge_half_width(s, &r) != 0)
        r = 0;
    return r;
}

/* Boxes farther apart than `gap` on one axis. */
static bool u_apart(const limits *a, const limits *b, long long gap)
{
    // The differences are taken in 64 bits because two int coordinates can lie further apart than
    // an int holds. With gap 20, x ranges 0..10 and 31..40 are apart (21), while 0..10 and 30..40
    // are not (20). Diagonal neighbours may pass although they are farther away; the exact probe
    // decides those.
    return (long long)a->x_min - b->x_max > gap || (long long)b->x_min - a->x_max > gap ||
           (long long)a->y_min - b->y_max > gap || (long long)b->y_min - a->y_max > gap;
}

static void u_cover(limits *a, const limits *b)
{
    if (b->x_min < a->x_min)
        a->x_min = b->x_min;
    if (b->y_min < a->y_min)
        a->y_min = b->y_min;
    if (b->x_max > a->x_max)
        a->x_max = b->x_max;
    if (b->y_max > a->y_max)
        a->y_max = b->y_max;
}

// Stores the box under id when find is NULL, otherwise looks up the ids whose cells meet it and
// ignores id. Cells are 65536 units wide: a box with x from 70000 to 70000 and m = 5000 spans
// 64999 to 75001, so cells 0 to 1 before clamping. The extra unit on each side keeps touching
// boxes from being missed.
static int u_box_cells(int ind_id, const limits *l, long long m, int id, ind_list *find)
{
    const int x0 = tov_2d_cell_clamp(((long long)l->x_min - m - 1) >> 16);
    const int y0 = tov_2d_cell_clamp(((long long)l->y_min - m - 1) >> 16);
    const int x1 = tov_2d_cell_clamp(((long long)l->x_max + m + 1) >> 16);
    const int y1 = tov_2d_cell_clamp(((long long)l->y_max + m + 1) >> 16);
    if (find)
        return tov__2d_find(ind_id, x0, y0, x1, y1, 1, find);
    return tov__2d_update(ind_id, x0, y0, x1, y1, id);
}

/* The probes of shape j against shape v: bits of the contacts of j and
 * the snap of a straight end onto a collinear neighbour.  Returns whether
 * j was moved. */
static int u_probe_pair(shape *sj, const shape *sv, int j_old, int h, int *contact, bool *moved)
{
    *moved = false;
    // The return value is a status only; the snap is reported through *moved. *contact gathers two
    // things: bits 1 and 2 for the start and end of the edge, and 4 more for each neighbour
    // reached without an end contact. One touched end plus one such neighbour gives 5.
    const long long two_h = 2LL * h;
    double best_d = -1.0;
    point best_p1 = {0, 0}, best_p2 = {0, 0};
    bool end_hit = false;
    if (u_is_edge(sj)) {
        // The neighbour's half width is added to each measured distance below, so a wide neighbour
        // has to lie closer to count as an end contact.
        const int hw = u_half_width(sv);
        for (int k = 0; k < 2; k++) {
            shape probe;
            memset(&probe, 0, sizeof probe);
            probe.type = MAT_SHAPE_POINT;
            probe.s.point = k == 0 ? u_ps(sj) : u_pe(sj);
            mat_dist d;
            memset(&d, 0, sizeof d);
            d.dist = (int)(two_h > INT_MAX ? INT_MAX : two_h);
            TOV_TRY(mat__dist(&probe, sv, &d, DIST_MODE_FULL_BOUND));
            const double dist = (double)d.dist + hw;
            const point other = k == 0 ? u_pe(sj) : u_ps(sj);
            // Compares the opposite end's distance to the contact point with half of this end's
            // distance. At dist 30, an opposite end 10 away is under 15, and this end is passed
            // over.
            if (u_rdist(other, d.pe) < dist / 2)
                continue; /* the other end lies nearer: not this end's contact */
            if (dist < (double)two_h) {
                *contact |= 1 << k;
                end_hit = true;
            }
            if (best_d < 0 || dist < best_d) {
                best_d = dist;
                best_p1 = d.ps;
                best_p2 = d.pe;
            }
        }
    }
    // Only a neighbour that touched neither end is measured against the whole shape, so one
    // neighbour never sets an end bit and adds 4 as well.
    if (!end_hit) {
        mat_dist d;
        memset(&d, 0, sizeof d);
        d.dist = (int)(two_h > INT_MAX ? INT_MAX : two_h);
        TOV_TRY(mat__dist(sj, sv, &d, DIST_MODE_FULL_BOUND));
        if ((double)d.dist < (double)two_h)
            *contact += 4;
    }
    // A snap needs two straight edges with the nearest end within 2h, and an end of j that was
    // still free after the previous sweep. As the contacts start out as 3, nothing is snapped in
    // the first sweep.
    if (!(best_d >= 0 && best_d <= (double)two_h) || (j_old & 3) == 3 || !u_is_straight(sj) || !u_is_straight(sv))
        return 0;
    const double rad2deg = 180.0 / M_PI;
    const point js = u_ps(sj), je = u_pe(sj), vs = u_ps(sv), ve = u_pe(sv);
    const double a1 = atan2((double)js.y - je.y, (double)js.x - je.x) * rad2deg;
    const double a2 = atan2((double)vs.y - ve.y, (double)vs.x - ve.x) * rad2deg;
    const double a3 = atan2((double)best_p2.y - best_p1.y, (double)best_p2.x - best_p1.x) * rad2deg;
    // The first term compares the directions of the two edges, the second the neighbour's
    // direction with that of the gap between them. Taking both modulo 180 lets edges drawn in
    // opposite directions match; together they must stay below 0.1 degree.
    const double dev = fmod(mat__trans_mod_rot(a1 - a2), 180.0) + fmod(mat__trans_mod_rot(a2 - a3), 180.0);
    if (!(dev < 0.1))
        return 0;
    const point je_[2] = {js, je}, ve_[2] = {vs, ve};
    int bj = 0, bv = 0;
    double bd = -1.0;
    // Of the four pairings of an end of j with an end of the neighbour, the closest is joined; on
    // a tie the first one found stays.
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++) {
            const double dd = hypot((double)je_[a].x - ve_[b].x, (double)je_[a].y - ve_[b].y);
            if (bd < 0 || dd < bd) {
                bd = dd;
                bj = a;
                bv = b;
            }
        }
    point *ps, *pe;
    // The pointers lead into the work copy, so writing through them moves the edge there and
    // leaves the caller's shapes as they were.
    TOV_TRY(mat__util_get_edge_pse(sj, &ps, &pe));
    *(bj == 0 ? ps : pe) = ve_[bv];
    *moved = true;
    return 0;
}

/* One contact sweep of every shape against the others. */
static int u_contact_sweep(u_thick_work *w, int num, int size, int h, int remaining)
{
    const long long two_h = 2LL * h;
    // The boxes are computed afresh for each sweep, because lengthening between sweeps changes the
    // edges.
    for (int k = 0; k < num; k++)
        TOV_TRY(mat__trans_shape_limits(&w->ops[k].shape, &w->box[k]));
    if (!u_literal) {
        if (w->ind_id > 0)
            TOV_TRY(tov__2d_clear(w->ind_id));
        else
            TOV_TRY(tov__2d_create(NULL, 0, NULL, &w->ind_id));
        // Boxes are stored without a margin; the 2h reach is added once, at lookup. A margin on
        // both sides would only bring in extra candidates.
        for (int k = 0; k < num; k++)
            TOV_TRY(u_box_cells(w->ind_id, &w->box[k], 0, k, NULL));
        TOV_TRY(tov__2d_sort(w->ind_id, 1));
        if (u_hits.magic != TOV_SORT_IND_LIST_MAGIC)
            TOV_TRY(tov__sort_ind_list_construct(&u_hits, 100, 100));
    }
    for (int j = 0; j < num; j++) {
        tov__log_show_progress(j, 100, "shapes", num, "(level %d)", remaining);
        shape *sj = &w->ops[j].shape;
        // The previous sweep's value decides whether j may be snapped, while c is built up anew
        // and replaces it only after the scan.
        const int old = w->contacts[j];
        // Shapes that are not edges start at 3 and can only gain fours (3, 7, 11), so the later
        // selection never drops them.
        int c = u_is_edge(sj) ? 0 : 3;
        if (u_is_arc(sj)) {
            const point s = u_ps(sj), e = u_pe(sj);
            // A flat arc with a short chord counts as connected at both ends from the start. With
            // h = 100 and size = 4000, an arc spanning 150 by 100 has half = 125, below 200, and
            // qualifies from a radius of 1000 up.
            const long long half = (llabs((long long)s.x - e.x) + llabs((long long)s.y - e.y)) / 2;
            if (half < two_h && u_rdist(s, sj->s.curve.pc) >= size / 4)
                c += 3;
        }
        /* candidates: every shape in the literal scan, else those whose
         * cells meet j's box widened by 2h */
        bool all = u_literal != 0;
        if (!all) {
            TOV_TRY(u_box_cells(w->ind_id, &w->box[j], two_h, 0, &u_hits));
        }
        // The bound is read again on each turn because a snap replaces the candidate list in the
        // middle of the scan.
        for (int q = 0; q < (all ? num : u_hits.num); q++) {
            const int v = all ? q : u_hits.ind[q];
            if (v == j)
                continue;
            const shape *sv = &w->ops[v].shape;
            if (u_is_edge(sj) && mat_util_same_edge(sj, sv) == 0)
                continue;
            if (!u_literal && u_apart(&w->box[j], &w->box[v], two_h))
                continue; /* every probe lies farther than 2h */
            bool moved;
            TOV_TRY(u_probe_pair(sj, sv, old, h, &c, &moved));
            if (moved && !u_literal) {
                limits nb;
                TOV_TRY(mat__trans_shape_limits(sj, &nb));
                // The box grows to cover both the old and the new position. A box that is too
                // large only costs extra probes, while one that is too small would hide contacts.
                u_cover(&w->box[j], &nb);
                TOV_TRY(u_box_cells(w->ind_id, &w->box[j], 0, j, NULL));
                /* the rest of the scan looks at every later shape */
                if (!all) {
                    // The candidates were collected around the old position and may lack
                    // neighbours of the new one. The list is therefore rebuilt from v + 1, and q =
                    // -1 becomes 0 at the loop's increment; shapes already probed are not
                    // revisited in this sweep.
                    TOV_TRY(tov__sort_ind_list_clear(&u_hits));
                    for (int r = v + 1; r < num; r++)
                        TOV_TRY(tov__sort_ind_list_add(&u_hits, r));
                    q = -1;
                    continue;
                }
            }
        }
        w->contacts[j] = c;
    }
    return 0;
}

/* Lengthens the free ends; *any_p = whether anything was lengthened. */
static int u_lengthen(u_thick_work *w, int num, int base, int h, int tol, int flags, bool *any_p)
{
    *any_p = false;
    for (int j = 0; j < num; j++) {
        shape *s = &w->ops[j].shape;
        if (!u_is_edge(s))
            continue;
        const int c = w->contacts[j];
        // Until the union, the op field of a work operand counts how often its edge was
        // lengthened; the selection step sets it to 1 afterwards.
        const int counter = w->ops[j].op;
        bool go;
        double amount;
        int mode;
        if (u_is_straight(s)) {
            // A straight edge qualifies if at least one end has contact; flag 0x20 admits it
            // regardless. An edge with both end bits set gets through here but has no end left to
            // lengthen.
            go = (c % 4) != 0 || (flags & 0x20);
            // After two lengthenings an edge goes on only if it is nearly horizontal or vertical.
            // With tol = 50, an extent of 3000 by 40 continues and one of 3000 by 60 stops.
            if (go && counter > 1 && !(flags & 0x20)) {
                const long long dx = llabs((long long)u_pe(s).x - u_ps(s).x);
                const long long dy = llabs((long long)u_pe(s).y - u_ps(s).y);
                go = !(dx > tol && dy > tol);
            }
            // The first term is an integer division: base 20000 with h 150 gives 200 + 300 = 500
            // units per free end.
            amount = base / 100 + 2.0 * h;
            mode = 0;
        } else {
            // Arcs stop after two lengthenings, or once two neighbours have been met away from the
            // ends (c of 8 or more). The amounts are pi/6 and pi/9, that is 30 degrees when both
            // ends are free and 20 when one is.
            go = c < 8 && counter <= 1;
            amount = (c & 3) == 0 ? 0.5235987755982988 : 0.3490658503988659;
            mode = 1;
        }
        if (!go)
            continue;
        bool did = false;
        for (int end = 1; end <= 2; end++) {
            // End 1 is guarded by bit 1 and end 2 by bit 2, so an end that already has contact
            // stays in place.
            if (c & (1 << (end - 1)))
                continue;
            TOV_TRY(mat__util_enlarge_edge(s, end, amount, mode));
            did = true;
        }
        if (did) {
            // The count stops rising at 32000, which keeps it within int16_t.
            w->ops[j].op = (int16_t)(counter < 32000 ? counter + 1 : counter);
            *any_p = true;
        }
    }
    return 0;
}

static int u_union(cont_op *ops, int n, mat_cont_struc **res)
{
    const bool logged = n > 1000;
    if (logged) {
        tov__com_start_time();
        tov__log_write_override("Joining %d shapes at %s", n, tov__str_cur_date(true));
    }
    // Up to 5000 operands go to mat__cop_do, larger sets to mat__blaze_do. On an error the caller
    // still has to free whatever was put in *res.
    const int st = n <= 5000 ? mat__cop_do(ops, n, res, NULL) : mat__blaze_do(ops, n, res, NULL);
    if (logged) {
        int us = 0;
        tov__com_end_time(&us);
        if (st == 0)
            tov__log_write("NONE", "Joined %d shapes at %9.2f seconds", n, us / 1e6);
    }
    return TOV_TRACED(st);
}

int mat_util_thick_outline(const shape *shapes, int num, int size, int tol, int passes, int flags, shape *out)
{
    TOV_CHECK_PTR(shapes, U_ARG);
    TOV_CHECK_PTR(out, U_ARG);
    memset(out, 0, sizeof *out);
    out->type = MAT_SHAPE_CONT;
    out->s.cont = NULL;
    // Here size is the shorter side of the group's bounding box; a group thinner than the
    // tolerance gets no outline this way.
    if (size < tol)
        return 0;
    TOV_CHECK(num > 0, "shapes_num > 0", U_MEM);
    u_thick_work w;
    w.ops = (cont_op *)TOV_CALLOC(num, sizeof(cont_op));
    TOV_CHECK(w.ops != NULL, "cont_op != ((void *)0)", U_MEM);
    w.contacts = (int *)TOV_CALLOC(num, sizeof(int));
    TOV_CHECK(w.contacts != NULL, "contacts != ((void *)0)", U_MEM);
    w.box = (limits *)TOV_CALLOC(num, sizeof(limits));
    TOV_CHECK(w.box != NULL, "((unsigned int)(box) > 1000)", U_MEM);
    for (int k = 0; k < num; k++) {
        w.ops[k].shape = shapes[k];
        if (shapes[k].type == MAT_SHAPE_CONT) {
            mat_cont_struc *dup = NULL;
            TOV_TRY(mat__cont_dup_fn(shapes[k].s.cont, &dup, __FILE__, __LINE__));
            w.ops[k].shape.s.cont = dup;
        }
        // Advanced only after the duplicate is in place. If duplicating fails, slot k still points
        // at the caller's contour, and the destructor must not reach it.
        w.n = k + 1;
    }
    /* survey */
    int r_min = 0, n_area = 0, n_cont = 0;
    for (int k = 0; k < num; k++) {
        const shape *s = &shapes[k];
        if (s->type == MAT_SHAPE_LINE || s->type == MAT_SHAPE_ARC) {
            const int r = MAT_W_GET_R(s->type == MAT_SHAPE_LINE ? s->s.line.w : s->s.arc.w);
            if (r > 0 && (r_min == 0 || r < r_min))
                r_min = r;
        }
        if (u_is_edge(s))
            continue;
        // Under this flag only area shapes of a fair size are counted: with size 1000, a longer
        // side of 400 counts and one of 399 does not.
        if (flags & 0x10) {
            limits l;
            TOV_TRY(mat__trans_shape_limits(s, &l));
            const double ext = fmax((double)l.x_max - l.x_min, (double)l.y_max - l.y_min);
            if (!(size > 0 && ext / size >= 0.4))
                continue;
        }
        n_area++;
        n_cont += s->type == MAT_SHAPE_CONT;
    }
    // Amounts to the larger of tol and the smallest positive stroke radius: tol 100 with radii 150
    // and 300 gives 150, with a smallest radius of 60 it gives 100.
    int r = r_min > 0 && tol <= r_min ? r_min : tol;
    int base = size;
    if ((flags & 0x10) && n_cont > 0) {
        r = 200;
        base = 0;
    } else if (flags & 0x04) {
        base = 0;
    }
    // The extra reach shrinks as the number of shapes grows. Size 100000 with 25 shapes gives
    // 4000, then 1000 without area shapes or 400 with some. A base of 0 leaves only r.
    int g = base / (num > 10 ? num : 10) / (n_area > 0 ? 10 : 4);
    if (g > U_MIL)
        g = U_MIL;
    long long hh = (long long)r + g;
    // A single area shape has no neighbour to bridge to, so it is not widened.
    if (num == 1 && n_area == 1)
        hh = 0;
    // The upper limit keeps 2 * h and -2 * h, used below as widths and offsets, within int.
    TOV_CHECK(hh >= 0 && hh <= 0x3fffffff / 2, "h >= 0 && h <= 0x3fffffff/2", U_ARG);
    const int h = (int)hh;
    if (num - n_area < 3 && passes > 2)
        passes = 2;
    // The value 3 marks both ends as connected, so all shapes pass the selection if no sweep runs.
    for (int k = 0; k < num; k++)
        w.contacts[k] = 3;

    while (passes > 0 && !(flags & 0x01)) {
        passes--;
        TOV_TRY(u_contact_sweep(&w, num, size, h, passes));
        // Leaving before the lengthening makes a sweep the last step, so the contacts used for the
        // selection describe the edges at their final length.
        if (passes <= 0)
            break;
        bool any;
        TOV_TRY(u_lengthen(&w, num, base, h, tol, flags, &any));
        if (!any)
            break;
    }

    /* selection: widened shapes compacted to the front */
    if (flags & 0x01)
        for (int k = 0; k < num; k++)
            w.contacts[k] += 3;
    int n_sel = 0;
    for (int k = 0; k < num; k++) {
        // Drops edges with at most one connected end and no other contact (0 to 2), and those with
        // a single contact away from the ends (4). Values such as 3 (both ends), 5 (an end and one
        // more) or 8 (two others) stay.
        if (w.contacts[k] < 3 || w.contacts[k] == 4)
            continue;
        // n_sel never exceeds k, so compacting in place does not overwrite a shape that has yet to
        // be read.
        TOV_TRY(mat__util_thick_edge(&w.ops[k].shape, &w.ops[n_sel].shape, 2 * h, 0));
        w.ops[n_sel].op = 1;
        n_sel++;
    }
    if (n_sel == 0)
        return 0;
    /* the slots past the selection still hold their own copies */
    for (int k = n_sel; k < num; k++) {
        if (w.ops[k].shape.type == MAT_SHAPE_CONT) {
            // Compaction can leave a contour's pointer in its old slot as well as in the new one.
            // Freeing it here while a selected slot uses it would pull it away from the union. The
            // cleared type then keeps the destructor off the slot.
            bool shared = false;
            for (int q = 0; q < n_sel && !shared; q++)
                shared = w.ops[q].shape.type == MAT_SHAPE_CONT && w.ops[q].shape.s.cont == w.ops[k].shape.s.cont;
            if (!shared)
                mat__cont_free(w.ops[k].shape.s.cont);
            w.ops[k].shape.type = 0;
        }
    }
    mat_cont_struc *res = NULL;
    const int ust = u_union(w.ops, n_sel, &res);
    if (ust != 0) {
        mat__cont_free(res);
        return ust;
    }
    if (res == NULL)
        return 0;

    /* clean-up of the union */
    limits ul;
    int holes = 0, isls = 0;
    int st = mat__cont_get_cont_limits(res, &ul);
    if (st == 0)
        st = mat__cont_holes_isls(res, &holes, &isls, NULL);
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    double wu = ul.x_max < ul.x_min ? 0.0 : (double)ul.x_max - ul.x_min;
    double hu = ul.x_max < ul.x_min ? 0.0 : (double)ul.y_max - ul.y_min;
    // Halving both sides quarters the reference area when the union has holes: 4000 by 2000 is
    // then judged against 2,000,000 instead of 8,000,000, so a smaller polygon can still pass.
    if (holes > 0) {
        wu /= 2;
        hu /= 2;
    } else if (n_area == 0) {
        mat__cont_free(res); /* edges alone enclose nothing */
        return 0;
    }
    mat_cont_struc *kept = NULL;
    if (flags & 0x10) {
        st = mat__cont_dup_fn(res, &kept, __FILE__, __LINE__);
        if (st != 0) {
            mat__cont_free(res);
            return TOV_TRACED(st);
        }
    }
    char ok = 0;
    // Widening added h on each side; shrinking by 2h and growing by h cancels it (100 - 200 + 100
    // = 0). The detour matters: a true inward offset by 2h removes parts narrower than 4h, and the
    // growth does not bring them back.
    st = mat__cont_enlarge_2(&res, -2 * h, size, NULL, 0, &ok);
    int second = h;
    if (st == 0 && (flags & 0x10)) {
        int isls2 = 0;
        st = mat__cont_holes_isls(res, NULL, &isls2, NULL);
        // More islands than before means that the deep shrink broke the union apart. The saved
        // copy takes its place and is shrunk by h alone, which cancels the widening without the
        // detour.
        if (st == 0 && isls2 > isls) {
            mat__cont_free(res);
            res = kept;
            // Ownership has passed to res; without this the free below would release the contour
            // still in use.
            kept = NULL;
            second = -h;
            ok = 1;
        }
    }
    mat__cont_free(kept);
    if (st == 0 && ok)
        st = mat__cont_enlarge_2(&res, second, size, NULL, 0, &ok);
    if (st != 0 || !ok) {
        /* nothing left of the union: no outline from it */
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    int count = 0;
    mat_cont_struc *poly = NULL;
    st = mat_util_largest_polygon(res, flags, wu * hu, &poly, &count);
    mat__cont_free(res);
    TOV_TRY(st);
    if (count > 1) {
        mat__cont_free(poly); /* an ambiguous result */
        poly = NULL;
    }
    out->s.cont = poly;
    return 0;
}

/* ======================================================================
 * Entry points
 * ====================================================================== */

static void u_free_output(shape *s)
{
    // Run after a method whose result is turned down, so that the next one starts from a zeroed
    // output and no rejected contour leaks.
    if (s->type == MAT_SHAPE_CONT && TOV_PTR_OK(s->s.cont))
        mat__cont_free(s->s.cont);
    memset(s, 0, sizeof *s);
}

/* The chaining method: *done_p when the output holds its result. */
static int u_chain_outline(shape *shapes, int num, int tol, int close, int level, int flags, double reference,
                           shape *out, bool *done_p)
{
    *done_p = false;
    plines set;
    memset(&set, 0, sizeof set);
    // From here each step runs only if the one before succeeded, while the line set and the ids
    // are freed in either case before the status is returned.
    int st = mat__pline_edges2plines_c(shapes, NULL, num, tol, 0, 1, 0, &set, NULL);
    if (st == 0)
        st = mat__pline_close_set_by_mode(&set, close ? 1 : 0, tol);
    mat_cont_struc **polys = NULL;
    int *ids = NULL, count = 0;
    if (st == 0)
        st = mat__pline_plines2polys(&set, 0, tol, &polys, &ids, &count);
    mat__pline_free_set(&set);
    TOV_FREE_SOME(ids);
    TOV_TRY(st);
    // Several polygons are accepted at level 1 only; at other levels the chaining must yield
    // exactly one. Otherwise *done_p stays false and the caller moves on to the next method.
    if (!(count == 1 || (level == 1 && count > 1))) {
        for (int k = 0; k < count; k++)
            mat__poly_free(polys[k]);
        TOV_FREE_SOME(polys);
        return 0;
    }
    mat_cont_struc **conts = NULL;
    int nconts = 0;
    st = mat__pline_sort_polys(polys, count, 0, &conts, &nconts, NULL);
    for (int k = 0; k < count; k++)
        mat__poly_free(polys[k]);
    TOV_FREE_SOME(polys);
    TOV_TRY(st);
    mat_cont_struc *res = NULL;
    // Starting from a duplicate keeps res apart from conts, so that all of conts can be freed
    // after the loop.
    if (nconts > 0)
        st = mat__cont_dup_fn(conts[0], &res, __FILE__, __LINE__);
    for (int k = 1; k < nconts && st == 0; k++) {
        mat_cont_struc *u = NULL;
        const int us = mat__cop_union(res, conts[k], &u, NULL);
        if (u == NULL)
            continue; /* no contour: skipped */
        if (us != 0) {
            mat__cont_free(u);
            st = us;
            break;
        }
        mat__cont_free(res);
        res = u;
    }
    for (int k = 0; k < nconts; k++)
        mat__cont_free(conts[k]);
    TOV_FREE_SOME(conts);
    if (st == 0 && res != NULL && count > 1)
        st = mat__cont_make_inh(&res);
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    if (res == NULL)
        return 0;
    // At level 1 the result is taken whatever its area. Above that, a polygon too small for the
    // bounding box is dropped with *done_p still false, which is not an error.
    if (level > 1) {
        int ok;
        st = mat_util_area_accept(reference, flags, &ok, res, NULL);
        if (st != 0 || !ok) {
            mat__cont_free(res);
            return TOV_TRACED(st);
        }
    }
    out->type = MAT_SHAPE_CONT;
    out->s.cont = res;
    *done_p = true;
    return 0;
}

// The methods are tried from most to least exact, as level and flags allow. The caller's array is
// changed: edges of a chain may be reversed, and with close set an open chain gets a closing
// segment in shapes[num], so the array needs one spare slot.
int mat__util_shapes_to_outline(shape *shapes, int num, int tol, unsigned char close, int level, int flags,
                                shape *shape)
{
    TOV_CHECK_PTR(shape, U_ARG);
    TOV_CHECK(num >= 0, "num >= 0", U_ARG);
    if (num == 0) {
        memset(shape, 0, sizeof *shape);
        return 0;
    }
    TOV_CHECK_PTR(shapes, U_ARG);
    TOV_CHECK(tol >= 0, "tol >= 0", U_ARG);
    memset(shape, 0, sizeof *shape);

    /* one chain of edges, each shape starting where the one before ends */
    bool chain = true, all_edges = true;
    for (int i = 0; i < num; i++) {
        if (!u_is_edge(&shapes[i])) {
            chain = all_edges = false;
            break;
        }
        if (i == 0 || !chain)
            continue;
        const point prev_end = u_pe(&shapes[i - 1]);
        // An edge drawn towards the previous end is turned round: after (0,0)-(10,0), the edge
        // (10,5)-(10,0) becomes (10,0)-(10,5) and the chain holds. The first edge is not turned,
        // so it sets the direction.
        if (u_same_pt(u_pe(&shapes[i]), prev_end))
            TOV_TRY(mat_util_reverse_edge(&shapes[i]));
        chain = u_same_pt(u_ps(&shapes[i]), prev_end);
    }
    for (int i = 0; i < num && all_edges; i++)
        all_edges = u_is_edge(&shapes[i]);
    if (chain && close && !u_same_pt(u_ps(&shapes[0]), u_pe(&shapes[num - 1]))) {
        ::shape *seg = &shapes[num];
        const point a = u_pe(&shapes[num - 1]), b = u_ps(&shapes[0]);
        memset(seg, 0, sizeof *seg);
        seg->type = MAT_SHAPE_SEG;
        seg->s.seg.ps = a;
        seg->s.seg.pe = b;
        num++;
    }
    // Starts inverted, so that a box still reversed afterwards means no extent and gives zero
    // width and height.
    limits box = {INT_MAX, INT_MAX, -INT_MAX, -INT_MAX};
    TOV_TRY(mat__trans_shapes_limits(shapes, num, &box));
    const long long bw = box.x_max < box.x_min ? 0 : (long long)box.x_max - box.x_min;
    const long long bh = box.x_max < box.x_min ? 0 : (long long)box.y_max - box.y_min;
    const long long s_min = bw < bh ? bw : bh;
    const double reference = (double)bw * (double)bh;
    const int size = (int)(s_min > INT_MAX ? INT_MAX : s_min);

    if (chain && !(flags & 0x02)) {
        // The tolerance is held to a twentieth of the shorter side: size 1000 with tol 80 uses 50,
        // so that a small group is not closed over its own detail.
        const int stol = tol < size / 20 ? tol : size / 20;
        // An error here only means that this method does not apply; the output is cleared and the
        // next method is tried. The same goes for the widening below, whereas an error from the
        // chaining is returned.
        if (mat__util_create_simple_polygon(shapes, num, stol, shape) == 0)
            return 0;
        u_free_output(shape);
    }
    if (level > 1) {
        const int st = mat_util_thick_outline(shapes, num, size, tol, level - 1, flags, shape);
        if (st == 0 && shape->type == MAT_SHAPE_CONT && shape->s.cont != NULL) {
            int ok;
            TOV_TRY(mat_util_area_accept(reference, flags, &ok, shape->s.cont, NULL));
            if (ok)
                return 0;
        }
        u_free_output(shape);
    }
    if (level >= 1 && all_edges) {
        bool done;
        TOV_TRY(u_chain_outline(shapes, num, tol, close, level, flags, reference, shape, &done));
        if (done)
            return 0;
        u_free_output(shape);
    }
    if (flags & 0x0c) {
        const long long lv = (long long)level * 100;
        // The two entry points call each other, but the flags passed here are 0, so a call back
        // into this function cannot reach this branch again. Level 1 becomes 100, above the limit
        // of 5 that selects the cutter-path profile; level 0 stays 0.
        TOV_TRY(mat__util_shapes_to_outline2(shapes, num, tol, 1, (int)(lv > INT_MAX ? INT_MAX : lv), 0, shape));
        if (shape->type == MAT_SHAPE_CONT && TOV_PTR_OK(shape->s.cont)) {
            int ok;
            TOV_TRY(mat_util_area_accept(reference, flags, &ok, shape->s.cont, NULL));
            if (ok)
                return 0;
        }
        u_free_output(shape);
    }
    TOV_TRY(mat__trans_limits2rect(&box, shape));
    return 0;
}

/* Every shape as edges: area shapes by the edges of their contour. */
static int u_edges_of(const shape *shapes, int num, mat_util_sa *sa)
{
    // mat_util_sa_add grows the array once num reaches n_alloc - 1, so num + 1 slots hold a group
    // made of edges alone without reallocating. On an error the caller still frees sa.
    TOV_TRY(mat_util_sa_init(sa, num + 1));
    for (int i = 0; i < num; i++) {
        // Growth roughly triples a mid-sized array: a capacity of 60 gives a step of 120 and so
        // 180. Small arrays grow by 100, very large ones by 1,000,000.
        const int step = sa->n_alloc < 50 ? 100 : sa->n_alloc > 1000000 ? 1000000 : sa->n_alloc * 2;
        if (u_is_edge(&shapes[i])) {
            TOV_TRY(mat_util_sa_add(step, sa, &shapes[i]));
            continue;
        }
        mat_cont_struc *c = NULL;
        TOV_TRY(mat__cont_shape(&shapes[i], &c));
        int serial = 0, st = 0;
        mat_cont_struc e;
        // The edge walk signals its end through a negative serial; the edge delivered with it is
        // not used.
        while (st == 0 && serial >= 0) {
            st = mat__cont_get_next_edge(c, &serial, &e);
            if (st != 0 || serial < 0)
                break;
            ::shape s;
            st = mat__cont_edge2shape(&e, &s);
            if (st == 0)
                st = mat_util_sa_add(step, sa, &s);
        }
        mat__cont_free(c);
        TOV_TRY(st);
    }
    return 0;
}

int mat__util_shapes_to_outline2(shape *shapes, int num, int tol, unsigned char rout, int level, int flags,
                                 shape *shape)
{
    TOV_CHECK_PTR(shape, U_ARG);
    TOV_CHECK(num >= 0, "num >= 0", U_ARG);
    if (num == 0) {
        memset(shape, 0, sizeof *shape);
        return 0;
    }
    TOV_CHECK_PTR(shapes, U_ARG);
    TOV_CHECK(tol >= 0, "tol >= 0", U_ARG);
    if (num == 1) {
        ::shape *s = &shapes[0];
        // A curve whose start and end coincide is taken as a full circle. The caller's own shape
        // is rewritten, and centre and radius are read first because the memset wipes them.
        if (s->type == MAT_SHAPE_CURVE && u_same_pt(s->s.curve.ps, s->s.curve.pe)) {
            const point pc = s->s.curve.pc;
            const int r = u_rdist(s->s.curve.ps, pc);
            memset(s, 0, sizeof *s);
            s->type = MAT_SHAPE_CIRCLE;
            s->s.circle.pc = pc;
            s->s.circle.r = r;
        }
        *shape = *s;
        if (s->type == MAT_SHAPE_CONT) {
            // The struct copy left the output pointing at the caller's contour. It is cleared
            // before duplicating so that a failure does not leave two owners of one contour.
            shape->s.cont = NULL;
            TOV_TRY(mat__cont_dup_fn(s->s.cont, &shape->s.cont, __FILE__, __LINE__));
        }
    } else if (rout && level > 5) {
        bool all_edges = true;
        for (int i = 0; i < num && all_edges; i++)
            all_edges = u_is_edge(&shapes[i]);
        mat_util_sa sa;
        // A zeroed header lets mat_util_sa_free run below even when the input was all edges and
        // the array was never set up.
        memset(&sa, 0, sizeof sa);
        const ::shape *edges = shapes;
        int count = num;
        int st = 0;
        if (!all_edges) {
            st = u_edges_of(shapes, num, &sa);
            edges = sa.s;
            count = sa.num;
        }
        mat_cont_struc *prof = NULL;
        if (st == 0) {
            // The gap grows with level: tol 10 at level 100 gives 2000. The product is formed in
            // 64 bits and then capped to int.
            const long long gap = 2LL * tol * level;
            st = mat__util_rout2prf(edges, count, (int)(gap > INT_MAX ? INT_MAX : gap), &prof);
        }
        // Must come after the profile call, since edges may point into this array.
        mat_util_sa_free(&sa);
        memset(shape, 0, sizeof *shape);
        if (st == 0 && prof != NULL) {
            shape->type = MAT_SHAPE_CONT;
            shape->s.cont = prof;
        } else {
            mat__cont_free(prof);
            // A failed or empty profile is not reported; the general method takes over. There rout
            // stands in the place of close, so a nonzero value also closes an open chain.
            TOV_TRY(mat__util_shapes_to_outline(shapes, num, tol, rout, level, flags, shape));
        }
    } else {
        TOV_TRY(mat__util_shapes_to_outline(shapes, num, tol, rout, level, flags, shape));
    }
    // Applies to the result of each branch above, a single copied shape included. The division is
    // integral, so a tol below 10 simplifies with a tolerance of 0.
    TOV_TRY(mat__util_simplify_shape(shape, tol / 10));
    return 0;
}
