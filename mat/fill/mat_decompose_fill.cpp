/*
 * mat_decompose_fill.cpp -- the fill-line engine of the decomposition.
 *
 * One island is loaded into an edge graph of its own (the boolean engine's
 * records and kit, a private pool), every collected vertex shoots
 * horizontal rays to the nearest boundary edge it crosses from inside the
 * material, each such cut becomes a pair of opposite edges (optionally with
 * round strokes laid along it), and the faces of the cut graph are traced
 * into pieces by turning at every vertex by a fixed rule.  The outlines of
 * the strokes follow as further pieces.
 *
 * Without the flag every vertex of the island and its holes is a cut
 * origin; with it only the two x-extreme vertices of every hole, cutting
 * away from the hole (leftwards from its leftmost, rightwards from its
 * rightmost vertex).
 */
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop_chain.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/fill/mat_decompose_int.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

#define ERR_ARG MAT_DEC_ERR_ARG
#define ERR_MEM MAT_DEC_ERR_MEM
#define EPS MAT_COP_EPS
#define TURN_EPS 1e-5

#define VP_STEP 3000
#define POINTS_STEP 100

/* Bits of a critical point that this engine writes: the point belongs to a
 * cut edge (one way), and two bits it clears. */
#define CP_ONE_WAY 0x10
#define CP_BIT5 0x20
#define CP_BIT6 0x40

/* An internal check of the geometry: written without the log's standard
 * output copy, 920001. */
#define QUIET_CHECK(cond, text)                                \
    do {                                                       \
        if (!(cond)) {                                         \
            tov__log_disable_stdout();                         \
            tov__log_assert_quiet((text), __FILE__, __LINE__); \
            tov__log_enable_stdout();                          \
            return ERR_ARG;                                    \
        }                                                      \
    } while (0)

namespace {

/* One hit of a ray with a boundary edge. */
struct ray_hit {
    double x, y;
    int32_t edge;
    int8_t is_vertex;
};

/* Everything one engine call owns; released by fe_release on every exit. */
struct fe_state {
    g_cont g;
    local_edges_store store;
    local_edges_control pool;

    /* cut origins, with the side byte of the flag mode */
    dpt *vp_array;
    unsigned char *vp_side;
    int vp_array_num, vp_alloc;
    /* exact-equality hash over vp (open addressing, at most half full) */
    int *vh_slots;
    int vh_size;

    /* hits of one ray */
    ray_hit *points;
    int num_alloc_points;

    crit_point *cp_array;
    int cp_array_num, cp_alloc;
    crit_edge *ce_array;
    int ce_array_num, ce_alloc;
    cp_control cps;
    ce_control ces;

    ind_list hits;
    fill_lines lines;
    fill_setup fs;

    char flag;
    int type;
    int thin_limit;
    const dec_setup *setup;

