/*
 * mat_int_cross.cpp -- a segment or an arc against a contour, with the
 * vertex treatment, the order along the query and the in/out code of a
 * segment's start (see mat_int_cross.h).
 *
 * The work, for each candidate edge in id order:
 *   1. the edge pair routine appends the edge's points with the query;
 *   2. each new point is classified: a point at the edge's end vertex is
 *      dropped when the query crosses the contour there (the next edge
 *      finds it again, or adds its start back) and kept when the query only
 *      touches the contour there (the next edge then reports it a second
 *      time);
 *   3. the kept point nearest the query's start names the edge whose side
 *      gives the in/out code.
 * Then the new points are ordered along the query and every two successive
 * points within 4 units of each other are removed together (or one kept).
 *
 * Without a caller's index every edge is a candidate.  An edge far from the
 * query adds no point and changes no state of the walk while no vertex is
 * pending, so the walk passes such edges (and whole polygons) over; the
 * last edge is always handed to the pair routine, since the list's tangent
 * flag is the one it leaves.  The reference mode walks every edge.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/contour/mat_cont.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_box.h"
#include "mat/query/mat_int_cross.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

#define ERR_ARG MAT_INT_ERR_ARG
#define ERR_MEM MAT_INT_ERR_MEM

#define EDGE_TYPE_TEXT(p)                                                                    \
    "(((mat_cont_struc *) (" p "))->flags.type)==3 ||(((mat_cont_struc *) (" p "))->flags.type)==4"

static inline int is_edge(const mat_cont_struc *r)
{
    return MAT_REC_TYPE(r) == MAT_CONT_TYPE_SEG || MAT_REC_TYPE(r) == MAT_CONT_TYPE_CURVE;
}

static inline int cont_or_poly(const mat_cont_struc *c) { return mat_cont_is_cont(c) || mat_cont_is_poly(c); }

static inline double len2(double dx, double dy) { return sqrt(dx * dx + dy * dy); }

static inline double pt_dist(const point &a, const point &b)
{
    return len2((double)a.x - b.x, (double)a.y - b.y);
}

static inline long long labs64(long long v) { return v < 0 ? -v : v; }

/* ------------------------------------------------------------------ */
/* per-thread work records                                             */
/* ------------------------------------------------------------------ */

/* The candidate list of the indexed search. */
struct cand_list {
    ind_list list;

    ~cand_list()
    {
        if (list.magic == TOV_SORT_IND_LIST_MAGIC)
            tov__sort_ind_list_destruct(&list);
    }
};
static thread_local cand_list s_cand;

/* A point with its double twin, as the sort moves them. */
struct pt_pair {
    point p; /* first: a pointer to the pair reads as a pointer to the point */
    dpt d;
};

struct sort_buf {
    pt_pair *p;
    int cap;

    int reserve(int n)
    {
        if (n <= cap)
            return 1;
        int grown = cap * 2 > n ? cap * 2 : n;
        void *q = TOV_REALLOC(p, (long long)grown * 2 * (long long)sizeof(pt_pair));
        if (!TOV_PTR_OK(q))
            return 0;
        p = (pt_pair *)q;
        cap = grown;
        return 1;
    }

    ~sort_buf()
    {
        if (p != nullptr)
            TOV_FREE(p);
    }
};
static thread_local sort_buf s_sort;

/* The arc of mat_int_cmp_along_arc. */
struct arc_order {
    point centre;
    point start; /* start point relative to the centre */
    int factor;  /* -1 clockwise, +1 otherwise */
};
static thread_local arc_order s_arc;

static thread_local int s_reference;

void mat_int_cross_set_reference(int on) { s_reference = on != 0; }

/* ------------------------------------------------------------------ */
/* small routines                                                      */
/* ------------------------------------------------------------------ */

int mat_int_seg_cross(const mat_seg *s1, const mat_seg *s2, double *cross)
{
    TOV_CHECK_PTR(s1, ERR_ARG);
    TOV_CHECK_PTR(s2, ERR_ARG);
    TOV_CHECK_PTR(cross, ERR_ARG);
    *cross = ((double)s2->pe.y - s2->ps.y) * ((double)s1->pe.x - s1->ps.x) -
             ((double)s1->pe.y - s1->ps.y) * ((double)s2->pe.x - s2->ps.x);
    return 0;
}

