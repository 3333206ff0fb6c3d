/*
 * mat_place_int.h -- the panel placement module's own records and the
 * operations its source files share (not part of the library's interface).
 *
 * Every operation returns 0 or a status of the mat_place block (see
 * mat_place.h) unless it says otherwise.  Failed checks write one INTERNAL
 * record with the check's text; checks marked "without a message" only
 * return.  Lists handed out (sr arrays, pack arrays, trans lists) are tracked
 * blocks of the memory service; on failure nothing is handed out.
 */
#ifndef MAT_PLACE_INT_H
#define MAT_PLACE_INT_H

#include <stdint.h>
#include <stdlib.h>

#include "mat/mat_types.h"
#include "mat/plan/mat_place.h"

/* ---- envelope kinds ---- */
#define PLACE_ENV_POLY (-1)
#define PLACE_ENV_RECT 100
#define PLACE_ENV_CIRCLE 200
#define PLACE_ENV_L_UR 300
#define PLACE_ENV_L_LR 310
#define PLACE_ENV_L_LL 320
#define PLACE_ENV_L_UL 400

/* Nesting depth limit of step-and-repeat lists. */
#define RECURSION_LEVEL_N_SHAPES 3

/* An L-shape: the bounding box and the rectangular notch in one corner. */
typedef struct place_l {
    place_rect ext_rect;
    place_rect int_rect;
} place_l;

/* The envelope of a board outline. */
typedef struct place_env {
    int type;
    union {
        place_rect rect;
        mat_circle circ;
        place_l l;
        struct poly poly; /* PLACE_ENV_POLY only: owned point array */
    } s;
} place_env;

/* ---- check helpers ---- */

/* The full rectangle check: a valid pointer, sides above 1, every field
 * below 2^30 in magnitude. */
static inline int mat_place_rect_ok(const place_rect *r)
{
    return (uintptr_t)r > 1000 && r->w > 1 && r->h > 1 && llabs((long long)r->w) < 0x7fffffff / 2 &&
           llabs((long long)r->h) < 0x7fffffff / 2 && llabs((long long)r->pll.x) < 0x7fffffff / 2 &&
           llabs((long long)r->pll.y) < 0x7fffffff / 2;
}

/* The logged text of the full rectangle check on the expression r. */
#define PLACE_RECT_TEXT(r)                                                                               \
    "( ((unsigned int)(" r ") > 1000)&&(" r ")->w>1 &&(" r ")->h>1 && abs((" r ")->w) < 0x7fffffff/2 && " \
    "abs((" r ")->h) < 0x7fffffff/2 && abs((" r ")->pll.x) < 0x7fffffff/2 && abs((" r                    \
    ")->pll.y) < 0x7fffffff/2 )"

#define PLACE_CHECK_RECT(r, ret) TOV_CHECK(mat_place_rect_ok(r), PLACE_RECT_TEXT(#r), ret)

/* A usable L: both rectangles with sides above 1, the notch not left of or
 * below the box, and narrower or lower than it. */
static inline int mat_place_l_valid(const place_l *l)
{
    return l->ext_rect.w > 1 && l->ext_rect.h > 1 && l->int_rect.w > 1 && l->int_rect.h > 1 &&
           l->int_rect.pll.x >= l->ext_rect.pll.x && l->int_rect.pll.y >= l->ext_rect.pll.y &&
           (l->ext_rect.w > l->int_rect.w || l->ext_rect.h > l->int_rect.h);
}

#define PLACE_L_VALID_TEXT(l)                                                                           \
    "( (" l ")->ext_rect.w >1 &&(" l ")->ext_rect.h >1 && (" l ")->int_rect.w >1 &&(" l                 \
    ")->int_rect.h >1 && (" l ")->int_rect.pll.x>=(" l ")->ext_rect.pll.x && (" l                       \
    ")->int_rect.pll.y>=(" l ")->ext_rect.pll.y && ( ((" l ")->ext_rect.w > (" l ")->int_rect.w ) || ((" l \
    ")->ext_rect.h > (" l ")->int_rect.h ) ))"

/* A 64-bit value brought into [-INT_MAX, INT_MAX]; record arithmetic is done
 * in 64 bits and stored through this, and the final containment check of the
 * entry refuses any layout that it would have bent. */
static inline int place_clamp(long long v) { return mat_clamp(v); }

/* ---- module state (mat_place.cpp) ---- */

/* The fixed-gaps flag of the current call, read by the packers. */
int mat_place_fixed_gaps(void);
void mat_place_set_fixed_gaps(int fixed_gaps);

