/*
 * mat_dcont_cut.cpp -- the edits of the planar contour: arcs split into
 * quadrant pieces, horizontal cuts shot from vertices up to the nearest
 * boundary, and further cuts that subdivide long loops.
 *
 * A cut is stored as two opposite segments, both with one-way control
 * points, so that the loops on both sides use it; the edge a cut ends on is
 * split at the hit point.  A ray only cuts when it runs into the material,
 * which the parity of its crossings with the boundary beyond its start
 * tells (half-open rule: an edge counts when the ray's height lies above
 * its lowest point).  That literal search walks the ray's whole band to the
 * far side; by default a ray searches only the row of edges holding its
 * height, outwards from its start up to its nearest hit (mat_dcont_rows.cpp),
 * and tells from the edges at its start (material lies to the right of
 * every edge) whether it enters the material, falling back to the literal
 * search when they cannot tell.
 */
#include <math.h>
#include <string.h>

#include <initializer_list>

#include "mat/boolean/mat_cop_edge.h"
#include "mat/fill/mat_dcont.h"
#include "mat/fill/mat_dcont_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

#define ERR_ARG MAT_DCONT_ERR_ARG
#define ERR_MEM MAT_DCONT_ERR_MEM
#define EPS MAT_DCONT_EPS

static inline bool near_eq(double a, double b) { return fabs(a - b) <= EPS; }

/* ---- arc split ------------------------------------------------------------ */

/* Moves the start (which 0) or the end (which 1) of a split piece. */
static void set_piece_end(dshape *piece, int which, dpt p)
{
    if (piece->type == MAT_SHAPE_CURVE)
        (which ? piece->s.curve.pe : piece->s.curve.ps) = p;
    else
        (which ? piece->s.seg.pe : piece->s.seg.ps) = p;
}

/* The quadrant point (its lowest, highest, leftmost or rightmost point)
 * that an arc edge passes over between its ends: its angle in *b, false
 * when it passes none. */
static bool crossed_quadrant_point(const dcont_local_edge *e, double *b)
{
    const double quarter = M_PI / 2.0, tol = 1e-9;
    const double a0 = e->sweep >= 0.0 ? e->icept_or_ang : e->icept_or_ang + e->sweep;
    const double a1 = a0 + fabs(e->sweep);
    *b = ceil((a0 + tol) / quarter) * quarter;
    return *b < a1 - tol;
}

/* A piece of a split arc is recentred on its own chord.  When its ends lie
 * off the arc's circle by a fraction of a unit and its chord is short, the
 * new centre moves along the chord's bisector far enough for the piece to
 * pass over the quadrant point again: it rises above its own end, and the
 * directions at that end no longer agree with the neighbour's or with a
 * horizontal cut from there.  Such a piece gets the circle through its
 * other end that has its extreme at the quadrant end (the centre on the
 * axis through that end) when that moves it by at most one unit, else its
 * chord when that lies within one unit of it. */
static int keep_piece_monotone(dcont_local_edge *piece)
{
    double b = 0.0;
    if (piece->type != MAT_CONT_TYPE_CURVE || !crossed_quadrant_point(piece, &b))
        return 0;
    const double r = piece->slope_or_r, half = fabs(piece->sweep) / 2.0;
    /* the end nearer the crossed point in angle lies at the quadrant point */
    const double a0 = piece->icept_or_ang, a1 = a0 + piece->sweep;
    const double d0 = fabs(remainder(b - a0, 2.0 * M_PI)), d1 = fabs(remainder(b - a1, 2.0 * M_PI));
    const dpt q = d0 <= d1 ? piece->geom.ps : piece->geom.pe, o = d0 <= d1 ? piece->geom.pe : piece->geom.ps;
    const double dx = o.x - q.x, dy = o.y - q.y;
    const double sn = sin(b), cs = cos(b);
    const bool vertical_axis = fabs(sn) > fabs(cs);
    const double sgn = vertical_axis ? (sn > 0 ? 1.0 : -1.0) : (cs > 0 ? 1.0 : -1.0);
    const double along = vertical_axis ? dy : dx;
    if (sgn * along < -EPS) {
        const double rn = -(dx * dx + dy * dy) / (2.0 * sgn * along);
        const double chord2 = dx * dx + dy * dy;
        if (fabs(chord2 / 8.0 * (1.0 / r - 1.0 / rn)) <= 1.0) {
            dshape arc;
            memset(&arc, 0, sizeof(arc));
            arc.type = MAT_SHAPE_CURVE;
            arc.s.curve = piece->geom;
            arc.s.curve.pc = vertical_axis ? dpt{q.x, q.y - sgn * rn} : dpt{q.x - sgn * rn, q.y};
            dcont_local_edge moved;
            TOV_TRY(mat_dcont_edge_from_dshape(&arc, 0, &moved));
            double b2 = 0.0;
            if (moved.type != MAT_CONT_TYPE_CURVE || !crossed_quadrant_point(&moved, &b2)) {
                *piece = moved;
                return 0;
            }
        }
    }
    if (r * (1.0 - cos(half)) > 1.0)
        return 0;
    dshape chord;
    memset(&chord, 0, sizeof(chord));
    chord.type = MAT_SHAPE_SEG;
    chord.s.seg = {piece->geom.ps, piece->geom.pe};
    return mat_dcont_edge_from_dshape(&chord, 0, piece);
}