static inline int cmp_int(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

int mat_int_cmp_x_up(const void *p1, const void *p2)
{
    return cmp_int(((const point *)p1)->x, ((const point *)p2)->x);
}

int mat_int_cmp_x_down(const void *p1, const void *p2)
{
    return cmp_int(((const point *)p2)->x, ((const point *)p1)->x);
}

int mat_int_cmp_y_up(const void *p1, const void *p2)
{
    return cmp_int(((const point *)p1)->y, ((const point *)p2)->y);
}

int mat_int_cmp_y_down(const void *p1, const void *p2)
{
    return cmp_int(((const point *)p2)->y, ((const point *)p1)->y);
}

/* The key without checks: the midpoint of the point's and the start's
 * radius vectors shrinks from r to 0 over the first half turn and grows back
 * over the second; the cross product tells the halves apart. */
static double arc_key(const point &base, int factor, const point &p, const point &ref)
{
    const long long ax = (long long)p.x - base.x, ay = (long long)p.y - base.y;
    const long long mx = (ax + ref.x) / 2, my = (ay + ref.y) / 2;
    const double h = len2((double)mx, (double)my);
    const double r = len2((double)ref.x, (double)ref.y);
    const double z = (double)ref.y * (double)ax - (double)ay * (double)ref.x;
    return z < 0 ? r - factor * h : r + factor * h;
}

int mat_int_arc_sort_key(const point *base, int factor, const point *p, const point *ref, double *key)
{
    TOV_CHECK_PTR(base, ERR_ARG);
    TOV_CHECK_PTR(p, ERR_ARG);
    TOV_CHECK_PTR(ref, ERR_ARG);
    TOV_CHECK_PTR(key, ERR_ARG);
    *key = arc_key(*base, factor, *p, *ref);
    return 0;
}

/* Points this close (in x and in y) whose keys lie within 4 units of each
 * other compare equal. */
#define ARC_TIE_SPAN 8

int mat_int_cmp_along_arc(const void *p1, const void *p2)
{
    const point &a = *(const point *)p1, &b = *(const point *)p2;
    const double k1 = arc_key(s_arc.centre, s_arc.factor, a, s_arc.start);
    const double k2 = arc_key(s_arc.centre, s_arc.factor, b, s_arc.start);
    if (k1 < k2 - 4)
        return -1;
    if (k1 > k2 + 4)
        return 1;
    /* The key grows slowly near the start (by about s^2 / 8r over the
     * first s units), so close keys alone would tie points up to 2 sqrt(r)
     * apart there and leave them in the order they were found. */
    if (labs64((long long)a.x - b.x) > ARC_TIE_SPAN || labs64((long long)a.y - b.y) > ARC_TIE_SPAN)
        return k1 < k2 ? -1 : (k1 > k2 ? 1 : 0);
    return 0;
}

int mat_int_tangent_seg(const mat_curve *curve, const point *pt, int len, mat_seg *seg_p)
{
    TOV_CHECK_PTR(curve, ERR_ARG);
    TOV_CHECK_PTR(pt, ERR_ARG);
    TOV_CHECK(len > 1, "len >1", ERR_ARG);
    TOV_CHECK_PTR(seg_p, ERR_ARG);
    const double px = (double)pt->x - curve->pc.x, py = (double)pt->y - curve->pc.y;
    const double l = len2(px, py) + 0.5;
    const double d = pt_dist(curve->pe, curve->pc) + 0.5;
    TOV_CHECK(l > 0, "l>0", ERR_ARG);
    const double mx = (double)mat_round(px * d / l + curve->pc.x);
    const double my = (double)mat_round(py * d / l + curve->pc.y);
    const double g = (double)len / (2 * l);
    const double tx = (double)mat_trunc(g * py), ty = (double)mat_trunc(-g * px);
    seg_p->ps.x = mat_round(mx + tx);
    seg_p->ps.y = mat_round(my + ty);
    seg_p->pe.x = mat_round(mx - tx);
    seg_p->pe.y = mat_round(my - ty);
    return 0;
}

int mat_int_add_edge_start(const mat_cont_struc *edge, int n_pt_prev, ip *ip)
{
    TOV_CHECK(TOV_PTR_OK(edge) && is_edge(edge),
              "((unsigned int)(edge) > 1000)&&( ((((mat_cont_struc *) (edge))->flags.type) == 3) || "
              "((((mat_cont_struc *) (edge))->flags.type) == 4))",
              ERR_ARG);
    TOV_CHECK(MAT_INT_IS_VALID(ip), MAT_INT_IS_VALID_TEXT, ERR_ARG);
    TOV_ASSERT(n_pt_prev>=0, ERR_ARG);
    MAT_INT_CHECK_LIST(ip);

    const point s = edge->e.seg.ps; /* ps of a SEG and of a CURVE */
    double m = 0;
    int i = n_pt_prev;
    for (; i < ip->num; i++) {
        m = pt_dist(s, ip->pt[i]) + 0.5;
        if (m <= 4)
            return 0;
    }
    if (ip->num > n_pt_prev && m <= 5)
        return 0;
    int st = MAT_INT_ADD_POINT(ip, s.x, s.y, (double)s.x, (double)s.y);
    return TOV_TRACED(st);
}

int mat_int_side_of_edge(const mat_cont_struc *edge, const point *p, const point *q, int *side)
{
    TOV_CHECK_PTR(edge, ERR_ARG);
    TOV_CHECK_PTR(p, ERR_ARG);
    TOV_CHECK_PTR(q, ERR_ARG);
    TOV_CHECK_PTR(side, ERR_ARG);
    TOV_CHECK(is_edge(edge), EDGE_TYPE_TEXT("edge"), ERR_ARG);

    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        const mat_seg to_p = {edge->e.seg.ps, *p};
        double z = 0;
        TOV_TRY(mat_int_seg_cross(&edge->e.seg, &to_p, &z));
        *side = z <= 0;
        return 0;
    }
    const mat_curve *c = &edge->e.curve;
    dcurve dc = {{(double)c->ps.x, (double)c->ps.y},
                 {(double)c->pe.x, (double)c->pe.y},
                 {(double)c->pc.x, (double)c->pc.y},
                 c->flags};
    double r = 0;
    TOV_TRY(mat__trans_dcurve_round(&dc, &r));
    const int cw = MAT_CURVE_GET_CW(c->flags);
    if (pt_dist(*p, *q) < 4) {
        const double d = pt_dist(*p, c->pc);
        *side = cw ? d <= r : d >= r;
        return 0;
    }
    /* Whether p lies outside or inside the circle near q is where the
     * direction from q to p points: away from the centre or towards it.
     * (A test point a few units from q, which is rounded, misjudges a
     * query that meets the arc at a shallow angle.) */
    const double out = ((double)p->x - q->x) * ((double)q->x - c->pc.x) +
                       ((double)p->y - q->y) * ((double)q->y - c->pc.y);
    *side = out == 0 ? 1 : (cw ? out < 0 : out > 0);
    return 0;
}

