/*
 * mat_fill_trace.cpp -- the pieces of the partitioned graph: every local
 * edge becomes a critical edge with its two end points, the points are put
 * in order so that coincident ones lie together (each counting the edges
 * that meet at its place), and a piece is traced from a start point by
 * following critical edges and turning at each vertex by a fixed rule,
 * using the counts up as it goes.  Also the box indexes over the strokes.
 */
#include <math.h>
#include <string.h>

#include <vector>

#include "mat/boolean/mat_cop_chain.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/fill/mat_dcont_int.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

#define ERR_ARG MAT_FILL_ERR
// The same tolerance serves for coordinates and for directions, which are measured in clock units
// with 12 to a full turn.
#define EPS MAT_COP_EPS

/* The edges of the last piece whose tracing stopped, kept for inspection. */
static thread_local std::vector<mat_cont_struc> failed_piece;

// The reference is to the calling thread's own list. A later failed trace on that thread
// overwrites it, and a successful one leaves it as it was, so it is only meaningful right after
// mat_fill_build_piece has returned an error.
const std::vector<mat_cont_struc> &mat_fill_failed_piece(void)
{
    return failed_piece;
}

/* ------------------------------------------------------------------ */
/* critical points and their order                                      */
/* ------------------------------------------------------------------ */

int mat_fill_add_cps(g_cont *g_cont)
{
    TOV_CHECK_PTR(g_cont, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    // Room is reserved for the contour's whole edge count before the first edge is added.
    TOV_TRY(mat_cop_reserve_cps(&st->cps, &st->ces, g_cont->num));
    local_edge *edges = *st->pool.local_edges;
    // The edges form a linked list by index, and a negative index ends it. An empty contour adds
    // nothing and still returns 0.
    for (int i = g_cont->first; i >= 0; i = edges[i].next) {
        const int before = st->cp_array_num;
        TOV_TRY(mat__cop_add_edge_cps(&edges[i], i, &st->cps, &st->ces));
        // The table pointer is fetched again after each call, so that edges[i] and the step to the
        // next edge do not go through a pointer from before it.
        edges = *st->pool.local_edges;
        const int cut = mat_cop_bve(&edges[i]) == 0;
        // The points this edge just added are those from the old count up to the new one. Both
        // ends get the same cut mark, which mat_fill_next_point reads to decide whether the edge
        // may be left from that end.
        for (int k = before; k < st->cp_array_num; k++)
            mat_cop_cp_put(&st->cp_array[k], MAT_FILL_CP_CUT, cut);
    }
    return 0;
}

int mat_fill_sort_points(void)
{
    static const mat_cop_order_rules rules = {ERR_ARG, "ng != ng", "misplaced point found at %d\n", 0};
    mat_fill_state *st = mat_fill_st();
    return mat_cop_order_cps_by(&st->cps, &st->ces, &rules);
}

// Finding nothing is not an error: the return is 0 either way and the caller must test the index
// for -1. A negative from starts at the first point; passing the last hit plus 1 continues through
// the coincident points.
int mat_fill_find_point(double x, double y, int from, int *index_p)
{
    TOV_CHECK_PTR(index_p, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    *index_p = -1;
    for (int k = from < 0 ? 0 : from; k < st->cp_array_num; k++) {
        const crit_point *p = &st->cp_array[k];
        // Stopping here relies on the points being in ascending x, so the search is valid only
        // after mat_fill_sort_points.
        if (p->x > x + EPS)
            break;
        if (fabs(p->x - x) <= EPS && fabs(p->y - y) <= EPS) {
            *index_p = k;
            return 0;
        }
    }
    return 0;
}

int mat_fill_fix_point(int to, int from)
{
    mat_fill_state *st = mat_fill_st();
    // A point can only be moved towards the front of the order.
    TOV_CHECK(to >= 0 && to < from && from < st->cp_array_num, "to >= 0 && to < from && from < cp_array_num",
              ERR_ARG);
    // The edge table is passed too because edges name their end points by index, and those indexes
    // shift when a point moves.
    mat_cop_move_cp(st->cp_array, st->ce_array, to, from);
    return 0;
}

/* ------------------------------------------------------------------ */
/* the turn at a vertex                                                 */
/* ------------------------------------------------------------------ */

static bool near_cp(const crit_point *a, const crit_point *b)
{
    // The test is made per axis, so it accepts a square and not a circle. It is also not
    // transitive: two points that are both near a third may be up to twice EPS apart.
    return fabs(a->x - b->x) <= EPS && fabs(a->y - b->y) <= EPS;
}

// True when leaving the arc from this point runs clockwise. The start of a clockwise arc (1 and 1)
// and the end of a counterclockwise one (0 and 0) both qualify; edge_of uses the result directly
// as the direction flag of the traced arc.
static int bits_equal(const crit_point *p) { return mat_cop_cp_cw(p) == mat_cop_cp_start(p); }

// Rank among ways out with the same turn: an arc left clockwise (2) goes before a straight edge
// (1), which goes before an arc left counterclockwise (0).
static int weight_of(const crit_point *p)
{
    if (!mat_cop_cp_arc(p))
        return 1;
    return bits_equal(p) ? 2 : 0;
}

// The radius sits in the local edge, two index steps away from the point. An index out of range on
// the way yields 0.0 rather than an error, since the value only breaks ties.
static double radius_of(const mat_fill_state *st, const crit_point *p)
{
    const int e = p->edge;
    if (e < 0 || e >= st->ce_array_num)
        return 0.0;
    const int le = st->ce_array[e].local_edge;
    if (le < 0 || le >= *st->pool.num_alloc)
        return 0.0;
    return (*st->pool.local_edges)[le].cons.curve.r;
}

static void unconnected(int np, const crit_point *p)
{
    char text[200];
    tov__log_disable_stdout();
    tov__log_assert_quiet("cont_np >= 0", __FILE__, __LINE__);
    tov__log_enable_stdout();
    // The scale is 10160000 units to the inch, so a coordinate of 5080000 prints as 0.5 inch and
    // 12.7 mm.
    mat_fill_c_format(text, sizeof text, "Unconnected point(%d): (%f %f inch) (%f %f mm)", np, p->x / 10160000.0,
                      p->y / 10160000.0, p->x * 25.4 / 10160000.0, p->y * 25.4 / 10160000.0);
    tov__log_write("INTERNAL", "%s", text);
}

// np is the point at which the trace has arrived. All points near it are weighed and the one with
// the largest turn from np's own direction wins; ties go by weight, then by radius or direction.
// No count is changed here, as the caller uses them up. With no way out, *next_p is -1 and the
// return is an error.
int mat_fill_next_point(double x, double y, int np, int *next_p)
{
    (void)x;
    (void)y;
    TOV_CHECK_PTR(next_p, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    const int n = st->cp_array_num;
    TOV_CHECK(np >= 0 && np < n, "np >= 0 && np < cp_array_num", ERR_ARG);
    const crit_point *cp = st->cp_array;
    const crit_point *q = &cp[np];
    const int q_arc_equal = mat_cop_cp_arc(q) && bits_equal(q);
    int best = -1;
    double best_v = 0.0;
    auto consider = [&](int k, bool backward) {
        const crit_point *c = &cp[k];
        // A point whose count is used up has already been traced and is no longer a way out.
        if (mat_cop_cp_use(c) < 1)
            return;
        // A cut edge may only be left from its start point, so it is never traced backwards.
        if ((c->flags & MAT_FILL_CP_CUT) && !mat_cop_cp_start(c))
            return;
        // Points with this bit are taken only in the forward run from np.
        if (backward && (c->flags & MAT_COP_CP_BIT3))
            return;
        // The turn is wrapped into 0 up to but not including 12. With q at 3, a way out at 6 gives
        // 3 and one at 0 gives -3, wrapped to 9, so the one at 0 is preferred.
        double v = c->dir - q->dir;
        while (v < 0.0)
            v += 12.0;
        while (v >= 12.0)
            v -= 12.0;
        /* Next to an arc the directions carry the noise of centres rounded
         * to the grid (tangents agree only to a few thousandths of a clock
         * unit), so a way out that close to the way in is either the full
         * turn back or no turn at all. */
        const double back_tol = (mat_cop_cp_arc(c) || mat_cop_cp_arc(q)) ? MAT_DCONT_ARC_DIR_TOL : EPS;
        // A turn this close to zero is forced to one of the two extremes. 12.0 beats every
        // ordinary turn and is given to an arc left counterclockwise, or to a straight edge when
        // q's arc is clockwise as seen from q. Otherwise 0.0 makes it the last resort, as when one
        // straight edge lies back along another. Without this, noise could turn 0.001 into 11.999
        // and flip the choice.
        if (v <= back_tol || 12.0 - v <= back_tol)
            v = ((mat_cop_cp_arc(c) && !bits_equal(c)) || (q_arc_equal && !mat_cop_cp_arc(c))) ? 12.0 : 0.0;
        if (best < 0 || v > best_v) {
            best = k;
            best_v = v;
            return;
        }
        if (v < best_v - EPS)
            return;
        // From here v is at most best_v and no more than EPS below it, so both count as the same
        // turn and the tie rules decide.
        const crit_point *b = &cp[best];
        const int wc = weight_of(c), wb = weight_of(b);
        if (wc != wb) {
            if (wc > wb) {
                best = k;
                best_v = v;
            }
            return;
        }
        if (mat_cop_cp_arc(c) && mat_cop_cp_arc(b)) {
            const double rc = radius_of(st, c), rb = radius_of(st, b);
            // Between arcs of equal weight the radius decides, but only when q points at 9 or 3:
            // at 9 a radius of 500 beats 200, at 3 the 200 wins. For other directions the
            // candidate seen first stays.
            if ((fabs(q->dir - 9.0) <= EPS && rc > rb) || (fabs(q->dir - 3.0) <= EPS && rc < rb)) {
                best = k;
                best_v = v;
            }
        } else if (!mat_cop_cp_arc(c) && !mat_cop_cp_arc(b) && c->dir > b->dir) {
            best = k;
            best_v = v;
        }
    };
    // Coincident points are neighbours in the order, so walking outwards from np until the first
    // point that is not near covers them. The array is treated as a ring, and the seen count
    // bounds the walk.
    int k = np == 0 ? n - 1 : np - 1;
    int seen = 0;
    for (; k != np && seen < n; k = k == 0 ? n - 1 : k - 1, seen++) {
        // The comparison is with q and not with the previous neighbour, so the run cannot creep
        // away through a chain of near points.
        if (!near_cp(&cp[k], q))
            break;
        consider(k, true);
    }
    const int stop_at = k; /* the backward run ended here; the forward run must not reach it again */
    for (k = np + 1 == n ? 0 : np + 1; k != np && k != stop_at; k = k + 1 == n ? 0 : k + 1) {
        if (!near_cp(&cp[k], q))
            break;
        consider(k, false);
    }
    if (best < 0) {
        unconnected(np, q);
        *next_p = -1;
        return ERR_ARG;
    }
    *next_p = best;
    return 0;
}

/* ------------------------------------------------------------------ */
/* tracing a piece                                                      */
/* ------------------------------------------------------------------ */

namespace {
struct piece_box {
    // The box starts inside out, so the first point added sets all four sides and empty() holds
    // until then.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void add(const point &p)
    {
        x0 = fmin(x0, p.x);
        y0 = fmin(y0, p.y);
        x1 = fmax(x1, p.x);
        y1 = fmax(y1, p.y);
    }
    bool empty() const { return x0 > x1; }
};
} // namespace

static bool small_or_flat(const piece_box &b, const fill_setup *setup)
{
    if (b.empty())
        return true;
    const double w = b.x1 - b.x0, h = b.y1 - b.y0;
    if (w == 0.0 || h == 0.0)
        return true;
    // Without a setup the limit is 0, and then only empty or flat boxes pass. With an
    // aperture_step of 1600 a box of 100 by 100 still counts as small, while 100 by 101 does not.
    const double lim = setup != nullptr ? setup->aperture_step / 16 : 0;
    return w <= lim && h <= lim;
}

/* Box of a polygon's edges (arcs with their bulge). */
static piece_box box_of_edges(const std::vector<mat_cont_struc> &edges)
{
    piece_box b;
    for (const mat_cont_struc &e : edges) {
        if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE) {
            limits lim;
            // When the limits of an arc cannot be computed, the box falls back to its two end
            // points.
            if (mat__trans_curve_limits(&e.e.curve, &lim) == 0) {
                b.add({lim.x_min, lim.y_min});
                b.add({lim.x_max, lim.y_max});
                continue;
            }
        }
        b.add(e.e.seg.ps);
        b.add(e.e.seg.pe);
    }
    return b;
}

/* The edge from point cur to its other end q; *rec_type_p 0 when nothing
 * is to be appended, *full_p 1 for a full circle. */
static int edge_of(const mat_fill_state *st, int cur, int q, mat_cont_struc *rec, int *full_p)
{
    const crit_point *cp = st->cp_array;
    const point a = {mat_round(cp[cur].x), mat_round(cp[cur].y)};
    const point b = {mat_round(cp[q].x), mat_round(cp[q].y)};
    // Clearing the record also sets the type that tells the caller to append nothing, which the
    // early returns below rely on.
    memset(rec, 0, sizeof *rec);
    *full_p = 0;
    if (!mat_cop_cp_arc(&cp[cur])) {
        // The ends are compared after rounding, so a segment shorter than the grid can resolve
        // vanishes here.
        if (a.x == b.x && a.y == b.y)
            return 0;
        MAT_REC_SET_TYPE(rec, MAT_CONT_TYPE_SEG);
        rec->e.seg.ps = a;
        rec->e.seg.pe = b;
        return 0;
    }
    const int nedge = cp[cur].edge;
    TOV_CHECK(nedge >= 0 && nedge < st->ce_array_num, "nedge >= 0 && nedge < ce_array_num", ERR_ARG);
    const int le_index = st->ce_array[nedge].local_edge;
    TOV_CHECK(le_index >= 0 && le_index < *st->pool.num_alloc, "nlocal_edge >= 0 && nlocal_edge < alloc_local_edges",
              ERR_ARG);
    const local_edge *le = &(*st->pool.local_edges)[le_index];
    const double sweep = fabs(le->cons.curve.sweep);
    if (a.x == b.x && a.y == b.y) {
        // Equal rounded ends mean either a tiny arc or a full circle, and the sweep tells them
        // apart: 0.001 is dropped, 6.28 is kept as a circle.
        if (sweep <= M_PI)
            return 0;
        *full_p = 1;
    }
    MAT_REC_SET_TYPE(rec, MAT_CONT_TYPE_CURVE);
    rec->e.curve.ps = a;
    rec->e.curve.pe = b;
    rec->e.curve.pc = {mat_round(le->curve.pc.x), mat_round(le->curve.pc.y)};
    /* Leaving from the edge's end point runs the arc backwards. */
    MAT_CURVE_SET_CW(rec->e.curve.flags, bits_equal(&cp[cur]));
    return 0;
}

/* Builds a closed copy of the traced edges without the full circles. */
static piece_box box_without_full(const std::vector<mat_cont_struc> &edges)
{
    std::vector<mat_cont_struc> rest;
    for (const mat_cont_struc &e : edges) {
        // Full circles are recognised by exactly equal ends, which works because edge_of rounds
        // both ends the same way.
        if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE && e.e.curve.ps.x == e.e.curve.pe.x &&
            e.e.curve.ps.y == e.e.curve.pe.y)
            continue;
        rest.push_back(e);
    }
    return box_of_edges(rest);
}

// On success the caller owns *poly_p, even when it holds no edges or could not be closed because
// it is small or flat. On an error the outputs stay null and 0, but the counts used up along the
// way are not given back.
int mat_fill_build_piece(int np, mat_cont_struc **poly_p, int *num_edges_p)
{
    TOV_CHECK(TOV_PTR_OK(poly_p) && TOV_PTR_OK(num_edges_p),
              "((unsigned int)(poly_p) > 1000) && ((unsigned int)(num_edges_p) > 1000)", ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    TOV_CHECK(np >= 0 && np < st->cp_array_num, "np >= 0 && np < cp_array_num", ERR_ARG);
    *poly_p = nullptr;
    *num_edges_p = 0;
    mat_cont_struc *poly = nullptr;
    TOV_TRY(mat__poly_create(300, &poly));
    // A plain copy of the edges is kept beside the polygon, for the box tests and for
    // mat_fill_failed_piece.
    std::vector<mat_cont_struc> edges;
    int full_circle = 0;
    const double sx = st->cp_array[np].x, sy = st->cp_array[np].y;
    int cur = np;
    int status = 0;
    for (long long steps = 0;; steps++) {
        // Bounds the trace by the number of points, so that a walk which never returns to its
        // start ends in an error instead of looping.
        if (steps > st->cp_array_num) {
            tov__log_disable_stdout();
            tov__log_assert_quiet("steps <= cp_array_num", __FILE__, __LINE__);
            tov__log_enable_stdout();
            status = ERR_ARG;
            break;
        }
        int other = -1;
        status = mat__cop_release_cp(cur, &st->cps);
        if (status == 0) {
            // Any count left on cur is cleared, so mat_fill_next_point cannot offer it again.
            mat_cop_cp_set_use(&st->cp_array[cur], 0);
            status = mat__cop_other_cp(cur, &other, &st->cps, &st->ces);
        }
        if (status == 0)
            status = mat__cop_release_cp(other, &st->cps);
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            break;
        }
        mat_cont_struc rec;
        int full = 0;
        status = edge_of(st, cur, other, &rec, &full);
        if (status != 0)
            break;
        if (MAT_REC_TYPE(&rec) == MAT_CONT_TYPE_SEG || MAT_REC_TYPE(&rec) == MAT_CONT_TYPE_CURVE) {
            edges.push_back(rec);
            full_circle |= full;
            status = mat__poly_add_edges_round(&poly, &rec, 1, 0, 1);
            if (status != 0) {
                status_check(__FILE__, __LINE__);
                break;
            }
        }
        const crit_point *o = &st->cp_array[other];
        // The end test is exact, while the search for the next point allows EPS. Coincident points
        // therefore need identical coordinates for the piece to end at its start.
        if (o->x == sx && o->y == sy)
            break;
        int next = -1;
        status = mat_fill_next_point(o->x, o->y, other, &next);
        if (status != 0)
            break;
        cur = next;
    }
    if (status != 0) {
        failed_piece = edges;
        mat__poly_free(poly);
        return status;
    }
    *num_edges_p = (int)edges.size();
    if (edges.empty()) {
        *poly_p = poly;
        return 0;
    }
    const fill_setup *setup = st->cur_setup;
    status = mat__poly_close_round(poly, 1);
    if (status != 0) {
        // A piece too small or flat to matter may fail to close; it is handed over unclosed with
        // status 0.
        if (small_or_flat(box_of_edges(edges), setup)) {
            *poly_p = poly;
            return 0;
        }
        status_check(__FILE__, __LINE__);
        mat__poly_free(poly);
        return status;
    }
    // This catches a circle that hangs on a degenerate rest. A segment from (0,0) to (100,0), a
    // circle there and the same way back leave a rest of height 0, so the circle is dropped. If
    // all edges are full circles the rest is empty and the copy has no edges.
    if (full_circle && edges.size() > 1 && small_or_flat(box_without_full(edges), setup)) {
        /* The copy without the full circles is what the caller sees (and
         * skips). */
        mat_cont_struc *copy = nullptr;
        status = mat__poly_create(300, &copy);
        for (const mat_cont_struc &e : edges) {
            if (status != 0)
                break;
            if (MAT_REC_TYPE(&e) == MAT_CONT_TYPE_CURVE && e.e.curve.ps.x == e.e.curve.pe.x &&
                e.e.curve.ps.y == e.e.curve.pe.y)
                continue;
            mat_cont_struc r = e;
            status = mat__poly_add_edges_round(&copy, &r, 1, 0, 1);
        }
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            mat__poly_free(copy);
            mat__poly_free(poly);
            return status;
        }
        if (copy[0].e.poly.nedge > 0)
            mat__poly_close_round(copy, 1); /* may fail: the caller skips it either way */
        mat__poly_free(poly);
        *poly_p = copy;
        *num_edges_p = copy[0].e.poly.nedge;
        return 0;
    }
    *poly_p = poly;
    return 0;
}

