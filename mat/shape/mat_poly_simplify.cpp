/*
 * mat_poly_simplify.cpp -- merging collinear segments and co-circular arcs.
 *
 * No vertex moves and no tolerance in units is used: a run of segments on
 * one line (by direction class, oblique lines by slope within 1e-6) or of
 * arcs about one integer centre in one direction becomes one edge.  Runs do
 * not wrap around the start, so edge 0's start vertex always survives.
 */
#include "mat/shape/mat_poly.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_log.h"

#define CLOSED_POLY_TEXT                                                                            \
    "((unsigned int)(poly_p) > 1000) && ((unsigned int)(*poly_p) > 1000) && ( ((((mat_cont_struc *) (*poly_p))->flags.type) == 1 && (((mat_cont_struc *) ((*poly_p)+1))->flags.type) == 2 ) && (((mat_cont_struc *) (*poly_p))->e.poly.flags.is_checked))"
#define BAD_EDGE_TEXT                                                                               \
    "(((mat_cont_struc *) (edge))->flags.type) != (((mat_cont_struc *) (edge))->flags.type)"

enum { DIR_HORIZONTAL, DIR_VERTICAL, DIR_OBLIQUE };

/* The edge under construction. */
typedef struct run {
    int type;      /* MAT_CONT_TYPE_SEG or MAT_CONT_TYPE_CURVE */
    point ps;      /* its start */
    int dir;       /* segments: direction class */
    double slope;  /* oblique segments */
    point pc;      /* arcs */
    int cw;        /* arcs */
} run;

static void start_run(run *r, const mat_cont_struc *edge)
{
    memset(r, 0, sizeof(*r));
    r->type = MAT_REC_TYPE(edge);
    r->ps = edge->e.seg.ps;
    if (r->type == MAT_CONT_TYPE_CURVE) {
        r->pc = edge->e.curve.pc;
        r->cw = MAT_CURVE_GET_CW(edge->e.curve.flags);
        return;
    }
    const mat_seg *s = &edge->e.seg;
    if (s->ps.y == s->pe.y) {
        r->dir = DIR_HORIZONTAL;
    } else if (s->ps.x == s->pe.x) {
        r->dir = DIR_VERTICAL;
    } else {
        r->dir = DIR_OBLIQUE;
        r->slope = ((double)s->ps.y - s->pe.y) / ((double)s->ps.x - s->pe.x);
    }
}

/* Whether the edge described by `next` (start_run of it) continues the
 * run: the run's next state is then `next` itself, so each edge is
 * described once. */
static int continues_run(const run *r, const run *next)
{
    if (next->type != r->type)
        return 0;
    if (r->type == MAT_CONT_TYPE_CURVE)
        return next->pc.x == r->pc.x && next->pc.y == r->pc.y && next->cw == r->cw;
    if (next->dir != r->dir)
        return 0;
    return r->dir != DIR_OBLIQUE || fabs(next->slope - r->slope) <= 1e-6;
}

/* Writes the run as one open edge record; the append joins it to the next
 * one's start. */
static void write_run(mat_cont_struc *rec, const run *r)
{
    memset(rec, 0, sizeof(*rec));
    MAT_REC_SET_TYPE(rec, r->type);
    rec->e.seg.ps = r->ps;
    rec->e.seg.pe = r->ps;
    if (r->type == MAT_CONT_TYPE_CURVE) {
        rec->e.curve.pc = r->pc;
        rec->e.curve.flags = r->cw ? MAT_CURVE_CW_BIT : 0;
    }
}

static inline int is_edge(const mat_cont_struc *e)
{
    int t = MAT_REC_TYPE(e);
    return t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE;
}

/* island < 0: the result's orientation is decided from its edges. */
static int build_simplified(const mat_cont_struc *poly, mat_cont_struc **out, int island)
{
    int n = poly->e.poly.nedge;
    /* The runs are written straight into the new polygon's array (room for
     * as many as the input has edges), then appended one by one: as single
     * appends, each join runs the top-touch test. */
    TOV_ASSERT((long long)n + 2 <= (*out)->e.poly.nalloc && (*out)->e.poly.nedge == 0, MAT_POLY_ERR_ARG);
    mat_cont_struc *runs = MAT_POLY_EDGE(*out, 0);
    int m = 0;
    const mat_cont_struc *edge = MAT_POLY_EDGE(poly, 0);
    TOV_CHECK(is_edge(edge), BAD_EDGE_TEXT, MAT_POLY_ERR_ARG);
    run cur;
    start_run(&cur, edge);
    for (int i = 1; i < n; i++) {
        edge = MAT_POLY_EDGE(poly, i);
        if (!is_edge(edge)) {
            /* The runs before it are appended as they would have been. */
            if (m > 0)
                TOV_TRY(mat_poly_append_placed_singly(out, 0, 1, m));
            TOV_CHECK(0, BAD_EDGE_TEXT, MAT_POLY_ERR_ARG);
        }
        run next;
        start_run(&next, edge);
        if (continues_run(&cur, &next))
            continue;
        write_run(&runs[m++], &cur);
        cur = next;
    }
    write_run(&runs[m++], &cur);
    TOV_TRY(mat_poly_append_placed_singly(out, 0, 1, m));
    if (island < 0)
        TOV_TRY(mat__poly_close_round(*out, 0));
    else
        TOV_TRY(mat_poly_close_as(*out, 0, island));
    return 0;
}

static int simplify_as(mat_cont_struc **poly_p, int island);

int mat__poly_simplify(mat_cont_struc **poly_p)
{
    return simplify_as(poly_p, -1);
}

int mat_poly_simplify_as(mat_cont_struc **poly_p, int island)
{
    return simplify_as(poly_p, island != 0);
}

static int simplify_as(mat_cont_struc **poly_p, int island)
{
    TOV_CHECK(TOV_PTR_OK(poly_p) && TOV_PTR_OK(*poly_p) && MAT_REC_TYPE(*poly_p) == MAT_CONT_TYPE_POLY &&
                  MAT_REC_TYPE(*poly_p + 1) == MAT_CONT_TYPE_LIM && MAT_POLY_GET_CHECKED(*poly_p),
              CLOSED_POLY_TEXT, MAT_POLY_ERR_ARG);
    TOV_CHECK(mat_poly_run_ok(*poly_p), MAT_POLY_RUN_TEXT, MAT_POLY_ERR_ARG);
    /* A checked polygon without edges has nothing to merge. */
    if ((*poly_p)->e.poly.nedge <= 0)
        return 0;
    /* The result has at most as many edges as the input: room for all of
     * them at once, so that a long polygon is not copied once per growth
     * step while its runs are written. */
    const int nedge = (*poly_p)->e.poly.nedge;
    mat_cont_struc *simplified = NULL;
    TOV_TRY(mat__poly_create(nedge + 2 > 300 && nedge < INT_MAX - 2 ? nedge + 2 : 300, &simplified));
    int st = build_simplified(*poly_p, &simplified, island);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        mat__poly_free(simplified);
        return st;
    }
    mat__poly_free(*poly_p);
    *poly_p = simplified;
    return 0;
}
