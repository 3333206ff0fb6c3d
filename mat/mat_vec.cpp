/*
 * mat_vec.cpp -- vector geometry of edges.
 */
#include "mat/mat_vec.h"

#include <math.h>

#include "tov/tov_assert.h"

// Turns a segment's direction, or an arc's radius at the chosen end, into a unit normal; at_start
// matters for arcs only, and *normal is written only on success.
int mat__vec_norm_to_edge(const mat_cont_struc *edge, char at_start, dpt *normal)
{
    TOV_CHECK(TOV_PTR_OK(edge) && TOV_PTR_OK(normal),
              "((unsigned int)(edge) > 1000) && ((unsigned int)(normal) > 1000)", MAT_VEC_ERR_ARG);
    int type = MAT_REC_TYPE(edge);
    TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE,
              "( ((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) == 4))",
              MAT_VEC_ERR_ARG);
    double vx, vy;
    if (type == MAT_CONT_TYPE_SEG) {
        // Travel from (0,0) to (10,0) gives (0,10), hence the normal (0,1).
        vx = (double)edge->e.seg.ps.y - edge->e.seg.pe.y;
        vy = (double)edge->e.seg.pe.x - edge->e.seg.ps.x;
    } else {
        const mat_curve *c = &edge->e.curve;
        const point *p = at_start ? &c->ps : &c->pe;
        vx = (double)p->x - c->pc.x;
        vy = (double)p->y - c->pc.y;
        // The centre lies to the left of counter-clockwise travel, so the outward radius is
        // reversed.
        if (!MAT_CURVE_GET_CW(c->flags)) {
            vx = -vx;
            vy = -vy;
        }
    }
    double len = sqrt(vx * vx + vy * vy);
    // Stops a zero-length edge from dividing by zero.
    if (len <= 1e-6)
        return MAT_VEC_ERR_ARG;
    normal->x = vx / len;
    normal->y = vy / len;
    return 0;
}