/* Whether the probe touches the edge (mat__dist, intersect only). */
static int probe_touches(const mat_seg *probe, const mat_cont_struc *edge, int *hit)
{
    shape a;
    a.type = MAT_SHAPE_SEG;
    a.s.seg = *probe;
    const shape b = mat_edge_shape(edge);
    mat_dist d = {};
    TOV_TRY(mat__dist(&a, &b, &d, DIST_MODE_INT_ONLY));
    *hit = d.intersect != 0;
    return 0;
}

int mat_int_probe_touches_edges(const mat_seg *probe, const mat_cont_struc *edge1, const mat_cont_struc *edge2,
                                int *hit)
{
    TOV_CHECK_PTR(probe, ERR_ARG);
    TOV_CHECK_PTR(edge1, ERR_ARG);
    TOV_CHECK_PTR(edge2, ERR_ARG);
    TOV_CHECK_PTR(hit, ERR_ARG);
    TOV_CHECK(is_edge(edge1), EDGE_TYPE_TEXT("edge1"), ERR_ARG);
    TOV_CHECK(is_edge(edge2), EDGE_TYPE_TEXT("edge2"), ERR_ARG);
    const double len = pt_dist(probe->ps, probe->pe) + 0.5;
    TOV_CHECK(len > 4, "len > 4", ERR_ARG);

    double z1 = INT_MAX, z2 = INT_MAX;
    if (MAT_REC_TYPE(edge1) == MAT_CONT_TYPE_SEG)
        TOV_TRY(mat_int_seg_cross(&edge1->e.seg, probe, &z1));
    if (MAT_REC_TYPE(edge2) == MAT_CONT_TYPE_SEG)
        TOV_TRY(mat_int_seg_cross(&edge2->e.seg, probe, &z2));
    if (fabs(z1) / len > 4 && fabs(z2) / len > 4) {
        int h = 0;
        TOV_TRY(probe_touches(probe, edge1, &h));
        if (!h)
            TOV_TRY(probe_touches(probe, edge2, &h));
        *hit = h;
        return 0;
    }
    *hit = 1; /* an edge runs nearly along the probe */
    return 0;
}

/* ------------------------------------------------------------------ */
/* edge ids                                                            */
/* ------------------------------------------------------------------ */

/* Polygon nr of the contour and its number of edges. */
static int listed_poly_edges(const mat_cont_struc *cont, int nr, mat_cont_struc **poly, int *nedges)
{
    TOV_TRY(mat__cont_get_poly(cont, nr, poly));
    TOV_TRY(mat__poly_get_nedges(*poly, nedges));
    return 0;
}