static int split_arc_edges(dcont *dc)
{
    int idx = dc->first_edge;
    while (idx >= 0) {
        const dcont_local_edge arc = dc->local_edges[idx];
        if (arc.type == MAT_CONT_TYPE_SEG) {
            idx = arc.next;
            continue;
        }
        TOV_CHECK(arc.type & 4, "edge->type & 4", ERR_ARG);
        dshape pieces[MAT_TRANS_SPLIT_MAX_PIECES];
        int n = 0;
        TOV_TRY(mat__trans_dcurve_split_quadrants(&arc.geom, pieces, &n));
        TOV_CHECK(n > 0, "n_curves > 0", ERR_ARG);
        if (n == 1) {
            idx = arc.next;
            continue;
        }
        /* The pieces are rebuilt from the centre, the radius and angles:
         * their outer ends can drift from the arc's own ends (by up to the
         * difference of the radii at its two ends), which would leave the
         * neighbours of the arc unmet.  They keep the arc's ends (a full
         * circle is cut at its quadrant points alone). */
        if (!mat_dcont_same(arc.geom.ps, arc.geom.pe)) {
            set_piece_end(&pieces[0], 0, arc.geom.ps);
            set_piece_end(&pieces[n - 1], 1, arc.geom.pe);
        }
        int after = idx;
        for (int k = 0; k < n; k++) {
            /* The split rounds its cut points: a piece between two of them
             * that coincide would read as a full circle.  Its neighbours
             * already meet there. */
            const dpt *e0 = pieces[k].type == MAT_SHAPE_CURVE ? &pieces[k].s.curve.ps : &pieces[k].s.seg.ps;
            const dpt *e1 = pieces[k].type == MAT_SHAPE_CURVE ? &pieces[k].s.curve.pe : &pieces[k].s.seg.pe;
            if (mat_dcont_same(*e0, *e1))
                continue;
            dcont_local_edge piece;
            int ni = -1;
            TOV_TRY(mat_dcont_edge_from_dshape(&pieces[k], 0, &piece));
            TOV_TRY(keep_piece_monotone(&piece));
            piece.f |= arc.f & MAT_DCONT_F_AGAINST;
            TOV_TRY(mat_dcont_insert_edge_after(&piece, dc, after, &ni));
            TOV_TRY(mat_dcont_register_edge(ni, dc));
            TOV_TRY(mat_dcont_add_cp_pair(ni, NULL, 0, dc));
            after = ni;
        }
        TOV_TRY(mat_dcont_remove_edge(dc, idx, 1));
        idx = dc->local_edges[after].next;
    }
    return 0;
}

int mat__dcont_split_arcs(int dcd)
{
    dcont *dc = mat_dcont_get(dcd);
    if (dc == NULL)
        return ERR_ARG;
    TOV_TRY(split_arc_edges(dc));
    TOV_TRY(mat_dcont_relink(dc));
    return 0;
}

/* ---- hits of one ray ------------------------------------------------------ */

/* The hits of one ray: a work array freed after the ray. */
typedef struct hit_list {
    dcont_hit *hits;
    int num, alloc;
    int total_int; /* crossings by the half-open rule */
} hit_list;

static int hit_add(hit_list *hl, double x, double y, int edge, int is_vertex)
{
    if (hl->num == hl->alloc) {
        long long n = mat_dcont_grown(hl->alloc, 100, 1000000);
        void *nb = TOV_REALLOC(hl->hits, n * (long long)sizeof(dcont_hit));
        TOV_CHECK(TOV_PTR_OK(nb), "((unsigned int)(points) > 1000)", ERR_MEM);
        hl->hits = (dcont_hit *)nb;
        hl->alloc = (int)n;
    }
    dcont_hit *h = &hl->hits[hl->num++];
    h->x = x;
    h->y = y;
    h->edge = edge;
    h->is_vertex = is_vertex ? 1 : 0;
    return 0;
}

/* The ray: from p at height p.y, towards -x (dir 0) or +x (dir 1), to
 * x0..x1. */
typedef struct ray {
    dpt p;
    int dir;
    double x0, x1;
} ray;

static bool behind(const ray *r, double x, double tol)
{
    return r->dir == 1 ? x < r->p.x - tol : x > r->p.x + tol;
}

static int seg_line_hit(const dcont *dc, int ei, const ray *r, hit_list *hl)
{
    const dcont_local_edge *e = &dc->local_edges[ei];
    const double y = r->p.y;
    const dlimits *l = &e->limits;
    if (y < l->y_min - EPS || y > l->y_max + EPS)
        return 0;
    if (l->x_max < r->x0 - EPS || l->x_min > r->x1 + EPS)
        return 0;
    const dpt ps = e->geom.ps, pe = e->geom.pe;
    const bool horiz = (e->f & MAT_DCONT_F_HORIZ) != 0;
    bool is_vertex = near_eq(y, l->y_min) || near_eq(y, l->y_max);
    if (horiz && near_eq(y, ps.y) && r->p.x > l->x_min + EPS && r->p.x < l->x_max - EPS)
        is_vertex = false;
    double x;
    bool crossing = false;
    if (horiz) {
        if (!near_eq(y, ps.y))
            return 0;
        if (r->dir == 0) {
            x = ps.x > pe.x ? ps.x : pe.x;
            if (x > r->p.x + EPS)
                x = r->p.x;
        } else {
            x = ps.x < pe.x ? ps.x : pe.x;
            if (x < r->p.x - EPS)
                x = r->p.x;
        }
    } else if (!(e->f & MAT_DCONT_F_SLANTED)) {
        x = ps.x;
        crossing = y > l->y_min + EPS;
    } else {
        crossing = y > l->y_min + EPS;
        if (near_eq(y, pe.y))
            x = pe.x;
        else if (near_eq(y, ps.y))
            x = ps.x;
        else
            x = ps.x + (y - ps.y) / e->slope_or_r;
        if (x < r->x0 - EPS || x > r->x1 + EPS)
            return 0;
    }
    TOV_TRY(hit_add(hl, x, y, ei, is_vertex));
    if (crossing)
        hl->total_int++;
    return 0;
}

