/*
 * mat_types.h -- the geometry kernel's records.
 *
 * Coordinates are signed 32-bit integers of 1/10,160,000 inch.  Exact
 * intermediate work is done in doubles and rounded back half away from zero
 * through mat_round().
 *
 * Records that pack bits into a word (the CURVE flags, the LINE/ARC width
 * word, the contour record's type and flag words) are read and written with
 * the masks and accessors below, never with compiler bit-fields, so their
 * layout is the same for every compiler.
 */
#ifndef MAT_TYPES_H
#define MAT_TYPES_H

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* ---- shape kinds: single bits, so pair operations dispatch on a | b ---- */
#define MAT_SHAPE_POINT 1
#define MAT_SHAPE_SEG 2
#define MAT_SHAPE_CURVE 4
#define MAT_SHAPE_LINE 8
#define MAT_SHAPE_CIRCLE 16
#define MAT_SHAPE_SQUARE 32
#define MAT_SHAPE_RECT 64
#define MAT_SHAPE_ARC 128
#define MAT_SHAPE_POLY 256
#define MAT_SHAPE_CONT 512
#define MAT_SHAPE_NULL 999

/* ---- contour record kinds (low four bits of mat_cont_struc.flags) ---- */
#define MAT_CONT_TYPE_HDR 0
#define MAT_CONT_TYPE_POLY 1
#define MAT_CONT_TYPE_LIM 2
#define MAT_CONT_TYPE_SEG 3
#define MAT_CONT_TYPE_CURVE 4
#define MAT_CONT_TYPE_DEL 5
#define MAT_CONT_TYPE_NULL 999

typedef struct point {
    int x, y;
} point;

/* Closed axis-parallel box; empty is {INT_MAX, INT_MAX, -INT_MAX, -INT_MAX}. */
typedef struct limits {
    int x_min, y_min, x_max, y_max;
} limits;

#define MAT_LIMITS_EMPTY_INIT {INT_MAX, INT_MAX, -INT_MAX, -INT_MAX}

/* CURVE / ARC flags word: bit 0 cw (clockwise with y up), bit 1 convexity. */
#define MAT_CURVE_CW_BIT 0x1
#define MAT_CURVE_CONVEXITY_BIT 0x2
#define MAT_CURVE_GET_CW(flags) ((int)((flags) & MAT_CURVE_CW_BIT))
#define MAT_CURVE_SET_CW(flags, v) \
    ((flags) = ((flags) & ~MAT_CURVE_CW_BIT) | ((v) ? MAT_CURVE_CW_BIT : 0))
#define MAT_CURVE_GET_CONVEXITY(flags) ((int)(((flags) >> 1) & 1))
#define MAT_CURVE_SET_CONVEXITY(flags, v) \
    ((flags) = ((flags) & ~MAT_CURVE_CONVEXITY_BIT) | ((v) ? MAT_CURVE_CONVEXITY_BIT : 0))

/* LINE / ARC width word: bit 0 cap (0 ROUND, 1 SQUARE), bits 1..31 r (half width). */
#define MAT_CAP_ROUND 0
#define MAT_CAP_SQUARE 1
#define MAT_W_GET_CAP(w) ((int)((w) & 1u))
#define MAT_W_GET_R(w) ((int)(((uint32_t)(w)) >> 1))
#define MAT_W_MAKE(r, cap) ((((uint32_t)(r)) << 1) | ((cap) ? 1u : 0u))

typedef struct mat_seg {
    point ps, pe;
} mat_seg;

typedef struct mat_curve {
    point ps, pe, pc;
    int flags; /* MAT_CURVE_CW_BIT | MAT_CURVE_CONVEXITY_BIT */
} mat_curve;

typedef struct mat_line {
    mat_seg seg;
    uint32_t w; /* width word */
} mat_line;

typedef struct mat_circle {
    point pc;
    int r;
} mat_circle;

typedef struct mat_square {
    point pc;
    int r; /* half side */
} mat_square;

typedef struct mat_rect {
    point pll;
    int w, h;
} mat_rect;

/* A stroked arc: the CURVE payload followed by the width word, so a pointer
 * to it may be read as a mat_curve. */
typedef struct mat_arc {
    point ps, pe, pc;
    int flags;
    uint32_t w;
} mat_arc;

typedef struct mat_point_list {
    point *p;
    int num_p;
} mat_point_list;

struct mat_cont_struc;

typedef struct shape {
    int type;
    union {
        point point;
        mat_seg seg;
        mat_curve curve;
        mat_line line;
        mat_circle circle;
        mat_square square;
        mat_rect rect;
        mat_arc arc;
        mat_point_list poly;
        struct mat_cont_struc *cont;
    } s;
} shape;

/* ---- double-precision records ---- */
typedef struct dpt {
    double x, y;
} dpt;

typedef struct dseg {
    dpt ps, pe;
} dseg;

typedef struct dcurve {
    dpt ps, pe, pc;
    int flags; /* cw in bit 0 */
} dcurve;

typedef struct dcircle {
    dpt pc;
    double r;
} dcircle;

typedef struct dlimits {
    double x_min, y_min, x_max, y_max;
} dlimits;

typedef struct dshape {
    int type; /* 1 point, 2 segment, 4 curve, 16 circle */
    union {
        dpt point;
        dseg seg;
        dcurve curve;
        dcircle circle;
    } s;
} dshape;

