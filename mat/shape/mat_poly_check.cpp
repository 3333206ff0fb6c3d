/*
 * mat_poly_check.cpp -- the legality test of a chain of segment and arc
 * shapes: every pair intersected.
 */
#include "mat/shape/mat_poly_check.h"

#include <string.h>

#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "tov/tov_assert.h"

// Decides whether a chain of segments and arcs is a legal boundary. Arguments and shape types are
// validated first, then empty, one-shape and two-segment chains are settled by simple rules, and
// other chains go to pairs_legal, which stops at the first forbidden contact. An illegal chain
// still returns status 0 with the verdict cleared. Intersections land in one list per thread,
// which must be constructed before pairs_legal runs.
#define ERR_ARG 20001

namespace {

/* The intersection list every call reuses. */
thread_local mat_int_thread_list t_list;

bool degenerate(const shape *s)
{
    // Every type but a segment is read as an arc here, so the caller checks the types first.
    if (s->type == MAT_SHAPE_SEG)
        return s->s.seg.ps.x == s->s.seg.pe.x && s->s.seg.ps.y == s->s.seg.pe.y;
    const mat_curve *c = &s->s.curve;
    return c->ps.x == c->pe.x && c->ps.y == c->pe.y && c->pc.x == c->ps.x && c->pc.y == c->ps.y;
}

bool within(const point *p, const point *q, long long tol)
{
    // Widened before subtracting, since two int coordinates can lie up to 4294967295 apart.
    const long long dx = (long long)p->x - q->x, dy = (long long)p->y - q->y;
    return dx >= -tol && dx <= tol && dy >= -tol && dy <= tol;
}

/* The pair tests of steps 6 and 7; *legal is cleared on the first
 * failure. */
int pairs_legal(const shape *shapes, int n, bool closes, long long tol, bool *legal)
{
    *legal = false;
    if (closes && (shapes[0].type == MAT_SHAPE_CURVE || shapes[n - 1].type == MAT_SHAPE_CURVE)) {
        TOV_TRY(mat__int(&shapes[0], &shapes[n - 1], &t_list, 0));
        // A closed chain of two shapes, such as an arc and its chord, has two joints and so may
        // meet twice.
        if (t_list.num > (n == 2 ? 2 : 1))
            return 0;
        /* and only at a joint: a crossing elsewhere is no closing */
        for (int k = 0; k < t_list.num; k++)
            if (!within(&t_list.pt[k], &shapes[0].s.seg.ps, tol) &&
                !(n == 2 && within(&t_list.pt[k], &shapes[1].s.seg.ps, tol)))
                return 0;
    }
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            // The closing pair touches at its joint without being neighbours by index, so the j !=
            // i + 1 rule below would reject it.
            if (closes && i == 0 && j == n - 1)
                continue;
            TOV_TRY(mat__int(&shapes[i], &shapes[j], &t_list, 0));
            if (t_list.num == 0)
                continue;
            if (j != i + 1 || t_list.num > 2)
                return 0;
            const point *joint = &shapes[j].s.seg.ps;
            for (int k = 0; k < t_list.num; k++)
                if (!within(&t_list.pt[k], joint, tol))
                    return 0;
        }
    }
    *legal = true;
    return 0;
}

} // namespace

int mat__poly_check_shapes_tol(const shape *shapes, int num_shape, unsigned char open, unsigned char *legal_p,
                               int tol)
{
    TOV_CHECK(num_shape >= 0, "num_shape >= 0", ERR_ARG);
    TOV_CHECK_PTR(legal_p, ERR_ARG);
    *legal_p = 0;
    TOV_CHECK(num_shape == 0 || TOV_PTR_OK(shapes), "((unsigned int)(shape) > 1000)", ERR_ARG);
    if (t_list.magic != MAT_INT_MAGIC || t_list.num_alloc <= 0)
        TOV_TRY(mat__int_construct(&t_list, 4));
    // The whole array is checked before the degenerate test, so a bad type returns 20001 even
    // behind a degenerate shape.
    for (int i = 0; i < num_shape; i++) {
        const int t = shapes[i].type;
        TOV_CHECK(t == MAT_SHAPE_SEG || t == MAT_SHAPE_CURVE,
                  "shape[i].type == 2 || shape[i].type == 4", ERR_ARG);
    }
    for (int i = 0; i < num_shape; i++)
        if (degenerate(&shapes[i]))
            return 0;
    if (num_shape == 0) {
        *legal_p = open ? 1 : 0;
        return 0;
    }
    if (num_shape == 1) {
        const mat_curve *c = &shapes[0].s.curve;
        *legal_p = open || (shapes[0].type == MAT_SHAPE_CURVE && c->ps.x == c->pe.x && c->ps.y == c->pe.y);
        return 0;
    }
    if (num_shape == 2 && shapes[0].type == MAT_SHAPE_SEG && shapes[1].type == MAT_SHAPE_SEG) {
        *legal_p = open ? 1 : 0;
        return 0;
    }
    // Also computed for an open chain: one that happens to end at its start gets the same
    // exemption for its first and last shapes.
    const bool closes = within(&shapes[0].s.seg.ps, &shapes[num_shape - 1].s.seg.pe, 1);
    if (!open && !closes)
        return 0;
    bool legal = false;
    TOV_TRY(pairs_legal(shapes, num_shape, closes, tol, &legal));
    *legal_p = legal ? 1 : 0;
    return 0;
}

int mat__poly_check_shapes(const shape *shapes, int num_shape, unsigned char open, unsigned char *legal_p)
{
    TOV_TRY(mat__poly_check_shapes_tol(shapes, num_shape, open, legal_p, 1));
    return 0;
}