static int arc_line_hit(const dcont *dc, int ei, const ray *r, hit_list *hl)
{
    const dcont_local_edge *e = &dc->local_edges[ei];
    const dcurve *g = &e->geom;
    const double y = r->p.y;
    const dlimits *l = &e->limits;
    dpt pt;
    bool is_vertex;
    if (near_eq(y, g->ps.y) || near_eq(y, g->pe.y)) {
        pt = near_eq(y, g->pe.y) ? g->pe : g->ps;
        if (behind(r, pt.x, 0.0) && !near_eq(pt.x, r->p.x))
            return 0;
        is_vertex = true;
    } else {
        const double rad = e->slope_or_r, dy = y - g->pc.y;
        const double s2 = rad * rad - dy * dy;
        /* Outside, or touching (within the tolerance or by rounding): the
         * circle's extreme point. */
        const double s = (fabs(dy) > rad + EPS || s2 <= 0.0) ? 0.0 : sqrt(s2);
        dpt cand[2];
        int nc = 0;
        cand[nc++] = {g->pc.x - s, y};
        if (s > 0.0)
            cand[nc++] = {g->pc.x + s, y};
        int np1 = 0;
        pt = cand[0];
        for (int k = 0; k < nc; k++) {
            dpt c = cand[k];
            if (behind(r, c.x, EPS))
                continue;
            int code = 0;
            TOV_TRY(mat__query_dpt_in_dcurve(&c, g, &code));
            if (code == 0) {
                const bool near_s = near_eq(c.x, g->ps.x) && fabs(c.y - g->ps.y) <= 1.0;
                const bool near_e = near_eq(c.x, g->pe.x) && fabs(c.y - g->pe.y) <= 1.0;
                if (!near_s && !near_e)
                    continue;
            } else if (mat_dcont_same(c, g->ps)) {
                c = g->ps;
            } else if (mat_dcont_same(c, g->pe)) {
                c = g->pe;
            }
            pt = c;
            np1++;
        }
        if (!(np1 == 0 || (np1 == 1 && near_eq(pt.y, y)))) {
            tov__log_disable_stdout();
            tov__log_assert("np1 == 0 || np1 == 1 && ( (point.y)-(y) <= 0.000001 && (point.y)-(y) >= -0.000001 )",
                            __FILE__, __LINE__);
            tov__log_enable_stdout();
            return ERR_ARG;
        }
        if (np1 == 0)
            return 0;
        is_vertex = mat_dcont_same(pt, g->ps) || mat_dcont_same(pt, g->pe);
    }
    /* A point behind p by less than the tolerance is taken as at p. */
    if (behind(r, pt.x, 0.0))
        pt.x = r->p.x;
    /* The lowest and highest points of a split (monotone) arc are its
     * ends; its box may pass them by the noise of its recentred centre,
     * which must not decide whether a ray through the end crosses. */
    const double end_lo = g->ps.y < g->pe.y ? g->ps.y : g->pe.y, end_hi = g->ps.y < g->pe.y ? g->pe.y : g->ps.y;
    const double y_lo = l->y_min >= end_lo - 1.0 ? end_lo : l->y_min;
    const double y_hi = l->y_max <= end_hi + 1.0 ? end_hi : l->y_max;
    const bool below_centre = is_vertex && pt.x == g->pc.x && pt.y < g->pc.y;
    const bool crossing = !near_eq(pt.y, y_lo) && !below_centre;
    TOV_TRY(hit_add(hl, pt.x, y, ei, is_vertex));
    if (crossing) {
        hl->total_int++;
        TOV_CHECK(!near_eq(y, y_hi) || hl->hits[hl->num - 1].is_vertex, "points[*num_points-1].is_vertex", ERR_ARG);
    }
    return 0;
}

/* Whether the edge takes part in the search of ray r. */
static bool edge_meets_band(const dcont_local_edge *e, const ray *r)
{
    if (e->f & MAT_DCONT_F_REMOVED)
        return false;
    if (!(e->f & MAT_DCONT_F_RAY))
        return false;
    if (r->dir == 1 ? e->limits.x_max < r->p.x - EPS : e->limits.x_min > r->p.x + EPS)
        return false;
    return e->limits.y_min - EPS <= r->p.y && r->p.y <= e->limits.y_max + EPS;
}

/* The edges that end at the ray's start: each one's direction away from
 * it (clock units) and whether it leaves from there. */
#define MAT_DCONT_MAX_END_DIRS 16
/* Clock units within which an arc at a ray's start counts as running
 * along the ray (3 degrees). */
#define MAT_DCONT_NEAR_TANGENT 0.1
/* Clock units within which two segments at a ray's start run in one
 * direction (the two sides of a cut are exact reverses). */
#define SLIT_DIR_TOL 1e-9
/* Units off the ray's line beyond which a segment's other end shows the
 * segment's side however close its direction is to the ray's. */
#define SEG_OFF_LINE 0.001
typedef struct end_dirs {
    int num;
    bool overflow;
    double dir[MAT_DCONT_MAX_END_DIRS];
    bool leaves[MAT_DCONT_MAX_END_DIRS];
    int8_t bend[MAT_DCONT_MAX_END_DIRS]; /* an arc turning counter-clockwise (1) or clockwise (-1) seen from p */
    double off[MAT_DCONT_MAX_END_DIRS];  /* a segment's height from p to its other end */
} end_dirs;

static void end_dir_add(const dcont_local_edge *e, dpt p, end_dirs *ed)
{
    const dcurve *g = &e->geom;
    const bool at_s = mat_dcont_same(g->ps, p), at_e = mat_dcont_same(g->pe, p);
    if (e->f & MAT_DCONT_F_AGAINST) {
        ed->overflow = true;
        return;
    }
    if (at_s == at_e || ed->num == MAT_DCONT_MAX_END_DIRS) {
        /* a closed or flat edge at p, or too many to judge */
        if (!(e->type == MAT_CONT_TYPE_SEG && at_s && at_e))
            ed->overflow = true;
        return;
    }
    double ds = 0.0, de = 0.0;
    if (mat__query_edge_dir_clock(e->type, g->ps.x, g->ps.y, g->pe.x, g->pe.y, g->pc.x, g->pc.y,
                                  MAT_CURVE_GET_CW(g->flags), &ds, &de) != 0) {
        ed->overflow = true;
        return;
    }
    ed->dir[ed->num] = at_s ? ds : de;
    ed->leaves[ed->num] = at_s;
    /* Walked away from p, a clockwise arc turns clockwise when it leaves p
     * and counter-clockwise when it ends there. */
    const bool cw = MAT_CURVE_GET_CW(g->flags) != 0;
    ed->bend[ed->num] = e->type != MAT_CONT_TYPE_CURVE ? 0 : (cw == at_s ? -1 : 1);
    ed->off[ed->num] = e->type == MAT_CONT_TYPE_CURVE ? 0.0 : fabs((at_s ? g->pe.y : g->ps.y) - p.y);
    ed->num++;
}

