/*
 * mat_dcont_loop.cpp -- the loops of the planar contour: their rebuilding
 * from the sorted control points (the sharpest right turn where more than
 * two edge ends meet), their iteration and their conversion to island
 * polygons.
 */
#include <math.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_dcont.h"
#include "mat/fill/mat_dcont_int.h"
#include "mat/shape/mat_dipoly.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_DCONT_ERR_ARG
#define ERR_MEM MAT_DCONT_ERR_MEM
#define ERR_ODD MAT_DCONT_ERR_ODD
#define EPS MAT_DCONT_EPS

static inline bool cp_visited(const dcont_cp *cp) { return (cp->flags & MAT_DCONT_CP_VISITED) != 0; }
static inline bool cp_start(const dcont_cp *cp) { return (cp->flags & MAT_DCONT_CP_START) != 0; }
static inline bool cp_arc(const dcont_cp *cp) { return (cp->flags & MAT_DCONT_CP_ARC) != 0; }
static inline bool cp_cw(const dcont_cp *cp) { return (cp->flags & MAT_DCONT_CP_CW) != 0; }
static inline bool cp_same(const dcont_cp *a, const dcont_cp *b) { return mat_dcont_same_xy(a->x, a->y, b->x, b->y); }

/* Rank of a point among ties of the exit choice. */
static int cp_rank(const dcont_cp *cp)
{
    if (!cp_arc(cp))
        return 1;
    return cp_cw(cp) == cp_start(cp) ? 2 : 0;
}

static dpt seg_dir(const dcont_local_edge *e) { return {e->geom.pe.x - e->geom.ps.x, e->geom.pe.y - e->geom.ps.y}; }

/* A way out that runs back along the way in between two segments: whether
 * it counts as a full turn. */
static int seg_back_turn(const dcont *dc, const dcont_cp *f, const dcont_cp *c, bool *full)
{
    *full = false;
    const dcont_local_edge *e1 = &dc->local_edges[f->nlocal_edge];
    const dcont_local_edge *e2 = &dc->local_edges[c->nlocal_edge];
    TOV_CHECK(e1->type == MAT_CONT_TYPE_SEG, "local_edge1->type == 3", ERR_ARG);
    TOV_CHECK(e2->type == MAT_CONT_TYPE_SEG, "local_edge2->type == 3", ERR_ARG);
    TOV_CHECK(mat_dcont_same_xy(e1->geom.pe.x, e1->geom.pe.y, f->x, f->y),
              "( (seg1->pe.x)-(cp->x) <= 0.000001 && (seg1->pe.x)-(cp->x) >= -0.000001 ) && ( (seg1->pe.y)-(cp->y) "
              "<= 0.000001 && (seg1->pe.y)-(cp->y) >= -0.000001 )",
              ERR_ARG);
    TOV_CHECK(mat_dcont_same_xy(e2->geom.ps.x, e2->geom.ps.y, f->x, f->y),
              "( (seg2->ps.x)-(cp->x) <= 0.000001 && (seg2->ps.x)-(cp->x) >= -0.000001 ) && ( (seg2->ps.y)-(cp->y) "
              "<= 0.000001 && (seg2->ps.y)-(cp->y) >= -0.000001 )",
              ERR_ARG);
    const dcurve *s1 = &e1->geom, *s2 = &e2->geom;
    *full = (s2->pe.y - s2->ps.y) * (s1->ps.x - s1->pe.x) - (s2->pe.x - s2->ps.x) * (s1->ps.y - s1->pe.y) > EPS;
    return 0;
}

