/*
 * cop_test_util.h -- operands, graphs and a pointwise oracle for the
 * boolean engine's tests.
 */
#ifndef COP_TEST_UTIL_H
#define COP_TEST_UTIL_H

#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_edge.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/mat_poly.h"
#include "../../support/case_count.h"
#include "../../support/cont_op_shapes.h"

/* Random-case counts: fewer under the sanitizers. */
inline int cop_test_count(int release, int sanitized) { return test_case_count(release, sanitized); }

/* A plane: one square island of side `size` at the origin and nx x nx
 * circular holes of radius r on a grid of pitch size / nx, in the indexed
 * hierarchy form. */
inline mat_cont_struc *indexed_plane(int size, int nx, int r)
{
    mat_cont_struc *cont = nullptr, *poly = nullptr;
    if (mat__cont_create(100, &cont) != 0)
        return nullptr;
    const cont_op outline = rect_op(0, 0, size, size, 1);
    if (mat__cont_shape(&outline.shape, &poly) != 0 || mat__cont_add_phys_poly(poly, &cont) != 0)
        return nullptr;
    mat__cont_free(poly);
    const int pitch = size / nx;
    for (int i = 0; i < nx; i++)
        for (int j = 0; j < nx; j++) {
            const cont_op c = circle_op(pitch / 2 + i * pitch, pitch / 2 + j * pitch, r, 1);
            if (mat__cont_shape(&c.shape, &poly) != 0 || mat__poly_change_dir(poly) != 0 ||
                mat__cont_add_phys_poly(poly, &cont) != 0)
                return nullptr;
            mat__cont_free(poly);
        }
    if (mat__cont_make_inh(&cont) != 0)
        return nullptr;
    return cont;
}

/* ---- pointwise oracle of stroke arrays ----
 * Whether a point lies in a stroke is decided from the stroke itself
 * (distance to the centre line, or the capped rectangle), and an array is
 * evaluated point by point in the engine's order: the first operand that
 * is not left out starts the result, every later one adds, intersects or
 * subtracts. */

/* The records of two contours are the same, the index id and the
 * capacity apart; with top_too false also the polygons' top-vertex index
 * (a tie between equally high vertices may be settled anew when a retry
 * of the engine moves the operands and back). */
inline bool same_records(const mat_cont_struc *a, const mat_cont_struc *b, bool top_too = true)
{
    if (a->e.hdr.nrec != b->e.hdr.nrec)
        return false;
    mat_cont_struc ha = a[0], hb = b[0];
    ha.e.hdr.h_ind_id = hb.e.hdr.h_ind_id = 0;
    ha.e.hdr.nalloc = hb.e.hdr.nalloc = 0;
    if (memcmp(&ha, &hb, sizeof ha) != 0)
        return false;
    for (int i = 1; i < a->e.hdr.nrec; i++) {
        mat_cont_struc ra = a[i], rb = b[i];
        if (!top_too && MAT_REC_TYPE(&ra) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(&rb) == MAT_CONT_TYPE_POLY)
            ra.e.poly.ntop = rb.e.poly.ntop = 0;
        if (memcmp(&ra, &rb, sizeof ra) != 0)
            return false;
    }
    return true;
}

/* Signed margin of p inside the stroke (positive inside). */
inline double stroke_margin(const mat_line &l, double px, double py)
{
    const double ax = l.seg.ps.x, ay = l.seg.ps.y, bx = l.seg.pe.x, by = l.seg.pe.y;
    const double r = MAT_W_GET_R(l.w);
    const double dx = bx - ax, dy = by - ay, len = sqrt(dx * dx + dy * dy);
    if (MAT_W_GET_CAP(l.w) == MAT_CAP_ROUND || len == 0.0) {
        double t = len == 0.0 ? 0.0 : ((px - ax) * dx + (py - ay) * dy) / (len * len);
        t = std::max(0.0, std::min(1.0, t));
        const double qx = ax + t * dx - px, qy = ay + t * dy - py;
        return r - sqrt(qx * qx + qy * qy);
    }
    const double ux = dx / len, uy = dy / len;
    const double along = (px - ax) * ux + (py - ay) * uy; /* from a */
    const double across = -(px - ax) * uy + (py - ay) * ux;
    const double m_along = std::min(along + r, len + r - along);
    return std::min(m_along, r - fabs(across));
}

/* The array's region at p; *clear is false when p lies within `margin` of
 * some stroke's boundary (the answer is then not trusted). */
inline bool array_holds(const std::vector<cont_op> &ops, const unsigned char *ignored, double px, double py,
                        double margin, bool *clear)
{
    bool started = false, in = false;
    for (size_t i = 0; i < ops.size(); i++) {
        if (ignored != nullptr && ignored[i])
            continue;
        const double m = stroke_margin(ops[i].shape.s.line, px, py);
        if (fabs(m) < margin)
            *clear = false;
        const bool s = m >= 0.0;
        if (!started) {
            in = s;
            started = true;
            continue;
        }
        switch (ops[i].op) {
        case MAT_COP_OP_UNION:
            in = in || s;
            break;
        case MAT_COP_OP_INTERSECT:
            in = in && s;
            break;
        case MAT_COP_OP_DIFF:
            in = in && !s;
            break;
        }
    }
    return in;
}

/* ---- graph measures ---- */

/* Signed area enclosed by a graph's edges, islands (clockwise, y up)
 * positive: the shoelace over every chord plus each arc's circular
 * segment. */
inline double graph_area(const g_cont &g, const local_edge *edges)
{
    double sum = 0.0;
    for (int i = g.first; i != -1; i = edges[i].next) {
        const local_edge &e = edges[i];
        const dpt a = e.curve.ps, b = e.curve.pe;
        sum += (a.x * b.y - b.x * a.y) / 2.0; /* counter-clockwise positive */
        if (e.type == MAT_CONT_TYPE_CURVE) {
            const double r = e.cons.curve.r, s = e.cons.curve.sweep;
            sum += r * r * (s - sin(s)) / 2.0; /* signed with the sweep */
        }
    }
    return -sum;
}

#endif