/* Whether the ray leaves p into the material, from the edges at p alone:
 * material lies to the right of every edge, so the first edge met turning
 * counter-clockwise from the ray decides (in it when that edge leaves p).
 * 0 or 1, or -1 when an edge runs too close to the ray or to another edge
 * of the other kind to tell. */
static int enters_locally(const end_dirs *ed, int dir)
{
    if (ed->overflow || ed->num == 0)
        return -1;
    const double theta = dir == 1 ? 3.0 : 9.0, tol = MAT_DCONT_ARC_DIR_TOL;
    /* Two segments leaving p in one direction, one out and one back in,
     * are the two sides of a slit with material on both: they do not
     * change on which side of the others the ray runs. */
    bool slit[MAT_DCONT_MAX_END_DIRS] = {};
    for (int i = 0; i < ed->num; i++)
        for (int j = i + 1; j < ed->num && !slit[i]; j++)
            if (!slit[j] && ed->bend[i] == 0 && ed->bend[j] == 0 && ed->leaves[i] != ed->leaves[j] &&
                fabs(ed->dir[i] - ed->dir[j]) <= SLIT_DIR_TOL)
                slit[i] = slit[j] = true;
    int best = -1;
    double best_a = 0.0;
    double a[MAT_DCONT_MAX_END_DIRS];
    for (int i = 0; i < ed->num; i++) {
        if (slit[i])
            continue;
        a[i] = fmod(theta - ed->dir[i] + 24.0, 12.0);
        /* side: > 0 when the edge leaves p counter-clockwise of the ray */
        const double side = a[i] > 6.0 ? a[i] - 12.0 : a[i];
        if (ed->bend[i] == 0) {
            /* a segment close to the ray's direction whose other end
             * lies clearly off the ray's line still tells its side */
            if (fabs(side) < tol && ed->off[i] <= SEG_OFF_LINE)
                return -1; /* along the ray: the literal search decides */
        } else if (fabs(side) < MAT_DCONT_NEAR_TANGENT) {
            /* Near the ray an arc lies on the side it turns to; one that
             * leaves on one side and turns across the ray is left to the
             * literal search. */
            if (fabs(side) > EPS && (side > 0) != (ed->bend[i] > 0))
                return -1;
            a[i] = ed->bend[i] > 0 ? tol / 2 : 12.0 - tol / 2;
        }
        if (best < 0 || a[i] < best_a) {
            best = i;
            best_a = a[i];
        }
    }
    if (best < 0)
        return -1;
    for (int i = 0; i < ed->num; i++)
        if (!slit[i] && i != best && a[i] - best_a < tol && ed->leaves[i] != ed->leaves[best])
            return -1;
    return ed->leaves[best] ? 1 : 0;
}

/* The hit of one candidate edge; *along set when the ray runs along a
 * horizontal boundary edge from p (no cut). */
static int edge_hit(const dcont *dc, int ei, const ray *r, hit_list *hl, bool *along, end_dirs *ed)
{
    const dcont_local_edge *e = &dc->local_edges[ei];
    const bool at_end = mat_dcont_same(e->geom.ps, r->p) || mat_dcont_same(e->geom.pe, r->p);
    if (at_end && ed != NULL)
        end_dir_add(e, r->p, ed);
    if (e->type == MAT_CONT_TYPE_SEG) {
        if (!at_end)
            return seg_line_hit(dc, ei, r, hl);
        if (e->f & MAT_DCONT_F_HORIZ) {
            const double far = r->dir == 1 ? e->limits.x_max : e->limits.x_min;
            if (r->dir == 1 ? far > r->p.x + EPS : far < r->p.x - EPS)
                *along = true;
        }
        return 0;
    }
    if (at_end)
        return 0;
    return arc_line_hit(dc, ei, r, hl);
}

/* The hits of the ray's band over the cells x0..x1 (the whole band to the
 * far side in the literal search). */
static int line_hits(dcont *dc, const ray *r, int x0, int x1, hit_list *hl, end_dirs *ed, bool *along_p)
{
    *along_p = false;
    if (dc->index_id < 0)
        return 0;
    ind_list list;
    memset(&list, 0, sizeof(list));
    TOV_TRY(tov__sort_ind_list_construct(&list, 100, 100));
    const int y0 = mat_cop_cell_lo(r->p.y), y1 = mat_cop_cell_hi(r->p.y);
    int status = tov__2d_find(dc->index_id, x0, y0, x1, y1, 0, &list);
    bool along = false;
    for (int i = 0; status == 0 && i < list.num && !along; i++) {
        const int ei = list.ind[i];
        if (ei < 0 || ei >= dc->local_edges_num || !edge_meets_band(&dc->local_edges[ei], r))
            continue;
        status = edge_hit(dc, ei, r, hl, &along, ed);
    }
    tov__sort_ind_list_destruct(&list);
    if (status != 0)
        return TOV_TRACED(status);
    if (along) {
        hl->num = 0;
        hl->total_int = 0;
        *along_p = true;
    }
    TOV_CHECK(hl->total_int <= hl->num, "total_int <= num_points", ERR_ARG);
    return 0;
}

/* The order of hits: x within the tolerance, then the edge, so that
 * hits at one place come in the same order whatever order the index gave
 * them in. */