/* ---- the contour record: polygons and contours are flat arrays of it ---- */
#define MAT_CONT_TYPE_MASK 0xFu

/* e.hdr.flags */
#define MAT_HDR_IS_INH 0x1
/* e.poly.flags */
#define MAT_POLY_IS_ISLAND 0x1
#define MAT_POLY_IS_CHECKED 0x2

typedef struct mat_cont_struc {
    uint32_t flags; /* low four bits: record kind */
    union {
        struct {
            int nrec, nalloc, h_ind_id, flags, ndel;
        } hdr;
        struct {
            int nedge, nalloc, ntop, ytop, next_isl, flags, spare;
        } poly;
        struct {
            int xff, yff;
            limits limits;
        } lim;
        mat_seg seg;
        mat_curve curve;
    } e;
} mat_cont_struc;

#define MAT_REC_TYPE(rec) ((int)((rec)->flags & MAT_CONT_TYPE_MASK))
#define MAT_REC_SET_TYPE(rec, t) \
    ((rec)->flags = ((rec)->flags & ~MAT_CONT_TYPE_MASK) | ((uint32_t)(t) & MAT_CONT_TYPE_MASK))
#define MAT_POLY_GET_ISLAND(rec) ((rec)->e.poly.flags & MAT_POLY_IS_ISLAND)
#define MAT_POLY_GET_CHECKED(rec) (((rec)->e.poly.flags & MAT_POLY_IS_CHECKED) >> 1)
#define MAT_POLY_SET_ISLAND(rec, v) \
    ((rec)->e.poly.flags = ((rec)->e.poly.flags & ~MAT_POLY_IS_ISLAND) | ((v) ? MAT_POLY_IS_ISLAND : 0))
#define MAT_POLY_SET_CHECKED(rec, v) \
    ((rec)->e.poly.flags = ((rec)->e.poly.flags & ~MAT_POLY_IS_CHECKED) | ((v) ? MAT_POLY_IS_CHECKED : 0))
#define MAT_HDR_GET_INH(rec) ((rec)->e.hdr.flags & MAT_HDR_IS_INH)
#define MAT_HDR_SET_INH(rec, v) \
    ((rec)->e.hdr.flags = ((rec)->e.hdr.flags & ~MAT_HDR_IS_INH) | ((v) ? MAT_HDR_IS_INH : 0))

/* ---- placement transform ---- */
typedef struct trans {
    int org_x, org_y; /* local origin, subtracted first */
    int off_x, off_y; /* offset, added last */
    int angle;        /* 0..3 quarter turns clockwise; -1 free angle in rad */
    int mirror;       /* nonzero: negate x after the rotation */
    int flag;         /* caller's mark: composition XORs, inversion clears */
    double rad;       /* clockwise rotation in [0, 2pi) when angle is -1 */
    double sin_fi, cos_fi;
} trans;

/* ---- intersection-point list ---- */
#define MAT_INT_MAGIC 161054

typedef struct ip {
    int magic;
    int num;
    int num_alloc;
    point *pt;
    dpt *dpt;
    short tangent;
} ip;

/*
 * Rounds a double to the nearest integer coordinate, half away from zero.
 * Values beyond the int range are clamped to +-INT_MAX and NaN gives 0, so a
 * conversion is never undefined.
 */
static inline int mat_round(double v)
{
    if (v != v)
        return 0;
    /* floor(v + 0.5) for v >= 0 and ceil(v - 0.5) below: the conversion
     * truncates toward zero, which is that floor and that ceiling, and the
     * bounds are whole, so comparing before rounding clamps alike (the
     * baseline instruction set has no rounding instruction; floor and ceil
     * cost a call or a long sequence). */
    if (v >= 0.0) {
        const double s = v + 0.5;
        return s >= (double)INT_MAX ? INT_MAX : (int)s;
    }
    const double s = v - 0.5;
    return s <= -(double)INT_MAX ? -INT_MAX : (int)s;
}

/* A coordinate computed in 64 bits brought back to the kernel's range
 * [-INT_MAX, INT_MAX] (INT_MIN is never produced, so the empty box stays
 * recognisable). */
static inline int mat_clamp(long long v)
{
    return v > INT_MAX ? INT_MAX : (v < -INT_MAX ? -INT_MAX : (int)v);
}

/* Truncates toward zero with the same range rule as mat_round(). */
static inline int mat_trunc(double v)
{
    if (v != v)
        return 0;
    if (v >= (double)INT_MAX)
        return INT_MAX;
    if (v <= -(double)INT_MAX)
        return -INT_MAX;
    return (int)v;
}

/* The shape of one edge record (a segment or a curve), for the shape
 * queries: an arc record gives a curve, any other a segment. */
static inline shape mat_edge_shape(const mat_cont_struc *rec)
{
    shape edge;
    memset(&edge, 0, sizeof edge);
    if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_CURVE) {
        edge.type = MAT_SHAPE_CURVE;
        edge.s.curve = rec->e.curve;
    } else {
        edge.type = MAT_SHAPE_SEG;
        edge.s.seg = rec->e.seg;
    }
    return edge;
}

TOV_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(mat_cont_struc) == 32, "mat_cont_struc is 32 bytes");
static_assert(sizeof(trans) == 56, "trans is 56 bytes");
static_assert(sizeof(mat_arc) == 32, "the stroked arc fills the shape union");
#endif

#endif