int mat_dcont_choose_exit(dcont *dc, int f, int *exit_cp)
{
    TOV_CHECK(TOV_PTR_OK(dc) && TOV_PTR_OK(exit_cp), "((unsigned int)(dcont) > 1000) && ((unsigned int)(exit) > 1000)",
              ERR_ARG);
    TOV_CHECK(f >= 0 && f < dc->cp_array_num, "f >= 0 && f < dcont->cp_array_num", ERR_ARG);
    *exit_cp = -1;
    const dcont_cp *cps = dc->cp_array;
    const dcont_cp *fc = &cps[f];
    int lo = f, hi = f;
    while (lo > 0 && cp_same(&cps[lo - 1], fc))
        lo--;
    while (hi + 1 < dc->cp_array_num && cp_same(&cps[hi + 1], fc))
        hi++;
    const int run = hi - lo + 1;

    int best_j = -1;
    double best = -2147483647.0;
    for (int j = lo; j <= hi; j++) {
        const dcont_cp *c = &cps[j];
        if (j == f || cp_visited(c) || ((c->flags & MAT_DCONT_CP_ONE_WAY) && !cp_start(c)))
            continue;
        if (c->nlocal_edge < 0)
            continue;
        if (run == 2) {
            best_j = j;
            break;
        }
        double d = c->dir - fc->dir;
        if (12.0 - d < EPS)
            d -= 12.0;
        if (d < -EPS)
            d += 12.0;
        /* A way out that runs back along the way in.  An arc's tangent
         * carries the noise of its recentred centre (a fraction of a unit
         * over its radius): near an arc the test allows that much. */
        const double back_tol = (cp_arc(c) || cp_arc(fc)) ? MAT_DCONT_ARC_DIR_TOL : EPS;
        if (fabs(d) < back_tol || 12.0 - d < back_tol) {
            d = 0.0;
            bool full = false;
            if (cp_arc(c)) {
                full = cp_cw(c) != cp_start(c);
            } else if (cp_arc(fc)) {
                full = cp_cw(fc) == cp_start(fc);
            } else if (!cp_start(fc) && cp_start(c)) {
                TOV_TRY(seg_back_turn(dc, fc, c, &full));
            }
            if (full)
                d = 12.0;
        }
        if (best_j < 0) {
            best = d;
            best_j = j;
            continue;
        }
        const dcont_cp *b = &cps[best_j];
        /* Between an arc's direction and another, a difference within the
         * arc's noise is a tie, decided by which way the edges curve. */
        const bool arcs = cp_arc(c) || cp_arc(b);
        const double above = arcs ? MAT_DCONT_ARC_DIR_TOL : EPS, below = arcs ? MAT_DCONT_ARC_DIR_TOL : 1e-5;
        if (d > best + above) {
            best = d;
            best_j = j;
            continue;
        }
        if (!(best - below < d && d <= best + above))
            continue;
        const int rc = cp_rank(c), rb = cp_rank(b);
        if (rc > rb) {
            best_j = j;
        } else if (rc == 1 && rb == 1 && cp_start(c) && cp_start(b)) {
            const dpt bd = seg_dir(&dc->local_edges[b->nlocal_edge]);
            const dpt cd = seg_dir(&dc->local_edges[c->nlocal_edge]);
            if (bd.x * cd.y - bd.y * cd.x < -EPS) {
                best_j = j;
                best = d;
            }
        } else if (rc == rb && cp_arc(c) && cp_arc(b)) {
            const double rcv = dc->local_edges[c->nlocal_edge].slope_or_r;
            const double rbv = dc->local_edges[b->nlocal_edge].slope_or_r;
            if (fabs(fc->dir - 9.0) <= EPS) {
                if (rcv > rbv)
                    best_j = j;
            } else if (fabs(fc->dir - 3.0) <= EPS) {
                if (rcv < rbv)
                    best_j = j;
            }
        }
    }
    if (best_j < 0) {
        tov__log_disable_stdout();
        tov__log_assert_quiet("cont_np >= 0", __FILE__, __LINE__);
        tov__log_enable_stdout();
        tov__log_write("INTERNAL", TOV_MSG("GENERAL", "Unconnected point(%d): (%f %f)"), f, fc->x, fc->y);
        return ERR_ODD;
    }
    *exit_cp = best_j;
    return 0;
}

/* Turns an edge that the walk takes from its end to its start: ends and
 * control points swapped, an arc's sense inverted, so that every edge of a
 * loop runs forwards and is written as walked. */
static int reverse_edge(dcont *dc, int ei)
{
    dcont_local_edge *e = &dc->local_edges[ei];
    const dpt t = e->geom.ps;
    e->geom.ps = e->geom.pe;
    e->geom.pe = t;
    const int tp = e->ps;
    e->ps = e->pe;
    e->pe = tp;
    const bool arc = e->type == MAT_CONT_TYPE_CURVE;
    if (arc)
        e->geom.flags ^= MAT_CURVE_CW_BIT;
    e->f ^= MAT_DCONT_F_AGAINST;
    for (int k = 0; k < 2; k++) {
        const int ci = k == 0 ? e->ps : e->pe;
        if (ci < 0)
            continue;
        dcont_cp *cp = &dc->cp_array[ci];
        cp->flags ^= MAT_DCONT_CP_START;
        if (arc)
            cp->flags ^= MAT_DCONT_CP_CW;
    }
    TOV_TRY(mat_dcont_edge_refresh(e));
    return 0;
}