static bool hit_less(const dcont_hit *a, const dcont_hit *b)
{
    if (a->x < b->x - EPS)
        return true;
    if (a->x > b->x + EPS)
        return false;
    return a->edge < b->edge;
}

/* Stable merge sort of the hits by x, within the tolerance. */
static int hit_sort(dcont_hit *a, int n)
{
    if (n < 2)
        return 0;
    if (n <= 16) {
        for (int i = 1; i < n; i++) {
            dcont_hit h = a[i];
            int j = i;
            while (j > 0 && hit_less(&h, &a[j - 1])) {
                a[j] = a[j - 1];
                j--;
            }
            a[j] = h;
        }
        return 0;
    }
    dcont_hit *tmp = (dcont_hit *)TOV_MALLOC((long long)n * (long long)sizeof(dcont_hit));
    TOV_CHECK(TOV_PTR_OK(tmp), "((unsigned int)(hit_sort_buf) > 1000)", ERR_MEM);
    mat_dcont_merge_sort(a, tmp, n, [](const dcont_hit *x, const dcont_hit *y) { return hit_less(x, y); });
    TOV_FREE(tmp);
    return 0;
}

/* Rays search their whole band to the far side when set (the literal
 * search, kept as the reference of the row search), and the control points
 * are sorted by the merge sort of the whole array; per thread. */
static thread_local int reference_rays;

void mat_dcont_set_reference_rays(int on) { reference_rays = on; }
int mat_dcont_reference_rays(void) { return reference_rays; }

/* Units beyond the nearest hit so far within which an entry is still
 * searched: its hit may lie within the tolerance of that one and sort
 * first. */
#define ROW_STOP_MARGIN 1.0

/* One entry of the ray's row: its hit added to hl, *best moved to it
 * when nearer. */
static int row_entry_hit(dcont *dc, const ray *r, const dcont_row_entry *en, hit_list *hl, bool *along,
                         end_dirs *ed, double *best)
{
    const int ei = en->edge;
    if (ei < 0 || ei >= dc->local_edges_num || !edge_meets_band(&dc->local_edges[ei], r))
        return 0;
    const int before = hl->num;
    TOV_TRY(edge_hit(dc, ei, r, hl, along, ed));
    if (hl->num > before) {
        const double x = hl->hits[hl->num - 1].x;
        if (r->dir == 1 ? x < *best : x > *best)
            *best = x;
    }
    return 0;
}

/* The hits of the ray's row of one level up to the nearest hit so far:
 * the wide entries, then the narrow ones outwards from p (sorted by low x,
 * each at most max_width across) until they lie beyond the nearest hit. */
static int level_hits(dcont *dc, const ray *r, const dcont_row_view *v, hit_list *hl, end_dirs *ed, bool *along,
                      double *best)
{
    for (int i = 0; i < v->num_wide && !*along; i++)
        TOV_TRY(row_entry_hit(dc, r, &v->wide[i], hl, along, ed, best));
    const double px = r->p.x;
    if (r->dir == 1) {
        /* entries that can reach back to p start after this bound */
        const double from = px - v->max_width - 2.0;
        int lo = 0, hi = v->num_narrow;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (v->narrow[mid].x_lo < from)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int i = lo; i < v->num_narrow && !*along; i++) {
            if (v->narrow[i].x_lo > *best + ROW_STOP_MARGIN)
                break;
            TOV_TRY(row_entry_hit(dc, r, &v->narrow[i], hl, along, ed, best));
        }
    } else {
        const double to = px + 2.0;
        int lo = 0, hi = v->num_narrow;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (v->narrow[mid].x_lo <= to)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int i = lo - 1; i >= 0 && !*along; i--) {
            if (v->narrow[i].x_lo + v->max_width < *best - ROW_STOP_MARGIN)
                break;
            TOV_TRY(row_entry_hit(dc, r, &v->narrow[i], hl, along, ed, best));
        }
    }
    return 0;
}

/* The hits of the ray's rows, from the top level (the longest edges)
 * down, up to its nearest hit. */
static int row_hits(dcont *dc, const ray *r, hit_list *hl, end_dirs *ed, bool *along)
{
    *along = false;
    dcont_row_view v[MAT_DCONT_ROW_LEVELS];
    const int levels = mat_dcont_rows_view(dc, r->p.y, v);
    double best = r->dir == 1 ? INFINITY : -INFINITY;
    for (int k = levels - 1; k >= 0 && !*along; k--)
        TOV_TRY(level_hits(dc, r, &v[k], hl, ed, along, &best));
    if (*along) {
        hl->num = 0;
        hl->total_int = 0;
    }
    return 0;
}

/* The row search: the nearest hit from the ray's row, and the edges at p
 * tell whether the ray enters the material.  *decided 0 when they cannot
 * tell: the literal search decides. */
static int row_ray_hit(dcont *dc, const ray *r, dcont_hit *hit, int *found, int *at_p, int *decided)
{
    *decided = 0;
    TOV_TRY(mat_dcont_rows_build(dc));
    hit_list hl = {NULL, 0, 0, 0};
    end_dirs ed;
    ed.num = 0;
    ed.overflow = false;
    bool along = false;
    int status = row_hits(dc, r, &hl, &ed, &along);
    if (status == 0 && hl.num > 0)
        status = hit_sort(hl.hits, hl.num);
    if (status == 0 && hl.num > 0) {
        const dcont_hit *h = r->dir == 1 ? &hl.hits[0] : &hl.hits[hl.num - 1];
        *hit = *h;
        if (near_eq(h->x, r->p.x)) {
            *at_p = 1;
            *found = 1;
            *decided = 1;
        } else {
            const int in = enters_locally(&ed, r->dir);
            *found = in == 1;
            *decided = in >= 0;
        }
    } else if (status == 0) {
        /* along a horizontal edge from p, or no hit at all: no cut, as the
         * literal search */
        *decided = 1;
    }
    TOV_FREE_SOME(hl.hits);
    if (status != 0 || !*decided) {
        *found = *at_p = 0;
        memset(hit, 0, sizeof(*hit));
        hit->edge = -1;
    }
    return TOV_TRACED(status);
}