    /* the polygon being loaded: its x extremes and the two marks */
    double poly_x_min, poly_x_max;
    int taken_max, taken_min;
};

local_edge *edge_at(fe_state *st, int index) { return &(*st->pool.local_edges)[index]; }

/* Memory statuses of the stroke list become the decomposition's. */
int mem_status(int status) { return status == MAT_FILL_ERR_MEM ? ERR_MEM : status; }

void fe_release(fe_state *st)
{
    if (st->g.index_id >= 0)
        tov__2d_delete(st->g.index_id);
    st->g.index_id = -1;
    mat_cop_pool_release(&st->pool);
    TOV_FREE_SOME(st->vp_array);
    TOV_FREE_SOME(st->vp_side);
    TOV_FREE_SOME(st->vh_slots);
    TOV_FREE_SOME(st->points);
    TOV_FREE_SOME(st->cp_array);
    TOV_FREE_SOME(st->ce_array);
    if (st->hits.magic != 0)
        tov__sort_ind_list_destruct(&st->hits);
    if (st->lines.magic == FILL_LINES_MAGIC)
        mat__fill_destruct(&st->lines);
}

int fe_prepare(fe_state *st, char flag, int type, const dec_setup *setup)
{
    memset(st, 0, sizeof *st);
    mat_cop_graph_init(&st->g);
    mat_cop_pool_wire(&st->store, &st->pool);
    st->flag = flag;
    st->type = type;
    st->setup = setup;
    st->thin_limit = mat_decompose_thin_limit(setup);
    st->cps.num = &st->cp_array_num;
    st->cps.alloc = &st->cp_alloc;
    st->cps.cp_array = &st->cp_array;
    st->ces.num = &st->ce_array_num;
    st->ces.alloc = &st->ce_alloc;
    st->ces.ce_array = &st->ce_array;
    TOV_TRY(tov__sort_ind_list_construct(&st->hits, 1000, 1000));
    TOV_TRY(mem_status(mat__fill_construct(&st->lines, 1000)));
    TOV_TRY(mat__fill_default_setup(&st->fs, 0));
    st->fs.overlap = setup->stroke_size;
    st->fs.min_round = setup->stroke_size;
    const long long first = POINTS_STEP * (long long)sizeof(ray_hit);
    st->points = (ray_hit *)TOV_MALLOC(first);
    TOV_CHECK(TOV_PTR_OK(st->points), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    st->num_alloc_points = POINTS_STEP;
    if (setup->use_index & 0xFF) {
        int id = -1;
        TOV_TRY(tov__2d_create(nullptr, 0, nullptr, &id));
        st->g.index_id = id;
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* vertices                                                             */
/* ------------------------------------------------------------------ */

unsigned hash_dpt(const dpt *p)
{
    uint64_t bx = 0, by = 0;
    const double x = p->x + 0.0, y = p->y + 0.0; /* -0 and +0 alike */
    memcpy(&bx, &x, sizeof bx);
    memcpy(&by, &y, sizeof by);
    const uint64_t h = bx * 0x9E3779B97F4A7C15ULL ^ (by + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
    return (unsigned)(h ^ (h >> 31));
}

/* Index of a point of vp exactly equal to p, or -1. */
int vp_find(const fe_state *st, const dpt *p)
{
    if (st->vh_size == 0)
        return -1;
    const unsigned mask = (unsigned)st->vh_size - 1;
    for (unsigned k = hash_dpt(p) & mask; st->vh_slots[k] >= 0; k = (k + 1) & mask) {
        const dpt *q = &st->vp_array[st->vh_slots[k]];
        if (q->x == p->x && q->y == p->y)
            return st->vh_slots[k];
    }
    return -1;
}

void vh_put(fe_state *st, int index)
{
    const unsigned mask = (unsigned)st->vh_size - 1;
    unsigned k = hash_dpt(&st->vp_array[index]) & mask;
    while (st->vh_slots[k] >= 0)
        k = (k + 1) & mask;
    st->vh_slots[k] = index;
}

int vp_append(fe_state *st, const dpt *p, int side)
{
    if (st->vp_array_num >= st->vp_alloc) {
        const long long want = (long long)st->vp_alloc + VP_STEP;
        void *a = want * (long long)sizeof(dpt) <= 0x7fffffffLL
                      ? TOV_REALLOC(st->vp_array, want * (long long)sizeof(dpt))
                      : nullptr;
        TOV_CHECK(TOV_PTR_OK(a), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        st->vp_array = (dpt *)a;
        void *b = TOV_REALLOC(st->vp_side, want);
        TOV_CHECK(TOV_PTR_OK(b), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        st->vp_side = (unsigned char *)b;
        st->vp_alloc = (int)want;
    }
    if ((long long)(st->vp_array_num + 1) * 2 > st->vh_size) {
        long long n = st->vh_size > 0 ? (long long)st->vh_size * 2 : 4096;
        while ((long long)(st->vp_array_num + 1) * 2 > n)
            n *= 2;
        TOV_CHECK(n * (long long)sizeof(int) <= 0x7fffffffLL, "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        int *slots = (int *)TOV_MALLOC(n * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(slots), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        TOV_FREE_SOME(st->vh_slots);
        st->vh_slots = slots;
        st->vh_size = (int)n;
        for (long long k = 0; k < n; k++)
            slots[k] = -1;
        for (int i = 0; i < st->vp_array_num; i++)
            vh_put(st, i);
    }
    st->vp_array[st->vp_array_num] = *p;
    st->vp_side[st->vp_array_num] = (unsigned char)side;
    vh_put(st, st->vp_array_num);
    st->vp_array_num++;
    return 0;
}

} // namespace

/* The ends of edge `index` as cut origins: every new one without the flag;
 * with it only the first of its polygon near the polygon's x_max (side 1)
 * or, failing that, near its x_min (side 0), a vertical segment being split
 * at its middle to give the origin. */
static int mat_decompose_add_vertex(fe_state *st, int index)
{
    const local_edge e0 = *edge_at(st, index);
    const bool seg = e0.type == MAT_CONT_TYPE_SEG;
    if (st->flag && seg && mat_cop_ornt(&e0) == MAT_COP_ORNT_HORIZONTAL)
        return 0;
    const dpt ends[2] = {e0.curve.ps, e0.curve.pe};
    for (const dpt &end : ends) {
        dpt p = end;
        int side = 0;
        if (st->flag) {
            if (!st->taken_max && fabs(p.x - st->poly_x_max) <= 1.0)
                side = 1;
            else if (!st->taken_min && fabs(p.x - st->poly_x_min) <= 1.0)
                side = 0;
            else
                continue;
            if (seg && mat_cop_ornt(&e0) == MAT_COP_ORNT_VERTICAL)
                p.y = (e0.curve.ps.y + e0.curve.pe.y) / 2.0;
        }
        if (vp_find(st, &p) >= 0)
            continue;
        if (st->flag) {
            if (side == 1)
                st->taken_max = 1;
            else
                st->taken_min = 1;
            if (seg && mat_cop_ornt(&e0) == MAT_COP_ORNT_VERTICAL) {
                dpt q = p;
                int new_edges[10], num_new = 0;
                TOV_TRY(mat__cop_split_edge(&st->g, index, &q, 10.0, &st->pool, new_edges, &num_new));
            }
        }
        TOV_TRY(vp_append(st, &p, side));
        if (st->flag && seg && mat_cop_ornt(&e0) == MAT_COP_ORNT_VERTICAL)
            break; /* the edge was split: its other end belongs to the new piece */
    }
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

/* A fresh pool record of the given type and boundary value. */
static int new_edge(fe_state *st, int type, int bve, int *index_p)
{
    TOV_TRY(mat__cop_alloc_local_edge(index_p, &st->pool));
    local_edge *e = edge_at(st, *index_p);
    const int32_t next = e->next, prev = e->prev, next_touched = e->next_touched;
    memset(e, 0, sizeof *e);
    e->next = next;
    e->prev = prev;
    e->next_touched = next_touched;
    e->type = (int16_t)type;
    mat_cop_set_bvs(e, MAT_COP_BV_UNSET);
    mat_cop_set_bve(e, bve);
    return 0;
}

/* Appends the segment ps -> pe with boundary value bve; with collect its
 * ends become cut origins. */
static int mat_decompose_add_seg(fe_state *st, const dpt *ps, const dpt *pe, int bve, bool collect)
{
    int index = -1;
    TOV_TRY(new_edge(st, MAT_CONT_TYPE_SEG, bve, &index));
    local_edge *e = edge_at(st, index);
    e->curve.ps = *ps;
    e->curve.pe = *pe;
    seg_values(e);
    TOV_TRY(mat__cop_append_edge(&st->g, e, index, 0, &st->pool));
    if (collect)
        TOV_TRY(mat_decompose_add_vertex(st, index));
    return 0;
}

/* Normalises an angle into (-pi, pi]. */
static double norm_angle(double a)
{
    while (a > M_PI)
        a -= 2.0 * M_PI;
    while (a <= -M_PI)
        a += 2.0 * M_PI;
    return a;
}

/* Appends an arc record, re-centred, split at its quadrant points so that
 * every piece lies within one quadrant; with collect the pieces' ends
 * become cut origins. */
static int mat_decompose_add_arc(fe_state *st, const mat_cont_struc *rec, bool collect)
{
    dcurve c;
    c.ps = {(double)rec->e.curve.ps.x, (double)rec->e.curve.ps.y};
    c.pe = {(double)rec->e.curve.pe.x, (double)rec->e.curve.pe.y};
    c.pc = {(double)rec->e.curve.pc.x, (double)rec->e.curve.pc.y};
    c.flags = 0;
    const int cw = MAT_CURVE_GET_CW(rec->e.curve.flags);
    MAT_CURVE_SET_CW(c.flags, cw);
    double r = 0.0;
    TOV_TRY(mat__trans_dcurve_round(&c, &r));
    dlimits lim;
    double ang = 0.0, sweep = 0.0;
    const bool full = fabs(c.ps.x - c.pe.x) <= EPS && fabs(c.ps.y - c.pe.y) <= EPS;
    if (full) {
        /* A full circle starts at its top. */
        c.ps = {c.pc.x, c.pc.y + r};
        c.pe = c.ps;
        ang = M_PI / 2.0;
        sweep = cw ? -2.0 * M_PI : 2.0 * M_PI;
        TOV_TRY(mat__trans_dcurve_limits(&c, r, &lim));
    } else {
        double dxs = c.ps.x - c.pc.x, dys = c.ps.y - c.pc.y;
        double dxe = c.pe.x - c.pc.x, dye = c.pe.y - c.pc.y;
        TOV_CHECK((dxs != 0. || dys != 0.) && (dxe != 0. || dye != 0.),
                  "(dxs != 0. || dys != 0.) && (dxe != 0. || dye != 0.)", ERR_ARG);
        TOV_TRY(mat__trans_dcurve_limits(&c, r, &lim));
        /* An end just beside the vertical through the centre: the centre
         * moves along the chord's bisector under that end, so that the
         * arc's extreme falls on the vertex instead of a sliver beside it. */
        const bool ns = fabs(dxs) >= EPS && fabs(dxs) <= 50.0, ne = fabs(dxe) >= EPS && fabs(dxe) <= 50.0;
        const double chord_dy = c.pe.y - c.ps.y;
        if ((ns || ne) && fabs(chord_dy) > EPS) {
            const dpt *snap = ns && (!ne || fabs(dxs) <= fabs(dxe)) ? &c.ps : &c.pe;
            const double x = snap->x;
            /* The bisector: points equidistant from ps and pe. */
            const double mx = (c.ps.x + c.pe.x) / 2.0, my = (c.ps.y + c.pe.y) / 2.0;
            const double chord_dx = c.pe.x - c.ps.x;
            c.pc.y = my - (x - mx) * chord_dx / chord_dy;
            c.pc.x = x;
            r = fabs(snap->y - c.pc.y);
            TOV_TRY(mat__trans_dcurve_limits(&c, r, &lim));
            if (fabs(lim.x_min - st->poly_x_min) <= 1.0 || fabs(lim.x_max - st->poly_x_max) <= 1.0) {
                TOV_TRY(mat__trans_dcurve_round(&c, &r));
                TOV_TRY(mat__trans_dcurve_limits(&c, r, &lim));
            }
        }
        dxs = c.ps.x - c.pc.x;
        dys = c.ps.y - c.pc.y;
        dxe = c.pe.x - c.pc.x;
        dye = c.pe.y - c.pc.y;
        TOV_CHECK((dxs != 0. || dys != 0.) && (dxe != 0. || dye != 0.),
                  "(dxs != 0. || dys != 0.) && (dxe != 0. || dye != 0.)", ERR_ARG);
        ang = atan2(dys, dxs);
        sweep = atan2(dye, dxe) - ang;
        if (cw && sweep > 0.0)
            sweep -= 2.0 * M_PI;
        else if (!cw && sweep < 0.0)
            sweep += 2.0 * M_PI;
    }
    if (fabs((double)mat_round(lim.x_min) - st->poly_x_min) <= 1.0)
        st->poly_x_min = lim.x_min;
    if (fabs((double)mat_round(lim.x_max) - st->poly_x_max) <= 1.0)
        st->poly_x_max = lim.x_max;

    int index = -1;
    TOV_TRY(new_edge(st, MAT_CONT_TYPE_CURVE, MAT_COP_BV_UNSET, &index));
    local_edge *e = edge_at(st, index);
    e->curve = c;
    e->limits = lim;
    e->cons.curve.r = r;
    e->cons.curve.ang = ang;
    e->cons.curve.sweep = sweep;
    TOV_TRY(mat__cop_append_edge(&st->g, e, index, 0, &st->pool));

    /* The quadrant points passed, in the arc's direction. */
    const double step = sweep > 0 ? M_PI / 2.0 : -M_PI / 2.0;
    double q = sweep > 0 ? ceil(ang / (M_PI / 2.0)) * (M_PI / 2.0) : floor(ang / (M_PI / 2.0)) * (M_PI / 2.0);
    int piece = index;
    for (int n = 0; n < 8; n++, q += step) {
        const double from_start = fabs(q - ang) * r, to_end = fabs(ang + sweep - q) * r;
        if (sweep > 0 ? q >= ang + sweep : q <= ang + sweep)
            break;
        if (from_start <= 1.0 || to_end <= 1.0)
            continue;
        dpt p = {c.pc.x + r * cos(q), c.pc.y + r * sin(q)};
        int new_edges[10], num_new = 0;
        TOV_TRY(mat__cop_split_edge(&st->g, piece, &p, norm_angle(q), &st->pool, new_edges, &num_new));
        if (num_new == 1) {
            if (collect)
                TOV_TRY(mat_decompose_add_vertex(st, piece));
            piece = new_edges[0];
        }
    }
    if (collect)
        TOV_TRY(mat_decompose_add_vertex(st, piece));
    return 0;
}

/* One edge record of the island: a flat, short arc as a segment. */
static int mat_decompose_add_edge(fe_state *st, const mat_cont_struc *rec, bool collect)
{
    const int type = MAT_REC_TYPE(rec);
    TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE, "type != type", ERR_ARG);
    if (type == MAT_CONT_TYPE_CURVE) {
        const mat_curve *a = &rec->e.curve;
        const double r = hypot((double)a->ps.x - a->pc.x, (double)a->ps.y - a->pc.y);
        const bool same = a->ps.x == a->pe.x && a->ps.y == a->pe.y;
        double sweep = 2.0 * M_PI;
        if (!same && r > 0.0) {
            const double as = atan2((double)a->ps.y - a->pc.y, (double)a->ps.x - a->pc.x);
            const double ae = atan2((double)a->pe.y - a->pc.y, (double)a->pe.x - a->pc.x);
            sweep = ae - as;
            if (MAT_CURVE_GET_CW(a->flags) && sweep > 0.0)
                sweep -= 2.0 * M_PI;
            else if (!MAT_CURVE_GET_CW(a->flags) && sweep < 0.0)
                sweep += 2.0 * M_PI;
        }
        if (!(fabs(sweep) < M_PI / 4.0 && (1.0 - cos(fabs(sweep) / 2.0)) * r <= 1.0))
            return mat_decompose_add_arc(st, rec, collect);
    }
    const dpt ps = {(double)rec->e.seg.ps.x, (double)rec->e.seg.ps.y};
    const dpt pe = {(double)rec->e.seg.pe.x, (double)rec->e.seg.pe.y};
    return mat_decompose_add_seg(st, &ps, &pe, MAT_COP_BV_UNSET, collect);
}

/* Every polygon of the island, islands and holes, into the graph. */
static int mat_decompose_load_graph(fe_state *st, const mat_cont_struc *island)
{
    TOV_TRY(mat__cop_clear_graph(&st->g, &st->pool));
    int index = 0;
    for (;;) {
        mat_cont_struc *poly = nullptr;
        TOV_TRY(mat__cont_get_next_poly(island, &index, &poly));
        if (poly == nullptr)
            break;
        const int n = poly[0].e.poly.nedge;
        st->taken_max = st->taken_min = st->flag && MAT_POLY_GET_ISLAND(poly) ? 1 : 0;
        st->poly_x_min = poly[1].e.lim.limits.x_min;
        st->poly_x_max = poly[1].e.lim.limits.x_max;
        for (int k = 0; k < n; k++)
            TOV_TRY(mat_decompose_add_edge(st, &poly[2 + k], !(st->taken_max && st->taken_min)));
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* cuts                                                                 */
/* ------------------------------------------------------------------ */

namespace {
/* A ray from v to far_x, its x range and direction. */
struct ray {
    dpt v;
    double far_x, x_lo, x_hi;
    bool left;
};
} // namespace

static int add_hit(fe_state *st, int *num_points, double x, double y, int edge, int is_vertex)
{
    QUIET_CHECK(*num_points <= st->num_alloc_points, "num_points == num_alloc_points");
    if (*num_points == st->num_alloc_points) {
        const long long want = (long long)st->num_alloc_points + POINTS_STEP;
        void *b = want * (long long)sizeof(ray_hit) <= 0x7fffffffLL
                      ? TOV_REALLOC(st->points, want * (long long)sizeof(ray_hit))
                      : nullptr;
        TOV_CHECK(TOV_PTR_OK(b), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        st->points = (ray_hit *)b;
        st->num_alloc_points = (int)want;
    }
    ray_hit *h = &st->points[(*num_points)++];
    h->x = x;
    h->y = y;
    h->edge = edge;
    h->is_vertex = (int8_t)is_vertex;
    return 0;
}

static bool on_ray(const ray *r, double x) { return x >= r->x_lo - EPS && x <= r->x_hi + EPS; }

/* The hit of the ray with a segment that does not end at its origin. */
static int mat_decompose_ray_seg(fe_state *st, const ray *r, int index, int *num_points, int *total_int)
{
    const local_edge *e = edge_at(st, index);
    const double y = r->v.y;
    const dlimits *l = &e->limits;
    const int ornt = mat_cop_ornt(e);
    if (ornt == MAT_COP_ORNT_HORIZONTAL) {
        if (fabs(l->y_max - y) > EPS)
            return 0;
        /* The end nearer the origin, or the origin itself when the edge
         * reaches past it; never a crossing. */
        const double x = r->left ? fmin(l->x_max, r->v.x) : fmax(l->x_min, r->v.x);
        if (!on_ray(r, x))
            return 0;
        const double small_x = r->left ? r->far_x : r->v.x;
        const int is_vertex = !(small_x > l->x_min && small_x < l->x_max);
        return add_hit(st, num_points, x, y, index, is_vertex);
    }
    double x;
    if (ornt == MAT_COP_ORNT_VERTICAL)
        x = e->curve.ps.x;
    else if (fabs(y - e->curve.ps.y) <= EPS)
        x = e->curve.ps.x;
    else if (fabs(y - e->curve.pe.y) <= EPS)
        x = e->curve.pe.x;
    else
        x = (y - e->cons.seg.intercept) / e->cons.seg.slope;
    if (!on_ray(r, x))
        return 0; /* withdrawn with its crossing */
    const int is_vertex = fabs(y - l->y_min) <= EPS || fabs(y - l->y_max) <= EPS;
    if (y > l->y_min + EPS)
        (*total_int)++;
    return add_hit(st, num_points, x, y, index, is_vertex);
}

/* The hit of the ray with an arc (within one quadrant) that does not end
 * at its origin. */
static int mat_decompose_ray_arc(fe_state *st, const ray *r, int index, int *num_points, int *total_int)
{
    const local_edge *e = edge_at(st, index);
    const dcurve *c = &e->curve;
    const double y = r->v.y;
    dpt hit;
    int is_vertex = 0;
    if (fabs(y - c->ps.y) <= EPS) {
        hit = c->ps;
        is_vertex = 1;
    } else if (fabs(y - c->pe.y) <= EPS) {
        hit = c->pe;
        is_vertex = 1;
    } else {
        const double rad = e->cons.curve.r, dy = y - c->pc.y;
        if (fabs(dy) > rad)
            return 0;
        const double h = sqrt(rad * rad - dy * dy);
        const double xs[2] = {c->pc.x - h, c->pc.x + h};
        const int npoints = h > 0.0 ? 2 : 1;
        QUIET_CHECK(npoints <= 2, "npoints <= 2");
        int np1 = 0;
        for (int k = 0; k < npoints; k++) {
            const dpt p = {xs[k], y};
            int code = 0;
            TOV_TRY(mat__query_dpt_in_dcurve(&p, c, &code));
            if (code == 0)
                continue;
            np1++;
            hit = p;
        }
        if (np1 == 0)
            return 0;
        QUIET_CHECK(np1 == 1, "np1 == 0 || np1 == 1 && ( (point.y)-(y) <= 0.000001 && (point.y)-(y) >= -0.000001 )");
    }
    /* An end at the ray's height on the far side of the origin is no hit:
     * the arc, monotone in y, meets the ray's line nowhere else. */
    if (!on_ray(r, hit.x))
        return 0;
    if (hit.y > e->limits.y_min + EPS)
        (*total_int)++;
    return add_hit(st, num_points, hit.x, y, index, is_vertex);
}

/* The nearest boundary hit of one ray when it starts inside the material
 * (an odd count of crossings); *found_p 0 otherwise. */
static int shoot(fe_state *st, const dpt *v, bool left, ray_hit *hit, int *found_p)
{
    *found_p = 0;
    ray r;
    r.v = *v;
    r.left = left;
    r.far_x = left ? st->g.limits.x_min - 100.0 : st->g.limits.x_max + 100.0;
    r.x_lo = left ? r.far_x : v->x;
    r.x_hi = left ? v->x : r.far_x;
    local_edge *edges = *st->pool.local_edges;
    const bool indexed = st->g.index_id >= 0;
    int next = -1, k = 0;
    if (indexed) {
        TOV_TRY(tov_2d_find_unordered(st->g.index_id, mat_cop_cell_lo(r.x_lo), mat_cop_cell_lo(v->y - 1.0),
                                      mat_cop_cell_hi(r.x_hi), mat_cop_cell_hi(v->y + 1.0), &st->hits));
    } else {
        next = st->g.first;
    }
    int num_points = 0, total_int = 0;
    for (;;) {
        int i;
        if (indexed) {
            if (k >= st->hits.num)
                break;
            i = st->hits.ind[k++];
        } else {
            if (next < 0)
                break;
            i = next;
            next = edges[i].next;
        }
        const local_edge *e = &edges[i];
        if (mat_cop_bve(e) == 0)
            continue;
        if (left ? e->limits.x_min - EPS > v->x : v->x > e->limits.x_max + EPS)
            continue;
        if (v->y < e->limits.y_min - EPS || v->y > e->limits.y_max + EPS)
            continue;
        const dpt ps = e->curve.ps, pe = e->curve.pe;
        const bool at_ps = fabs(ps.x - v->x) <= EPS && fabs(ps.y - v->y) <= EPS;
        const bool at_pe = fabs(pe.x - v->x) <= EPS && fabs(pe.y - v->y) <= EPS;
        if (e->type == MAT_CONT_TYPE_SEG) {
            if (at_ps || at_pe) {
                if (mat_cop_ornt(e) == MAT_COP_ORNT_HORIZONTAL) {
                    const double other = at_ps ? pe.x : ps.x;
                    if (left ? other < v->x : other > v->x)
                        return 0; /* the ray runs along the boundary */
                }
                continue;
            }
            TOV_TRY(mat_decompose_ray_seg(st, &r, i, &num_points, &total_int));
        } else if (e->type == MAT_CONT_TYPE_CURVE) {
            if (at_ps || at_pe)
                continue;
            TOV_TRY(mat_decompose_ray_arc(st, &r, i, &num_points, &total_int));
        } else {
            TOV_CHECK(0, "type != type", ERR_ARG);
        }
        edges = *st->pool.local_edges;
    }
    QUIET_CHECK(total_int <= num_points, "total_int <= num_points");
    if ((total_int & 1) == 0)
        return 0;
    int best = -1;
    for (int j = 0; j < num_points; j++) {
        const ray_hit *c = &st->points[j];
        if (best < 0) {
            best = j;
            continue;
        }
        const ray_hit *b = &st->points[best];
        /* Nearest to v; equal places by the lower edge index, so that the
         * answer does not hang on the order of the index's hits. */
        if ((left ? c->x > b->x : c->x < b->x) || (c->x == b->x && c->edge < b->edge))
            best = j;
    }
    if (best < 0)
        return 0;
    *hit = st->points[best];
    *found_p = 1;
    return 0;
}

/* *is_already 1 when a cut edge joins the two points (1 unit) either way. */
static int mat_decompose_cut_exists(fe_state *st, double x1, double y1, double x2, double y2, int *is_already)
{
    *is_already = 0;
    local_edge *edges = *st->pool.local_edges;
    auto test = [&](int i) {
        const local_edge *e = &edges[i];
        if (mat_cop_bve(e) != 0)
            return false;
        const dpt a = e->curve.ps, b = e->curve.pe;
        const bool fwd = fabs(a.x - x1) <= 1 && fabs(a.y - y1) <= 1 && fabs(b.x - x2) <= 1 && fabs(b.y - y2) <= 1;
        const bool back = fabs(a.x - x2) <= 1 && fabs(a.y - y2) <= 1 && fabs(b.x - x1) <= 1 && fabs(b.y - y1) <= 1;
        return fwd || back;
    };
    if (st->g.index_id >= 0) {
        TOV_TRY(tov_2d_find_unordered(st->g.index_id, mat_cop_cell_lo(fmin(x1, x2) - 1), mat_cop_cell_lo(fmin(y1, y2) - 1),
                                      mat_cop_cell_hi(fmax(x1, x2) + 1), mat_cop_cell_hi(fmax(y1, y2) + 1),
                                      &st->hits));
        for (int k = 0; k < st->hits.num; k++)
            if (test(st->hits.ind[k])) {
                *is_already = 1;
                return 0;
            }
        return 0;
    }
    for (int i = st->g.first; i >= 0; i = edges[i].next)
        if (test(i)) {
            *is_already = 1;
            return 0;
        }
    return 0;
}

/* Round strokes along the cut, when a stroke size is set. */
static int lay_strokes(fe_state *st, const dpt *v, const dpt *h)
{
    if (st->setup->stroke_size <= 0)
        return 0;
    const double xs = mat_trunc(v->x), ys = mat_trunc(v->y), xe = mat_trunc(h->x);
    TOV_TRY(mem_status(mat__fill_strip(xs, ys, xe, ys, &st->g, *st->pool.local_edges, &st->fs, &st->lines)));
    return 0;
}

/* The cuts of one origin: leftwards and rightwards (with the flag only
 * away from its hole), each a pair of opposite cut edges. */
static int mat_decompose_cut_vertex(fe_state *st, int nv)
{
    QUIET_CHECK(nv >= 0 && nv < st->vp_array_num, "nv < vp->vp_array_num");
    const dpt v = st->vp_array[nv];
    const int side = st->vp_side[nv];
    ray_hit cuts[2];
    int num_add_points = 0;
    for (int s = 0; s < 2; s++) {
        const bool left = s == 0;
        if (st->flag && (left ? side == 1 : side == 0))
            continue;
        int found = 0;
        TOV_TRY(shoot(st, &v, left, &cuts[num_add_points], &found));
        if (found)
            num_add_points++;
    }
    QUIET_CHECK(num_add_points <= 2, "num_add_points <= 2");
    for (int k = 0; k < num_add_points; k++) {
        const ray_hit c = cuts[k];
        const dpt h = {c.x, c.y};
        if (c.is_vertex) {
            /* Both edges at once, once per pair of points: the ray of the
             * other vertex may find this cut again, or may not. */
            int is_already = 0;
            TOV_TRY(mat_decompose_cut_exists(st, h.x, h.y, v.x, v.y, &is_already));
            if (is_already)
                continue;
            TOV_TRY(mat_decompose_add_seg(st, &h, &v, 0, false));
            TOV_TRY(mat_decompose_add_seg(st, &v, &h, 0, false));
            TOV_TRY(lay_strokes(st, &v, &h));
            continue;
        }
        TOV_TRY(mat_decompose_add_seg(st, &v, &h, 0, false));
        TOV_TRY(mat_decompose_add_seg(st, &h, &v, 0, false));
        const local_edge *e = edge_at(st, c.edge);
        const double angle = e->type == MAT_CONT_TYPE_CURVE ? atan2(h.y - e->curve.pc.y, h.x - e->curve.pc.x) : 10.0;
        dpt q = h;
        int new_edges[10], num_new = 0;
        TOV_TRY(mat__cop_split_edge(&st->g, c.edge, &q, angle, &st->pool, new_edges, &num_new));
        TOV_TRY(lay_strokes(st, &v, &h));
    }
    return 0;
}

static int mat_decompose_cut_all(fe_state *st)
{
    if (st->g.index_id >= 0)
        TOV_TRY(tov__2d_set_find_mode(st->g.index_id, 0));
    for (int k = 0; k < st->vp_array_num; k++)
        TOV_TRY(mat_decompose_cut_vertex(st, k));
    return 0;
}

/* ------------------------------------------------------------------ */
/* critical points                                                      */
/* ------------------------------------------------------------------ */

static int mat_decompose_graph_cps(fe_state *st)
{
    TOV_TRY(mat_cop_reserve_cps(&st->cps, &st->ces, st->g.num));
    local_edge *edges = *st->pool.local_edges;
    for (int i = st->g.first; i >= 0; i = edges[i].next) {
        const int before = st->cp_array_num;
        TOV_TRY(mat__cop_add_edge_cps(&edges[i], i, &st->cps, &st->ces));
        edges = *st->pool.local_edges;
        const int cut = mat_cop_bve(&edges[i]) == 0;
        for (int k = before; k < st->cp_array_num; k++) {
            mat_cop_cp_put(&st->cp_array[k], CP_ONE_WAY, cut);
            mat_cop_cp_put(&st->cp_array[k], CP_BIT5 | CP_BIT6, 0);
        }
    }
    return 0;
}

/* Sorts the points (the kit's order, entry order last), links every edge
 * to its two points and gives each point its group's size as use count.
 * A point within 1e-6 that the order put apart from its group is taken in;
 * a group that stays odd is an internal error. */
static int mat_decompose_group_cps(fe_state *st)
{
    static const mat_cop_order_rules rules = {ERR_ARG, "(ng % 2) == 0", nullptr, 0};
    return mat_cop_order_cps_by(&st->cps, &st->ces, &rules);
}

/* ------------------------------------------------------------------ */
/* tracing                                                              */
/* ------------------------------------------------------------------ */

static bool near_cp(const crit_point *a, const crit_point *b)
{
    return fabs(a->x - b->x) <= EPS && fabs(a->y - b->y) <= EPS;
}

static int bits_equal(const crit_point *p) { return mat_cop_cp_cw(p) == mat_cop_cp_start(p); }

static int rank_of(const crit_point *p)
{
    if (!mat_cop_cp_arc(p))
        return 1;
    return bits_equal(p) ? 2 : 0;
}

static const local_edge *edge_of_cp(fe_state *st, const crit_point *p)
{
    return edge_at(st, st->ce_array[p->edge].local_edge);
}

static void unconnected(int np, const crit_point *p)
{
    char text[200];
    tov__log_disable_stdout();
    tov__log_assert_quiet("cont_np >= 0", __FILE__, __LINE__);
    tov__log_enable_stdout();
    mat_fill_c_format(text, sizeof text, "Unconnected point(%d): (%f %f)", np, p->x, p->y);
    tov__log_write("INTERNAL", "%s", text);
}

/* The turn of candidate c after arriving through q, by the rule of the
 * flag mode (one_way) or the plain one. */
static int turn_of(fe_state *st, const crit_point *q, const crit_point *c, bool one_way, double *d_p)
{
    double d = c->dir - q->dir;
    while (d < 0.0)
        d += 12.0;
    while (d >= 12.0)
        d -= 12.0;
    if (d > 12.0 - TURN_EPS)
        d = 0.0;
    if (fabs(d) <= TURN_EPS) {
        /* The candidate leaves back along the arriving edge. */
        if ((mat_cop_cp_arc(c) && !bits_equal(c)) || (!mat_cop_cp_arc(c) && mat_cop_cp_arc(q) && bits_equal(q))) {
            d = 12.0;
        } else if (!one_way && !mat_cop_cp_arc(q) && !mat_cop_cp_start(q) && !mat_cop_cp_arc(c) &&
                   mat_cop_cp_start(c)) {
            const local_edge *s1 = edge_of_cp(st, q), *s2 = edge_of_cp(st, c);
            QUIET_CHECK(fabs(s1->curve.pe.x - q->x) <= EPS && fabs(s1->curve.pe.y - q->y) <= EPS &&
                            fabs(s2->curve.ps.x - c->x) <= EPS && fabs(s2->curve.ps.y - c->y) <= EPS,
                        "s1 and s2 meet at the vertex");
            const double x1 = s1->curve.ps.x - s1->curve.pe.x, y1 = s1->curve.ps.y - s1->curve.pe.y;
            const double x2 = s2->curve.pe.x - s2->curve.ps.x, y2 = s2->curve.pe.y - s2->curve.ps.y;
            d = x1 * y2 - y1 * x2 > 1e-6 ? 12.0 : 0.0;
        }
    }
    *d_p = d;
    return 0;
}

/* The point at which a loop arriving through point arr goes on: the
 * sharpest right turn among the usable points of its group. */
static int next_cp(fe_state *st, int arr, bool one_way, int *next_p)
{
    const int n = st->cp_array_num;
    const crit_point *cp = st->cp_array;
    const crit_point *q = &cp[arr];
    int best = -1;
    double best_d = 0.0;
    auto consider = [&](int k, bool backward) -> int {
        const crit_point *c = &cp[k];
        if (mat_cop_cp_use(c) < 1)
            return 0;
        if ((c->flags & CP_ONE_WAY) && !mat_cop_cp_start(c))
            return 0;
        if (backward && (c->flags & MAT_COP_CP_BIT3))
            return 0;
        double d = 0.0;
        TOV_TRY(turn_of(st, q, c, one_way, &d));
        if (best < 0 || d > best_d + TURN_EPS) {
            best = k;
            best_d = d;
            return 0;
        }
        if (d < best_d - TURN_EPS)
            return 0;
        const crit_point *b = &cp[best];
        const int rc = rank_of(c), rb = rank_of(b);
        if (rc != rb) {
            if (rc > rb) {
                best = k;
                best_d = d;
            }
            return 0;
        }
        if (mat_cop_cp_arc(c) && mat_cop_cp_arc(b)) {
            const double radc = edge_of_cp(st, c)->cons.curve.r, radb = edge_of_cp(st, b)->cons.curve.r;
            if ((fabs(q->dir - 3.0) <= EPS && radc < radb) || (fabs(q->dir - 9.0) <= EPS && radc > radb)) {
                best = k;
                best_d = d;
            }
        }
        return 0;
    };
    int k = arr == 0 ? n - 1 : arr - 1;
    int seen = 0;
    for (; k != arr && seen < n; k = k == 0 ? n - 1 : k - 1, seen++) {
        if (!near_cp(&cp[k], q))
            break;
        TOV_TRY(consider(k, true));
    }
    const int stop_at = k;
    for (k = arr + 1 == n ? 0 : arr + 1; k != arr && k != stop_at; k = k + 1 == n ? 0 : k + 1) {
        if (!near_cp(&cp[k], q))
            break;
        TOV_TRY(consider(k, false));
    }
    if (best < 0) {
        unconnected(arr, q);
        return ERR_ARG;
    }
    *next_p = best;
    return 0;
}

static int mat_decompose_next_cp(fe_state *st, int arr, int *next_p) { return next_cp(st, arr, false, next_p); }

static int mat_decompose_next_cp_one_way(fe_state *st, int arr, int *next_p)
{
    return next_cp(st, arr, true, next_p);
}

/* Width and height of a polygon's edges' box. */
static void extents(const mat_cont_struc *poly, long long *w, long long *h)
{
    mat_fill_poly_extents(poly, w, h);
}

/* Traces the loop that starts at point np into a new polygon (owned by
 * the caller). */
static int mat_decompose_trace_loop(fe_state *st, int np, mat_cont_struc **poly_p)
{
    *poly_p = nullptr;
    mat_cont_struc *poly = nullptr;
    TOV_TRY(mat__poly_create_fn(300, &poly, __FILE__, __LINE__));
    const double sx = st->cp_array[np].x, sy = st->cp_array[np].y;
    int cur = np, added = 0, status = 0;
    for (long long steps = 0;; steps++) {
        if (steps > st->cp_array_num) {
            tov__log_disable_stdout();
            tov__log_assert_quiet("steps <= cp_array_num", __FILE__, __LINE__);
            tov__log_enable_stdout();
            status = ERR_ARG;
            break;
        }
        int other = -1;
        status = mat__cop_release_cp(cur, &st->cps);
        if (status == 0) {
            mat_cop_cp_set_use(&st->cp_array[cur], 0);
            status = mat__cop_other_cp(cur, &other, &st->cps, &st->ces);
        }
        if (status == 0)
            status = mat__cop_release_cp(other, &st->cps);
        if (status != 0)
            break;
        mat_cop_cp_set_use(&st->cp_array[other], 0);
        const crit_point *a = &st->cp_array[cur], *b = &st->cp_array[other];
        const point pa = {mat_round(a->x), mat_round(a->y)}, pb = {mat_round(b->x), mat_round(b->y)};
        const bool apart = pa.x != pb.x || pa.y != pb.y;
        mat_cont_struc rec;
        memset(&rec, 0, sizeof rec);
        bool add = false;
        if (!mat_cop_cp_arc(a)) {
            if (apart) {
                MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_SEG);
                rec.e.seg.ps = pa;
                rec.e.seg.pe = pb;
                add = true;
            }
        } else {
            const local_edge *le = edge_of_cp(st, a);
            if (apart || fabs(le->cons.curve.sweep) > M_PI) {
                MAT_REC_SET_TYPE(&rec, MAT_CONT_TYPE_CURVE);
                rec.e.curve.ps = pa;
                rec.e.curve.pe = pb;
                rec.e.curve.pc = {mat_round(le->curve.pc.x), mat_round(le->curve.pc.y)};
                /* Leaving from the arc's end runs it backwards. */
                MAT_CURVE_SET_CW(rec.e.curve.flags, bits_equal(a));
                add = true;
            }
        }
        if (add) {
            status = mat__poly_add_edges_round(&poly, &rec, 0, 1, 1);
            if (status != 0)
                break;
            added++;
        }
        if (fabs(b->x - sx) <= EPS && fabs(b->y - sy) <= EPS)
            break;
        int next = -1;
        status = st->flag ? mat_decompose_next_cp_one_way(st, other, &next) : mat_decompose_next_cp(st, other, &next);
        if (status != 0)
            break;
        cur = next;
    }
    if (status == 0 && added > 0) {
        status = mat__poly_join_ends(poly);
        long long w = 0, h = 0;
        extents(poly, &w, &h);
        const bool thin = (w <= st->thin_limit && h <= st->thin_limit) || w == 0 || h == 0;
        if (status == 0 && !thin)
            status = mat__poly_close_round(poly, 0);
    }
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        mat__poly_free(poly);
        return status;
    }
    *poly_p = poly;
    return 0;
}

/* Whether the loop collection drops a polygon. */
static bool dropped(const fe_state *st, const mat_cont_struc *poly, int min_height)
{
    const int n = poly[0].e.poly.nedge;
    if (n <= 0)
        return true;
    long long w = 0, h = 0;
    extents(poly, &w, &h);
    if ((w <= st->thin_limit && h <= st->thin_limit) || w == 0 || h == 0 || h <= min_height)
        return true;
    return n == 2 && MAT_REC_TYPE(&poly[2]) == MAT_CONT_TYPE_SEG && MAT_REC_TYPE(&poly[3]) == MAT_CONT_TYPE_SEG;
}

/* One traced loop into the list: simplified, an island. */
static int keep_loop(fe_state *st, mat_cont_struc *poly, int min_height, poly_list *list)
{
    if (dropped(st, poly, min_height)) {
        mat__poly_free(poly);
        return 0;
    }
    if (!mat_cont_is_poly(poly)) {
        mat__poly_free(poly);
        TOV_CHECK(0, "((unsigned int)(poly) > 1000) && (((mat_cont_struc *) (poly))->flags & 0xF) == 1 && "
                     "(((mat_cont_struc *) (poly))->e.poly.flags.is_checked)",
                  ERR_ARG);
    }
    int status = mat__poly_simplify(&poly);
    if (status != 0) {
        mat__poly_free(poly);
        return TOV_TRACED(status);
    }
    if (mat_cont_is_poly(poly)) {
        if (!MAT_POLY_GET_ISLAND(poly)) {
            mat__poly_free(poly);
            QUIET_CHECK(0, "(((mat_cont_struc *) (poly))->e.poly.flags.is_island)");
        }
        /* A loop is traced into room for 300 records: a piece of a few
         * edges is kept in a block of its own size (a plane gives pieces by
         * the hundred thousand). */
        if (poly[0].e.poly.nalloc > poly[0].e.poly.nedge + 2 + 8) {
            mat_cont_struc *fit = nullptr;
            status = mat__cont_dup_fn(poly, &fit, __FILE__, __LINE__);
            mat__poly_free(poly);
            if (status != 0)
                return TOV_TRACED(status);
            poly = fit;
        }
        status = mat__poly_list_add(list, poly);
        if (status != 0)
            mat__poly_free(poly);
        return TOV_TRACED(status);
    }
    /* A contour: each of its islands on its own. */
    int index = 0;
    for (;;) {
        mat_cont_struc *part = nullptr;
        status = mat__cont_get_next_poly(poly, &index, &part);
        if (status != 0 || part == nullptr)
            break;
        if (!MAT_POLY_GET_ISLAND(part) || dropped(st, part, min_height))
            continue;
        mat_cont_struc *dup = nullptr;
        status = mat__cont_dup_fn(part, &dup, __FILE__, __LINE__);
        if (status != 0)
            break;
        if (!mat_cont_is_poly(dup)) {
            mat__cont_free(dup);
            tov__log_assert("clean_poly", __FILE__, __LINE__);
            status = ERR_ARG;
            break;
        }
        status = mat__poly_list_add(list, dup);
        if (status != 0) {
            mat__cont_free(dup);
            break;
        }
    }
    mat__cont_free(poly);
    return TOV_TRACED(status);
}

static int mat_decompose_collect_loops(fe_state *st, poly_list *list)
{
    const int count = list->num;
    const int min_height = st->flag ? 100 : 10;
    int status = 0;
    for (int k = 0; status == 0 && k < st->cp_array_num; k++) {
        const crit_point *p = &st->cp_array[k];
        if (mat_cop_cp_use(p) < 2 || !mat_cop_cp_start(p))
            continue;
        mat_cont_struc *poly = nullptr;
        status = mat_decompose_trace_loop(st, k, &poly);
        if (status == 0)
            status = keep_loop(st, poly, min_height, list);
    }
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        mat__poly_list_truncate(count, list);
        return status;
    }
    return 0;
}

/* The outline of every line stroke as a further piece. */
static int mat_decompose_strokes_to_pieces(fe_state *st, poly_list *list)
{
    for (int k = 0; k < st->lines.num; k++) {
        mat_line line = st->lines.lines[k];
        mat_cont_struc *poly = nullptr;
        TOV_TRY(mat__cont_line(&line, &poly));
        const int status = mat__poly_list_add(list, poly);
        if (status != 0) {
            mat__poly_free(poly);
            return TOV_TRACED(status);
        }
    }
    return 0;
}

static int run(fe_state *st, const mat_cont_struc *island, poly_list *list)
{
    TOV_TRY(mat_decompose_load_graph(st, island));
    TOV_TRY(mat_decompose_cut_all(st));
    TOV_TRY(mat_decompose_graph_cps(st));
    TOV_TRY(mat_decompose_group_cps(st));
    const int count = list->num;
    if (st->type <= MAT_DEC_TYPE_PLAIN)
        TOV_TRY(mat_decompose_collect_loops(st, list));
    const int status = mat_decompose_strokes_to_pieces(st, list);
    if (status != 0) {
        mat__poly_list_truncate(count, list);
        return TOV_TRACED(status);
    }
    return 0;
}

int mat_decompose_fill_engine(const mat_cont_struc *island, char flag, int type, const dec_setup *setup,
                              poly_list *list)
{
    TOV_CHECK(TOV_PTR_OK(island) && (mat_cont_is_cont(island) || mat_cont_is_poly(island)),
              MAT_CONT_OR_POLY_TEXT("island"), ERR_ARG);
    TOV_CHECK_PTR(list, ERR_ARG);
    TOV_CHECK_PTR(setup, ERR_ARG);
    /* Type 4 keeps only the outlines of the cut strokes: none without a
     * stroke size. */
    if (type == MAT_DEC_TYPE_STROKES && setup->stroke_size <= 0)
        return 0;
    fe_state st;
    int status = fe_prepare(&st, flag, type, setup);
    if (status == 0)
        status = run(&st, island, list);
    fe_release(&st);
    return TOV_TRACED(status);
}