int mat_int_cont_edge_ids(const mat_cont_struc *cont, int **ind_array_p, int *edge_total_p, int *max_nedges_p)
{
    TOV_CHECK(TOV_PTR_OK(cont) && cont_or_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    TOV_CHECK_PTR(ind_array_p, ERR_ARG);
    TOV_CHECK_PTR(edge_total_p, ERR_ARG);
    TOV_CHECK_PTR(max_nedges_p, ERR_ARG);

    mat_cont_poly_entry *list = nullptr;
    int npoly = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &list, &npoly));
    long long total = 0;
    int max_n = 0;
    int st = 0;
    for (int k = 0; k < npoly && st == 0; k++) {
        mat_cont_struc *poly = nullptr;
        int n = 0;
        st = listed_poly_edges(cont, list[k].nr, &poly, &n);
        if (st != 0)
            break;
        total += n;
        if (n > max_n)
            max_n = n;
    }
    int *ids = nullptr;
    if (st == 0 && !(total > 0)) {
        tov__log_assert("edge_total > 0", __FILE__, __LINE__);
        st = ERR_ARG;
    }
    /* The largest id, (npoly - 1) max_n + max_n - 1, must be an int. */
    if (st == 0 && (long long)npoly * max_n - 1 > INT_MAX) {
        tov__log_assert("poly_num * max_nedges <= 0x7fffffff", __FILE__, __LINE__);
        st = ERR_ARG;
    }
    if (st == 0) {
        ids = (int *)TOV_CALLOC((size_t)total, sizeof(int));
        if (!TOV_PTR_OK(ids)) {
            tov__log_assert("ind_array != ((void *)0)", __FILE__, __LINE__);
            ids = nullptr;
            st = ERR_ARG;
        }
    }
    long long written = 0;
    for (int k = 0; k < npoly && st == 0; k++) {
        mat_cont_struc *poly = nullptr;
        int n = 0;
        st = listed_poly_edges(cont, list[k].nr, &poly, &n);
        if (st != 0)
            break;
        if (written + n > total) {
            tov__log_assert("n_ids <= edge_total", __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        for (int e = 0; e < n; e++)
            ids[written++] = k * max_n + e;
    }
    if (list != nullptr)
        TOV_FREE(list);
    if (st != 0) {
        if (ids != nullptr)
            TOV_FREE(ids);
        return st;
    }
    *ind_array_p = ids;
    *edge_total_p = (int)total;
    *max_nedges_p = max_n;
    return 0;
}

int mat_int_get_edge_by_id(int id, const mat_cont_struc *cont, const mat_cont_poly_entry *poly_list, int max_nedges,
                           int poly_num, mat_cont_struc **poly_p, int *edge_id_p, mat_cont_struc **edge_p)
{
    TOV_CHECK(TOV_PTR_OK(cont) && cont_or_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    TOV_CHECK_PTR(poly_list, ERR_ARG);
    TOV_CHECK_PTR(poly_p, ERR_ARG);
    TOV_CHECK_PTR(edge_id_p, ERR_ARG);
    TOV_CHECK_PTR(edge_p, ERR_ARG);
    TOV_CHECK(max_nedges > 0, "max_nedges > 0", ERR_ARG);
    const int poly_id = id / max_nedges;
    const int edge_id = id % max_nedges;
    TOV_CHECK(id >= 0 && poly_id < poly_num, "id>= 0 && poly_id<poly_num", ERR_ARG);
    mat_cont_struc *poly = nullptr;
    int nedges = 0;
    TOV_TRY(mat__cont_get_poly(cont, poly_list[poly_id].nr, &poly));
    TOV_TRY(mat__poly_get_nedges(poly, &nedges));
    TOV_CHECK(edge_id < nedges, "edge_id < nedges", ERR_ARG);
    TOV_TRY(mat__poly_get_edge(poly, edge_id, edge_p));
    *poly_p = poly;
    *edge_id_p = edge_id;
    return 0;
}

/* ------------------------------------------------------------------ */
/* classification of the points of one edge                            */
/* ------------------------------------------------------------------ */

/* The vertical direction in which edge e arrives at its end x (arriving)
 * or leaves its start x (leaving); an arc near its top or bottom counts
 * by the side of its centre. */
static long long vertical_dir(const mat_cont_struc *e, const point &x, int arriving)
{
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG)
        return (long long)e->e.seg.pe.y - e->e.seg.ps.y;
    const mat_curve *c = &e->e.curve;
    long long v = (long long)c->pc.x - x.x;
    if (!MAT_CURVE_GET_CW(c->flags))
        v = -v;
    if (labs64(v) < 4)
        v = arriving ? (long long)x.y - c->pc.y : (long long)c->pc.y - x.y;
    return v;
}

/*
 * touch and keep of point x found on edge edge_id of poly with the
 * reference segment s: a point at the edge's end is dropped (keep 0) unless
 * the edge is a single point; touch tells whether the query only touches
 * the contour there.
 */
static int classify_edge_point(const mat_seg &s, mat_cont_struc *poly, int edge_id, int n_edge, const point &x,
                               int *touch, int *keep)
{
    TOV_ASSERT(n_edge>0&&edge_id>=0&&n_edge>edge_id, ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(poly) && mat_cont_is_poly(poly), MAT_POLY_TEST_TEXT("poly"), ERR_ARG);
    const mat_cont_struc *e = MAT_POLY_EDGE(poly, edge_id);
    const mat_cont_struc *e2 = MAT_POLY_EDGE(poly, edge_id + 1 < n_edge ? edge_id + 1 : 0);
    const point &e_ps = e->e.seg.ps, &e_pe = e->e.seg.pe;
    *touch = 0;
    *keep = 1;
    if (labs64((long long)s.pe.y - s.ps.y) > 2) {
        if (!(pt_dist(e_pe, x) + 0.5 < 4))
            return 0;
        if (!(e_pe.x == e_ps.x && e_pe.y == e_ps.y))
            *keep = 0;
        const double len = pt_dist(s.ps, s.pe) + 0.5;
        TOV_CHECK(len>=1&&len <0x7fffffff, "len>=1&&len <0x7fffffff", ERR_ARG);
        const int ox = mat_trunc(10 * ((double)s.ps.y - s.pe.y) / len);
        const int oy = mat_trunc(10 * ((double)s.pe.x - s.ps.x) / len);
        const mat_seg probe1 = {{mat_clamp((long long)s.ps.x + ox), mat_clamp((long long)s.ps.y + oy)},
                                {mat_clamp((long long)s.pe.x + ox), mat_clamp((long long)s.pe.y + oy)}};
        const mat_seg probe2 = {{mat_clamp((long long)s.ps.x - ox), mat_clamp((long long)s.ps.y - oy)},
                                {mat_clamp((long long)s.pe.x - ox), mat_clamp((long long)s.pe.y - oy)}};
        int hit1 = 0, hit2 = 0;
        TOV_TRY(mat_int_probe_touches_edges(&probe1, e, e2, &hit1));
        if (hit1)
            TOV_TRY(mat_int_probe_touches_edges(&probe2, e, e2, &hit2));
        *touch = !(hit1 && hit2);
        return 0;
    }
    if (labs64((long long)x.y - e_pe.y) > 2)
        return 0;
    if (labs64((long long)x.x - e_pe.x) <= 2 && e_pe.x != e_ps.x)
        *keep = 0;
    const long long in = vertical_dir(e, x, 1), out = vertical_dir(e2, x, 0);
    const int in_flat = labs64(in) < 4, out_flat = labs64(out) < 4;
    *touch = (in_flat && out_flat) || (!in_flat && !out_flat && ((in < 0) != (out < 0)));
    return 0;
}

/* The query of a walk: a segment or an arc edge record. */
struct query {
    const mat_cont_struc *edge;
    int is_seg;
    int horizontal;  /* a segment whose ends differ by less than 4 in y */
    point arc_ref;   /* arcs: start relative to the centre */
    int arc_factor;  /* arcs: -1 clockwise, +1 otherwise */
    int tangent_len; /* arcs: twice the radius, rounded */
    mat_int_box reach;
};

/*
 * Classifies the points the current edge added from n_pt_prev on, drops
 * those that the vertex treatment drops, and updates *closest (the least
 * distance from the query's start of a kept point).  *at_end: a point lay
 * at the edge's end vertex; *closest_to_start: this edge holds the nearest
 * point so far.
 */
static int filter_edge_points(int n_pt_prev, ip *list, const query &q, mat_cont_struc *poly, int nedges,
                              int edge_id, double *closest, int *at_end, int *closest_to_start)
{
    TOV_ASSERT(nedges > 0 && edge_id >= 0 && edge_id < nedges, ERR_ARG);
    TOV_ASSERT(n_pt_prev >= 0, ERR_ARG);
    *at_end = 0;
    *closest_to_start = 0;
    const point &qs = q.edge->e.seg.ps;
    int i = n_pt_prev;
    for (int j = n_pt_prev; j < list->num; j++) {
        const point x = list->pt[j];
        const dpt dx = list->dpt[j];
        mat_seg s = q.edge->e.seg;
        if (!q.is_seg)
            TOV_TRY(mat_int_tangent_seg(&q.edge->e.curve, &x, q.tangent_len, &s));
        int touch = 0, keep = 1;
        TOV_TRY(classify_edge_point(s, poly, edge_id, nedges, x, &touch, &keep));
        list->pt[i] = x;
        list->dpt[i] = dx;
        double d;
        if (q.is_seg)
            d = q.horizontal ? fabs((double)x.x - qs.x) : pt_dist(x, qs) + 0.5;
        else
            d = arc_key(q.edge->e.curve.pc, q.arc_factor, x, q.arc_ref);
        if (!keep) {
            if (touch)
                i++;
            *at_end = 1;
            continue;
        }
        i++;
        if (d < *closest) {
            *closest = d;
            *closest_to_start = 1;
        }
    }
    list->num = i;
    return 0;
}

/* ------------------------------------------------------------------ */
/* the walk over the candidate edges                                   */
/* ------------------------------------------------------------------ */

struct walk {
    ip *list;
    const query *q;
    int flags;
    int pair_append;
    double closest;
    int pending;              /* the last edge's points lay at its end vertex */
    int cur_poly;             /* position of the current polygon, -1 before */
    const mat_cont_struc *first_edge; /* the current polygon's first candidate */
    int first_count;          /* the count when it was reached */
    const mat_cont_struc *closest_edge;

    /* A new polygon: a vertex still pending at the end of the previous one
     * is where that polygon closes, its first edge's start. */
    int begin_poly(int pos, const mat_cont_struc *first)
    {
        if (pending && first_edge != nullptr)
            TOV_TRY(mat_int_add_edge_start(first_edge, first_count, list));
        first_edge = first;
        first_count = list->num;
        pending = 0;
        cur_poly = pos;
        return 0;
    }

    int visit(mat_cont_struc *poly, int nedges, int edge_id, const mat_cont_struc *edge)
    {
        const int c = list->num;
        int st = mat__int_edge2edge(q->edge, edge, list, pair_append, flags & 1);
        if (st != 0)
            return TOV_TRACED(st);
        pair_append = 1;
        if (pending)
            TOV_TRY(mat_int_add_edge_start(edge, c, list));
        int to_start = 0;
        TOV_TRY(filter_edge_points(c, list, *q, poly, nedges, edge_id, &closest, &pending, &to_start));
        if (to_start)
            closest_edge = edge;
        return 0;
    }

    int finish()
    {
        if (pending && first_edge != nullptr)
            TOV_TRY(mat_int_add_edge_start(first_edge, first_count, list));
        return 0;
    }
};

/* Candidates given as ids (the index's, or every edge's in the reference
 * walk). */
static int walk_ids(walk *w, const mat_cont_struc *cont, const int *ids, int n_ids, int multiplier)
{
    mat_cont_poly_entry *plist = nullptr;
    int npoly = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &plist, &npoly));
    int st = 0;
    for (int k = 0; k < n_ids; k++) {
        mat_cont_struc *poly = nullptr, *edge = nullptr;
        int edge_id = 0, nedges = 0;
        st = mat_int_get_edge_by_id(ids[k], cont, plist, multiplier, npoly, &poly, &edge_id, &edge);
        if (st == 0)
            st = mat__poly_get_nedges(poly, &nedges);
        const int pos = st == 0 ? ids[k] / multiplier : 0;
        if (st == 0 && pos != w->cur_poly)
            st = w->begin_poly(pos, edge);
        if (st == 0)
            st = w->visit(poly, nedges, edge_id, edge);
        if (st != 0)
            break;
    }
    if (st == 0)
        st = w->finish();
    if (plist != nullptr)
        TOV_FREE(plist);
    return TOV_TRACED(st);
}