int mat_dcont_ray_hit(dcont *dc, dpt p, int dir, dcont_hit *hit, int *found, int *at_p)
{
    TOV_CHECK(TOV_PTR_OK(dc) && TOV_PTR_OK(hit) && TOV_PTR_OK(found) && TOV_PTR_OK(at_p),
              "((unsigned int)(dcont) > 1000)", ERR_ARG);
    TOV_CHECK(dir == 0 || dir == 1, "dir == 0 || dir == 1", ERR_ARG);
    *found = 0;
    *at_p = 0;
    memset(hit, 0, sizeof(*hit));
    hit->edge = -1;
    ray r = {p, dir, 0.0, 0.0};
    r.x0 = dir == 1 ? p.x : dc->limits.x_min - 100.0;
    r.x1 = dir == 1 ? dc->limits.x_max + 100.0 : p.x;
    if (!reference_rays && dc->index_id >= 0) {
        int decided = 0;
        TOV_TRY(row_ray_hit(dc, &r, hit, found, at_p, &decided));
        if (decided)
            return 0;
    }
    hit_list hl = {NULL, 0, 0, 0};
    bool along = false;
    int status = line_hits(dc, &r, dir == 1 ? mat_cop_cell_lo(p.x) : -32768, dir == 1 ? 32767 : mat_cop_cell_hi(p.x),
                           &hl, NULL, &along);
    if (status == 0 && hl.num > 0)
        status = hit_sort(hl.hits, hl.num);
    if (status == 0 && hl.num > 0) {
        const dcont_hit *h = dir == 1 ? &hl.hits[0] : &hl.hits[hl.num - 1];
        *hit = *h;
        if (near_eq(h->x, p.x)) {
            *at_p = 1;
            *found = 1;
        } else {
            *found = (hl.total_int % 2) == 1;
        }
    }
    TOV_FREE_SOME(hl.hits);
    return TOV_TRACED(status);
}

/* ---- cuts ----------------------------------------------------------------- */

/* The two pieces of edge ei split at q. */
static int split_edge_at(const dcont_local_edge *e, dpt q, dcont_local_edge *a, dcont_local_edge *b)
{
    dshape s1, s2;
    memset(&s1, 0, sizeof(s1));
    memset(&s2, 0, sizeof(s2));
    if (e->type == MAT_CONT_TYPE_SEG) {
        s1.type = s2.type = MAT_SHAPE_SEG;
        s1.s.seg = {e->geom.ps, q};
        s2.s.seg = {q, e->geom.pe};
    } else {
        s1.type = s2.type = MAT_SHAPE_CURVE;
        s1.s.curve = e->geom;
        s1.s.curve.pe = q;
        s2.s.curve = e->geom;
        s2.s.curve.ps = q;
        for (dshape *s : {&s1, &s2}) {
            double w, ang, sweep;
            TOV_TRY(mat__trans_dcurve_representation(0, &s->s.curve, &w, &ang, &sweep));
            if (fabs(fabs(sweep) - 2.0 * M_PI) <= EPS) {
                const dseg chord = {s->s.curve.ps, s->s.curve.pe};
                s->type = MAT_SHAPE_SEG;
                s->s.seg = chord;
            }
        }
    }
    TOV_TRY(mat_dcont_edge_from_dshape(&s1, 0, a));
    TOV_TRY(mat_dcont_edge_from_dshape(&s2, 0, b));
    return 0;
}

int mat_dcont_shoot_ray(dcont *dc, dpt p, int dir)
{
    TOV_CHECK_PTR(dc, ERR_ARG);
    TOV_CHECK(dir == 0 || dir == 1, "dir == 0 || dir == 1", ERR_ARG);
    if (dc->nedges == 0 || dc->cp_array_num == 0)
        return 0;
    dcont_hit hit;
    int found = 0, at_p = 0;
    TOV_TRY(mat_dcont_ray_hit(dc, p, dir, &hit, &found, &at_p));
    if (!found)
        return 0;
    if (!at_p) {
        dshape cut;
        memset(&cut, 0, sizeof(cut));
        cut.type = MAT_SHAPE_SEG;
        cut.s.seg = {p, {hit.x, hit.y}};
        for (int reverse = 0; reverse < 2; reverse++) {
            dcont_local_edge e;
            int idx = -1;
            TOV_TRY(mat_dcont_edge_from_dshape(&cut, reverse, &e));
            TOV_TRY(mat_dcont_append_edge(&e, dc, &idx));
            TOV_TRY(mat_dcont_register_edge(idx, dc));
            TOV_TRY(mat_dcont_add_cp_pair(idx, NULL, 1, dc));
        }
    }
    if (hit.is_vertex)
        return 0;
    TOV_CHECK(hit.edge >= 0, "edge_num >= 0", ERR_ARG);
    dcont_local_edge a, b;
    const dcont_local_edge old = dc->local_edges[hit.edge];
    TOV_TRY(split_edge_at(&old, {hit.x, hit.y}, &a, &b));
    a.f |= old.f & MAT_DCONT_F_AGAINST;
    b.f |= old.f & MAT_DCONT_F_AGAINST;
    int ia = -1, ib = -1;
    TOV_TRY(mat_dcont_insert_edge_after(&a, dc, hit.edge, &ia));
    TOV_TRY(mat_dcont_insert_edge_after(&b, dc, ia, &ib));
    TOV_TRY(mat_dcont_register_edge(ia, dc));
    TOV_TRY(mat_dcont_register_edge(ib, dc));
    TOV_TRY(mat_dcont_add_cp_pair(ia, NULL, 0, dc));
    TOV_TRY(mat_dcont_add_cp_pair(ib, NULL, 0, dc));
    TOV_TRY(mat_dcont_remove_edge(dc, hit.edge, 1));
    return 0;
}

