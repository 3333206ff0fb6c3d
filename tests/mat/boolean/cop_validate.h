/*
 * cop_validate.h -- what every result of the boolean engine must satisfy,
 * checked with exact integer arithmetic where the result's edges are
 * segments: every ring runs the way its island flag says, no two edges
 * cross properly (touching at a vertex or along a part is allowed), every
 * hole lies in an island, and the signed area equals the area of the
 * region that the rings enclose by parity.  Arcs are checked through the
 * contour validation and approximated for the area.
 *
 * Also operands built from integer rings, as a host builds them: each ring
 * closed as a polygon, turned to island or hole and added to a contour.
 */
#ifndef COP_VALIDATE_H
#define COP_VALIDATE_H

#include <math.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include <geos_c.h>

#include "cop_result_util.h"
#include "cop_test_util.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_mem.h"

namespace cop_valid {

struct ipt {
    long long x, y;
};

/* One edge of a ring: a segment, or an arc about pc. */
struct iedge {
    ipt ps, pe;
    bool arc = false, cw = false;
    ipt pc = {0, 0};
};

struct iring {
    std::vector<iedge> edges;
    bool island = true;
};

/* A contour of rings; each ring's vertex list closed as a polygon and made
 * an island or a hole whatever its orientation. */
inline mat_cont_struc *contour_of(const std::vector<iring> &rings)
{
    mat_cont_struc *c = nullptr;
    if (mat__cont_create(8, &c) != 0)
        return nullptr;
    for (const iring &r : rings) {
        mat_cont_struc *poly = nullptr;
        mat__poly_create(8, &poly);
        for (const iedge &e : r.edges) {
            mat_cont_struc rec;
            memset(&rec, 0, sizeof rec);
            if (e.arc) {
                MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_CURVE);
                rec.e.curve.ps = {(int)e.ps.x, (int)e.ps.y};
                rec.e.curve.pe = {(int)e.pe.x, (int)e.pe.y};
                rec.e.curve.pc = {(int)e.pc.x, (int)e.pc.y};
                MAT_CURVE_SET_CW(rec.e.curve.flags, e.cw ? 1 : 0);
            } else {
                MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_SEG);
                rec.e.seg.ps = {(int)e.ps.x, (int)e.ps.y};
                rec.e.seg.pe = {(int)e.pe.x, (int)e.pe.y};
            }
            mat__poly_add_edges(&poly, &rec, 1);
        }
        mat__poly_close(poly);
        if ((MAT_POLY_GET_ISLAND(poly) != 0) != r.island)
            mat__poly_change_dir(poly);
        mat__cont_add_phys_poly(poly, &c);
        mat__poly_free(poly);
    }
    return c;
}

/* A ring of segments through the points, moved by (dx, dy). */
inline iring seg_ring(const std::vector<ipt> &pts, bool island, long long dx = 0, long long dy = 0)
{
    iring r;
    r.island = island;
    for (size_t i = 0; i < pts.size(); i++) {
        const ipt &a = pts[i], &b = pts[(i + 1) % pts.size()];
        r.edges.push_back({{a.x + dx, a.y + dy}, {b.x + dx, b.y + dy}});
    }
    return r;
}

/* The rings of a result contour, with the polygon flags. */
inline std::vector<iring> rings_of(const mat_cont_struc *c)
{
    std::vector<iring> out;
    int idx = 0;
    mat_cont_struc *poly = nullptr;
    while (mat__cont_get_next_poly(c, &idx, &poly) == 0 && poly != nullptr) {
        iring r;
        r.island = MAT_POLY_GET_ISLAND(poly) != 0;
        for (int k = 0; k < poly[0].e.poly.nedge; k++) {
            const mat_cont_struc *e = &poly[k + 2];
            iedge ie;
            ie.ps = {e->e.seg.ps.x, e->e.seg.ps.y};
            ie.pe = {e->e.seg.pe.x, e->e.seg.pe.y};
            if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
                ie.arc = true;
                ie.cw = MAT_CURVE_GET_CW(e->e.curve.flags) != 0;
                ie.pc = {e->e.curve.pc.x, e->e.curve.pc.y};
            }
            r.edges.push_back(ie);
        }
        out.push_back(r);
        if (idx < 0)
            break;
    }
    return out;
}