int mat_dcont_build_loops(dcont *dc)
{
    TOV_CHECK_PTR(dc, ERR_ARG);
    dc->loop_iter_end = -1;
    dc->first_edge = -1;
    dc->last_edge = -1;
    dcont_cp *cps = dc->cp_array;
    const int n = dc->cp_array_num;
    for (int i = 0; i < n; i++) {
        if (!cp_start(&cps[i]) || cp_visited(&cps[i]))
            continue;
        const double ox = cps[i].x, oy = cps[i].y;
        int cur = i;
        for (;;) {
            cps[cur].flags |= MAT_DCONT_CP_VISITED;
            const int ei = cps[cur].nlocal_edge;
            TOV_CHECK(ei >= 0 && ei < dc->local_edges_num, "nlocal_edge >= 0", ERR_ARG);
            dcont_local_edge *e = &dc->local_edges[ei];
            e->prev = dc->last_edge;
            e->next = -1;
            if (dc->last_edge >= 0)
                dc->local_edges[dc->last_edge].next = ei;
            else
                dc->first_edge = ei;
            dc->last_edge = ei;
            e->f &= (uint16_t)~MAT_DCONT_F_EOP;
            if (cur != e->ps) {
                TOV_CHECK(cur == e->pe, "nps == local_edge->ps || nps == local_edge->pe", ERR_ARG);
                TOV_TRY(reverse_edge(dc, ei));
            }
            const int far = e->pe;
            TOV_CHECK(far >= 0 && far < n, "nps == local_edge->ps || nps == local_edge->pe", ERR_ARG);
            cps[far].flags |= MAT_DCONT_CP_VISITED;
            if (mat_dcont_same_xy(cps[far].x, cps[far].y, ox, oy)) {
                e->f |= MAT_DCONT_F_EOP;
                e->next = -1;
                break;
            }
            int next = -1;
            if (MAT_DCONT_CP_NT(&cps[far]) == 2) {
                if (far + 1 < n && cp_same(&cps[far + 1], &cps[far]) && !cp_visited(&cps[far + 1]))
                    next = far + 1;
                else if (far > 0 && cp_same(&cps[far - 1], &cps[far]) && !cp_visited(&cps[far - 1]))
                    next = far - 1;
            }
            if (next < 0)
                TOV_TRY(mat_dcont_choose_exit(dc, far, &next));
            cur = next;
        }
    }
    return 0;
}

int mat_dcont_relink(dcont *dc)
{
    TOV_CHECK_PTR(dc, ERR_ARG);
    TOV_TRY(mat_dcont_sort_cps(dc, 1));
    TOV_TRY(mat_dcont_build_loops(dc));
    TOV_TRY(mat_dcont_sort_cps(dc, 0));
    dc->loop_iter = -1;
    return 0;
}

int mat_dcont_next_loop(dcont *dc, int *counter, int *first, int *count)
{
    TOV_CHECK(TOV_PTR_OK(dc) && TOV_PTR_OK(counter) && TOV_PTR_OK(first) && TOV_PTR_OK(count),
              "((unsigned int)(dcont) > 1000)", ERR_ARG);
    int start = -1;
    if (*counter <= 0) {
        start = dc->first_edge;
    } else if (dc->loop_iter >= 0 && dc->loop_iter_end >= 0) {
        /* the chain is unchanged since: the walk below would end there */
        start = dc->local_edges[dc->loop_iter_end].next;
    } else if (dc->loop_iter >= 0) {
        int e = dc->loop_iter;
        int guard = dc->local_edges_num;
        while (e >= 0 && !(dc->local_edges[e].f & MAT_DCONT_F_EOP) && guard-- > 0)
            e = dc->local_edges[e].next;
        start = e >= 0 ? dc->local_edges[e].next : -1;
    }
    if (start < 0 || start >= dc->local_edges_num) {
        *counter = -1;
        *first = -1;
        *count = 0;
        dc->loop_iter = -1;
        dc->loop_iter_end = -1;
        return 0;
    }
    int c = 1, e = start;
    while (!(dc->local_edges[e].f & MAT_DCONT_F_EOP) && dc->local_edges[e].next >= 0 && c <= dc->local_edges_num) {
        e = dc->local_edges[e].next;
        c++;
    }
    dc->loop_iter = start;
    dc->loop_iter_end = (dc->local_edges[e].f & MAT_DCONT_F_EOP) ? e : -1;
    *counter = *counter <= 0 ? 1 : *counter + 1;
    *first = start;
    *count = c;
    return 0;
}