/* Test-only reference mode: the notch probe tests every edge with the
 * intersection-point list, and the box of the copies maps every outline
 * point of every copy.  Both modes give the same results. */
void mat_place_set_reference_mode(int on);
int mat_place_reference_mode(void);

/* ---- records, counting, expansion (mat_place.cpp) ---- */

/* r_p = r moved out by d on every side (in by d when inward is set); 24002
 * without a message when the new width or height is not positive or a
 * field leaves the int range. */
int mat_place_rect_offset(const place_rect *r, place_rect *r_p, int d, int inward);
/* Releases the point array of a PLACE_ENV_POLY envelope; other kinds own
 * nothing. */
void mat_place_env_free(place_env *env);
/* Releases each entry's sr array and zeroes the entry; null is accepted.
 * The pack array itself stays with the caller. */
void mat_place_pack_free(pack *pack, int num_pack);
/* Copy of s with move added to its origin. */
struct sr mat_place_sr_move(struct sr s, point move);
/* Adds the number of outline copies of the list to *num (set to 0 by the
 * top-level call, which is the one made with the depth counter reset).
 * pack may be null when every sr_num is -1. */
int mat_place_count_copies(const struct sr *sr, int num_sr, const struct pack *pack, int num_pack,
                           int *num);
/* Counts from the top: resets the depth counter and *num. */
int mat_place_count_copies_top(const struct sr *sr, int num_sr, const struct pack *pack, int num_pack,
                               int *num);
/* The trans records (zero origin, no mirror) of every copy one sr places,
 * moved by move and turned by rotate (-1..3) quarter turns: a tracked list
 * handed to the caller (null, 0 when the sr places nothing).  24002 for
 * failed checks and guards, 24003 memory, 24004 a missing block. */
int mat_place_sr_trans(const struct sr *sr, const struct pack *pack, int num_pack, const point *move,
                       int rotate, trans **tr_p, int *ntr_p);
/* The box of every outline point of every copy the top-level list places. */
int mat_place_copies_limits(const struct poly *poly, const struct sr *sr, int num_sr,
                            const struct pack *pack, int num_pack, limits *limit);
/* Choice of packer into the border (angle -1) and along the edges (0..3);
 * sr origins relative to the working area's lower-left corner. */
int mat_place_into_border(const struct poly *poly, const struct border *lim, const struct border *border,
                          const place_constraints *cont, struct pack **pack_p, int *num_pack_p,
                          struct sr **sr_p, int *num_sr_p);
int mat_place_touching_border(const struct poly *poly, const struct border *lim, int angle,
                              const place_constraints *cont, struct pack **pack_p, int *num_pack_p,
                              struct sr **sr_p, int *num_sr_p);

/* ---- envelope (mat_place_env.cpp) ---- */

int mat_place_envelope(const struct poly *poly, place_env *env);
/* |sum(x_i*y_i+1 - x_i+1*y_i)| / 2 over all edges, closing edge included. */
int mat_place_poly_area(const struct poly *poly, double *area);
/* Sum of the truncated lengths of all edges, closing edge included. */
int mat_place_poly_perimeter(const struct poly *poly, double *perimeter);
/* Centre of the edges, each midpoint weighted by its truncated length. */
int mat_place_wire_centroid(const struct poly *poly, point *pt);
/* The outline point farthest (truncated distance) from pt; first wins. */
int mat_place_farthest_point(const struct poly *poly, const point *pt, point *far);
/* The outline point with the largest (smallest) value of
 * (dir - origin) x (p - origin); first wins; exact. */
int mat_place_extreme_max(const struct poly *poly, const point *pt1, const point *pt2, point *pt);
int mat_place_extreme_min(const struct poly *poly, const point *pt1, const point *pt2, point *pt);
int mat_place_bbox(const struct poly *poly, place_rect *rect);
int mat_place_circle_env(const struct poly *poly, mat_circle *circ);
int mat_place_l_env(const struct poly *poly, place_env *env);
/* Slides a rectangle of the size of int_s by bisection between the blocked
 * position int_s->pll and the free position ext; *out is the last position
 * tested, pushed 2 units towards the free side. */
void mat_place_notch_probe(const point *ext, place_rect *out, const place_rect *int_s,
                           const struct poly *poly);
/* Number of intersection points of segment b-a with segment p-q (0 when the
 * intersection fails). */
int mat_place_seg_crossings(const point *q, const point *a, const point *p, const point *b);
/* ext_rect area minus int_rect area. */
double mat_place_l_area(const place_l *l);

/* ---- rectangle rows and step-and-repeat geometry (mat_place_rect.cpp) ---- */

