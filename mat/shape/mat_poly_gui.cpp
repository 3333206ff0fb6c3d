/*
 * mat_poly_gui.cpp -- drawing arrays: a polygon's boundary as integer points
 * with every arc replaced by chords fine enough for the drawing scale, the
 * plain point lists built on them, and the polygon of chords.
 *
 * The chord tolerance is t = 0.5 / ratio units (half a screen pixel when
 * `ratio` is pixels per unit).  An arc is walked in steps of the angle whose
 * chord stays within t of it, never finer than 0.5 degree nor coarser than
 * 45; points that would land within min(t, 254) units of the point stored
 * before them on both axes are dropped, so a run of tiny arcs costs little.
 */
#include "mat/shape/mat_poly.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

#define GUI_POLY_TEXT(p)                                                                           \
    "( ((((mat_cont_struc *) (" p "))->flags.type) == 1 && (((mat_cont_struc *) ((" p ")+1))->flags.type) == 2 ) )"

/* The drawing array grows by this many points at a time. */
#define GUI_GROW 200
/* Coarsest and finest chord angles, degrees. */
#define GUI_MAX_CHORD_DEG 45.0
#define GUI_MIN_CHORD_DEG 0.5
/* Largest drop distance: 254 units, 1/40,000 inch. */
#define GUI_MAX_DROP 254.0

static const double k_deg_per_rad = 180.0 / M_PI;

/* The caller's array and the state of one build. */
typedef struct gui_array {
    point **points_p; /* the caller's pointer */
    int *num_p;       /* points in use */
    int *alloc_p;     /* points allocated */
    char relative;
    const trans *tr;
    int drop;         /* drop distance of the current point */
} gui_array;

/* The last point stored (mapped, absolute), reset by the first point of
 * every array. */
static thread_local point gui_last;

static inline int is_poly(const mat_cont_struc *p)
{
    return MAT_REC_TYPE(p) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(p + 1) == MAT_CONT_TYPE_LIM;
}

/*
 * Adds one point (before mapping) to the array.  A failed growth frees the
 * array and leaves the caller's triple null / 0 / 0.
 */
static int mat_poly_gui_add_point(gui_array *ga, point pt)
{
    if (*ga->num_p >= *ga->alloc_p) {
        long long count = (long long)*ga->alloc_p + GUI_GROW;
        point *grown = (point *)TOV_REALLOC(*ga->points_p, count * (long long)sizeof(point));
        if (!TOV_PTR_OK(grown)) {
            /* The resize leaves the old block to us: give it back so that
             * the caller, who is told the array is gone, does not leak it. */
            if (*ga->points_p != NULL)
                TOV_FREE(*ga->points_p);
            *ga->points_p = NULL;
            *ga->alloc_p = 0;
            *ga->num_p = 0;
            TOV_CHECK(0, "((unsigned int)(*points) > 1000)", MAT_POLY_ERR_ARG);
        }
        *ga->points_p = grown;
        *ga->alloc_p = (int)count;
    }

    mat__trans_local2world_p(&pt, ga->tr);

    point *out = *ga->points_p + *ga->num_p;
    if (*ga->num_p == 0) {
        *out = pt;
    } else {
        long long dx = (long long)pt.x - gui_last.x, dy = (long long)pt.y - gui_last.y;
        if (llabs(dx) <= ga->drop && llabs(dy) <= ga->drop)
            return 0;
        if (ga->relative) {
            /* Two points far apart on opposite sides of the range have a
             * difference beyond int: it is held at the range's edge. */
            out->x = mat_clamp(dx);
            out->y = mat_clamp(dy);
        } else {
            *out = pt;
        }
    }
    gui_last = pt;
    (*ga->num_p)++;
    return 0;
}