/* Margin around the boxes compared to pass an edge over: points of a pair
 * lie on both edges within rounding and a unit of end slack. */
#define REACH_MARGIN 8

static mat_int_box edge_reach(const mat_cont_struc *r)
{
    if (MAT_REC_TYPE(r) == MAT_CONT_TYPE_SEG) {
        mat_int_box b = mat_int_seg_box(&r->e.seg);
        return mat_int_box{b.x0 - REACH_MARGIN, b.y0 - REACH_MARGIN, b.x1 + REACH_MARGIN, b.y1 + REACH_MARGIN};
    }
    /* the whole circle; taxicab radii bound the true ones */
    const mat_curve *c = &r->e.curve;
    long long ds = labs64((long long)c->ps.x - c->pc.x) + labs64((long long)c->ps.y - c->pc.y);
    long long de = labs64((long long)c->pe.x - c->pc.x) + labs64((long long)c->pe.y - c->pc.y);
    return mat_int_box_around(c->pc, (ds > de ? ds : de) + REACH_MARGIN);
}

/* Every edge in polygon and edge order, passing over what cannot add a
 * point while no vertex is pending.  The last edge is always visited. */
static int walk_all(walk *w, const mat_cont_struc *cont)
{
    mat_cont_poly_entry *plist = nullptr;
    int npoly = 0;
    TOV_TRY(mat__cont_get_sorted_poly(cont, &plist, &npoly));
    int st = 0;
    long long total = 0;
    for (int k = 0; k < npoly && st == 0; k++) {
        mat_cont_struc *poly = nullptr;
        int n = 0;
        st = mat__cont_get_poly(cont, plist[k].nr, &poly);
        if (st == 0)
            st = mat__poly_get_nedges(poly, &n);
        total += st == 0 ? n : 0;
    }
    if (st == 0 && !(total > 0)) {
        tov__log_assert("edge_total > 0", __FILE__, __LINE__);
        st = ERR_ARG;
    }
    int last_poly = npoly - 1;
    for (int k = 0; k < npoly && st == 0; k++) {
        mat_cont_struc *poly = nullptr;
        int n = 0;
        st = mat__cont_get_poly(cont, plist[k].nr, &poly);
        if (st == 0)
            st = mat__poly_get_nedges(poly, &n);
        if (st != 0)
            break;
        if (n > 0)
            last_poly = k;
    }
    for (int k = 0; k < npoly && st == 0; k++) {
        mat_cont_struc *poly = nullptr;
        int n = 0;
        st = mat__cont_get_poly(cont, plist[k].nr, &poly);
        if (st == 0)
            st = mat__poly_get_nedges(poly, &n);
        if (st != 0 || n == 0)
            continue;
        st = w->begin_poly(k, MAT_POLY_EDGE(poly, 0));
        if (st != 0)
            break;
        const limits &pl = poly[1].e.lim.limits;
        const mat_int_box pbox = {(long long)pl.x_min - REACH_MARGIN, (long long)pl.y_min - REACH_MARGIN,
                                  (long long)pl.x_max + REACH_MARGIN, (long long)pl.y_max + REACH_MARGIN};
        const int far_poly = !mat_int_boxes_meet(pbox, w->q->reach);
        for (int e = 0; e < n && st == 0; e++) {
            const mat_cont_struc *edge = MAT_POLY_EDGE(poly, e);
            const int last = k == last_poly && e == n - 1;
            if (!w->pending && !last && (far_poly || !mat_int_boxes_meet(edge_reach(edge), w->q->reach)))
                continue;
            st = w->visit(poly, n, e, edge);
        }
    }
    if (st == 0)
        st = w->finish();
    if (plist != nullptr)
        TOV_FREE(plist);
    return TOV_TRACED(st);
}