inline int sign(__int128 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

inline int orient(const ipt &a, const ipt &b, const ipt &c)
{
    return sign((__int128)(b.x - a.x) * (c.y - a.y) - (__int128)(b.y - a.y) * (c.x - a.x));
}

/* Segments ab and cd cross at a point inside both (a proper crossing). */
inline bool cross_properly(const ipt &a, const ipt &b, const ipt &c, const ipt &d)
{
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

/* p lies inside segment ab, not at an end. */
inline bool inside_segment(const ipt &p, const ipt &a, const ipt &b)
{
    if (orient(a, b, p) != 0)
        return false;
    const __int128 t = (__int128)(p.x - a.x) * (b.x - a.x) + (__int128)(p.y - a.y) * (b.y - a.y);
    const __int128 l = (__int128)(b.x - a.x) * (b.x - a.x) + (__int128)(b.y - a.y) * (b.y - a.y);
    return t > 0 && t < l;
}

/* Twice the shoelace area of a ring's chords (counter-clockwise positive). */
inline __int128 twice_chord_area(const iring &r)
{
    __int128 a = 0;
    for (const iedge &e : r.edges)
        a += (__int128)e.ps.x * e.pe.y - (__int128)e.pe.x * e.ps.y;
    return a;
}

/* The circular segment an arc adds to the chord area (signed with its
 * sweep). */
inline double arc_segment_area(const iedge &e)
{
    if (!e.arc)
        return 0;
    const double r = hypot((double)(e.ps.x - e.pc.x), (double)(e.ps.y - e.pc.y));
    double s = atan2((double)(e.pe.y - e.pc.y), (double)(e.pe.x - e.pc.x)) -
               atan2((double)(e.ps.y - e.pc.y), (double)(e.ps.x - e.pc.x));
    if (e.cw) {
        while (s >= 0)
            s -= 2 * M_PI;
    } else {
        while (s <= 0)
            s += 2 * M_PI;
    }
    return 0.5 * r * r * (s - sin(s));
}

inline double ring_area(const iring &r)
{
    double a = (double)twice_chord_area(r) / 2.0;
    for (const iedge &e : r.edges)
        a += arc_segment_area(e);
    return a;
}

/* Parity of p in a segment ring (exact; p on the ring counts as outside,
 * *on set). */
inline bool ring_holds(const iring &r, const ipt &p, bool *on)
{
    bool in = false;
    for (const iedge &e : r.edges) {
        const ipt &a = e.ps, &b = e.pe;
        if ((a.x == p.x && a.y == p.y) || inside_segment(p, a, b)) {
            *on = true;
            return false;
        }
        if ((a.y > p.y) != (b.y > p.y)) {
            const int o = orient(a, b, p);
            if ((b.y > a.y) ? o > 0 : o < 0)
                in = !in;
        }
    }
    return in;
}

inline bool all_segments(const std::vector<iring> &rs)
{
    for (const iring &r : rs)
        for (const iedge &e : r.edges)
            if (e.arc)
                return false;
    return true;
}

struct dxy {
    double x, y;
};

/* The part of an edge within `rad` of m as a fine polyline (arcs in steps
 * of a thousandth of that window); empty when the edge stays further. */
inline std::vector<dxy> near_piece(const iedge &e, dxy m, double rad)
{
    std::vector<dxy> out;
    if (!e.arc) {
        const double dx = (double)(e.pe.x - e.ps.x), dy = (double)(e.pe.y - e.ps.y), l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((m.x - e.ps.x) * dx + (m.y - e.ps.y) * dy) / l2 : 0;
        t = std::max(0.0, std::min(1.0, t));
        if (hypot(e.ps.x + t * dx - m.x, e.ps.y + t * dy - m.y) < rad)
            out = {{(double)e.ps.x, (double)e.ps.y}, {(double)e.pe.x, (double)e.pe.y}};
        return out;
    }
    const double cx = (double)e.pc.x, cy = (double)e.pc.y;
    const double r = hypot(e.ps.x - cx, e.ps.y - cy);
    const double a0 = atan2(e.ps.y - cy, e.ps.x - cx);
    double sweep = atan2(e.pe.y - cy, e.pe.x - cx) - a0;
    if (e.cw) {
        while (sweep >= 0)
            sweep -= 2 * M_PI;
    } else {
        while (sweep <= 0)
            sweep += 2 * M_PI;
    }
    if (r <= 0 || fabs(hypot(m.x - cx, m.y - cy) - r) >= rad)
        return out;
    /* the window of angles about m's, within the sweep */
    double am = atan2(m.y - cy, m.x - cx) - a0;
    const double half = std::min(M_PI, 2 * rad / r);
    double lo = 0, hi = 0;
    bool found = false;
    for (int k = -1; k <= 1 && !found; k++) {
        const double c = am + 2 * M_PI * k;
        lo = std::max(std::min(0.0, sweep), c - half);
        hi = std::min(std::max(0.0, sweep), c + half);
        found = lo < hi;
    }
    if (!found)
        return out;
    for (int i = 0; i <= 1000; i++) {
        const double a = a0 + lo + (hi - lo) * i / 1000;
        out.push_back({cx + r * cos(a), cy + r * sin(a)});
    }
    /* the arc's own ends stay exact */
    if (lo == std::min(0.0, sweep))
        out[0] = sweep < 0 ? dxy{(double)e.pe.x, (double)e.pe.y} : dxy{(double)e.ps.x, (double)e.ps.y};
    if (hi == std::max(0.0, sweep))
        out.back() = sweep < 0 ? dxy{(double)e.ps.x, (double)e.ps.y} : dxy{(double)e.pe.x, (double)e.pe.y};
    return out;
}

inline double dorient(dxy a, dxy b, dxy c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

/* Whether two edges of the rings cross properly within `rad` of m, their
 * arcs followed closely (the contour validation takes a point a little
 * beyond an arc's end for a point of the arc).  A meeting at a shared end
 * is a touch. */
inline bool crossing_near(const std::vector<iring> &rs, dxy m, double rad)
{
    std::vector<std::vector<dxy>> pieces;
    std::vector<std::pair<ipt, ipt>> ends;
    for (const iring &r : rs)
        for (const iedge &e : r.edges) {
            std::vector<dxy> p = near_piece(e, m, rad);
            if (p.size() >= 2) {
                pieces.push_back(p);
                ends.push_back({e.ps, e.pe});
            }
        }
    auto shared_end = [&](size_t i, size_t j, dxy x) {
        for (const ipt &u : {ends[i].first, ends[i].second})
            for (const ipt &v : {ends[j].first, ends[j].second})
                if (u.x == v.x && u.y == v.y && hypot(x.x - u.x, x.y - u.y) < 1e-3)
                    return true;
        return false;
    };
    for (size_t i = 0; i < pieces.size(); i++)
        for (size_t j = i + 1; j < pieces.size(); j++)
            for (size_t a = 0; a + 1 < pieces[i].size(); a++)
                for (size_t b = 0; b + 1 < pieces[j].size(); b++) {
                    const dxy p = pieces[i][a], q = pieces[i][a + 1], u = pieces[j][b], v = pieces[j][b + 1];
                    const double o1 = dorient(p, q, u), o2 = dorient(p, q, v), o3 = dorient(u, v, p),
                                 o4 = dorient(u, v, q);
                    if (!(o1 * o2 < 0 && o3 * o4 < 0))
                        continue;
                    const double t = o3 / (o3 - o4);
                    const dxy x = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
                    if (!shared_end(i, j, x))
                        return true;
                }
    return false;
}

/* The contour validation's crossing, island and hole findings (kinds 1, 2
 * and 3) as text, empty when there are none.  The validation reports a
 * touch as a crossing too: a crossing found at a vertex that rings pass
 * more than once (tangent circles, lobes through one point) is a touch
 * and is passed over; any other is confirmed by following the edges near
 * it closely. */
inline std::string cont_findings(const mat_cont_struc *c)
{
    const std::vector<iring> rs = rings_of(c);
    std::map<std::pair<long long, long long>, int> passes;
    for (const iring &r : rings_of(c))
        for (const iedge &e : r.edges)
            passes[{e.ps.x, e.ps.y}]++;
    int n = 0, *types = nullptr;
    shape *marks = nullptr;
    const int st = mat__cont_validate_control(c, 0, 0, 0, 0, 0, 0, &n, &types, &marks);
    if (st != 0)
        return "validation status " + std::to_string(st);
    std::string out;
    for (int i = 0; i < n; i++) {
        if (types[i] < 1 || types[i] > 3)
            continue;
        const shape &m = marks[i];
        const point p = m.type == MAT_SHAPE_POINT ? m.s.point : m.s.rect.pll;
        if (types[i] == MAT_CONT_VIOL_CROSSING && m.type == MAT_SHAPE_POINT) {
            const auto it = passes.find({p.x, p.y});
            if (it != passes.end() && it->second > 1)
                continue;
            if (!crossing_near(rs, {(double)p.x, (double)p.y}, 3.0))
                continue;
        }
        out += "kind " + std::to_string(types[i]) + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + "; ";
    }
    if (types != nullptr)
        tov__mem_free(types, 1, __FILE__, __LINE__);
    if (marks != nullptr)
        tov__mem_free(marks, 1, __FILE__, __LINE__);
    return out;
}

/* Everything wrong with a result contour, as text; empty when it is
 * sound.  Arcs: rings with arcs are checked for orientation by their exact
 * area and for crossings and nesting by the contour validation, and the
 * parity area is taken from chords of at most half a unit of sagitta. */
inline std::string problems(const mat_cont_struc *c)
{
    if (c == nullptr)
        return "";
    std::string out;
    const std::vector<iring> rs = rings_of(c);
    /* orientation: islands clockwise (negative shoelace) */
    double signed_sum = 0;
    for (size_t i = 0; i < rs.size(); i++) {
        const double a = ring_area(rs[i]);
        signed_sum += -a;
        if (a == 0 || (a < 0) != rs[i].island)
            out += "ring " + std::to_string(i) + (rs[i].island ? " island" : " hole") + " of area " +
                   std::to_string(-a) + "; ";
    }
    if (all_segments(rs)) {
        /* proper crossings and a vertex inside another edge of a different
         * ring is fine (a touch); a proper crossing never is */
        for (size_t i = 0; i < rs.size(); i++)
            for (size_t j = i; j < rs.size(); j++)
                for (size_t a = 0; a < rs[i].edges.size(); a++)
                    for (size_t b = i == j ? a + 1 : 0; b < rs[j].edges.size(); b++) {
                        const iedge &e = rs[i].edges[a], &f = rs[j].edges[b];
                        if (cross_properly(e.ps, e.pe, f.ps, f.pe))
                            out += "crossing of ring " + std::to_string(i) + " edge " + std::to_string(a) + " (" +
                                   std::to_string(e.ps.x) + "," + std::to_string(e.ps.y) + ") and ring " +
                                   std::to_string(j) + " edge " + std::to_string(b) + "; ";
                    }
        /* every hole inside an island: a vertex of the hole that lies on no
         * island is inside one by parity of the islands */
        for (size_t i = 0; i < rs.size(); i++) {
            if (rs[i].island)
                continue;
            bool decided = false, inside = false;
            for (const iedge &e : rs[i].edges) {
                bool on = false;
                bool in = false;
                for (const iring &r : rs)
                    if (r.island && ring_holds(r, e.ps, &on))
                        in = !in;
                if (on)
                    continue;
                decided = true;
                inside = in;
                break;
            }
            if (decided && !inside)
                out += "hole " + std::to_string(i) + " in no island; ";
        }
    } else {
        const std::string found = cont_findings(c);
        if (!found.empty())
            out += "validation: " + found;
    }
    /* the signed area against the parity region's area */
    cop_result::Geos G;
    const std::vector<cop_result::ring> pts = cop_result::rings_of(c, 0.5);
    GEOSGeometry *reg = cop_result::region(G.h, pts);
    double parity = 0, len = 0;
    GEOSArea_r(G.h, reg, &parity);
    GEOSLength_r(G.h, reg, &len);
    GEOSGeom_destroy_r(G.h, reg);
    const double allowance = all_segments(rs) ? 1e-6 * std::max(1.0, fabs(parity)) : 0.5 * len + 1e-6 * parity;
    if (fabs(signed_sum - parity) > allowance)
        out += "signed area " + std::to_string(signed_sum) + " against parity area " + std::to_string(parity) + "; ";
    return out;
}

/* The result's rings as text, for failure messages. */
inline std::string dump(const mat_cont_struc *c)
{
    std::string text;
    if (c == nullptr)
        return "null";
    for (const iring &r : rings_of(c)) {
        text += r.island ? "island:" : "hole:";
        for (const iedge &e : r.edges) {
            text += " " + std::to_string(e.ps.x) + "," + std::to_string(e.ps.y);
            if (e.arc)
                text += std::string("(arc ") + (e.cw ? "cw" : "ccw") + " c " + std::to_string(e.pc.x) + "," +
                        std::to_string(e.pc.y) + ")";
        }
        text += "\n";
    }
    return text;
}

} // namespace cop_valid

#endif
