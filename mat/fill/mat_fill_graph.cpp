/*
 * mat_fill_graph.cpp -- the fill's edge graph: contours copied into local
 * edges (arcs split into y-monotone pieces), the vertex list, and the
 * crossings of a horizontal scan with one edge, which the partition and the
 * region tests count.
 */
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_FILL_ERR
#define ERR_MEM MAT_FILL_ERR_MEM
#define EPS MAT_COP_EPS

static int near_pt(const dpt *a, const dpt *b) { return fabs(a->x - b->x) <= EPS && fabs(a->y - b->y) <= EPS; }

/* ------------------------------------------------------------------ */
/* vertices                                                             */
/* ------------------------------------------------------------------ */

/* The literal search: backwards from the newest point (the start of an
 * edge is the end of the one entered just before it).  Kept as the
 * reference of the hashed search below. */
static int find_vertex_literal(const mat_fill_state *st, const dpt *p)
{
    for (int k = st->num_vertices - 1; k >= 0; k--)
        if (near_pt(&st->vertices[k], p))
            return k;
    return -1;
}

/* The vertex list hashed by unit cells (floor of x and y): a point within
 * 1e-6 of p lies in one of the at most four cells of p +- 1e-6, so the
 * search answers as the literal one (which point it finds may differ when
 * two listed points both lie within 1e-6 of p; whether it finds one does
 * not).  Open addressing over vertex indexes, at most half full; rebuilt
 * when the list was emptied behind its back. */
struct vertex_hash {
    int *slots;
    int num_slots; /* a power of two, or 0 */
    int count;     /* vertices entered */
};
static thread_local vertex_hash vhash = {nullptr, 0, 0};
static thread_local int vertex_search_literal = 0;

void mat_fill_set_vertex_search_literal(int on) { vertex_search_literal = on; }

static int64_t cell_of(double v)
{
    if (!(v == v))
        return 0;
    if (v > 4.0e15)
        return (int64_t)4000000000000000LL;
    if (v < -4.0e15)
        return -(int64_t)4000000000000000LL;
    return (int64_t)floor(v);
}