/* Samples one arc into the array at chord tolerance t. */
static int mat_poly_gui_arc(gui_array *ga, const mat_cont_struc *edge, const limits *vis, double t)
{
    mat_curve curve = edge->e.curve;
    double w = 0.0, ang = 0.0, sweep = 0.0;
    TOV_TRY(mat__trans_curve_representation(0, &curve, &w, &ang, &sweep));
    const double r = w / 2.0;

    double chord = r < 2.0 * t ? M_PI / 4.0 : acos((r - t) / r);
    if (TOV_PTR_OK(vis)) {
        point c = curve.pc;
        mat__trans_local2world_p(&c, ga->tr);
        if (vis->x_min > c.x + r + 1.0 || vis->x_max < c.x - r - 1.0 || vis->y_min > c.y + r + 1.0 ||
            vis->y_max < c.y - r - 1.0)
            chord = M_PI;
    }
    double chord_deg = chord * k_deg_per_rad;
    if (!(chord_deg >= GUI_MIN_CHORD_DEG)) /* NaN too */
        chord_deg = GUI_MIN_CHORD_DEG;
    if (chord_deg > GUI_MAX_CHORD_DEG)
        chord_deg = GUI_MAX_CHORD_DEG;

    double *samples = NULL;
    int ncoords = 0;
    TOV_TRY(mat__trans_break_arc_stat((double)curve.pc.x, (double)curve.pc.y, w, w, ang * k_deg_per_rad,
                                      sweep * k_deg_per_rad, chord_deg, &samples, &ncoords));
    for (int i = 0; i + 1 < ncoords; i += 2) {
        point p = {mat_round(samples[i]), mat_round(samples[i + 1])};
        TOV_TRY(mat_poly_gui_add_point(ga, p));
    }
    return 0;
}