int mat_dcont_count_loops(dcont *dc, int *n)
{
    TOV_CHECK(TOV_PTR_OK(dc) && TOV_PTR_OK(n), "((unsigned int)(dcont) > 1000) && ((unsigned int)(n) > 1000)",
              ERR_ARG);
    *n = 0;
    if (dc->nedges == 0)
        return 0;
    int counter = -1, first = -1, count = 0;
    for (;;) {
        TOV_TRY(mat_dcont_next_loop(dc, &counter, &first, &count));
        if (first < 0)
            break;
        (*n)++;
    }
    return 0;
}

/* Segment b continues segment a (a's end is b's start) along the same line:
 * the joint lies within one unit (the rounding of the cut points) of the
 * line from a's start to b's end, and b runs on forwards. */
static bool continues_segment(const mat_cont_struc *a, const mat_cont_struc *b)
{
    if (MAT_REC_TYPE(a) != MAT_CONT_TYPE_SEG || MAT_REC_TYPE(b) != MAT_CONT_TYPE_SEG)
        return false;
    const long double ax = a->e.seg.ps.x, ay = a->e.seg.ps.y;
    const long double jx = (long double)a->e.seg.pe.x - ax, jy = (long double)a->e.seg.pe.y - ay;
    const long double cx = (long double)b->e.seg.pe.x - ax, cy = (long double)b->e.seg.pe.y - ay;
    const long double bx = (long double)b->e.seg.pe.x - a->e.seg.pe.x, by = (long double)b->e.seg.pe.y - a->e.seg.pe.y;
    const long double len = sqrtl(cx * cx + cy * cy);
    if (len <= 0 || jx * bx + jy * by <= 0)
        return false;
    return fabsl(jx * cy - jy * cx) <= len;
}

/* The polygon of one loop, every edge as stored (from ps to pe).  A cut
 * that ends on an edge splits it: the pieces of one straight edge become
 * one segment again, so that only the loop's corners count as edges. */
static int loop_to_poly(dcont *dc, int first, int count, mat_cont_struc **poly)
{
    TOV_TRY(mat__poly_create_fn(count + 2, poly, __FILE__, __LINE__));
    int walked = 0, added = 0;
    mat_cont_struc pending;
    bool have_pending = false;
    for (int e = first; e >= 0;) {
        const dcont_local_edge *le = &dc->local_edges[e];
        mat_cont_struc rec;
        TOV_TRY(mat_dcont_edge_record(le, &rec));
        walked++;
        if (have_pending && continues_segment(&pending, &rec)) {
            pending.e.seg.pe = rec.e.seg.pe;
        } else {
            if (have_pending) {
                TOV_TRY(mat__poly_add_edges(poly, &pending, 1));
                added++;
            }
            pending = rec;
            have_pending = true;
        }
        if (le->f & MAT_DCONT_F_EOP) {
            TOV_CHECK(walked == count, "num_edges == nedges", ERR_ARG);
            break;
        }
        TOV_CHECK(walked < count, "num_edges == nedges", ERR_ARG);
        e = le->next;
    }
    if (have_pending) {
        /* The last piece may continue into the first edge. */
        mat_cont_struc *head = &(*poly)[2];
        if (added >= 2 && continues_segment(&pending, head))
            head->e.seg.ps = pending.e.seg.ps;
        else
            TOV_TRY(mat__poly_add_edges(poly, &pending, 1));
    }
    TOV_TRY(mat__poly_close(*poly));
    return 0;
}

/* Whether every arc of a polygon stays within the heights of its ends:
 * none passes its lowest or highest point more than one unit of its length
 * away from both ends.  The pieces are y-monotone; an arc fitted over a run
 * of their edges that bulges past a horizontal edge next to it crosses it. */
