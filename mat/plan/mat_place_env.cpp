/*
 * mat_place_env.cpp -- the envelope of a board outline: its bounding
 * rectangle, a circle around it or an L-shape (the box minus a notch in one
 * corner), whichever the outline fills best.
 *
 * Distances and edge lengths are square roots truncated toward zero.  The
 * notch of the L is found by sliding a box-sized rectangle from the box
 * towards the corner opposite the one nearest the centre of the outline's
 * edges, by bisection, until it no longer touches the outline.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/plan/mat_place_int.h"
#include "mat/query/mat_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

typedef __int128 i128;

#define PLACE_OUTLINE_OK(poly) (TOV_PTR_OK(poly) && (poly)->num_p > 0 && TOV_PTR_OK((poly)->p))
#define PLACE_OUTLINE_TEXT "((unsigned int)(poly) > 1000) && poly->num_p > 0 && ((unsigned int)(poly->p) > 1000)"

static const double place_pi = 3.141592653589793;

/* Truncated length of p -> q in 64 bits. */
static long long place_dist(const point *p, const point *q)
{
    double dx = (double)q->x - p->x, dy = (double)q->y - p->y;
    return (long long)sqrt(dx * dx + dy * dy);
}

/* A measurement over the closed ring needs at least two points. */
static int place_ring_check(const struct poly *poly)
{
    TOV_CHECK_PTR(poly, MAT_PLACE_ERR_ARG);
    TOV_CHECK(poly->num_p >= 2, "poly->num_p >=2", MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(poly->p, MAT_PLACE_ERR_ARG);
    return 0;
}

int mat_place_poly_area(const struct poly *poly, double *area)
{
    TOV_CHECK_PTR(area, MAT_PLACE_ERR_ARG);
    *area = 0.0;
    TOV_TRY(place_ring_check(poly));
    /* Exact shoelace: each product fits 64 bits, the sum 128. */
    i128 sum = 0;
    for (int i = 0; i < poly->num_p; i++) {
        const point *a = &poly->p[i], *b = &poly->p[i + 1 < poly->num_p ? i + 1 : 0];
        sum += (i128)a->x * b->y - (i128)b->x * a->y;
    }
    if (sum < 0)
        sum = -sum;
    *area = (double)sum / 2.0;
    return 0;
}

int mat_place_poly_perimeter(const struct poly *poly, double *perimeter)
{
    TOV_CHECK_PTR(perimeter, MAT_PLACE_ERR_ARG);
    *perimeter = 0.0;
    TOV_TRY(place_ring_check(poly));
    double sum = 0.0;
    for (int i = 0; i < poly->num_p; i++) {
        long long fd = place_dist(&poly->p[i], &poly->p[i + 1 < poly->num_p ? i + 1 : 0]);
        TOV_CHECK(fd < 0x7fffffff, "abs(fd)<0x7fffffff", MAT_PLACE_ERR_ARG);
        sum += (double)fd;
    }
    *perimeter = sum;
    return 0;
}

int mat_place_wire_centroid(const struct poly *poly, point *pt)
{
    TOV_CHECK(PLACE_OUTLINE_OK(poly), PLACE_OUTLINE_TEXT, MAT_PLACE_ERR_ENV);
    TOV_CHECK_PTR(pt, MAT_PLACE_ERR_ARG);
    double perimeter = 0.0;
    if (poly->num_p >= 2)
        TOV_TRY(mat_place_poly_perimeter(poly, &perimeter));
    if (!(perimeter > 1)) {
        *pt = poly->p[0];
        return 0;
    }
    double mx = 0.0, my = 0.0;
    for (int i = 0; i < poly->num_p; i++) {
        const point *a = &poly->p[i], *b = &poly->p[i + 1 < poly->num_p ? i + 1 : 0];
        double len = (double)place_dist(a, b);
        mx += ((double)a->x + b->x) * 0.5 * len;
        my += ((double)a->y + b->y) * 0.5 * len;
    }
    mx /= perimeter;
    my /= perimeter;
    TOV_CHECK(mx < 0x7fffffff && my < 0x7fffffff, "momentum.x <0x7fffffff&&momentum.y<0x7fffffff",
              MAT_PLACE_ERR_ARG);
    pt->x = mat_round(mx);
    pt->y = mat_round(my);
    return 0;
}

int mat_place_farthest_point(const struct poly *poly, const point *pt, point *far)
{
    TOV_CHECK(PLACE_OUTLINE_OK(poly), PLACE_OUTLINE_TEXT, MAT_PLACE_ERR_ENV);
    TOV_CHECK_PTR(pt, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(far, MAT_PLACE_ERR_ARG);
    long long best = -1;
    int at = 0;
    for (int i = 0; i < poly->num_p; i++) {
        long long d = place_dist(pt, &poly->p[i]);
        if (d > best) {
            best = d;
            at = i;
        }
    }
    *far = poly->p[at];
    return 0;
}

/* The signed area of (dir - origin, p - origin), exactly. */
static i128 place_extreme_value(const point *dir, const point *origin, const point *p)
{
    return ((i128)dir->x - origin->x) * ((i128)p->y - origin->y) -
           ((i128)dir->y - origin->y) * ((i128)p->x - origin->x);
}

static int place_extreme(const struct poly *poly, const point *pt1, const point *pt2, point *pt, int want_max)
{
    TOV_CHECK_PTR(pt1, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pt2, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pt, MAT_PLACE_ERR_ARG);
    TOV_CHECK(PLACE_OUTLINE_OK(poly), PLACE_OUTLINE_TEXT, MAT_PLACE_ERR_ENV);
    int at = 0;
    i128 best = place_extreme_value(pt1, pt2, &poly->p[0]);
    for (int i = 1; i < poly->num_p; i++) {
        i128 v = place_extreme_value(pt1, pt2, &poly->p[i]);
        if (want_max ? v > best : v < best) {
            best = v;
            at = i;
        }
    }
    *pt = poly->p[at];
    return 0;
}

int mat_place_extreme_max(const struct poly *poly, const point *pt1, const point *pt2, point *pt)
{
    return TOV_TRACED(place_extreme(poly, pt1, pt2, pt, 1));
}

int mat_place_extreme_min(const struct poly *poly, const point *pt1, const point *pt2, point *pt)
{
    return TOV_TRACED(place_extreme(poly, pt1, pt2, pt, 0));
}

int mat_place_bbox(const struct poly *poly, place_rect *rect)
{
    TOV_CHECK_PTR(rect, MAT_PLACE_ERR_ARG);
    const point origin = {0, 0}, across = {100, 0}, up = {0, 100};
    point top, bottom, left, right;
    TOV_TRY(mat_place_extreme_max(poly, &across, &origin, &top));
    TOV_TRY(mat_place_extreme_min(poly, &across, &origin, &bottom));
    TOV_TRY(mat_place_extreme_max(poly, &up, &origin, &left));
    TOV_TRY(mat_place_extreme_min(poly, &up, &origin, &right));
    rect->pll.x = left.x;
    rect->pll.y = bottom.y;
    rect->w = place_clamp((long long)right.x - left.x);
    rect->h = place_clamp((long long)top.y - bottom.y);
    return 0;
}

int mat_place_circle_env(const struct poly *poly, mat_circle *circ)
{
    TOV_CHECK_PTR(circ, MAT_PLACE_ERR_ARG);
    point centre, far;
    TOV_TRY(mat_place_wire_centroid(poly, &centre));
    TOV_TRY(mat_place_farthest_point(poly, &centre, &far));
    long long r = place_dist(&centre, &far);
    circ->pc = centre;
    circ->r = r > INT_MAX ? INT_MAX : (int)r;
    TOV_CHECK(circ->r > 1, "circ.r>1", MAT_PLACE_ERR_ARG);
    return 0;
}

double mat_place_l_area(const place_l *l)
{
    return (double)l->ext_rect.w * l->ext_rect.h - (double)l->int_rect.w * l->int_rect.h;
}

/* ---- the notch probe ---- */

int mat_place_seg_crossings(const point *q, const point *a, const point *p, const point *b)
{
    ip list = {};
    if (mat__int_construct(&list, 4) != 0)
        return 0;
    mat_seg side = {*b, *a}, edge = {*p, *q};
    int n = mat__int_seg2seg(&side, &edge, &list, 0) == 0 ? list.num : 0;
    mat__int_destruct(&list);
    return n;
}

static int place_inside(const point *p, long long x0, long long y0, long long x1, long long y1)
{
    return p->x > x0 && p->x < x1 && p->y > y0 && p->y < y1;
}

/* The sides bottom, left, top and right of the rectangle, each as the
 * (a, b) pair handed to the crossing count. */
static void place_rect_sides(const place_rect *r, point side[4][2])
{
    point ll = r->pll, lr = {place_clamp((long long)r->pll.x + r->w), r->pll.y};
    point ul = {r->pll.x, place_clamp((long long)r->pll.y + r->h)}, ur = {lr.x, ul.y};
    side[0][0] = ll, side[0][1] = lr;
    side[1][0] = ll, side[1][1] = ul;
    side[2][0] = ul, side[2][1] = ur;
    side[3][0] = lr, side[3][1] = ur;
}

/* Does the rectangle touch the outline?  Literal form: every edge against
 * the interior and the four sides, one crossing list per side test. */
static int place_probe_hit_literal(const place_rect *r, const struct poly *poly)
{
    long long x0 = r->pll.x, y0 = r->pll.y, x1 = x0 + r->w, y1 = y0 + r->h;
    point side[4][2];
    place_rect_sides(r, side);
    for (int i = 0; i < poly->num_p; i++) {
        const point *p = &poly->p[i], *q = &poly->p[i + 1 < poly->num_p ? i + 1 : 0];
        if (place_inside(p, x0, y0, x1, y1) || place_inside(q, x0, y0, x1, y1))
            return 1;
        for (int k = 0; k < 4; k++)
            if (mat_place_seg_crossings(q, &side[k][0], p, &side[k][1]) > 0)
                return 1;
    }
    return 0;
}

/* The same answer, faster.  An edge whose box misses the closed rectangle
 * can neither have an end inside it nor meet a side (the segment
 * intersection tests the boxes first).  Every rectangle the bisection still
 * tests lies at a position between the blocked and the free one, so it lies
 * within the sweep of the rectangle over that range; only the edges whose
 * boxes meet the sweep stay candidates, and the sweep shrinks with the
 * range.  One crossing list serves the whole probe. */
typedef struct place_edge_box {
    int x_min, x_max, y_min, y_max;
} place_edge_box;

typedef struct place_fast_probe {
    const place_edge_box *boxes;
    int *cand; /* candidate edges, num_cand of them */
    int num_cand;
    ip *list;
} place_fast_probe;

static int place_box_meets(const place_edge_box *b, long long x0, long long y0, long long x1, long long y1)
{
    return !(b->x_max < x0 || b->x_min > x1 || b->y_max < y0 || b->y_min > y1);
}

/* Keeps the candidates whose boxes meet the sweep of a w x h rectangle
 * over the positions between a and b. */
static void place_fast_keep(place_fast_probe *fp, const point *a, const point *b, long long w, long long h)
{
    long long x0 = a->x < b->x ? a->x : b->x, y0 = a->y < b->y ? a->y : b->y;
    long long x1 = (a->x < b->x ? b->x : a->x) + w, y1 = (a->y < b->y ? b->y : a->y) + h;
    int kept = 0;
    for (int k = 0; k < fp->num_cand; k++)
        if (place_box_meets(&fp->boxes[fp->cand[k]], x0, y0, x1, y1))
            fp->cand[kept++] = fp->cand[k];
    fp->num_cand = kept;
}

static int place_probe_hit_fast(const place_rect *r, const struct poly *poly, place_fast_probe *fp)
{
    long long x0 = r->pll.x, y0 = r->pll.y, x1 = x0 + r->w, y1 = y0 + r->h;
    point side[4][2];
    int have_sides = 0;
    for (int k = 0; k < fp->num_cand; k++) {
        int i = fp->cand[k];
        if (!place_box_meets(&fp->boxes[i], x0, y0, x1, y1))
            continue;
        const point *p = &poly->p[i], *q = &poly->p[i + 1 < poly->num_p ? i + 1 : 0];
        if (place_inside(p, x0, y0, x1, y1) || place_inside(q, x0, y0, x1, y1))
            return 1;
        if (!have_sides) {
            place_rect_sides(r, side);
            have_sides = 1;
        }
        mat_seg edge = {*p, *q};
        for (int s = 0; s < 4; s++) {
            mat_seg sd = {side[s][1], side[s][0]};
            if (mat__int_seg2seg(&sd, &edge, fp->list, 0) == 0 && fp->list->num > 0)
                return 1;
        }
    }
    return 0;
}

static int place_sign(long long v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

static void place_notch_probe_with(const point *ext, place_rect *out, const place_rect *int_s, const struct poly *poly,
                                   place_fast_probe *fp)
{
    point blocked = int_s->pll, free_pos = *ext;
    int sx = 2 * place_sign((long long)free_pos.x - blocked.x);
    int sy = 2 * place_sign((long long)free_pos.y - blocked.y);
    place_rect probe = *int_s;
    if (fp != NULL) {
        fp->num_cand = poly->num_p;
        for (int i = 0; i < poly->num_p; i++)
            fp->cand[i] = i;
    }
    for (;;) {
        long long span_x = llabs((long long)free_pos.x - blocked.x);
        long long span_y = llabs((long long)free_pos.y - blocked.y);
        if ((span_x > span_y ? span_x : span_y) <= 1)
            break;
        if (fp != NULL)
            place_fast_keep(fp, &blocked, &free_pos, probe.w, probe.h);
        probe.pll.x = (int)(((long long)blocked.x + free_pos.x) / 2);
        probe.pll.y = (int)(((long long)blocked.y + free_pos.y) / 2);
        int hit = fp != NULL ? place_probe_hit_fast(&probe, poly, fp) : place_probe_hit_literal(&probe, poly);
        if (hit)
            blocked = probe.pll;
        else
            free_pos = probe.pll;
    }
    probe.pll.x = place_clamp((long long)probe.pll.x + sx);
    probe.pll.y = place_clamp((long long)probe.pll.y + sy);
    *out = probe;
}

void mat_place_notch_probe(const point *ext, place_rect *out, const place_rect *int_s, const struct poly *poly)
{
    if (!TOV_PTR_OK(ext) || !TOV_PTR_OK(out) || !TOV_PTR_OK(int_s) || !PLACE_OUTLINE_OK(poly))
        return;
    place_notch_probe_with(ext, out, int_s, poly, NULL);
}

/* The three probes of the L envelope share the edge boxes and one crossing
 * list (the fast form), unless the reference mode asks for the literal one. */
typedef struct place_prober {
    const struct poly *poly;
    place_edge_box *boxes;
    int *cand;
    ip list;
} place_prober;

static void place_prober_close(place_prober *pr)
{
    if (pr->boxes != NULL)
        TOV_FREE(pr->boxes);
    if (pr->cand != NULL)
        TOV_FREE(pr->cand);
    if (pr->list.num_alloc > 0)
        mat__int_destruct(&pr->list);
    pr->boxes = NULL;
    pr->cand = NULL;
}

static int place_prober_open(place_prober *pr, const struct poly *poly)
{
    pr->poly = poly;
    pr->boxes = NULL;
    pr->cand = NULL;
    pr->list = {};
    if (mat_place_reference_mode())
        return 0;
    pr->boxes = (place_edge_box *)TOV_MALLOC((long long)poly->num_p * (long long)sizeof(place_edge_box));
    pr->cand = (int *)TOV_MALLOC((long long)poly->num_p * (long long)sizeof(int));
    if (!TOV_PTR_OK(pr->boxes) || !TOV_PTR_OK(pr->cand)) {
        tov__log_assert("((unsigned int)(boxes) > 1000)", __FILE__, __LINE__);
        place_prober_close(pr);
        return MAT_PLACE_ERR_ARG;
    }
    if (mat__int_construct(&pr->list, 4) != 0) {
        status_check(__FILE__, __LINE__);
        place_prober_close(pr);
        return MAT_PLACE_ERR_ARG;
    }
    for (int i = 0; i < poly->num_p; i++) {
        const point *p = &poly->p[i], *q = &poly->p[i + 1 < poly->num_p ? i + 1 : 0];
        place_edge_box *b = &pr->boxes[i];
        b->x_min = p->x < q->x ? p->x : q->x;
        b->x_max = p->x < q->x ? q->x : p->x;
        b->y_min = p->y < q->y ? p->y : q->y;
        b->y_max = p->y < q->y ? q->y : p->y;
    }
    return 0;
}

static void place_prober_run(place_prober *pr, const point *ext, place_rect *out, const place_rect *int_s)
{
    if (pr->boxes == NULL) {
        mat_place_notch_probe(ext, out, int_s, pr->poly);
        return;
    }
    place_fast_probe fp = {pr->boxes, pr->cand, 0, &pr->list};
    place_notch_probe_with(ext, out, int_s, pr->poly, &fp);
}

/* ---- the L-shape ---- */

int mat_place_l_env(const struct poly *poly, place_env *env)
{
    TOV_CHECK_PTR(env, MAT_PLACE_ERR_ARG);
    TOV_CHECK(PLACE_OUTLINE_OK(poly), PLACE_OUTLINE_TEXT, MAT_PLACE_ERR_ENV);
    point c;
    place_rect box;
    double area;
    TOV_TRY(mat_place_wire_centroid(poly, &c));
    TOV_TRY(mat_place_bbox(poly, &box));
    TOV_TRY(mat_place_poly_area(poly, &area));

    long long x = box.pll.x, y = box.pll.y, w = box.w, h = box.h;
    const point corner[4] = {{box.pll.x, box.pll.y},
                             {place_clamp(x + w), box.pll.y},
                             {box.pll.x, place_clamp(y + h)},
                             {place_clamp(x + w), place_clamp(y + h)}};
    long long d[4]; /* lower-left, lower-right, upper-left, upper-right */
    for (int k = 0; k < 4; k++) {
        d[k] = place_dist(&c, &corner[k]);
        TOV_CHECK(d[k] < 0x7fffffff, "abs(fd)<0x7fffffff", MAT_PLACE_ERR_ARG);
    }
    long long m = d[0];
    for (int k = 1; k < 4; k++)
        if (d[k] < m)
            m = d[k];

    /* The notch lies opposite the corner nearest the mass of the board;
     * the order lower-left, upper-left, upper-right, lower-right breaks
     * ties.  P: a box-sized rectangle just beyond the notch corner. */
    int type;
    long long px, py;
    if (d[0] == m) {
        type = PLACE_ENV_L_UR;
        px = x + w, py = y + h;
    } else if (d[2] == m) {
        type = PLACE_ENV_L_LR;
        px = x + w, py = y - h;
    } else if (d[3] == m) {
        type = PLACE_ENV_L_LL;
        px = x - w, py = y - h;
    } else {
        type = PLACE_ENV_L_UL;
        px = x - w, py = y + h;
    }

    place_prober pr;
    TOV_TRY(place_prober_open(&pr, poly));
    point target = {place_clamp(px), place_clamp(py)};
    place_rect start = box, r1 = box, r2 = box, r3 = box;
    place_prober_run(&pr, &target, &r1, &start);
    start.pll.x = r1.pll.x;
    start.pll.y = box.pll.y;
    target = r1.pll;
    place_prober_run(&pr, &target, &r2, &start);
    start.pll.x = box.pll.x;
    start.pll.y = r2.pll.y;
    target = r2.pll;
    place_prober_run(&pr, &target, &r3, &start);
    place_prober_close(&pr);

    /* The notch: the last probe clipped to the box. */
    long long nx0 = r3.pll.x, ny0 = r3.pll.y, nx1 = nx0 + r3.w, ny1 = ny0 + r3.h;
    if (nx1 > x + w)
        nx1 = x + w;
    if (ny1 > y + h)
        ny1 = y + h;
    if (nx0 < x)
        nx0 = x;
    if (ny0 < y)
        ny0 = y;
    env->type = type;
    env->s.l.ext_rect = box;
    env->s.l.int_rect.pll.x = place_clamp(nx0);
    env->s.l.int_rect.pll.y = place_clamp(ny0);
    env->s.l.int_rect.w = nx1 - nx0 < 0 ? 0 : place_clamp(nx1 - nx0);
    env->s.l.int_rect.h = ny1 - ny0 < 0 ? 0 : place_clamp(ny1 - ny0);
    (void)area;
    return 0;
}

/* ---- classification ---- */

int mat_place_envelope(const struct poly *poly, place_env *env)
{
    double area = 0.0;
    TOV_TRY(mat_place_poly_area(poly, &area));
    TOV_CHECK_PTR(poly, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(env, MAT_PLACE_ERR_ARG);
    TOV_CHECK(poly->num_p >= 2, "poly->num_p >=2", MAT_PLACE_ERR_ARG);

    place_env circle = {}, rect = {}, l = {};
    circle.type = PLACE_ENV_CIRCLE;
    TOV_TRY(mat_place_circle_env(poly, &circle.s.circ));
    rect.type = PLACE_ENV_RECT;
    TOV_TRY(mat_place_bbox(poly, &rect.s.rect));
    TOV_CHECK(mat_place_rect_ok(&rect.s.rect), PLACE_RECT_TEXT("&rect.s.rect"), MAT_PLACE_ERR_ENV);
    TOV_TRY(mat_place_l_env(poly, &l));

    double rect_area = (double)rect.s.rect.w * rect.s.rect.h;
    double l_area = mat_place_l_area(&l.s.l);
    double circle_area = (double)circle.s.circ.r * circle.s.circ.r * place_pi;
    if (rect_area < 0 || l_area < 0 || circle_area < 0)
        return MAT_PLACE_ERR_ARG;
    double rect_ratio = rect_area > 1 ? area / rect_area : 0.0;
    double l_ratio = l_area > 1 ? area / l_area : 0.0;
    double circle_ratio = circle_area > 1 ? area / circle_area : 0.0;

    double best = rect_ratio > circle_ratio ? rect_ratio : circle_ratio;
    if (l_ratio >= best)
        best = l_ratio;
    if (best == rect_ratio && best > 0.8)
        *env = rect;
    else if (best == circle_ratio && best > 0.8)
        *env = circle;
    else if (best == l_ratio && best > 0.8 && mat_place_l_valid(&l.s.l))
        *env = l;
    else
        *env = rect;
    return 0;
}