/* ------------------------------------------------------------------ */
/* ordering and close pairs                                            */
/* ------------------------------------------------------------------ */

/* Stable merge sort of n pairs with a comparison that may hold ties
 * within a tolerance: equal elements keep their order, so the result
 * depends on the input order only. */
static void merge_sort(pt_pair *a, pt_pair *tmp, int n, int (*cmp)(const void *, const void *))
{
    if (n < 2)
        return;
    if (n <= 8) {
        for (int i = 1; i < n; i++) {
            pt_pair v = a[i];
            int j = i;
            while (j > 0 && cmp(&a[j - 1].p, &v.p) > 0) {
                a[j] = a[j - 1];
                j--;
            }
            a[j] = v;
        }
        return;
    }
    const int h = n / 2;
    merge_sort(a, tmp, h, cmp);
    merge_sort(a + h, tmp, n - h, cmp);
    int i = 0, j = h, k = 0;
    while (i < h && j < n)
        tmp[k++] = cmp(&a[j].p, &a[i].p) < 0 ? a[j++] : a[i++];
    while (i < h)
        tmp[k++] = a[i++];
    while (j < n)
        tmp[k++] = a[j++];
    for (k = 0; k < n; k++)
        a[k] = tmp[k];
}

static inline void swap_at(ip *list, int i, int j)
{
    point p = list->pt[i];
    list->pt[i] = list->pt[j];
    list->pt[j] = p;
    dpt d = list->dpt[i];
    list->dpt[i] = list->dpt[j];
    list->dpt[j] = d;
}