static int arcs_within_end_heights(const mat_cont_struc *poly, bool *ok)
{
    *ok = true;
    for (int i = 0; i < poly->e.poly.nedge && *ok; i++) {
        const mat_cont_struc *e = &poly[2 + i];
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
            continue;
        mat_curve c = e->e.curve;
        double w = 0.0, ang = 0.0, sweep = 0.0;
        TOV_TRY(mat__trans_curve_representation(0, &c, &w, &ang, &sweep));
        if (w <= 2.0)
            continue;
        const double tol = 2.0 / w;
        const double a0 = sweep >= 0.0 ? ang : ang + sweep, a1 = a0 + fabs(sweep);
        /* the first multiple of pi past a0 - pi/2, shifted back: the first
         * lowest or highest angle past a0 */
        const double b = ceil((a0 + tol - M_PI / 2.0) / M_PI) * M_PI + M_PI / 2.0;
        *ok = !(b < a1 - tol);
    }
    return 0;
}

/* Keeps a loop's polygon as a simplified island when it is higher than one
 * unit; *keep 0 when it was freed. */
static int keep_poly(mat_cont_struc **poly, int *keep)
{
    *keep = 0;
    if (!mat_cont_is_poly(*poly) || (long long)(*poly)[1].e.lim.limits.y_max - (*poly)[1].e.lim.limits.y_min <= 1) {
        mat__poly_free(*poly);
        *poly = NULL;
        return 0;
    }
    if (!MAT_POLY_GET_ISLAND(&(*poly)[0]))
        TOV_TRY(mat__poly_change_dir(*poly));
    /* The piece is kept as it is when the smoothing would turn it round (a
     * piece narrower than the tolerance collapses), when it refuses it
     * (20001), when its fitted arcs would leave the piece's rows, and when
     * an arc fitted over a few short edges bulges across a long edge so
     * that the piece crosses itself (a crossing test that cannot run keeps
     * it as it was too: that one is simple by construction). */
    mat_cont_struc *smoothed = NULL;
    int turned = 0;
    const int st = mat_poly_smoothen_proposal(*poly, 800, 40, 10160000, 0, &smoothed, &turned);
    if (st != 0 && st != MAT_POLY_ERR_ARG)
        return TOV_TRACED(st);
    if (smoothed != NULL) {
        bool ok = false;
        const int sc = arcs_within_end_heights(smoothed, &ok);
        int crossings = 0;
        if (sc == 0 && ok && (mat__poly_si(smoothed, true, NULL, &crossings) != 0 || crossings > 0))
            ok = false;
        if (sc != 0 || !ok) {
            mat__poly_free(smoothed);
            if (sc != 0)
                return TOV_TRACED(sc);
        } else {
            mat__poly_free(*poly);
            *poly = smoothed;
        }
    }
    *keep = 1;
    return 0;
}

int mat__dcont_to_poly_list(int dcd, mat_cont_struc ***polys, int *num)
{
    TOV_CHECK(TOV_PTR_OK(polys) && TOV_PTR_OK(num), "((unsigned int)(polys) > 1000) && ((unsigned int)(num) > 1000)",
              ERR_ARG);
    *polys = NULL;
    *num = 0;
    dcont *dc = mat_dcont_get(dcd);
    if (dc == NULL)
        return ERR_ARG;
    int nloops = 0;
    TOV_TRY(mat_dcont_count_loops(dc, &nloops));
    if (nloops == 0)
        return 0;
    mat_cont_struc **arr = (mat_cont_struc **)TOV_CALLOC(nloops, sizeof(mat_cont_struc *));
    TOV_CHECK(TOV_PTR_OK(arr), "((unsigned int)(polys_arr) > 1000)", ERR_MEM);
    int kept = 0, status = 0;
    int counter = -1, first = -1, count = 0;
    for (int l = 0; l < nloops && status == 0; l++) {
        status = mat_dcont_next_loop(dc, &counter, &first, &count);
        if (status != 0 || first < 0)
            break;
        mat_cont_struc *p = NULL;
        status = loop_to_poly(dc, first, count, &p);
        int keep = 0;
        if (status == 0)
            status = keep_poly(&p, &keep);
        if (status != 0) {
            mat__poly_free(p);
            break;
        }
        if (keep)
            arr[kept++] = p;
    }
    if (status != 0) {
        for (int i = 0; i < kept; i++)
            mat__poly_free(arr[i]);
        TOV_FREE(arr);
        status_check(__FILE__, __LINE__);
        return status;
    }
    *polys = arr;
    *num = kept;
    return 0;
}