static bool dir_near(double d, double v, double tol) { return fabs(d - v) <= tol; }
static bool dir_down(double d) { return d > 3.0 + EPS && d < 9.0 - EPS; }
static bool dir_up(double d) { return (d >= 0.0 && d < 3.0 - EPS) || (d > 9.0 + EPS && d <= 12.0); }

int mat_dcont_vertex_type(dcont *dc, int cp, int *selected)
{
    TOV_CHECK(TOV_PTR_OK(dc) && TOV_PTR_OK(selected), "((unsigned int)(dcont) > 1000)", ERR_ARG);
    TOV_CHECK(cp >= 0 && cp < dc->cp_array_num, "cp >= 0 && cp < dcont->cp_array_num", ERR_ARG);
    const dcont_cp *cps = dc->cp_array;
    int s = cp;
    while (s > 0 && mat_dcont_same_xy(cps[s - 1].x, cps[s - 1].y, cps[cp].x, cps[cp].y))
        s--;
    int e = s;
    while (e < dc->cp_array_num && mat_dcont_same_xy(cps[e].x, cps[e].y, cps[s].x, cps[s].y))
        e++;
    *selected = 1;
    if (e - s != 2)
        return 0;
    int np_in = -1, np_out = -1;
    for (int k = s; k < e; k++) {
        if (cps[k].flags & MAT_DCONT_CP_START)
            np_out = k;
        else
            np_in = k;
    }
    TOV_CHECK(np_in >= 0 && np_out >= 0, "np_in >= 0 && np_out >= 0", ERR_ARG);
    const double w = cps[np_in].dir, r = cps[np_out].dir;
    /* An arc's direction carries the noise of its recentred centre: at the
     * lowest or highest point of a split circle it may lean off the
     * horizontal by that much, which must not hide the extreme. */
    const double tw = (cps[np_in].flags & MAT_DCONT_CP_ARC) ? MAT_DCONT_ARC_DIR_TOL : EPS;
    const double tr = (cps[np_out].flags & MAT_DCONT_CP_ARC) ? MAT_DCONT_ARC_DIR_TOL : EPS;
    if (dir_near(w, 3.0, tw) || dir_near(w, 9.0, tw) || dir_near(r, 3.0, tr) || dir_near(r, 9.0, tr))
        return 0;
    if (dir_down(w) && dir_down(r))
        return 0;
    if (dir_up(w) && dir_up(r))
        return 0;
    *selected = 0;
    return 0;
}

static int cut_vertices(dcont *dc, int flag)
{
    if (dc->nedges == 0 || dc->cp_array_num == 0)
        return 0;
    dpt *vp = (dpt *)TOV_CALLOC(dc->cp_array_num, sizeof(dpt));
    TOV_CHECK(TOV_PTR_OK(vp), "vp_array", ERR_MEM);
    int nvp = 0, status = 0;
    for (int i = 0; i < dc->cp_array_num && status == 0;) {
        const int nt = MAT_DCONT_CP_NT(&dc->cp_array[i]);
        const int step = nt >= 2 ? nt : 1;
        int selected = 1;
        if (flag == 1)
            status = mat_dcont_vertex_type(dc, i, &selected);
        if (status == 0 && selected)
            vp[nvp++] = {dc->cp_array[i].x, dc->cp_array[i].y};
        i += step;
    }
    for (int i = 0; i < nvp && status == 0; i++) {
        status = mat_dcont_shoot_ray(dc, vp[i], 0);
        if (status == 0)
            status = mat_dcont_shoot_ray(dc, vp[i], 1);
    }
    TOV_FREE(vp);
    return TOV_TRACED(status);
}

int mat__dcont_cut_from_vertices(int dcd, int flag)
{
    dcont *dc = mat_dcont_get(dcd);
    if (dc == NULL)
        return ERR_ARG;
    TOV_TRY(cut_vertices(dc, flag));
    TOV_TRY(mat_dcont_relink(dc));
    return 0;
}

/* ---- subdivision ----------------------------------------------------------- */

typedef struct cut_points {
    dpt *points;
    int *dirs;
    int num, alloc;
} cut_points;

static int cut_points_add(cut_points *cp, dpt p, int dir)
{
    if (cp->num == cp->alloc) {
        long long n = mat_dcont_grown(cp->alloc, 20, 1000000);
        void *np = TOV_REALLOC(cp->points, n * (long long)sizeof(dpt));
        TOV_CHECK(TOV_PTR_OK(np), "((unsigned int)(glob_arr_points) > 1000)", ERR_MEM);
        cp->points = (dpt *)np;
        void *nd = TOV_REALLOC(cp->dirs, n * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(nd), "((unsigned int)(glob_arr_dir) > 1000)", ERR_MEM);
        cp->dirs = (int *)nd;
        cp->alloc = (int)n;
    }
    cp->points[cp->num] = p;
    cp->dirs[cp->num] = dir;
    cp->num++;
    return 0;
}

/* A ray from the start of ring edge i of a loop between heights ymin and
 * top, towards +x (dir 1) or -x (dir 0), would run along the loop's
 * boundary instead of across it: the start lies on the lowest or highest
 * row, or one of its two edges runs horizontally from it in the ray's
 * direction.  Such a ray cuts nothing, so the count of edges goes on to the
 * next vertex. */
static bool ray_along_boundary(const dcont_local_edge *le, const int *ring, int n, int i, int dir, double ymin,
                               double top)
{
    const dcont_local_edge *out = &le[ring[i]], *in = &le[ring[(i + n - 1) % n]];
    const dpt v = out->geom.ps;
    if (near_eq(v.y, ymin) || near_eq(v.y, top))
        return true;
    const double sign = dir ? 1.0 : -1.0;
    if (near_eq(out->geom.pe.y, v.y) && out->type == MAT_CONT_TYPE_SEG && (out->geom.pe.x - v.x) * sign > EPS)
        return true;
    return near_eq(in->geom.ps.y, v.y) && in->type == MAT_CONT_TYPE_SEG && (in->geom.ps.x - v.x) * sign > EPS;
}