static inline void order_pair(ip *list, int i, int j, int (*cmp)(const void *, const void *))
{
    if (cmp(&list->pt[i], &list->pt[j]) > 0)
        swap_at(list, i, j);
}

int mat_int_sort_along_edge(const mat_cont_struc *edge, int index, ip *ip)
{
    TOV_CHECK(TOV_PTR_OK(edge) && is_edge(edge),
              "((unsigned int)(edge) > 1000)&&( ((((mat_cont_struc *) (edge))->flags.type) == 3) || "
              "((((mat_cont_struc *) (edge))->flags.type) == 4))",
              ERR_ARG);
    MAT_INT_CHECK_LIST(ip);
    TOV_ASSERT(index >= 0, ERR_ARG);

    int (*cmp)(const void *, const void *);
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG) {
        const long long dx = (long long)edge->e.seg.pe.x - edge->e.seg.ps.x;
        const long long dy = (long long)edge->e.seg.pe.y - edge->e.seg.ps.y;
        TOV_CHECK(labs64(dx) > 0 || labs64(dy) > 0,
                  "((dx)>0 ? (dx) : -(dx))>0||((dy)>0 ? (dy) : -(dy))>0", ERR_ARG);
        if (labs64(dx) >= labs64(dy))
            cmp = dx > 0 ? mat_int_cmp_x_up : mat_int_cmp_x_down;
        else
            cmp = dy > 0 ? mat_int_cmp_y_up : mat_int_cmp_y_down;
    } else {
        const mat_curve *c = &edge->e.curve;
        const point ref = {mat_clamp((long long)c->ps.x - c->pc.x), mat_clamp((long long)c->ps.y - c->pc.y)};
        const double radius = len2((double)ref.x, (double)ref.y);
        TOV_CHECK(radius > 1, "SORT_CURVE_RADIUS > 1", ERR_ARG);
        s_arc.centre = c->pc;
        s_arc.start = ref;
        s_arc.factor = MAT_CURVE_GET_CW(c->flags) ? -1 : 1;
        cmp = mat_int_cmp_along_arc;
    }

    const int n = ip->num - index;
    if (n < 2)
        return 0;
    if (n == 2) {
        order_pair(ip, index, index + 1, cmp);
        return 0;
    }
    if (n == 3) {
        order_pair(ip, index, index + 2, cmp);
        order_pair(ip, index + 1, index + 2, cmp);
        order_pair(ip, index, index + 1, cmp);
        return 0;
    }
    if (!s_sort.reserve(n)) {
        tov__log_assert("sort work array", __FILE__, __LINE__);
        return ERR_MEM;
    }
    pt_pair *a = s_sort.p, *tmp = s_sort.p + s_sort.cap;
    for (int k = 0; k < n; k++)
        a[k] = pt_pair{ip->pt[index + k], ip->dpt[index + k]};
    merge_sort(a, tmp, n, cmp);
    for (int k = 0; k < n; k++) {
        ip->pt[index + k] = a[k].p;
        ip->dpt[index + k] = a[k].d;
    }
    return 0;
}

/* Two successive points within 4 units in x and in y vanish together, or
 * one stays with keep_one.  A sentinel past the last point (in the room
 * the append step makes) ends the walk; the last point never pairs with
 * it. */
static int drop_close_pairs(ip *list, int n_pt_prev, int keep_one)
{
    TOV_TRY(MAT_INT_ADD_POINT(list, INT_MAX, INT_MAX, (double)INT_MAX, (double)INT_MAX));
    list->num--;
    const int num = list->num;
    int w = n_pt_prev, k = n_pt_prev;
    while (k < num) {
        list->pt[w] = list->pt[k];
        list->dpt[w] = list->dpt[k];
        const point &a = list->pt[k], &b = list->pt[k + 1];
        if (k + 1 >= num || labs64((long long)b.x - a.x) > 4 || labs64((long long)b.y - a.y) > 4) {
            w++;
            k++;
        } else {
            k += 2;
            if (keep_one)
                w++;
        }
    }
    list->num = w;
    return 0;
}

/* ------------------------------------------------------------------ */
/* the entries                                                         */
/* ------------------------------------------------------------------ */

