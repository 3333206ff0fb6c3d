/*
 * mat_poly_thin.cpp -- whether a polygon is too thin to see: every edge
 * inside a round-capped stroke laid along a diagonal of its box.
 */
#include <math.h>

#include "mat/shape/mat_poly_edit.h"
#include "tov/tov_assert.h"

#define ERR_ARG 20001

namespace {

/* Squared distance from p to the segment a-b, in doubles. */
double dist2_to_seg(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return qx * qx + qy * qy;
}

struct stroke {
    double ax, ay, bx, by, r2;
    bool holds(double x, double y) const { return dist2_to_seg(x, y, ax, ay, bx, by) <= r2; }
};

bool arc_inside(const mat_curve *c, const stroke &s)
{
    const double cx = c->pc.x, cy = c->pc.y;
    const double r = hypot((double)c->ps.x - cx, (double)c->ps.y - cy);
    const double a0 = atan2((double)c->ps.y - cy, (double)c->ps.x - cx);
    const double a1 = atan2((double)c->pe.y - cy, (double)c->pe.x - cx);
    const double two_pi = 2.0 * M_PI;
    double sweep;
    if (c->ps.x == c->pe.x && c->ps.y == c->pe.y) {
        sweep = MAT_CURVE_GET_CW(c->flags) ? -two_pi : two_pi;
    } else if (MAT_CURVE_GET_CW(c->flags)) {
        sweep = -fmod(fmod(a0 - a1, two_pi) + two_pi, two_pi);
    } else {
        sweep = fmod(fmod(a1 - a0, two_pi) + two_pi, two_pi);
    }
    for (int i = 0; i <= 64; i++) {
        const double a = a0 + sweep * i / 64.0;
        if (!s.holds(cx + r * cos(a), cy + r * sin(a)))
            return false;
    }
    return true;
}

int thin_along(const mat_cont_struc *poly, const stroke &s, bool *thin)
{
    *thin = true;
    const int n = poly->e.poly.nedge;
    for (int i = 0; i < n; i++) {
        const mat_cont_struc *e = &poly[2 + i];
        const int t = MAT_REC_TYPE(e);
        TOV_CHECK(t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE,
                  "edge->flags.type == 3 || edge->flags.type == 4", ERR_ARG);
        bool in;
        if (t == MAT_CONT_TYPE_SEG)
            in = s.holds(e->e.seg.ps.x, e->e.seg.ps.y) && s.holds(e->e.seg.pe.x, e->e.seg.pe.y);
        else
            in = arc_inside(&e->e.curve, s);
        if (!in) {
            *thin = false;
            return 0;
        }
    }
    return 0;
}

} // namespace

int mat__poly_invisible(const mat_cont_struc *poly, int tol, unsigned char *ok_p)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(ok_p), "((unsigned int)(poly) > 1000) && ((unsigned int)(ok_p) > 1000)",
              ERR_ARG);
    TOV_CHECK(tol > 0, "tol > 0", ERR_ARG);
    TOV_CHECK(MAT_REC_TYPE(&poly[0]) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(&poly[1]) == MAT_CONT_TYPE_LIM &&
                  poly->e.poly.nedge >= 0,
              "(((mat_cont_struc *) (poly))->flags.type) == 1 && (((mat_cont_struc *) ((poly)+1))->flags.type) == 2",
              ERR_ARG);
    *ok_p = 0;
    if (poly->e.poly.nedge == 0) {
        *ok_p = 1;
        return 0;
    }
    const limits &l = poly[1].e.lim.limits;
    const double r2 = (double)tol * (double)tol;
    const stroke first = {(double)l.x_min, (double)l.y_min, (double)l.x_max, (double)l.y_max, r2};
    bool thin = false;
    TOV_TRY(thin_along(poly, first, &thin));
    if (!thin) {
        const stroke second = {(double)l.x_max, (double)l.y_min, (double)l.x_min, (double)l.y_max, r2};
        TOV_TRY(thin_along(poly, second, &thin));
    }
    *ok_p = thin ? 1 : 0;
    return 0;
}