static unsigned hash_cell(int64_t cx, int64_t cy)
{
    uint64_t h = (uint64_t)cx * 0x9E3779B97F4A7C15ULL ^ ((uint64_t)cy + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
    return (unsigned)(h ^ (h >> 29));
}

static void hash_put(int index, const dpt *p)
{
    const unsigned mask = (unsigned)vhash.num_slots - 1;
    unsigned k = hash_cell(cell_of(p->x), cell_of(p->y)) & mask;
    while (vhash.slots[k] >= 0)
        k = (k + 1) & mask;
    vhash.slots[k] = index;
}

/* Makes the table hold the first `want` vertices with room for one more. */
static int hash_sync(const mat_fill_state *st)
{
    const int want = st->num_vertices;
    if (want < vhash.count) {
        for (int k = 0; k < vhash.num_slots; k++)
            vhash.slots[k] = -1;
        vhash.count = 0;
    }
    if ((long long)(want + 1) * 2 > vhash.num_slots) {
        long long n = vhash.num_slots > 0 ? vhash.num_slots : 1024;
        while ((long long)(want + 1) * 2 > n)
            n *= 2;
        TOV_CHECK(n * (long long)sizeof(int) <= 0x7fffffffLL, "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        int *_new_buf = (int *)TOV_MALLOC(n * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        TOV_FREE_SOME(vhash.slots);
        vhash.slots = _new_buf;
        vhash.num_slots = (int)n;
        for (long long k = 0; k < n; k++)
            vhash.slots[k] = -1;
        vhash.count = 0;
    }
    for (; vhash.count < want; vhash.count++)
        hash_put(vhash.count, &st->vertices[vhash.count]);
    return 0;
}

static int find_vertex_hashed(const mat_fill_state *st, const dpt *p, int *found_p)
{
    TOV_TRY(hash_sync(st));
    const int64_t x0 = cell_of(p->x - EPS), x1 = cell_of(p->x + EPS);
    const int64_t y0 = cell_of(p->y - EPS), y1 = cell_of(p->y + EPS);
    const unsigned mask = (unsigned)vhash.num_slots - 1;
    int found = -1;
    for (int64_t cx = x0; cx <= x1; cx++)
        for (int64_t cy = y0; cy <= y1; cy++)
            for (unsigned k = hash_cell(cx, cy) & mask; vhash.slots[k] >= 0; k = (k + 1) & mask) {
                const int i = vhash.slots[k];
                if (i > found && near_pt(&st->vertices[i], p))
                    found = i;
            }
    *found_p = found;
    return 0;
}

/* Releases this thread's vertex hash (tests and the module's clean-up). */
void mat_fill_vertex_hash_release(void)
{
    TOV_FREE_SOME(vhash.slots);
    vhash.slots = nullptr;
    vhash.num_slots = 0;
    vhash.count = 0;
}

static int find_vertex(const mat_fill_state *st, const dpt *p, int *found_p)
{
    if (vertex_search_literal) {
        *found_p = find_vertex_literal(st, p);
        return 0;
    }
    /* The common case first: the point entered last (an edge's start is
     * the previous edge's end). */
    if (st->num_vertices > 0 && near_pt(&st->vertices[st->num_vertices - 1], p)) {
        *found_p = st->num_vertices - 1;
        return 0;
    }
    TOV_TRY(find_vertex_hashed(st, p, found_p));
    return 0;
}

static int append_vertex(mat_fill_state *st, const dpt *p)
{
    if (st->num_vertices >= st->alloc_vertices) {
        const long long want = (long long)st->alloc_vertices + MAT_FILL_VERTEX_STEP;
        void *_new_buf = want * (long long)sizeof(dpt) <= 0x7fffffffLL
                             ? TOV_REALLOC(st->vertices, want * (long long)sizeof(dpt))
                             : nullptr;
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        st->vertices = (dpt *)_new_buf;
        st->alloc_vertices = (int)want;
    }
    st->vertices[st->num_vertices++] = *p;
    return 0;
}

int mat_fill_add_vertex(int flag, double y1, double y2, const local_edge *edge)
{
    TOV_CHECK_PTR(edge, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    const dpt *ends[2] = {&edge->curve.ps, &edge->curve.pe};
    for (const dpt *p : ends) {
        if (flag && !(fabs(p->y - y1) <= 1.0 || fabs(p->y - y2) <= 1.0))
            continue;
        int found = -1;
        TOV_TRY(find_vertex(st, p, &found));
        if (found < 0)
            TOV_TRY(append_vertex(st, p));
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* edges                                                                */
/* ------------------------------------------------------------------ */

/* Enters the ends of an edge under the vertex restriction of a call:
 * vertex_flag < 0 none, 0 all, 1 those near y1 or y2. */
static int enter_vertices(int vertex_flag, double y1, double y2, int index)
{
    if (vertex_flag < 0)
        return 0;
    mat_fill_state *st = mat_fill_st();
    const local_edge e = *mat_fill_edge_at(&st->pool, index);
    TOV_TRY(mat_fill_add_vertex(vertex_flag, y1, y2, &e));
    return 0;
}

/* The engine's segment values, with slope and intercept cleared for the
 * axis-parallel segments it leaves them untouched on. */
static void seg_values(local_edge *e)
{
    e->cons.seg.slope = 0.0;
    e->cons.seg.intercept = 0.0;
    mat_cop_seg_values(e);
}

/* A fresh edge of the pool, cleared but for its links, which thread the
 * pool's own lists; *index_p and *e_p get its index and record. */
static int new_edge(local_edges_control *pool, int type, int mark, int *index_p, local_edge **e_p)
{
    TOV_TRY(mat__cop_alloc_local_edge(index_p, pool));
    local_edge *e = mat_fill_edge_at(pool, *index_p);
    const int32_t next = e->next, prev = e->prev, next_touched = e->next_touched;
    memset(e, 0, sizeof *e);
    e->next = next;
    e->prev = prev;
    e->next_touched = next_touched;
    e->type = (int16_t)type;
    mat_cop_set_bvs(e, mark);
    *e_p = e;
    return 0;
}

int mat_fill_add_seg(int mark, const dpt *ps, const dpt *pe, g_cont *g_cont, int reverse, int vertex_flag, double y1,
                     double y2, int *index_p)
{
    TOV_CHECK(TOV_PTR_OK(ps) && TOV_PTR_OK(pe), "((unsigned int)(ps) > 1000) && ((unsigned int)(pe) > 1000)",
              ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    int index = -1;
    local_edge *e = nullptr;
    TOV_TRY(new_edge(&st->pool, MAT_CONT_TYPE_SEG, mark, &index, &e));
    e->curve.ps = reverse ? *pe : *ps;
    e->curve.pe = reverse ? *ps : *pe;
    seg_values(e);
    if (g_cont != nullptr)
        TOV_TRY(mat__cop_append_edge(g_cont, e, index, 0, &st->pool));
    TOV_TRY(enter_vertices(vertex_flag, y1, y2, index));
    if (index_p != nullptr)
        *index_p = index;
    return 0;
}

/* Splits arc `index` at its extreme point p (angle a from the centre) when
 * p lies on it; *tail_p gets the new piece's index or -1. */
static int split_at_extreme(g_cont *g_cont, int index, const dpt *p, double a, int *tail_p)
{
    mat_fill_state *st = mat_fill_st();
    *tail_p = -1;
    int code = 0;
    TOV_TRY(mat__query_dpt_in_dcurve(p, &mat_fill_edge_at(&st->pool, index)->curve, &code));
    if (code == 0)
        return 0;
    int new_edges[10], num_new = 0;
    dpt q = *p;
    TOV_TRY(mat__cop_split_edge(g_cont, index, &q, a, &st->pool, new_edges, &num_new));
    if (num_new > 0)
        *tail_p = new_edges[num_new - 1];
    return 1;
}

static int add_arc(int mark, const mat_cont_struc *edge, g_cont *g_cont, int reverse, int vertex_flag, double y1,
                   double y2)
{
    TOV_CHECK_PTR(g_cont, ERR_ARG);
    mat_fill_state *st = mat_fill_st();
    dcurve c;
    c.ps = {(double)edge->e.curve.ps.x, (double)edge->e.curve.ps.y};
    c.pe = {(double)edge->e.curve.pe.x, (double)edge->e.curve.pe.y};
    c.pc = {(double)edge->e.curve.pc.x, (double)edge->e.curve.pc.y};
    c.flags = 0;
    int cw = MAT_CURVE_GET_CW(edge->e.curve.flags);
    if (reverse) {
        const dpt t = c.ps;
        c.ps = c.pe;
        c.pe = t;
        cw = !cw;
    }
    MAT_CURVE_SET_CW(c.flags, cw);
    double r = 0.0;
    TOV_TRY(mat__trans_dcurve_round(&c, &r));
    if (near_pt(&c.ps, &c.pe)) {
        c.ps = {c.pc.x, c.pc.y + r};
        c.pe = c.ps;
    }
    const double dxs = c.ps.x - c.pc.x, dys = c.ps.y - c.pc.y;
    const double dxe = c.pe.x - c.pc.x, dye = c.pe.y - c.pc.y;
    TOV_CHECK((dxs != 0. || dys != 0.) && (dxe != 0. || dye != 0.),
              "(dxs != 0. || dys != 0.) && (dxe != 0. || dye != 0.)", ERR_ARG);
    /* An end just beside the vertical through the centre: the centre moves
     * along the chord's bisector under it, so that the arc's top or bottom
     * falls on that end instead of a sliver beside it. */
    const double chord_dy = c.pe.y - c.ps.y;
    if (fabs(chord_dy) >= EPS) {
        const dpt *snap = nullptr;
        if (fabs(dxs) >= EPS && fabs(dxs) < 50.0)
            snap = &c.ps;
        else if (fabs(dxe) >= EPS && fabs(dxe) < 50.0)
            snap = &c.pe;
        if (snap != nullptr) {
            const double x = snap->x;
            c.pc.y = c.pc.y - (c.pc.x - x) * (c.ps.x - c.pe.x) / chord_dy;
            c.pc.x = x;
            r = fabs(snap->y - c.pc.y);
        }
    }

    int index = -1;
    local_edge *e = nullptr;
    TOV_TRY(new_edge(&st->pool, MAT_CONT_TYPE_CURVE, mark, &index, &e));
    e->curve = c;
    TOV_TRY(mat__trans_dcurve_limits(&c, r, &e->limits));
    const double a_start = atan2(c.ps.y - c.pc.y, c.ps.x - c.pc.x);
    const double a_end = atan2(c.pe.y - c.pc.y, c.pe.x - c.pc.x);
    double sweep = a_end - a_start;
    if (fabs(a_end - a_start) <= EPS)
        sweep = cw ? -2.0 * M_PI : 2.0 * M_PI;
    else if (a_start <= a_end && cw)
        sweep -= 2.0 * M_PI;
    else if (a_start > a_end && !cw)
        sweep += 2.0 * M_PI;
    e->cons.curve.r = r;
    e->cons.curve.ang = a_start;
    e->cons.curve.sweep = sweep;
    TOV_TRY(mat__cop_append_edge(g_cont, e, index, 0, &st->pool));

    /* Split at the top and the bottom so that every piece is y-monotone. */
    const dpt top = {c.pc.x, c.pc.y + r}, bottom = {c.pc.x, c.pc.y - r};
    int pieces[3] = {index, -1, -1};
    int tail = -1;
    int st1 = split_at_extreme(g_cont, index, &top, M_PI / 2.0, &tail);
    if (st1 < 0 || st1 > 1)
        return TOV_TRACED(st1);
    pieces[1] = tail;
    int tail2 = -1;
    int st2 = split_at_extreme(g_cont, index, &bottom, -M_PI / 2.0, &tail2);
    if (st2 != 0 && st2 != 1)
        return TOV_TRACED(st2);
    if (st2 == 0 && tail >= 0) {
        st2 = split_at_extreme(g_cont, tail, &bottom, -M_PI / 2.0, &tail2);
        if (st2 != 0 && st2 != 1)
            return TOV_TRACED(st2);
    }
    pieces[2] = tail2;
    for (int k = 0; k < 3; k++)
        if (pieces[k] >= 0)
            TOV_TRY(enter_vertices(vertex_flag, y1, y2, pieces[k]));
    return 0;
}

int mat_fill_add_edge(int mark, const mat_cont_struc *edge, g_cont *g_cont, int reverse, int vertex_flag, double y1,
                      double y2)
{
    TOV_CHECK_PTR(edge, ERR_ARG);
    const int type = MAT_REC_TYPE(edge);
    TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE, "edge->type != edge->type", ERR_ARG);
    if (type == MAT_CONT_TYPE_CURVE) {
        TOV_TRY(add_arc(mark, edge, g_cont, reverse, vertex_flag, y1, y2));
        return 0;
    }
    const dpt ps = {(double)edge->e.seg.ps.x, (double)edge->e.seg.ps.y};
    const dpt pe = {(double)edge->e.seg.pe.x, (double)edge->e.seg.pe.y};
    TOV_TRY(mat_fill_add_seg(mark, &ps, &pe, g_cont, reverse, vertex_flag, y1, y2, nullptr));
    return 0;
}

/* ------------------------------------------------------------------ */
/* copying                                                              */
/* ------------------------------------------------------------------ */

int mat_fill_progress_step(const char *frame, const char *file, int line)
{
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_step_open(frame, 300, 1, file, line, &stop));
    if (stop) {
        tov__com_progress_frame_close(frame, file, line, &stop);
        return MAT_FILL_ERR_STOP;
    }
    return 0;
}

int mat_fill_copy_graph(g_cont *g_cont, const mat_cont_struc *std_cont, int reverse, int append, int mark)
{
    static const char frame[] = "Copying...";
    TOV_CHECK_PTR(g_cont, ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(std_cont), "((unsigned int)(std_cont) > 1000)", ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(std_cont) || mat_cont_is_poly(std_cont), "type != type", ERR_ARG);
    int nrec = 0;
    if (mat_cont_is_cont(std_cont)) {
        nrec = std_cont[0].e.hdr.nrec;
        TOV_CHECK(nrec >= 2 && nrec <= std_cont[0].e.hdr.nalloc, "nrec >= 2 && nrec <= nalloc", ERR_ARG);
    } else {
        const int nedge = std_cont[0].e.poly.nedge;
        TOV_CHECK(nedge >= 0 && (long long)nedge + 2 <= std_cont[0].e.poly.nalloc, "nedge + 2 <= nalloc", ERR_ARG);
        nrec = nedge + 2;
    }
    mat_fill_state *st = mat_fill_st();
    if (!append)
        TOV_TRY(mat__cop_clear_graph(g_cont, &st->pool));
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_frame_open(frame, nrec, __FILE__, __LINE__, &stop));
    for (int k = 0; k < nrec; k++) {
        if (k > 0 && k % 300 == 0) {
            const int s = mat_fill_progress_step(frame, __FILE__, __LINE__);
            if (s != 0)
                return s;
        }
        const mat_cont_struc *rec = &std_cont[reverse == 1 ? nrec - 1 - k : k];
        const int type = MAT_REC_TYPE(rec);
        if (type != MAT_CONT_TYPE_SEG && type != MAT_CONT_TYPE_CURVE)
            continue;
        const int s = mat_fill_add_edge(mark, rec, g_cont, reverse == 1, 0, 0.0, 0.0);
        if (s != 0) {
            status_check(__FILE__, __LINE__);
            tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop);
            return s;
        }
    }
    TOV_TRY(tov__com_progress_frame_close(frame, __FILE__, __LINE__, &stop));
    return 0;
}

/* ------------------------------------------------------------------ */
/* scan crossings                                                       */
/* ------------------------------------------------------------------ */

/* The scan's y, its x range and whether it runs left. */
struct scan_line {
    double y, x0, x1, start;
    int left;
};

static scan_line scan_of(const dseg *seg)
{
    scan_line s;
    s.y = seg->ps.y;
    s.x0 = fmin(seg->ps.x, seg->pe.x);
    s.x1 = fmax(seg->ps.x, seg->pe.x);
    s.start = seg->ps.x;
    s.left = seg->pe.x < seg->ps.x;
    return s;
}

static int box_misses(const local_edge *e, const scan_line *s)
{
    return e->limits.y_min > s->y + EPS || e->limits.y_max < s->y - EPS || e->limits.x_max < s->x0 - EPS ||
           e->limits.x_min > s->x1 + EPS;
}

static void record(fill_crossing *points, int *num_points_p, int *total_int_p, double x, double y, int edge_index,
                   int is_vertex, int counts)
{
    if (points != nullptr) {
        fill_crossing *c = &points[*num_points_p];
        c->x = x;
        c->y = y;
        c->edge = edge_index;
        c->is_vertex = is_vertex;
    }
    (*num_points_p)++;
    if (counts)
        (*total_int_p)++;
}

int mat_fill_scan_seg(fill_crossing *points, int *num_points_p, const local_edge *edge, const dseg *seg,
                      int edge_index, int *total_int_p)
{
    TOV_CHECK(TOV_PTR_OK(num_points_p) && TOV_PTR_OK(edge) && TOV_PTR_OK(seg) && TOV_PTR_OK(total_int_p),
              "((unsigned int)(num_points) > 1000) && ((unsigned int)(edge) > 1000) && "
              "((unsigned int)(seg) > 1000) && ((unsigned int)(total_int) > 1000)",
              ERR_ARG);
    const scan_line s = scan_of(seg);
    if (box_misses(edge, &s))
        return 0;
    const dpt ps = edge->curve.ps, pe = edge->curve.pe;
    const double y_low = fmin(ps.y, pe.y);
    switch (mat_cop_ornt(edge)) {
    case MAT_COP_ORNT_VERTICAL: {
        const int is_vertex = fabs(s.y - ps.y) <= EPS || fabs(s.y - pe.y) <= EPS;
        record(points, num_points_p, total_int_p, ps.x, s.y, edge_index, is_vertex, s.y > y_low + EPS);
        return 0;
    }
    case MAT_COP_ORNT_HORIZONTAL: {
        if (fabs(s.y - ps.y) > EPS)
            return 0;
        /* The end towards the scan's start; an end behind the start (the
         * scan begins on the edge) is no crossing ahead of it. */
        const double x = s.left ? fmax(ps.x, pe.x) : fmin(ps.x, pe.x);
        if (x < s.x0 - EPS || x > s.x1 + EPS)
            return 0;
        record(points, num_points_p, total_int_p, x, s.y, edge_index, 1, 0);
        return 0;
    }
    default: {
        double x;
        int is_vertex = 1;
        if (fabs(s.y - ps.y) <= EPS)
            x = ps.x;
        else if (fabs(s.y - pe.y) <= EPS)
            x = pe.x;
        else {
            x = ps.x + (s.y - ps.y) / edge->cons.seg.slope;
            is_vertex = 0;
        }
        if (x < s.x0 - EPS || x > s.x1 + EPS)
            return 0;
        record(points, num_points_p, total_int_p, x, s.y, edge_index, is_vertex, s.y > y_low + EPS);
        return 0;
    }
    }
}

int mat_fill_scan_arc(const local_edge *edge, const dseg *seg, int edge_index, fill_crossing *points,
                      int *num_points_p, int *total_int_p)
{
    TOV_CHECK(TOV_PTR_OK(num_points_p) && TOV_PTR_OK(edge) && TOV_PTR_OK(seg) && TOV_PTR_OK(total_int_p),
              "((unsigned int)(num_points) > 1000) && ((unsigned int)(edge) > 1000) && "
              "((unsigned int)(seg) > 1000) && ((unsigned int)(total_int) > 1000)",
              ERR_ARG);
    const scan_line s = scan_of(seg);
    if (box_misses(edge, &s))
        return 0;
    const dcurve *c = &edge->curve;
    double x = 0.0;
    int is_vertex = 0;
    if (fabs(s.y - c->ps.y) <= EPS) {
        x = c->ps.x;
        is_vertex = 1;
    } else if (fabs(s.y - c->pe.y) <= EPS) {
        x = c->pe.x;
        is_vertex = 1;
    }
    if (is_vertex) {
        if (s.left ? x > s.start + EPS : x < s.start - EPS)
            return 0;
    } else {
        /* The scan's line and the arc's circle: at most two points, of
         * which a y-monotone arc holds at most one. */
        const double r = edge->cons.curve.r, dy = s.y - c->pc.y;
        if (fabs(dy) > r)
            return 0;
        const double h = sqrt(r * r - dy * dy);
        const double xs[2] = {c->pc.x - h, c->pc.x + h};
        int np1 = 0;
        for (int k = 0; k < (h > 0.0 ? 2 : 1); k++) {
            if (xs[k] < s.x0 - EPS || xs[k] > s.x1 + EPS)
                continue;
            const dpt p = {xs[k], s.y};
            int code = 0;
            TOV_TRY(mat__query_dpt_in_dcurve(&p, c, &code));
            if (code == 0)
                continue;
            np1++;
            x = xs[k];
        }
        if (np1 == 0)
            return 0;
        MAT_FILL_QUIET_CHECK(np1 == 1, "np1 == 0 || np1 == 1 && ( (point.y)-(y) <= 0.000001 && (point.y)-(y) >= -0.000001 )",
                             ERR_ARG);
    }
    MAT_FILL_QUIET_CHECK(is_vertex || fabs(s.y - edge->limits.y_max) > EPS, "is_vertex", ERR_ARG);
    int counts = 1;
    if (fabs(s.y - edge->limits.y_min) <= EPS)
        counts = 0;
    else if (is_vertex && fabs(x - c->pc.x) <= EPS && s.y < c->pc.y)
        counts = 0;
    record(points, num_points_p, total_int_p, x, s.y, edge_index, is_vertex, counts);
    return 0;
}