int mat_int_shape2cont(const mat_cont_struc *edge, const mat_cont_struc *cont, int append, int flags, int indx_id,
                       ip *ip, int *inout_p)
{
    TOV_CHECK(TOV_PTR_OK(cont) && cont_or_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    TOV_CHECK_PTR(ip, ERR_ARG);
    TOV_CHECK_PTR(inout_p, ERR_ARG);
    TOV_CHECK(ip->magic == MAT_INT_MAGIC, "ip->magic == 161054", ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(edge) && is_edge(edge),
              "((unsigned int)(edge) > 1000)&&( ((((mat_cont_struc *) (edge))->flags.type) == 3) || "
              "((((mat_cont_struc *) (edge))->flags.type) == 4))",
              ERR_ARG);
    MAT_INT_CHECK_LIST(ip);

    if (!append)
        ip->num = 0;
    ip->tangent = 0;
    *inout_p = MAT_INT_INOUT_UNKNOWN;
    const int n_pt_prev = append == 1 ? ip->num : 0;

    limits lim;
    TOV_TRY(mat__trans_edge_limits(edge, &lim));

    query q = {};
    q.edge = edge;
    q.is_seg = MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG;
    q.reach = mat_int_box{(long long)lim.x_min - REACH_MARGIN, (long long)lim.y_min - REACH_MARGIN,
                          (long long)lim.x_max + REACH_MARGIN, (long long)lim.y_max + REACH_MARGIN};
    if (q.is_seg) {
        q.horizontal = labs64((long long)edge->e.seg.pe.y - edge->e.seg.ps.y) < 4;
    } else {
        const mat_curve *c = &edge->e.curve;
        q.arc_ref = point{mat_clamp((long long)c->ps.x - c->pc.x), mat_clamp((long long)c->ps.y - c->pc.y)};
        q.arc_factor = MAT_CURVE_GET_CW(c->flags) ? -1 : 1;
        const double rad = len2((double)q.arc_ref.x, (double)q.arc_ref.y);
        TOV_CHECK(rad > 1, "rad > 1", ERR_ARG);
        q.tangent_len = mat_clamp(2 * (long long)mat_round(rad));
    }

    walk w = {};
    w.list = ip;
    w.q = &q;
    w.flags = flags;
    w.pair_append = append;
    w.closest = (double)INT_MAX;
    w.cur_poly = -1;

    int st = 0;
    if (indx_id >= 0) {
        if (s_cand.list.magic != TOV_SORT_IND_LIST_MAGIC)
            TOV_TRY(tov__sort_ind_list_construct(&s_cand.list, 1000, 1000));
        TOV_TRY(tov__sort_ind_list_clear(&s_cand.list));
        TOV_TRY(tov__2d_find(indx_id, lim.x_min >> 16, lim.y_min >> 16, lim.x_max >> 16, lim.y_max >> 16, 1,
                             &s_cand.list));
        if (s_cand.list.num == 0) {
            if (!append)
                ip->num = 0;
            return 0;
        }
        const int multiplier = mat_cont_is_cont(cont) ? cont->e.hdr.nrec : cont->e.poly.nedge;
        st = walk_ids(&w, cont, s_cand.list.ind, s_cand.list.num, multiplier);
    } else if (s_reference) {
        int *ids = nullptr, total = 0, max_n = 0;
        TOV_TRY(mat_int_cont_edge_ids(cont, &ids, &total, &max_n));
        st = walk_ids(&w, cont, ids, total, max_n);
        TOV_FREE(ids);
    } else {
        st = walk_all(&w, cont);
    }
    if (st != 0)
        return TOV_TRACED(st);

    TOV_TRY(mat_int_sort_along_edge(edge, n_pt_prev, ip));
    TOV_TRY(drop_close_pairs(ip, n_pt_prev, flags & 1));

    if ((flags & 4) && w.closest_edge != nullptr && q.is_seg && ip->num > n_pt_prev) {
        int code = MAT_INT_INOUT_UNKNOWN;
        double z = 0;
        if (MAT_REC_TYPE(w.closest_edge) == MAT_CONT_TYPE_SEG)
            TOV_TRY(mat_int_seg_cross(&w.closest_edge->e.seg, &edge->e.seg, &z));
        if (MAT_REC_TYPE(w.closest_edge) != MAT_CONT_TYPE_SEG || fabs(z) >= 4) {
            int side = 0;
            TOV_TRY(mat_int_side_of_edge(w.closest_edge, &edge->e.seg.ps, &ip->pt[n_pt_prev], &side));
            code = side ? MAT_INT_INOUT_IN : MAT_INT_INOUT_OUT;
        }
        *inout_p = code;
    }
    return 0;
}

int mat__int_seg2cont(const mat_seg *seg, const mat_cont_struc *cont, int append, int flags, int indx_id, ip *ip,
                      int *inout_p)
{
    TOV_CHECK_PTR(seg, ERR_ARG);
    mat_cont_struc edge = {};
    MAT_REC_SET_TYPE(&edge, MAT_CONT_TYPE_SEG);
    edge.e.seg = *seg;
    int st = mat_int_shape2cont(&edge, cont, append, flags, indx_id, ip, inout_p);
    return TOV_TRACED(st);
}

int mat__int_cont2curve(const mat_cont_struc *cont, const mat_curve *curve, int append, int flags, int indx_id,
                        ip *ip, int *inout_p)
{
    TOV_CHECK_PTR(curve, ERR_ARG);
    mat_cont_struc edge = {};
    MAT_REC_SET_TYPE(&edge, MAT_CONT_TYPE_CURVE);
    edge.e.curve = *curve;
    int st = mat_int_shape2cont(&edge, cont, append, flags, indx_id, ip, inout_p);
    return TOV_TRACED(st);
}