/* Cut points of one loop of n edges: vertices climbing the left side shoot
 * right, those climbing the right side shoot left, every max_edges - 2
 * boundary edges or so (a vertex whose ray would run along the boundary is
 * passed over for the next one). */
static int loop_cut_points(dcont *dc, int first, int n, int max_edges, cut_points *out)
{
    if (max_edges >= n)
        return 0;
    int *ring = (int *)TOV_MALLOC((long long)n * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(ring), "((unsigned int)(loop_edges) > 1000)", ERR_MEM);
    int k = 0;
    for (int e = first; e >= 0 && k < n; e = dc->local_edges[e].next)
        ring[k++] = e;
    int status = 0;
    if (k != n || !(dc->local_edges[ring[n - 1]].f & MAT_DCONT_F_EOP)) {
        tov__log_assert("local_edge_left->f.eop", __FILE__, __LINE__);
        status = ERR_ARG;
    }
    const dcont_local_edge *le = dc->local_edges;
    double ymin = 0.0, ymax = 0.0;
    int bl = -1, br = -1, tl = -1;
    if (status == 0) {
        ymin = ymax = le[ring[0]].geom.ps.y;
        for (int i = 1; i < n; i++) {
            const double y = le[ring[i]].geom.ps.y;
            if (y < ymin - EPS)
                ymin = y;
            if (y > ymax + EPS)
                ymax = y;
        }
        for (int i = 0; i < n; i++) {
            const dpt v = le[ring[i]].geom.ps;
            if (near_eq(v.y, ymin)) {
                if (bl < 0 || v.x < le[ring[bl]].geom.ps.x)
                    bl = i;
                if (br < 0 || v.x > le[ring[br]].geom.ps.x)
                    br = i;
            }
            if (near_eq(v.y, ymax) && (tl < 0 || v.x < le[ring[tl]].geom.ps.x))
                tl = i;
        }
        if (bl < 0 || tl < 0) {
            tov__log_assert("num_min >= 1 && num_max >= 1", __FILE__, __LINE__);
            status = ERR_ARG;
        }
    }
    if (status == 0) {
        const double top = le[ring[tl]].geom.ps.y;
        int fi = bl, bi = br;
        double fh = -2147483647.0, bh = -2147483647.0;
        int l = bl != br ? 1 : 0;
        for (int it = 0; it < n && status == 0; it++) {
            if (fh <= bh + EPS) {
                if (fh >= top - EPS)
                    break;
                const dpt v = le[ring[fi]].geom.ps;
                l++;
                fh = v.y;
                if (l + 1 >= max_edges && !ray_along_boundary(le, ring, n, fi, 1, ymin, top)) {
                    status = cut_points_add(out, v, 1);
                    l = 1;
                }
                fi = (fi + 1) % n;
            }
            if (status == 0 && bh <= fh + EPS) {
                if (bh >= top - EPS)
                    break;
                const dpt v = le[ring[bi]].geom.ps;
                l++;
                bh = v.y;
                if (l + 1 >= max_edges && !ray_along_boundary(le, ring, n, bi, 0, ymin, top)) {
                    status = cut_points_add(out, v, 0);
                    l = 1;
                }
                bi = (bi + n - 1) % n;
            }
        }
    }
    TOV_FREE(ring);
    return TOV_TRACED(status);
}

/* Passes of the subdivision at most: each only cuts loops that the
 * previous one left too long. */
#define SUBDIVIDE_MAX_PASSES 16

static int subdivide_loops(dcont *dc, int max_edges, int *n_points)
{
    *n_points = 0;
    cut_points cp = {NULL, NULL, 0, 0};
    cp.points = (dpt *)TOV_MALLOC(20 * (long long)sizeof(dpt));
    TOV_CHECK(TOV_PTR_OK(cp.points), "((unsigned int)(glob_arr_points) > 1000)", ERR_MEM);
    cp.dirs = (int *)TOV_MALLOC(20 * (long long)sizeof(int));
    if (!TOV_PTR_OK(cp.dirs)) {
        TOV_FREE(cp.points);
        TOV_CHECK(0, "((unsigned int)(glob_arr_dir) > 1000)", ERR_MEM);
    }
    cp.alloc = 20;
    int status = 0;
    int counter = -1, first = -1, count = 0;
    for (;;) {
        status = mat_dcont_next_loop(dc, &counter, &first, &count);
        if (status != 0 || first < 0)
            break;
        if (count > max_edges)
            status = loop_cut_points(dc, first, count, max_edges, &cp);
        if (status != 0)
            break;
    }
    for (int i = 0; i < cp.num && status == 0; i++)
        status = mat_dcont_shoot_ray(dc, cp.points[i], cp.dirs[i]);
    *n_points = cp.num;
    TOV_FREE(cp.points);
    TOV_FREE(cp.dirs);
    return TOV_TRACED(status);
}

int mat__dcont_subdivide(int dcd, int max_edges)
{
    if (max_edges <= 0)
        return 0;
    dcont *dc = mat_dcont_get(dcd);
    if (dc == NULL)
        return ERR_ARG;
    /* The cuts of one pass can leave a loop that is still too long (a long
     * loop cut once, the rest of it beyond the last cut point): further
     * passes cut those until a pass finds no cut point or cuts nothing. */
    for (int pass = 0; pass < SUBDIVIDE_MAX_PASSES; pass++) {
        int n_points = 0;
        const int edges_before = dc->nedges;
        TOV_TRY(subdivide_loops(dc, max_edges, &n_points));
        if (n_points == 0)
            break;
        TOV_TRY(mat_dcont_relink(dc));
        if (dc->nedges == edges_before)
            break;
    }
    return 0;
}