/* ------------------------------------------------------------------ */
/* tables                                                               */
/* ------------------------------------------------------------------ */

int mat_fill_print_points(void)
{
    mat_fill_state *st = mat_fill_st();
    tov__log_write_severity(0, "---------------------------------------\n");
    for (int i = 0; i < st->cp_array_num; i++) {
        const crit_point *p = &st->cp_array[i];
        // Coordinates are printed in thousands of units, cut off by the integer division.
        tov__log_write_severity(0, "P%-4d: (%-5d %-5d) e=%4d nt=%d %s %c %s\n", i, mat_round(p->x) / 1000,
                                mat_round(p->y) / 1000, p->edge, mat_cop_cp_use(p),
                                mat_cop_cp_start(p) ? "Start" : "End  ", mat_cop_cp_arc(p) ? 'A' : 'S',
                                mat_cop_cp_cw(p) ? "CW " : "CCW");
    }
    for (int i = 0; i < st->ce_array_num; i++) {
        const crit_edge *e = &st->ce_array[i];
        tov__log_write_severity(0, "E%-4d: ps = %-4d pe = %-4d  local_edge=%-4d\n", i, e->ps, e->pe, e->local_edge);
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* stroke indexes                                                       */
/* ------------------------------------------------------------------ */

static int fill_index(int n, int *id_p, int (*box_of)(const fill_lines *, int, limits *), const fill_lines *fl)
{
    *id_p = -1;
    // A size of 0 is replaced by 1, so an empty set of strokes still gets a valid index.
    const int quanta[4] = {n > 0 ? n : 1, 30, n > 0 ? n : 1, 30};
    int id = -1;
    TOV_TRY(tov__2d_create(nullptr, 0, quanta, &id));
    int status = 0;
    for (int k = 0; status == 0 && k < n; k++) {
        limits lim;
        status = box_of(fl, k, &lim);
        // Boxes are stored in steps of 65536 units, so 0 to 70000 becomes 0 to 1. A query must
        // shift its box in the same way, and its hits are only candidates. The stroke number k is
        // stored as the value.
        if (status == 0)
            status = tov__2d_update(id, lim.x_min >> 16, lim.y_min >> 16, lim.x_max >> 16, lim.y_max >> 16, k);
    }
    if (status == 0)
        status = tov__2d_sort(id, 0);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        // A half-filled index is deleted here and *id_p stays -1, so the caller has nothing to
        // release.
        tov__2d_delete(id);
        return status;
    }
    *id_p = id;
    return 0;
}

static int line_box(const fill_lines *fl, int k, limits *lim)
{
    const mat_line *l = &fl->lines[k];
    // The extra 1 widens the box beyond the stroke's radius: x from 100 to 400 with a radius of 50
    // gives 49 to 451. The sum is made in long long, and mat_clamp brings it back into coordinate
    // range.
    const long long r = (long long)MAT_W_GET_R(l->w) + 1;
    lim->x_min = mat_clamp(std::min(l->seg.ps.x, l->seg.pe.x) - r);
    lim->y_min = mat_clamp(std::min(l->seg.ps.y, l->seg.pe.y) - r);
    lim->x_max = mat_clamp(std::max(l->seg.ps.x, l->seg.pe.x) + r);
    lim->y_max = mat_clamp(std::max(l->seg.ps.y, l->seg.pe.y) + r);
    return 0;
}

static int arc_box(const fill_lines *fl, int k, limits *lim)
{
    const mat_arc *a = &fl->arcs[k];
    mat_curve c;
    c.ps = a->ps;
    c.pe = a->pe;
    c.pc = a->pc;
    c.flags = a->flags;
    // The limits of the centre line come first, including any bulge past the end points; the
    // radius is then added on all sides.
    TOV_TRY(mat__trans_curve_limits(&c, lim));
    const long long r = (long long)MAT_W_GET_R(a->w) + 1;
    lim->x_min = mat_clamp(lim->x_min - r);
    lim->y_min = mat_clamp(lim->y_min - r);
    lim->x_max = mat_clamp(lim->x_max + r);
    lim->y_max = mat_clamp(lim->y_max + r);
    return 0;
}

int mat_fill_index_lines(const fill_lines *fill_lines, int *id_p)
{
    TOV_CHECK_PTR(id_p, ERR_ARG);
    *id_p = -1;
    // The strokes are checked before their count and arrays are read.
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    return fill_index(fill_lines->num, id_p, line_box, fill_lines);
}

int mat_fill_index_arcs(const fill_lines *fill_lines, int *id_p)
{
    TOV_CHECK_PTR(id_p, ERR_ARG);
    *id_p = -1;
    TOV_TRY(mat_fill_lines_ok(fill_lines));
    return fill_index(fill_lines->num_arcs, id_p, arc_box, fill_lines);
}
