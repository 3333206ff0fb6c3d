/*
 * mat_cop_edge.h -- the records of edge graphs (internal): edges, graphs,
 * the record pool, critical points and edges, and the accessors of their
 * flag words.  The boolean engine, the fill and the decomposition share
 * them.
 *
 * Edges live in one growable array per pool and are addressed by index,
 * never by a pointer held across an allocation (the array moves when it
 * grows); -1 ends every chain and list.  Every flag word is read and
 * written through the masks and accessors below, never through compiler
 * bit fields.
 */
#ifndef MAT_COP_EDGE_H
#define MAT_COP_EDGE_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "mat/mat_types.h"

#ifdef __cplusplus
#include <type_traits>
extern "C" {
#endif

/* Boundary values of an edge's ends and interior against the other graph. */
#define MAT_COP_BV_IN 0
#define MAT_COP_BV_OUT 1
#define MAT_COP_BV_BOUNDARY 2
#define MAT_COP_BV_UNSET 3

/* Segment orientations (f.ornt). */
#define MAT_COP_ORNT_VERTICAL 0
#define MAT_COP_ORNT_HORIZONTAL 1
#define MAT_COP_ORNT_SLOPED 2

/* Tolerance of the engine's double-precision geometry, per coordinate. */
#define MAT_COP_EPS 1e-6

/* One segment (type 3) or arc (type 4) in doubles. */
typedef struct local_edge {
    dcurve curve;   /* ps, pe, pc (arcs only), flags with cw in bit 0 (arcs only) */
    dlimits limits; /* exact box; an arc's includes the axis extremes it passes */
    union {
        struct {
            double slope;     /* dy / dx, valid when ornt is 2 */
            double intercept; /* y at x = 0 */
        } seg;
        struct {
            double r;     /* radius */
            double ang;   /* angle of ps seen from pc, radians */
            double sweep; /* signed, negative clockwise, +-2 pi a full circle */
        } curve;
    } cons;
    int32_t next;         /* next in the chain or the free list, -1 at the end */
    int32_t prev;         /* previous in the chain, -1 at the start */
    int32_t next_touched; /* next on the touched list, -1 at the end */
    int16_t type;         /* MAT_CONT_TYPE_SEG or MAT_CONT_TYPE_CURVE */
    uint16_t f;           /* flags, see below */
} local_edge;

/* local_edge.f: bv1 bits 0-1, bv2 2-3, bve 4-5, ornt 6-7, del 8, moved 9,
 * touched 10. */
#define MAT_COP_F_BV1_SHIFT 0
#define MAT_COP_F_BV2_SHIFT 2
#define MAT_COP_F_BVE_SHIFT 4
#define MAT_COP_F_ORNT_SHIFT 6
#define MAT_COP_F_DEL 0x100u
#define MAT_COP_F_MOVED 0x200u
#define MAT_COP_F_TOUCHED 0x400u

static inline int mat_cop_f_get2(const local_edge *e, int shift) { return (e->f >> shift) & 3; }
static inline void mat_cop_f_set2(local_edge *e, int shift, int v)
{
    e->f = (uint16_t)((e->f & ~(3u << shift)) | (((unsigned)v & 3u) << shift));
}
static inline int mat_cop_bv1(const local_edge *e) { return mat_cop_f_get2(e, MAT_COP_F_BV1_SHIFT); }
static inline int mat_cop_bv2(const local_edge *e) { return mat_cop_f_get2(e, MAT_COP_F_BV2_SHIFT); }
static inline int mat_cop_bve(const local_edge *e) { return mat_cop_f_get2(e, MAT_COP_F_BVE_SHIFT); }
static inline int mat_cop_ornt(const local_edge *e) { return mat_cop_f_get2(e, MAT_COP_F_ORNT_SHIFT); }
static inline void mat_cop_set_bv1(local_edge *e, int v) { mat_cop_f_set2(e, MAT_COP_F_BV1_SHIFT, v); }
static inline void mat_cop_set_bv2(local_edge *e, int v) { mat_cop_f_set2(e, MAT_COP_F_BV2_SHIFT, v); }
static inline void mat_cop_set_bve(local_edge *e, int v) { mat_cop_f_set2(e, MAT_COP_F_BVE_SHIFT, v); }
static inline void mat_cop_set_ornt(local_edge *e, int v) { mat_cop_f_set2(e, MAT_COP_F_ORNT_SHIFT, v); }
/* All three boundary values at once. */
static inline void mat_cop_set_bvs(local_edge *e, int v)
{
    mat_cop_set_bv1(e, v);
    mat_cop_set_bv2(e, v);
    mat_cop_set_bve(e, v);
}
static inline int mat_cop_f_test(const local_edge *e, unsigned bit) { return (e->f & bit) != 0; }
static inline void mat_cop_f_put(local_edge *e, unsigned bit, int on)
{
    e->f = (uint16_t)(on ? (e->f | bit) : (e->f & ~bit));
}
static inline int mat_cop_del(const local_edge *e) { return mat_cop_f_test(e, MAT_COP_F_DEL); }
static inline int mat_cop_moved(const local_edge *e) { return mat_cop_f_test(e, MAT_COP_F_MOVED); }
static inline int mat_cop_touched(const local_edge *e) { return mat_cop_f_test(e, MAT_COP_F_TOUCHED); }
static inline void mat_cop_set_del(local_edge *e, int on) { mat_cop_f_put(e, MAT_COP_F_DEL, on); }
static inline void mat_cop_set_moved(local_edge *e, int on) { mat_cop_f_put(e, MAT_COP_F_MOVED, on); }
static inline void mat_cop_set_touched(local_edge *e, int on) { mat_cop_f_put(e, MAT_COP_F_TOUCHED, on); }

/* The cw bit of an edge's (or a dcurve's) flags word. */
static inline int mat_cop_cw(const local_edge *e) { return MAT_CURVE_GET_CW(e->curve.flags); }
static inline void mat_cop_set_cw(local_edge *e, int cw) { MAT_CURVE_SET_CW(e->curve.flags, cw); }

/* An edge graph: a doubly linked chain of pool records in append order. */
typedef struct g_cont {
    int32_t first;         /* first edge, -1 when empty */
    int32_t last;          /* last edge, -1 when empty */
    int32_t num;           /* edges in the chain */
    int32_t index_id;      /* 2-D box index, -1 none */
    int32_t first_touched; /* head of the touched list, -1 empty */
    int32_t num_touched;   /* edges with the touched flag */
    dlimits limits;        /* box of the edges; empty {INT_MAX, INT_MAX, -INT_MAX, -INT_MAX} */
} g_cont;

/* A record pool: pointers to its owner's counts and array.  Records given
 * back are chained through next; records never handed out ([num_made,
 * num_alloc)) are on no chain and hold nothing yet, so that a grown array
 * is not written before it is used. */
typedef struct local_edges_control {
    int *num_free;         /* free records, the never handed out included */
    int *num_alloc;        /* allocated records (alloc_local_edges) */
    int *free_local_edges; /* head of the chain of given-back records, -1 empty */
    local_edge **local_edges;
    int *num_made;         /* records handed out at least once: the first ones */
} local_edges_control;

/* The storage a local_edges_control points into; mat_cop_pool_wire
 * (mat_cop_graph.h) connects the two. */
typedef struct local_edges_store {
    local_edge *local_edges;
    int alloc_local_edges;
    int free_local_edges;
    int num_free;
    int num_made;
} local_edges_store;

/* A critical point: an end of a critical edge. */
typedef struct crit_point {
    double x, y;
    double dir; /* direction of the edge leaving here, clock units [0, 12) */
    int edge;   /* its critical edge */
    int flags;  /* see below */
} crit_point;

/* crit_point.flags: bit 0 arc end, bit 1 clockwise arc, bit 2 start of its
 * edge, bit 3 (0 when entered), bits 4-8 free for the caller (the fill and
 * the decomposition mark cut edges in bit 4), bits 9-31 the use count. */
#define MAT_COP_CP_ARC 0x1
#define MAT_COP_CP_CW 0x2
#define MAT_COP_CP_START 0x4
#define MAT_COP_CP_BIT3 0x8
#define MAT_COP_CP_USE_SHIFT 9
#define MAT_COP_CP_LOW_MASK 0x1FF

static inline int mat_cop_cp_arc(const crit_point *p) { return p->flags & MAT_COP_CP_ARC; }
static inline int mat_cop_cp_cw(const crit_point *p) { return (p->flags & MAT_COP_CP_CW) >> 1; }
static inline int mat_cop_cp_start(const crit_point *p) { return (p->flags & MAT_COP_CP_START) >> 2; }
static inline int mat_cop_cp_use(const crit_point *p)
{
    return (int)((unsigned)p->flags >> MAT_COP_CP_USE_SHIFT);
}
static inline void mat_cop_cp_set_use(crit_point *p, int n)
{
    p->flags = (int)(((unsigned)p->flags & MAT_COP_CP_LOW_MASK) |
                     (((unsigned)n & 0x7FFFFFu) << MAT_COP_CP_USE_SHIFT));
}
static inline void mat_cop_cp_put(crit_point *p, int bit, int on)
{
    p->flags = on ? (p->flags | bit) : (p->flags & ~bit);
}

/* A critical edge. */
typedef struct crit_edge {
    int ps;         /* its first critical point after ordering, -1 before */
    int pe;         /* the second */
    int local_edge; /* its record in the pool */
} crit_edge;

typedef struct cp_control {
    int *num;   /* points held (cp_array_num) */
    int *alloc; /* capacity */
    crit_point **cp_array;
} cp_control;

typedef struct ce_control {
    int *num;   /* edges held (ce_array_num) */
    int *alloc; /* capacity */
    crit_edge **ce_array;
} ce_control;

/* ---- box cells ----
 * An edge occupies the cells ((trunc(x_min) - 1) >> 16, (trunc(y_min) - 1)
 * >> 16) .. ((trunc(x_max) + 1) >> 16, (trunc(y_max) + 1) >> 16): cells
 * are 65536 units square and the box is widened by one unit before the
 * arithmetic shift.  The arithmetic runs in 64 bits and the result is held
 * to the index's cell range, so boxes at the ends of the int range (and
 * points slightly beyond it) neither overflow nor wrap. */
static inline int64_t mat_cop_trunc64(double v)
{
    if (!(v == v))
        return 0;
    if (v > 4.0e15)
        return (int64_t)4000000000000000LL;
    if (v < -4.0e15)
        return -(int64_t)4000000000000000LL;
    return (int64_t)v;
}
static inline int mat_cop_cell_clamp(int64_t c)
{
    return c < -32768 ? -32768 : (c > 32767 ? 32767 : (int)c);
}
/* The cells through the range-safe conversions (the reference of the
 * plain way below). */
static inline int mat_cop_cell_lo_checked(double v) { return mat_cop_cell_clamp((mat_cop_trunc64(v) - 1) >> 16); }
static inline int mat_cop_cell_hi_checked(double v) { return mat_cop_cell_clamp((mat_cop_trunc64(v) + 1) >> 16); }
/* Nearly every coordinate lies well inside the int range: it truncates to
 * an int as to 64 bits, and its cell, widened by one unit, lies far inside
 * the cell range, so that neither the checks nor the clamp change it.
 * NaN fails the test and takes the checked way. */
#define MAT_COP_CELL_PLAIN 2.0e9
static inline int mat_cop_cell_lo(double v)
{
    if (fabs(v) < MAT_COP_CELL_PLAIN)
        return ((int)v - 1) >> 16;
    return mat_cop_cell_lo_checked(v);
}
static inline int mat_cop_cell_hi(double v)
{
    if (fabs(v) < MAT_COP_CELL_PLAIN)
        return ((int)v + 1) >> 16;
    return mat_cop_cell_hi_checked(v);
}

/* The empty box in doubles. */
static inline dlimits mat_cop_dlimits_empty(void)
{
    dlimits l = {2147483647.0, 2147483647.0, -2147483647.0, -2147483647.0};
    return l;
}
/* Widens box `to` to cover box `from`. */
static inline void mat_cop_dlimits_add(dlimits *to, const dlimits *from)
{
    if (from->x_min < to->x_min)
        to->x_min = from->x_min;
    if (from->y_min < to->y_min)
        to->y_min = from->y_min;
    if (from->x_max > to->x_max)
        to->x_max = from->x_max;
    if (from->y_max > to->y_max)
        to->y_max = from->y_max;
}
/* Closed boxes meet (0 tolerance); an empty box meets nothing. */
static inline int mat_cop_dlimits_meet(const dlimits *a, const dlimits *b)
{
    return a->x_min <= b->x_max && a->x_max >= b->x_min && a->y_min <= b->y_max && a->y_max >= b->y_min;
}

#ifdef __cplusplus
}
static_assert(std::is_standard_layout<local_edge>::value, "local_edge is standard layout");
static_assert(offsetof(local_edge, curve) == 0, "local_edge begins with its dcurve");
#endif

#endif
