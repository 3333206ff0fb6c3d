/*
 * mat_vec_borrow.cpp -- the distance and thinness measures that the loop
 * rules of the offset engine take from other subsystems, gathered in one
 * place.
 *
 * Contours are measured by the shape distance dispatcher and thinness is
 * the polygon module's invisibility test.  During an offset call the input polygon
 * is held in a grid instead, so that a loop is paired only with the input
 * edges within the bound and its point located by the crossings along its
 * grid row; a distance beyond the bound is reported as the bound + 1.  The
 * grid keeps the loop rules linear on long outlines.  It answers
 * as the dispatcher's full modes do: the smallest boundary distance, the
 * intersect flag, and the inclusion of the first shape in the second (1),
 * of the second in the first (-1) or neither (0), with a negative distance
 * for an inclusion.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "mat/boolean/mat_vec_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_dist_simple.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

namespace {

struct edge_ref {
    const mat_cont_struc *e;
    limits box;
};

/* Whether the gap between the boxes exceeds `best`: hypot(dx, dy) > best,
 * with the square root taken only when the larger axis gap does not
 * already exceed best and the sum of the gaps does not already stay
 * within it (the gaps are whole numbers, so both bounds are exact). */
bool box_gap_exceeds(const limits &a, const limits &b, int best)
{
    /* In 64 bits: the gaps are exact, as they were in doubles. */
    const long long gx = std::max({0LL, (long long)a.x_min - b.x_max, (long long)b.x_min - a.x_max});
    const long long gy = std::max({0LL, (long long)a.y_min - b.y_max, (long long)b.y_min - a.y_max});
    if (gx > best || gy > best)
        return true;
    if (gx + gy <= best)
        return false;
    return hypot((double)gx, (double)gy) > best;
}

int edges_of(const mat_cont_struc *cont, edge_ref **out, int *n)
{
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    edge_ref *v = (edge_ref *)TOV_MALLOC((size_t)(nrec > 0 ? nrec : 1) * sizeof(edge_ref));
    TOV_CHECK(TOV_PTR_OK(v), "((unsigned int)(p) > 1000)", MAT_VEC_ERR_ARG);
    int k = 0;
    for (int i = 0; i < nrec; i++) {
        const int t = MAT_REC_TYPE(&cont[i]);
        if (t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE)
            v[k++] = {&cont[i], mat_vec_quick_box(&cont[i])};
    }
    *out = v;
    *n = k;
    return 0;
}

int pair_dist(const mat_cont_struc *a, const mat_cont_struc *b, int *dist, int *inter)
{
    point p1, p2;
    const bool sa_ = MAT_REC_TYPE(a) == MAT_CONT_TYPE_SEG, sb = MAT_REC_TYPE(b) == MAT_CONT_TYPE_SEG;
    if (sa_ && sb)
        return mat_dist_seg2seg(&a->e.seg, &b->e.seg, DIST_MODE_FULL, &p1, &p2, dist, inter);
    if (sa_)
        return mat_dist_seg2curve(&a->e.seg, &b->e.curve, DIST_MODE_FULL, &p1, &p2, dist, inter);
    if (sb)
        return mat_dist_seg2curve(&b->e.seg, &a->e.curve, DIST_MODE_FULL, &p1, &p2, dist, inter);
    return mat_dist_curve2curve(&a->e.curve, &b->e.curve, DIST_MODE_FULL, &p1, &p2, dist, inter);
}

/* ---- lower bounds of a pair's distance, cheaper than measuring it ---- */

double pt_len(double x, double y)
{
    return sqrt(x * x + y * y);
}