int mat_place_rect_rows(const place_rect *rect, const place_rect *border, int a, int stand, int lay,
                        struct sr **sr_p, int *num_sr_p);
int mat_place_rect_pair_rows(const place_rect *rect90, const place_rect *rect0, const place_rect *border,
                             int stand, int lay, struct sr **sr_p, int *num_sr_p);
int mat_place_pair_rows(int lay, const place_rect *rect0, const place_rect *rect90,
                        const place_rect *border, int stand, struct sr **sr_p, int *num_sr_p,
                        int *copies);
int mat_place_rect_into_border(int a, const place_rect *rect, const struct border *border, int stand,
                               int lay, struct pack **pack_p, int *num_pack_p, struct sr **sr_p,
                               int *num_sr_p);
void mat_place_sr_set(int rotation, struct sr *sr, int x, int y, int nx, int ny, int dx, int dy);
point mat_place_rect_turn_corner(const place_rect *rect, int k);
int mat_place_sr_rotate(struct sr *rot_sr, const struct sr *sr, int k);
int mat_place_sr_turn(int k, const struct sr *sr, struct sr *out, const place_rect *rect);
/* Turns every record of a list by k with mat_place_sr_rotate and moves it
 * by move (the transposed-area packers). */
int mat_place_sr_list_rotate(struct sr *list, int num, int k, point move);

/* ---- circle rows (mat_place_circle.cpp) ---- */

int mat_place_circle_rows(int across, int along, int r, int *estimate);
int mat_place_circle_sr(int along, int across, const mat_circle *circle, struct sr **sr_p, int *num_sr_p);
int mat_place_circle_hex(const mat_circle *circle, const place_rect *border, struct sr **sr_p,
                         int *num_sr_p);
int mat_place_circle_into_border(const mat_circle *circle, const struct border *border,
                                 struct pack **pack_p, int *num_pack_p, struct sr **sr_p, int *num_sr_p);
int mat_place_circle_offset(const mat_circle *c, mat_circle *c_p, int a, int inward);

/* ---- L-shape pairs (mat_place_l.cpp) ---- */

int mat_place_l_offset(const place_env *l, int inward, int type, int d, place_env *l_p);
int mat_place_l_offset_xy(int my, int mx, const place_env *l, int type, place_env *l_p);
int mat_place_l_pair(const place_env *l, int flag, int a, struct pack **pack_p, int *num_pack_p,
                     place_rect *pack_rect, int *offset_y_p);
int mat_place_l_pairs_0_90(const place_env *l, int flag, int mx, int my, struct pack **pack_p,
                           int *n_pack_p, place_rect *pack_rect_0, place_rect *pack_rect_90);
int mat_place_l_into_border(const place_env *l, const struct border *border, int a, int stand, int lay,
                            struct pack **pack_p, int *num_pack_p, struct sr **sr_p, int *num_sr_p);
int mat_place_l_into_border_spaced(const place_env *l, const struct border *border, int half_x,
                                   int half_y, int stand, int lay, struct pack **pack_p,
                                   int *num_pack_p, struct sr **sr_p, int *num_sr_p);

/* ---- rows along the edges (mat_place_edge.cpp) ---- */

int mat_place_rect_touching(const place_rect *rect, const struct border *lim, int angle, int diff, int lay,
                            int stand, struct pack **pack_p, int *num_pack_p, struct sr **sr_p,
                            int *num_sr_p);
int mat_place_rect_edge_rows(const place_rect *rect, const place_rect *border, int angle, int diff,
                             int lay, int stand, struct sr **sr_p, int *num_sr_p);
int mat_place_edge_row(int face_len, const place_rect *rect, int bw, int n, int rotation,
                       const struct sr *templ, struct sr *out);
int mat_place_edge_column(int s, const place_rect *rect, int bh, int face_len, int n, int rotation,
                          const struct sr *templ, struct sr *out);
int mat_place_l_touching(const place_env *l, const struct border *lim, int angle, int diff, int lay,
                         int stand, struct sr **sr_p, int *num_sr_p);
int mat_place_l_edge_rows(const place_env *l, const place_rect *pair_box, const place_rect *border,
                          int angle, struct sr **sr_p, int *num_sr_p);
int mat_place_l_edge_count(const place_env *l, const place_rect *pair_box, const place_rect *border,
                           int angle, struct sr **sr_p, int *num_sr_p, int *copies);
/* The copy rotation of the bottom row for an angle (0 -> 1, 1 -> 0, 2 -> 3,
 * 3 -> 2; -1 -> 0). */
int mat_place_edge_rotation(int angle);

#endif