/* The common body of the drawing arrays; vis may be null. */
static int mat_poly_gui_core(mat_cont_struc *poly, char relative, const trans *tr, const limits *vis, double ratio,
                             point **points, int *num_points, int *num_alloc)
{
    TOV_CHECK_PTR(poly, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(poly), GUI_POLY_TEXT("poly"), MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(points, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(num_points, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(num_alloc, MAT_POLY_ERR_ARG);
    TOV_ASSERT(ratio > 0, MAT_POLY_ERR_ARG);
    point **points_p = points;
    int *num_p = num_points, *alloc_p = num_alloc;

    /* An array not handed in has no room, whatever count came with it. */
    if (!TOV_PTR_OK(*points_p) || *alloc_p < 0) {
        *points_p = TOV_PTR_OK(*points_p) ? *points_p : NULL;
        *alloc_p = 0;
    }
    const double t = 0.5 / ratio;
    gui_array ga = {points_p, num_p, alloc_p, relative, tr, (int)(t < GUI_MAX_DROP ? t : GUI_MAX_DROP)};
    *num_p = 0;

    const int nedge = poly->e.poly.nedge;
    for (int i = 0; i < nedge; i++) {
        const mat_cont_struc *edge = MAT_POLY_EDGE(poly, i);
        const int type = MAT_REC_TYPE(edge);
        if (type == MAT_CONT_TYPE_SEG) {
            TOV_TRY(mat_poly_gui_add_point(&ga, edge->e.seg.ps));
        } else {
            TOV_CHECK(type == MAT_CONT_TYPE_CURVE,
                      "( ((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) == 4))",
                      MAT_POLY_ERR_ARG);
            TOV_TRY(mat_poly_gui_arc(&ga, edge, vis, t));
        }
    }

    /* Close on the first point: it is already mapped, and only a repeat of
     * the last point is dropped. */
    if (*num_p > 0) {
        ga.tr = NULL;
        ga.drop = 0;
        TOV_TRY(mat_poly_gui_add_point(&ga, (*points_p)[0]));
    }
    return 0;
}

int mat__poly_gui_array(mat_cont_struc *poly, char relative, const trans *tr, double ratio, point **points,
                        int *num_points, int *num_alloc)
{
    return TOV_TRACED(mat_poly_gui_core(poly, relative, tr, NULL, ratio, points, num_points, num_alloc));
}

int mat__poly_gui_arraylim(mat_cont_struc *poly, char relative, const trans *tr, const limits *vis_limits,
                           double ratio, point **points, int *num_points, int *num_alloc)
{
    TOV_CHECK_PTR(vis_limits, MAT_POLY_ERR_ARG);
    return TOV_TRACED(mat_poly_gui_core(poly, relative, tr, vis_limits, ratio, points, num_points, num_alloc));
}

/* The point list of the polygon at `ratio`, absolute and untransformed. */
static int mat_poly_simple_at(mat_cont_struc *poly, mat_point_list *simple_p, double ratio)
{
    TOV_CHECK_PTR(simple_p, MAT_POLY_ERR_ARG);
    simple_p->p = NULL;
    simple_p->num_p = 0;
    point *points = NULL;
    int num = 0, alloc = 0;
    int st = mat__poly_gui_array(poly, 0, NULL, ratio, &points, &num, &alloc);
    if (st != 0) {
        if (points != NULL)
            TOV_FREE(points);
        return TOV_TRACED(st);
    }
    simple_p->p = points;
    simple_p->num_p = num;
    return 0;
}

int mat__poly_cont2simple(mat_cont_struc *poly, mat_point_list *simple_p)
{
    return TOV_TRACED(mat_poly_simple_at(poly, simple_p, 1.0));
}

int mat__poly_cont2simple_tol(mat_cont_struc *poly, mat_point_list *simple_p, double tol)
{
    return TOV_TRACED(mat_poly_simple_at(poly, simple_p, tol <= 1e-6 ? 1e6 : 1.0 / tol));
}

/* The chords of a drawing array of n points (closing point included) as a
 * closed polygon. */
static int mat_poly_from_points(const point *points, int n, mat_cont_struc **seg_poly_p)
{
    const int num_p = n - 1;
    TOV_ASSERT(num_p > 0, MAT_POLY_ERR_MEM);
    mat_cont_struc *edges = (mat_cont_struc *)TOV_CALLOC(num_p, sizeof(mat_cont_struc));
    TOV_CHECK(TOV_PTR_OK(edges), "((unsigned int)(edges) > 1000)", MAT_POLY_ERR_MEM);
    for (int i = 0; i < num_p; i++) {
        MAT_REC_SET_TYPE(&edges[i], MAT_CONT_TYPE_SEG);
        edges[i].e.seg.ps = points[i];
        edges[i].e.seg.pe = points[i + 1];
    }
    mat_cont_struc *seg_poly = NULL;
    int st = mat__poly_create(num_p, &seg_poly);
    if (st == 0)
        st = mat__poly_add_edges(&seg_poly, edges, num_p);
    if (st == 0)
        st = mat__poly_close(seg_poly);
    TOV_FREE(edges);
    if (st != 0) {
        mat__poly_free(seg_poly);
        return TOV_TRACED(st);
    }
    *seg_poly_p = seg_poly;
    return 0;
}

int mat__poly_break_curves(mat_cont_struc *poly, double ratio, mat_cont_struc **seg_poly_p)
{
    TOV_CHECK_PTR(poly, MAT_POLY_ERR_ARG);
    TOV_CHECK(is_poly(poly), GUI_POLY_TEXT("poly"), MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(poly), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK_PTR(seg_poly_p, MAT_POLY_ERR_ARG);
    *seg_poly_p = NULL;

    int has_arc = 0;
    for (int i = 0; i < poly->e.poly.nedge && !has_arc; i++)
        has_arc = MAT_REC_TYPE(MAT_POLY_EDGE(poly, i)) != MAT_CONT_TYPE_SEG;
    if (!has_arc) {
        TOV_TRY(mat__cont_dup_fn(poly, seg_poly_p, __FILE__, __LINE__));
        return 0;
    }

    point *points = NULL;
    int n = 0, alloc = 0;
    int st = mat__poly_gui_array(poly, 0, NULL, ratio, &points, &n, &alloc);
    if (st == 0)
        st = mat_poly_from_points(points, n, seg_poly_p);
    if (points != NULL)
        TOV_FREE(points);
    return TOV_TRACED(st);
}