/* Distance from (px, py) to the segment a-b. */
double pt_seg(double px, double py, point a, point b)
{
    const double ux = (double)b.x - a.x, uy = (double)b.y - a.y, wx = px - a.x, wy = py - a.y;
    const double l2 = ux * ux + uy * uy;
    double t = l2 > 0 ? (ux * wx + uy * wy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return pt_len(wx - t * ux, wy - t * uy);
}

/* How far the segment p-q stays on one side of the line through a-b: the
 * nearer end's distance to the line when both ends lie on the same side,
 * else 0. */
double side_gap(point a, point b, point p, point q)
{
    const double ux = (double)b.x - a.x, uy = (double)b.y - a.y;
    /* The signs are those of the sides scaled by the line's length, and
     * the division keeps the order of the nearer end: the length is taken
     * only when the ends lie on one side. */
    const double c1 = ux * ((double)p.y - a.y) - uy * ((double)p.x - a.x);
    const double c2 = ux * ((double)q.y - a.y) - uy * ((double)q.x - a.x);
    if ((c1 > 0) != (c2 > 0) || c1 == 0 || c2 == 0)
        return 0;
    const double l = pt_len(ux, uy);
    if (l <= 0)
        return 0;
    return fmin(fabs(c1), fabs(c2)) / l;
}

struct circle_of {
    double cx, cy, r_lo, r_hi; /* the arc's ends lie at r_lo and r_hi */
    explicit circle_of(const mat_curve &c)
        : cx(c.pc.x), cy(c.pc.y), r_lo(0), r_hi(0)
    {
        const double r0 = pt_len((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
        const double r1 = pt_len((double)c.pe.x - c.pc.x, (double)c.pe.y - c.pc.y);
        r_lo = fmin(r0, r1);
        r_hi = fmax(r0, r1);
    }
};

/* Whether the direction (vx, vy) from the centre points into the arc's
 * sweep.  Near the sweep's ends either answer is safe for the bound below:
 * there the circle's extreme and the arc's end lie close together. */
bool arc_sweeps(const mat_curve &c, double vx, double vy)
{
    if (c.ps.x == c.pe.x && c.ps.y == c.pe.y)
        return true;
    double ax = (double)c.ps.x - c.pc.x, ay = (double)c.ps.y - c.pc.y;
    double bx = (double)c.pe.x - c.pc.x, by = (double)c.pe.y - c.pc.y;
    if (MAT_CURVE_GET_CW(c.flags)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    /* Counter-clockwise from a to b. */
    const bool after_a = ax * vy - ay * vx >= 0, before_b = vx * by - vy * bx >= 0;
    return ax * by - ay * bx >= 0 ? after_a && before_b : after_a || before_b;
}

/* How far the arc stays on one side of the line through a-b: the least
 * distance of its points to the line when they all lie on one side, else
 * 0. */
double arc_side_gap(point a, point b, const mat_curve &c)
{
    const double ux = (double)b.x - a.x, uy = (double)b.y - a.y, l = pt_len(ux, uy);
    if (l <= 0)
        return 0;
    const double nx = -uy / l, ny = ux / l; /* unit normal, left of a-b */
    const double sc = nx * ((double)c.pc.x - a.x) + ny * ((double)c.pc.y - a.y);
    const double s1 = nx * ((double)c.ps.x - a.x) + ny * ((double)c.ps.y - a.y);
    const double s2 = nx * ((double)c.pe.x - a.x) + ny * ((double)c.pe.y - a.y);
    if ((s1 > 0) != (s2 > 0) || s1 == 0 || s2 == 0)
        return 0;
    const double r = fmax(pt_len((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y),
                          pt_len((double)c.pe.x - c.pc.x, (double)c.pe.y - c.pc.y));
    double low = fmin(fabs(s1), fabs(s2));
    /* The circle's point nearest the line, when the arc passes it. */
    const double sgn = s1 > 0 ? -1 : 1;
    if (arc_sweeps(c, sgn * nx, sgn * ny)) {
        const double e = s1 > 0 ? sc - r : -(sc + r);
        if (e <= 0)
            return 0;
        low = fmin(low, e);
    }
    return low;
}

/* The distance between a segment and an arc, taken as the arc of radius
 * |ps - pc| over its sweep and lessened by the spread of its end radii and
 * one unit for rounding, or 0 when the segment may cross it.  Without a
 * crossing the nearest pair has an arc end, a segment end lying in the
 * sweep, or the foot of the centre on the segment: each candidate is the
 * distance of a true pair, so their least is the distance itself.  A
 * crossing placed wrongly next to a sweep end lies within the spread of
 * that end, which the candidates already hold. */
double seg_arc_gap(const mat_seg &g, const mat_curve &c)
{
    const double dx = (double)g.pe.x - g.ps.x, dy = (double)g.pe.y - g.ps.y, len = pt_len(dx, dy);
    const circle_of cr(c);
    if (!(len > 0) || !(cr.r_lo > 0))
        return 0;
    const double r = pt_len((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
    const double ux = dx / len, uy = dy / len;
    const double wx = cr.cx - g.ps.x, wy = cr.cy - g.ps.y;
    const double tq = wx * ux + wy * uy;         /* the centre's foot along the segment */
    const double dq = fabs(wx * uy - wy * ux);   /* the centre's distance to the line */
    const double h2 = r * r - dq * dq;
    if (h2 >= 0) {
        const double h = sqrt(h2);
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            const double t = tq + sgn * h;
            if (t < -1 || t > len + 1)
                continue;
            if (arc_sweeps(c, g.ps.x + t * ux - cr.cx, g.ps.y + t * uy - cr.cy))
                return 0;
        }
    }
    double best = fmin(pt_seg(c.ps.x, c.ps.y, g.ps, g.pe), pt_seg(c.pe.x, c.pe.y, g.ps, g.pe));
    for (const point q : {g.ps, g.pe}) {
        const double vx = q.x - cr.cx, vy = q.y - cr.cy;
        if (arc_sweeps(c, vx, vy))
            best = fmin(best, fabs(pt_len(vx, vy) - r));
    }
    if (tq > 0 && tq < len) {
        const double vx = g.ps.x + tq * ux - cr.cx, vy = g.ps.y + tq * uy - cr.cy;
        if (dq == 0 || arc_sweeps(c, vx, vy))
            best = fmin(best, fabs(dq - r));
    }
    return best - (cr.r_hi - cr.r_lo) - 1;
}

/* Whether the two edges' true distance is at least thr by one of these
 * lower bounds: the sides of each segment's line; for arcs their whole
 * circles; for a segment and an arc also their distance above.  The bounds
 * are tried in turn, the first that reaches thr decides. */
bool pair_clears(const mat_cont_struc *a, const mat_cont_struc *b, double thr)
{
    const bool sa_ = MAT_REC_TYPE(a) == MAT_CONT_TYPE_SEG, sb = MAT_REC_TYPE(b) == MAT_CONT_TYPE_SEG;
    if (sa_ && sb)
        return side_gap(a->e.seg.ps, a->e.seg.pe, b->e.seg.ps, b->e.seg.pe) >= thr ||
               side_gap(b->e.seg.ps, b->e.seg.pe, a->e.seg.ps, a->e.seg.pe) >= thr;
    if (sa_ || sb) {
        const mat_seg &g = sa_ ? a->e.seg : b->e.seg;
        const mat_curve &arc = sa_ ? b->e.curve : a->e.curve;
        const circle_of c(arc);
        if (pt_seg(c.cx, c.cy, g.ps, g.pe) - c.r_hi >= thr)
            return true;
        if (c.r_lo - fmax(pt_len(g.ps.x - c.cx, g.ps.y - c.cy), pt_len(g.pe.x - c.cx, g.pe.y - c.cy)) >= thr)
            return true;
        return arc_side_gap(g.ps, g.pe, arc) >= thr || seg_arc_gap(g, arc) >= thr;
    }
    const circle_of c1(a->e.curve), c2(b->e.curve);
    const double cc = pt_len(c1.cx - c2.cx, c1.cy - c2.cy);
    return cc - c1.r_hi - c2.r_hi >= thr || c1.r_lo - c2.r_hi - cc >= thr || c2.r_lo - c1.r_hi - cc >= thr;
}

/* The pair measures take their distances between points rounded to the
 * grid: a pair whose true distance exceeds the limit by this much cannot
 * measure below it. */
const double MEASURE_SLACK = 8;

} // namespace


/* ---- a grid over the input's edges, for one offset call ---- */

namespace {

/* An allocator that leaves the elements of a vector's growth unset: the
 * grid's arrays are written before they are read, and clearing them first
 * would cost a pass over each (a megabyte at 10^4 edges). */
template <class T> struct unset_alloc : std::allocator<T> {
    template <class U> struct rebind {
        using other = unset_alloc<U>;
    };
    unset_alloc() = default;
    template <class U> unset_alloc(const unset_alloc<U> &) noexcept {}
    template <class U> void construct(U *p) noexcept
    {
        ::new ((void *)p) U;
    }
    template <class U, class... A> void construct(U *p, A &&...a)
    {
        ::new ((void *)p) U(std::forward<A>(a)...);
    }
};
template <class T> using unset_vector = std::vector<T, unset_alloc<T>>;

/* Cells about twice the input's mean edge size (and at least half the
 * reach of the queries), so that a query near the outline meets few edges
 * however the outline winds through its box.  Only the (cell, edge)
 * entries are held, sorted by row, column and edge index: two counting
 * passes lay them out (by column, then stably by row), and a walk finds
 * each row's columns by a search in the row's run, so that empty cells
 * cost neither room nor time. */
struct measure_index {
    const mat_cont_struc *cont = NULL;
    limits box;
    long long gx = 1, gy = 1; /* cells along each axis */
    double cs = 1;            /* cell size */
    unset_vector<edge_ref> edges;
    unset_vector<int> span;       /* per edge its cells x0, x1, y0, y1 */
    std::vector<int> row_first;   /* gy + 1 entries: each row's run of entries */
    unset_vector<int> entry_edge; /* per entry its edge index */
    unset_vector<int> entry_cx;   /* per entry its column */
    /* Build scratch: the column counts and runs, the entries by column and
     * the rows' fill cursors. */
    std::vector<int> col_first;
    unset_vector<int> by_col_edge, by_col_cy, row_at;
    /* An edge is visited in the walk numbered cur when its mark equals cur.
     * The marks outlive a build (the numbers only rise, so older marks stay
     * below cur) and are cleared only when the number wraps. */
    std::vector<unsigned> stamp;
    unsigned cur = 0;
    /* The literal walk's run (test hook). */
    std::vector<int> literal_edges, literal_cols;
    int literal_rows[2] = {0, 0};
};

thread_local measure_index mat_vec_index;
/* Test hook: walks test every edge's cell span instead of the rows' runs. */
thread_local bool mat_vec_literal_walk = false;

/* The cell of a coordinate, floor((x - x_min) / cs) held within the grid.
 * The quotient is truncated only from 1 on, where truncation is the floor;
 * below 1 the floor is at most 0 and is held at 0. */
long long cell_x(const measure_index &ix, double x)
{
    const double q = (x - ix.box.x_min) / ix.cs;
    if (q < 1)
        return 0;
    return q >= (double)ix.gx ? ix.gx - 1 : (long long)q;
}

long long cell_y(const measure_index &ix, double y)
{
    const double q = (y - ix.box.y_min) / ix.cs;
    if (q < 1)
        return 0;
    return q >= (double)ix.gy ? ix.gy - 1 : (long long)q;
}

/* Starts a walk in which each edge is visited at most once. */
void begin_visit(measure_index &ix)
{
    if (++ix.cur == 0) {
        std::fill(ix.stamp.begin(), ix.stamp.end(), 0u);
        ix.cur = 1;
    }
}

template <class F> inline void visit_edge(measure_index &ix, int e, F &f)
{
    if (ix.stamp[(size_t)e] != ix.cur) {
        ix.stamp[(size_t)e] = ix.cur;
        f(e);
    }
}

/* The literal walk over the cells cx0..cx1 x cy0..cy1 (test hook): row by
 * row, along each row, each cell's edges found by testing every edge's
 * cells, listed in that order into the literal run (an edge once per cell
 * it holds; the walk's marks keep its first). */
void list_literal(measure_index &ix, long long cx0, long long cy0, long long cx1, long long cy1)
{
    ix.literal_edges.clear();
    const int n = (int)ix.edges.size();
    for (long long cy = cy0; cy <= cy1; cy++)
        for (long long cx = cx0; cx <= cx1; cx++)
            for (int e = 0; e < n; e++) {
                const int *c = &ix.span[(size_t)e * 4];
                if (cx >= c[0] && cx <= c[1] && cy >= c[2] && cy <= c[3])
                    ix.literal_edges.push_back(e);
            }
    ix.literal_cols.assign(ix.literal_edges.size(), (int)cx0);
    ix.literal_rows[0] = 0;
    ix.literal_rows[1] = (int)ix.literal_edges.size();
}

/* Calls f(edge index) once for every edge registered in the cells of the
 * box, in the literal walk's order: a row's entries are sorted by column
 * and then by edge index, so its run from the first column on lists them
 * as the literal walk meets them.  The literal walk, when asked for, goes
 * through the same loop as one row in one column: f is called from one
 * place only, and stays inlined there. */
template <class F> void for_edges_in(measure_index &ix, double x0, double y0, double x1, double y1, F f)
{
    begin_visit(ix);
    long long cx0 = cell_x(ix, x0), cx1 = cell_x(ix, x1), cy0 = cell_y(ix, y0), cy1 = cell_y(ix, y1);
    const int *cols = ix.entry_cx.data(), *edges = ix.entry_edge.data(), *rows = ix.row_first.data();
    if (mat_vec_literal_walk) {
        list_literal(ix, cx0, cy0, cx1, cy1);
        cols = ix.literal_cols.data();
        edges = ix.literal_edges.data();
        rows = ix.literal_rows;
        cy0 = cy1 = 0;
        cx1 = cx0;
    }
    for (long long cy = cy0; cy <= cy1; cy++) {
        const int *end = cols + rows[cy + 1];
        for (const int *p = std::lower_bound(cols + rows[cy], end, (int)cx0); p != end && *p <= cx1; p++)
            visit_edge(ix, edges[p - cols], f);
    }
}

/* Whether the arc, near its end e (its start when at_start), lies above
 * e's row: the direction in which it leaves e, and where that runs along
 * the row (e at the top or bottom of the circle), the side of its centre. */
int arc_rises_from_end(const mat_curve *c, point e, bool at_start)
{
    const long long rx = (long long)e.x - c->pc.x;
    /* The tangent's y along the arc's direction: rx counter-clockwise,
     * -rx clockwise; leaving the end point, the reverse of it. */
    long long ty = MAT_CURVE_GET_CW(c->flags) ? -rx : rx;
    if (!at_start)
        ty = -ty;
    if (ty != 0)
        return ty > 0;
    return c->pc.y > e.y;
}

/* Crossings of the ray from p toward +x with one edge (half-open in y). */
int ray_crossings(const mat_cont_struc *e, point p)
{
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
        const point a = e->e.seg.ps, b = e->e.seg.pe;
        if ((a.y > p.y) == (b.y > p.y))
            return 0;
        const double x = a.x + (double)(p.y - a.y) * ((double)b.x - a.x) / ((double)b.y - a.y);
        return x > p.x;
    }
    const mat_curve *c = &e->e.curve;
    const double r = hypot((double)c->ps.x - c->pc.x, (double)c->ps.y - c->pc.y);
    const double dy = (double)p.y - c->pc.y;
    const double disc = r * r - dy * dy;
    if (disc <= 0)
        return 0;
    int n = 0;
    for (int sgn = -1; sgn <= 1; sgn += 2) {
        const double x = c->pc.x + sgn * sqrt(disc);
        if (x <= p.x)
            continue;
        /* An end on the ray's row lies below it, as a segment's end does:
         * the crossing there counts only when the arc leaves that end
         * upward.  The other end's height does not tell: an arc may turn
         * back across the row between its ends. */
        const point q = {mat_round(x), p.y};
        if (q.x == c->ps.x && q.y == c->ps.y) {
            n += arc_rises_from_end(c, c->ps, true);
            continue;
        }
        if (q.x == c->pe.x && q.y == c->pe.y) {
            n += arc_rises_from_end(c, c->pe, false);
            continue;
        }
        int in = 0;
        mat_curve cc = *c;
        if (mat__query_pt_in_curve(&q, &cc, &in) == 0 && in)
            n++;
    }
    return n;
}

} // namespace

int mat_vec_measure_index_begin(const mat_cont_struc *cont, int reach)
{
    measure_index &ix = mat_vec_index;
    mat_vec_measure_index_end();
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    /* The edges as edges_of lists them, straight into the index. */
    ix.edges.resize((size_t)(nrec > 0 ? nrec : 0));
    int n = 0;
    for (int i = 0; i < nrec; i++) {
        const int t = MAT_REC_TYPE(&cont[i]);
        if (t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE)
            ix.edges[(size_t)n++] = {&cont[i], mat_vec_quick_box(&cont[i])};
    }
    ix.edges.resize((size_t)n);
    if (n < 64)
        return 0; /* small inputs are measured directly */
    limits b = MAT_LIMITS_EMPTY_INIT;
    double sum = 0;
    for (const edge_ref &e : ix.edges) {
        b.x_min = e.box.x_min < b.x_min ? e.box.x_min : b.x_min;
        b.y_min = e.box.y_min < b.y_min ? e.box.y_min : b.y_min;
        b.x_max = e.box.x_max > b.x_max ? e.box.x_max : b.x_max;
        b.y_max = e.box.y_max > b.y_max ? e.box.y_max : b.y_max;
        /* The extents in 64 bits are those the doubles held (exact below
         * 2^53); only the larger is converted. */
        const long long ex = (long long)e.box.x_max - e.box.x_min, ey = (long long)e.box.y_max - e.box.y_min;
        sum += (double)(ex > ey ? ex : ey);
    }
    ix.box = b;
    const double w = (double)b.x_max - b.x_min + 1, h = (double)b.y_max - b.y_min + 1;
    ix.cs = fmax(fmax(fmax(2 * sum / n, 0.5 * reach), fmax(w, h) / 2048), 1.0);
    ix.gx = (long long)ceil(w / ix.cs);
    ix.gy = (long long)ceil(h / ix.cs);
    /* Cell numbers stay below the grid's 2049 cells a side. */
    ix.span.resize((size_t)n * 4);
    ix.col_first.assign((size_t)ix.gx + 1, 0);
    ix.row_first.assign((size_t)ix.gy + 1, 0);
    int *col_count = ix.col_first.data() + 1, *row_count = ix.row_first.data() + 1;
    /* A segment's box is that of its ends, and the cell of a coordinate
     * never falls as it grows: its cells are those of its ends, each end's
     * taken once where an edge starts at the end of the one before.  Each
     * edge's block of cells adds its height to each of its columns and its
     * width to each of its rows. */
    point end_pt = {0, 0};
    long long end_cx = -1, end_cy = -1;
    /* Edges spanning many cells (a few long edges among many short ones)
     * could ask for more entries than the int counts hold or memory gives;
     * past this many the input is measured directly, which finds the same
     * answers. */
    const long long entries_cap = std::min<long long>(INT_MAX / 2, 64LL * n + (1LL << 20));
    long long entries = 0;
    for (int i = 0; i < n; i++) {
        const edge_ref &er = ix.edges[(size_t)i];
        int *c = &ix.span[(size_t)i * 4];
        if (MAT_REC_TYPE(er.e) != MAT_CONT_TYPE_SEG) {
            c[0] = (int)cell_x(ix, er.box.x_min);
            c[1] = (int)cell_x(ix, er.box.x_max);
            c[2] = (int)cell_y(ix, er.box.y_min);
            c[3] = (int)cell_y(ix, er.box.y_max);
            end_cx = -1;
        } else {
            const point a = er.e->e.seg.ps, pb = er.e->e.seg.pe;
            long long ax, ay;
            if (end_cx >= 0 && a.x == end_pt.x && a.y == end_pt.y) {
                ax = end_cx;
                ay = end_cy;
            } else {
                ax = cell_x(ix, a.x);
                ay = cell_y(ix, a.y);
            }
            end_pt = pb;
            end_cx = cell_x(ix, pb.x);
            end_cy = cell_y(ix, pb.y);
            c[0] = (int)(ax < end_cx ? ax : end_cx);
            c[1] = (int)(ax < end_cx ? end_cx : ax);
            c[2] = (int)(ay < end_cy ? ay : end_cy);
            c[3] = (int)(ay < end_cy ? end_cy : ay);
        }
        const int width = c[1] - c[0] + 1, height = c[3] - c[2] + 1;
        entries += (long long)width * height;
        if (entries > entries_cap) {
            mat_vec_measure_index_end();
            return 0;
        }
        if (width == 1 && height == 1) { /* most edges */
            col_count[c[0]]++;
            row_count[c[2]]++;
            continue;
        }
        for (int cx = c[0]; cx <= c[1]; cx++)
            col_count[cx] += height;
        for (int cy = c[2]; cy <= c[3]; cy++)
            row_count[cy] += width;
    }
    for (long long cx = 0; cx < ix.gx; cx++)
        col_count[cx] += col_count[cx - 1];
    for (long long cy = 0; cy < ix.gy; cy++)
        row_count[cy] += row_count[cy - 1];
    const size_t total = (size_t)ix.row_first[(size_t)ix.gy];
    if (ix.by_col_edge.size() < total) {
        ix.by_col_edge.resize(total);
        ix.by_col_cy.resize(total);
        ix.entry_edge.resize(total);
        ix.entry_cx.resize(total);
    }
    /* By column, each column's entries by rising edge index; the fill moves
     * each column's start to its end, the next column's start. */
    int *col_at = ix.col_first.data();
    for (int i = 0; i < n; i++) {
        const int *c = &ix.span[(size_t)i * 4];
        if (c[0] == c[1] && c[2] == c[3]) {
            const int k = col_at[c[0]]++;
            ix.by_col_edge[(size_t)k] = i;
            ix.by_col_cy[(size_t)k] = c[2];
            continue;
        }
        for (int cy = c[2]; cy <= c[3]; cy++)
            for (int cx = c[0]; cx <= c[1]; cx++) {
                const int k = col_at[cx]++;
                ix.by_col_edge[(size_t)k] = i;
                ix.by_col_cy[(size_t)k] = cy;
            }
    }
    /* Then stably by row: each row lists its entries by column, a column's
     * by rising edge index. */
    ix.row_at.assign(ix.row_first.begin(), ix.row_first.end() - 1);
    int from = 0;
    for (int cx = 0; cx < (int)ix.gx; cx++) {
        const int to = col_at[cx];
        for (int k = from; k < to; k++) {
            const int at = ix.row_at[(size_t)ix.by_col_cy[(size_t)k]]++;
            ix.entry_edge[(size_t)at] = ix.by_col_edge[(size_t)k];
            ix.entry_cx[(size_t)at] = cx;
        }
        from = to;
    }
    if (ix.stamp.size() < (size_t)n)
        ix.stamp.resize((size_t)n, 0u);
    ix.cont = cont;
    return 0;
}

void mat_vec_measure_index_end(void)
{
    measure_index &ix = mat_vec_index;
    ix.cont = NULL;
    /* The arrays keep their room for the thread's next offset call, as the
     * line's grid does: fresh blocks of this size cost a page fault per
     * page each time they are first written.  The entries keep their size
     * too: a build writes what it reads. */
    ix.edges.clear();
    ix.span.clear();
}

void mat_vec_test_literal_grid(int on)
{
    mat_vec_literal_walk = on != 0;
}

int mat_vec_test_grid_walk(double x0, double y0, double x1, double y1, int *out, int cap)
{
    measure_index &ix = mat_vec_index;
    if (ix.cont == NULL)
        return -1;
    int count = 0;
    for_edges_in(ix, x0, y0, x1, y1, [&](int e) {
        if (count < cap)
            out[count] = e;
        count++;
    });
    return count;
}

/* The inclusion of a polygon that does not cross the input held in the
 * grid: the input's first point inside it (1), else its point pb inside
 * the input by the crossings along pb's grid row (-1), else 0. */
static int inclusion_indexed(const mat_cont_struc *poly, point pb, int *inclusion)
{
    measure_index &ix = mat_vec_index;
    const limits lb = MAT_POLY_LIM(poly)->e.lim.limits;
    const point pa = ix.edges[0].e->e.seg.ps;
    int in = 0, inc = 0;
    if (pa.x >= lb.x_min && pa.x <= lb.x_max && pa.y >= lb.y_min && pa.y <= lb.y_max)
        TOV_TRY(mat__query_point_in_cont_poly(poly, &pa, &in));
    if (in)
        inc = 1;
    else if (pb.x >= ix.box.x_min && pb.x <= ix.box.x_max && pb.y >= ix.box.y_min && pb.y <= ix.box.y_max) {
        /* A sum over the edges of the row's cells: their order does not
         * matter (ray_crossings has no side effect). */
        int count = 0;
        for_edges_in(ix, pb.x, pb.y, ix.box.x_max, pb.y,
                     [&](int i) { count += ray_crossings(ix.edges[(size_t)i].e, pb); });
        if (count & 1)
            inc = -1;
    }
    *inclusion = inc;
    return 0;
}

/* The measure through the grid: only input edges near the loop are paired,
 * and the loop's point is located by the crossings along its grid row. */
static int measure_indexed(const mat_cont_struc *poly, int bound, int *dist, int *intersect, int *inclusion)
{
    measure_index &ix = mat_vec_index;
    edge_ref *eb = NULL;
    int nb = 0;
    TOV_TRY(edges_of(poly, &eb, &nb));
    const double reach = bound > 0 ? bound : 1e18;
    /* With a bound, a distance beyond it is only reported as bound + 1:
     * pairs farther apart than that need no measuring. */
    int best = bound > 0 && bound < INT_MAX ? bound + 1 : INT_MAX, inter = 0, st = 0;
    /* Each loop edge against the input edges in the cells near it. */
    for (int j = 0; j < nb && !inter && st == 0; j++) {
        const limits &bj = eb[j].box;
        const double r = fmin(reach, (double)best);
        for_edges_in(ix, bj.x_min - r, bj.y_min - r, bj.x_max + r, bj.y_max + r, [&](int i) {
            if (inter || st != 0 || box_gap_exceeds(ix.edges[(size_t)i].box, bj, best))
                return;
            int d = 0, x = 0;
            st = pair_dist(ix.edges[(size_t)i].e, eb[j].e, &d, &x);
            if (st != 0)
                return;
            if (x) {
                inter = 1;
                best = 0;
            } else if (d < best)
                best = d;
        });
    }
    const point pb = nb > 0 ? eb[0].e->e.seg.ps : point{0, 0};
    TOV_FREE(eb);
    TOV_TRY(st);
    if (bound > 0 && best > bound)
        best = bound + 1;
    int inc = 0;
    if (!inter && nb > 0)
        TOV_TRY(inclusion_indexed(poly, pb, &inc));
    *dist = inc != 0 ? -best : best;
    *intersect = inter;
    *inclusion = inc;
    return 0;
}

int mat_vec_measure_near(const mat_cont_struc *cont, const mat_cont_struc *recs, int n, int limit, int *near_p)
{
    TOV_CHECK_PTR(near_p, MAT_VEC_ERR_ARG);
    *near_p = -1;
    measure_index &ix = mat_vec_index;
    if (!TOV_PTR_OK(cont) || cont != ix.cont || mat_vec_plain_search_on() || n < 1 || limit < 1)
        return 0;
    TOV_CHECK_PTR(recs, MAT_VEC_ERR_ARG);
    for (int j = 0; j < n; j++)
        if (MAT_REC_TYPE(&recs[j]) != MAT_CONT_TYPE_SEG && MAT_REC_TYPE(&recs[j]) != MAT_CONT_TYPE_CURVE)
            return 0;
    /* Each edge as the closed polygon holds it, against the input edges
     * whose boxes come within limit: a pair whose box gap exceeds limit
     * measures at least limit (a pair's whole-unit distance is at least the
     * floor of its box gap), and so does a pair whose lower bound clears
     * the limit by the measures' rounding slack.  The pairs left are
     * measured as mat_vec_measure passes them (input edge first). */
    int st = 0;
    int near = 0;
    for (int j = 0; j < n && !near && st == 0; j++) {
        mat_cont_struc e = recs[j];
        e.e.seg.pe = recs[j + 1 < n ? j + 1 : 0].e.seg.ps;
        const limits bj = mat_vec_quick_box(&e);
        for_edges_in(ix, (double)bj.x_min - limit, (double)bj.y_min - limit, (double)bj.x_max + limit,
                     (double)bj.y_max + limit, [&](int i) {
                         if (near || st != 0 || box_gap_exceeds(ix.edges[(size_t)i].box, bj, limit))
                             return;
                         if (pair_clears(ix.edges[(size_t)i].e, &e, limit + MEASURE_SLACK))
                             return;
                         int d = 0, x = 0;
                         st = pair_dist(ix.edges[(size_t)i].e, &e, &d, &x);
                         if (st == 0 && (x || d < limit))
                             near = 1;
                     });
    }
    TOV_TRY(st);
    *near_p = near;
    return 0;
}

/* Distance from (px, py) to a SEG or CURVE record. */
static double pt_edge(const mat_cont_struc *e, double px, double py)
{
    if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG)
        return pt_seg(px, py, e->e.seg.ps, e->e.seg.pe);
    const mat_curve &c = e->e.curve;
    const double vx = px - c.pc.x, vy = py - c.pc.y;
    const double ends = fmin(pt_len(px - c.ps.x, py - c.ps.y), pt_len(px - c.pe.x, py - c.pe.y));
    if ((vx == 0 && vy == 0) || !arc_sweeps(c, vx, vy))
        return ends;
    const double r = pt_len((double)c.ps.x - c.pc.x, (double)c.ps.y - c.pc.y);
    return fmin(ends, fabs(pt_len(vx, vy) - r));
}

int mat_vec_measure_point_clear(const mat_cont_struc *cont, double px, double py, double limit, int *clear_p)
{
    TOV_CHECK_PTR(cont, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(clear_p, MAT_VEC_ERR_ARG);
    *clear_p = 1;
    measure_index &ix = mat_vec_index;
    if (cont == ix.cont && !mat_vec_plain_search_on()) {
        bool clear = true;
        for_edges_in(ix, px - limit, py - limit, px + limit, py + limit, [&](int i) {
            if (clear && pt_edge(ix.edges[(size_t)i].e, px, py) < limit)
                clear = false;
        });
        *clear_p = clear;
        return 0;
    }
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    for (int i = 0; i < nrec; i++) {
        const int t = MAT_REC_TYPE(&cont[i]);
        if ((t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE) && pt_edge(&cont[i], px, py) < limit) {
            *clear_p = 0;
            return 0;
        }
    }
    return 0;
}

int mat_vec_measure_inclusion(const mat_cont_struc *cont, const mat_cont_struc *poly, int *inclusion)
{
    TOV_CHECK_PTR(poly, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(inclusion, MAT_VEC_ERR_ARG);
    TOV_CHECK(cont == mat_vec_index.cont && TOV_PTR_OK(cont) && MAT_REC_TYPE(poly) == MAT_CONT_TYPE_POLY,
              "cont == mat_vec_index.cont", MAT_VEC_ERR_ARG);
    *inclusion = 0;
    if (poly->e.poly.nedge < 1)
        return 0;
    TOV_TRY(inclusion_indexed(poly, MAT_POLY_EDGE(poly, 0)->e.seg.ps, inclusion));
    return 0;
}

int mat_vec_measure(const mat_cont_struc *cont, const mat_cont_struc *poly, int mode, int bound, int *dist,
                    int *intersect, int *inclusion)
{
    TOV_CHECK_PTR(cont, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(poly, MAT_VEC_ERR_ARG);
    if (cont == mat_vec_index.cont && MAT_REC_TYPE(poly) == MAT_CONT_TYPE_POLY && !mat_vec_plain_search_on()) {
        TOV_TRY(measure_indexed(poly, mode == DIST_MODE_FULL_BOUND ? bound : 0, dist, intersect, inclusion));
        return 0;
    }
    shape s1, s2;
    s1.type = MAT_SHAPE_CONT;
    s1.s.cont = (mat_cont_struc *)cont;
    s2.type = MAT_SHAPE_CONT;
    s2.s.cont = (mat_cont_struc *)poly;
    mat_dist md;
    md.dist = bound;
    TOV_TRY(mat__dist(&s1, &s2, &md, mode));
    *dist = md.dist;
    *intersect = md.intersect;
    *inclusion = md.inclusion;
    return 0;
}

/* Whether a vertex of the polygon lies so far from each diagonal of its box
 * that no stroke of half width tol along a diagonal holds its edges. */
static bool clearly_wide(const mat_cont_struc *poly, int tol)
{
    if (MAT_REC_TYPE(&poly[0]) != MAT_CONT_TYPE_POLY || MAT_REC_TYPE(&poly[1]) != MAT_CONT_TYPE_LIM)
        return false;
    const limits &l = poly[1].e.lim.limits;
    const point a = {l.x_min, l.y_min}, b = {l.x_max, l.y_max}, c = {l.x_max, l.y_min}, d = {l.x_min, l.y_max};
    /* Well beyond the rounding of the distance measures. */
    const double beyond = (double)tol + 8;
    bool off_ab = false, off_cd = false;
    for (int i = 0; i < poly->e.poly.nedge && !(off_ab && off_cd); i++) {
        const point v = MAT_POLY_EDGE(poly, i)->e.seg.ps;
        off_ab = off_ab || pt_seg(v.x, v.y, a, b) > beyond;
        off_cd = off_cd || pt_seg(v.x, v.y, c, d) > beyond;
    }
    return off_ab && off_cd;
}

int mat_vec_poly_thin(const mat_cont_struc *poly, int tol, char *ok_p)
{
    TOV_CHECK_PTR(poly, MAT_VEC_ERR_ARG);
    TOV_CHECK_PTR(ok_p, MAT_VEC_ERR_ARG);
    /* A vertex outside both strokes leaves an edge outside them: the
     * invisibility test would measure every edge only to say no.  The
     * plain reference mode keeps the test itself. */
    if (!mat_vec_plain_search_on() && tol > 0 && tol <= 1073741823 && clearly_wide(poly, tol)) {
        *ok_p = 0;
        return 0;
    }
    unsigned char ok = 0;
    TOV_TRY(mat__poly_invisible(poly, tol, &ok));
    *ok_p = (char)ok;
    return 0;
}
