/*
 * mat_place.cpp -- the panel placement entry: argument checks, the working
 * area, the choice of packer, centring, copy counting, expansion of the
 * step-and-repeat lists into transforms, utilisation and the final
 * containment check.
 *
 * The packers (mat_place_rect.cpp, mat_place_circle.cpp, mat_place_l.cpp,
 * mat_place_edge.cpp) give their sr origins relative to the working area's
 * lower-left corner; the entry moves them to panel coordinates.
 */
#include "mat/plan/mat_place.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "mat/plan/mat_place_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

/* ---- module state ---- */

/* fixed_gaps of the current call; read by the packers. */
static thread_local int place_fixed_gaps;
/* Depth of the copy counting and of the transform expansion. */
static thread_local int place_count_depth;
// Set to 0 by mat_place_sr_trans and raised around each nested place_pack_trans, so blocks that
// refer to each other cannot recurse without end. It is per thread, so expansions on other threads
// do not disturb it.
static thread_local int place_trans_depth;
/* Test-only switch to the literal (slow) notch probe and copies box. */
static thread_local int place_reference_mode;

int mat_place_fixed_gaps(void) { return place_fixed_gaps; }
void mat_place_set_fixed_gaps(int fixed_gaps) { place_fixed_gaps = fixed_gaps != 0; }
void mat_place_set_reference_mode(int on) { place_reference_mode = on != 0; }
int mat_place_reference_mode(void) { return place_reference_mode; }

/* ---- small records ---- */

int mat_place_rect_offset(const place_rect *r, place_rect *r_p, int d, int inward)
{
    TOV_CHECK_PTR(r, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(r_p, MAT_PLACE_ERR_ARG);
    // inward flips the sign, so a negative d with inward set grows the rectangle. Moving the
    // corner by dd and adding 2 * dd to the size keeps the centre in place: (10, 10) with 100 by
    // 50 and d 5 inward becomes (15, 15) with 90 by 40.
    long long dd = inward ? -(long long)d : (long long)d;
    long long x = (long long)r->pll.x - dd, y = (long long)r->pll.y - dd;
    long long w = (long long)r->w + 2 * dd, h = (long long)r->h + 2 * dd;
    // A rectangle that shrinks to nothing is an error and *r_p stays untouched: a height of 50
    // with d 25 inward leaves 0. Results outside the int range end the same way.
    if (w <= 0 || h <= 0)
        return MAT_PLACE_ERR_ARG;
    if (x < -INT_MAX || x > INT_MAX || y < -INT_MAX || y > INT_MAX || w > INT_MAX || h > INT_MAX)
        return MAT_PLACE_ERR_ARG;
    r_p->pll.x = (int)x;
    r_p->pll.y = (int)y;
    r_p->w = (int)w;
    r_p->h = (int)h;
    return 0;
}

void mat_place_env_free(place_env *env)
{
    // Of the envelope kinds, the polygon one has its point array released here; for the others the
    // call does nothing. The cleared pointer and count make a repeated call a no-op.
    if (!TOV_PTR_OK(env) || env->type != PLACE_ENV_POLY)
        return;
    if (TOV_PTR_OK(env->s.poly.p))
        TOV_FREE(env->s.poly.p);
    env->s.poly.p = NULL;
    env->s.poly.num_p = 0;
}

void mat_place_pack_free(pack *pack, int num_pack)
{
    if (!TOV_PTR_OK(pack))
        return;
    // Frees each block's step list but not the block array, which place_release frees afterwards;
    // the reverse order would lose the lists.
    for (int i = 0; i < num_pack; i++) {
        if (TOV_PTR_OK(pack[i].sr))
            TOV_FREE(pack[i].sr);
        pack[i].sr = NULL;
        pack[i].num_sr = 0;
    }
}

struct sr mat_place_sr_move(struct sr s, point move)
{
    s.x = place_clamp((long long)s.x + move.x);
    s.y = place_clamp((long long)s.y + move.y);
    return s;
}

/* ---- copy counting ---- */

static int place_count_body(const struct sr *list, int num_sr, const struct pack *blocks, int num_pack,
                            int *num)
{
    if (num_sr <= 0)
        return 0;
    TOV_CHECK(TOV_PTR_OK(list) && num_sr > 0, "(((unsigned int)(sr) > 1000) && num_sr > 0 )",
              MAT_PLACE_ERR_ARG);
    for (int i = 0; i < num_sr; i++) {
        const struct sr *s = &list[i];
        long long steps = (long long)s->nx * s->ny;
        // With sr_num -1 the entry places the outline itself, so each step is one copy; other
        // values index a block.
        if (s->sr_num == -1) {
            // The float sum rounds close to INT_MAX, so the exact long long sum decides there.
            // Either test refuses the entry before its steps are added to *num.
            TOV_CHECK((float)s->nx * s->ny + (*num) < (float)0x7fffffff && steps + *num < INT_MAX,
                      "(float)sr[i].nx* sr[i].ny+(*num)<(float)0x7fffffff", MAT_PLACE_ERR_ARG);
            *num += (int)steps;
            continue;
        }
        TOV_CHECK(s->sr_num >= 0 && s->sr_num < num_pack && TOV_PTR_OK(blocks),
                  "( sr[i].sr_num >= 0 && sr[i].sr_num < num_pack &&((unsigned int)(pack) > 1000))",
                  MAT_PLACE_ERR_ARG);
        const struct pack *block = &blocks[s->sr_num];
        // n collects the copies inside one placement of the block and is multiplied by the steps
        // afterwards: 3 by 2 steps of a block that holds one 2 by 1 list of outlines give n 2 and
        // add 12. The inner calls can add up in n because mat_place_count_copies clears its
        // counter at depth 0 alone.
        int n = 0;
        for (int k = 0; k < block->num_sr; k++)
            TOV_TRY(mat_place_count_copies(TOV_PTR_OK(block->sr) ? &block->sr[k] : NULL, 1, blocks,
                                           num_pack, &n));
        TOV_CHECK((float)s->nx * s->ny * n + (*num) < (float)0x7fffffff && steps * n + *num < INT_MAX,
                  "(float)sr[i].nx*sr[i].ny*n+(*num)<(float)0x7fffffff", MAT_PLACE_ERR_ARG);
        *num += (int)(steps * n);
    }
    return 0;
}

int mat_place_count_copies(const struct sr *sr, int num_sr, const struct pack *pack, int num_pack, int *num)
{
    TOV_CHECK_PTR(num, MAT_PLACE_ERR_ARG);
    // Blocks may refer to other blocks, and this limit stops a cycle among them. Too many levels
    // are reported as an error.
    TOV_CHECK(place_count_depth <= RECURSION_LEVEL_N_SHAPES, "RECURSION_LEVEL_N_SHAPES <= 3",
              MAT_PLACE_ERR_ARG);
    // The outermost call clears the count; a nested call gets a counter that already holds the
    // earlier lists of the same block.
    if (place_count_depth == 0)
        *num = 0;
    place_count_depth++;
    // The body returns early from its checks, so it is a function of its own: the depth is lowered
    // here on each way out.
    int status = place_count_body(sr, num_sr, pack, num_pack, num);
    place_count_depth--;
    return TOV_TRACED(status);
}

int mat_place_count_copies_top(const struct sr *sr, int num_sr, const struct pack *pack, int num_pack,
                               int *num)
{
    // Makes the next call the outermost one, so *num is sure to start from 0.
    place_count_depth = 0;
    return mat_place_count_copies(sr, num_sr, pack, num_pack, num);
}

/* ---- transform expansion ---- */

/* Quarter turns brought into 0..3 (a negative count turns the other way). */
static int place_quarter(int k)
{
    // The remainder keeps the sign of the left operand: -1 % 4 is -1, which becomes 3, while 5
    // becomes 1.
    k %= 4;
    return k < 0 ? k + 4 : k;
}

/* Appends n records to the list (*tr, *ntr), growing it; 24003 on failure
 * with the list as it was. */
static int place_trans_append(trans **tr, int *ntr, const trans *more, int n)
{
    if (n <= 0)
        return 0;
    long long total = (long long)*ntr + n;
    TOV_CHECK(total < INT_MAX / (long long)sizeof(trans), "((unsigned int)(tr) > 1000)", MAT_PLACE_ERR_MEM);
    // The new address goes into a local first, and *tr and *ntr change after the copying, so a
    // failed growth loses nothing.
    trans *grown = (trans *)TOV_REALLOC(*tr, total * (long long)sizeof(trans));
    TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(tr) > 1000)", MAT_PLACE_ERR_MEM);
    for (int i = 0; i < n; i++)
        grown[*ntr + i] = more[i];
    *tr = grown;
    *ntr = (int)total;
    return 0;
}

static int place_pack_trans(const struct sr *s, const struct pack *blocks, int num_pack, const point *move,
                            int rotate, trans **tr_p, int *ntr_p);

// Walks the steps of one record: an outline entry turns each step into a transform, a block entry
// expands the block's lists at each step through place_pack_trans. The result is built in locals
// and handed over at the end, so the error paths inside free tr themselves.
static int place_pack_trans_body(const struct sr *s, const struct pack *blocks, int num_pack,
                                 const point *move, int rotate, trans **tr_p, int *ntr_p)
{
    trans *tr = NULL;
    int ntr = 0;
    if (s->sr_num == -1) {
        TOV_CHECK((float)s->ny * s->nx < (float)0x7fffffff && (float)s->ny * s->nx >= 0,
                  "(float)sr->ny*sr->nx<(float)0x7fffffff &&(float)sr->ny*sr->nx>=0", MAT_PLACE_ERR_ARG);
        TOV_CHECK(s->nx >= 0 && s->ny >= 0, "sr->nx >= 0 && sr->ny >= 0", MAT_PLACE_ERR_ARG);
        long long steps = (long long)s->nx * s->ny;
        // An outline entry yields exactly nx * ny transforms, so the array is sized once; zero
        // steps leave tr null. A block entry starts from null and grows through
        // place_trans_append.
        if (steps > 0) {
            tr = (trans *)TOV_CALLOC(steps, (long long)sizeof(trans));
            TOV_CHECK(TOV_PTR_OK(tr), "((unsigned int)(tr) > 1000)", MAT_PLACE_ERR_MEM);
        }
    }
    trans parent = {};
    parent.off_x = move->x;
    parent.off_y = move->y;
    parent.angle = place_quarter(rotate);
    // Turns add up through the levels: a block turned by 3 quarters that holds a list turned by 2
    // gives 5, stored as 1.
    int total_rotation = place_quarter(rotate + s->rotation);
    // Written out by hand instead of through TOV_CHECK, because tr may already be allocated and
    // has to be freed before the return.
    if (!((float)(s->nx) * s->dx < (float)0x7fffffff / 2 && (float)(s->ny) * s->dy < (float)0x7fffffff / 2)) {
        tov__log_assert("(float)(sr->nx)*sr->dx<(float)0x7fffffff/2&& (float)(sr->ny)*sr->dy<(float)0x7fffffff/2",
                        __FILE__, __LINE__);
        if (tr != NULL)
            TOV_FREE(tr);
        return MAT_PLACE_ERR_ARG;
    }
    for (int i = 0; i < s->nx; i++) {
        for (int j = 0; j < s->ny; j++) {
            // The step offset is added in the list's own frame, before the parent's turn, so a
            // turned block turns its whole grid and not just the outlines in it.
            int px = place_clamp((long long)s->x + (long long)i * s->dx);
            int py = place_clamp((long long)s->y + (long long)j * s->dy);
            mat__trans_local2world(&px, &py, &parent);
            if (s->sr_num == -1) {
                trans *copy = &tr[ntr++];
                copy->off_x = px;
                copy->off_y = py;
                copy->angle = total_rotation;
                continue;
            }
            if (s->sr_num < 0 || s->sr_num >= num_pack || !TOV_PTR_OK(blocks)) {
                if (tr != NULL)
                    TOV_FREE(tr);
                return MAT_PLACE_ERR_PACK;
            }
            const struct pack *block = &blocks[s->sr_num];
            if (block->num_sr > 0 && !TOV_PTR_OK(block->sr)) {
                tov__log_assert("((unsigned int)(pack[sr->sr_num].sr) > 1000)", __FILE__, __LINE__);
                if (tr != NULL)
                    TOV_FREE(tr);
                return MAT_PLACE_ERR_ARG;
            }
            // The mapped step becomes the origin of the block's lists, and the summed turn becomes
            // their rotation. Without a turn, a block at (100, 0) that holds an outline at (10, 5)
            // puts it at (110, 5).
            point step = {px, py};
            for (int k = 0; k < block->num_sr; k++) {
                trans *part = NULL;
                int npart = 0;
                int status = place_pack_trans(&block->sr[k], blocks, num_pack, &step, total_rotation, &part,
                                              &npart);
                // The records are copied into tr, so part is freed on success and failure alike.
                // place_pack_trans nulls it first, which makes the test below valid after an error
                // too.
                if (status == 0)
                    status = place_trans_append(&tr, &ntr, part, npart);
                if (part != NULL)
                    TOV_FREE(part);
                if (status != 0) {
                    status_check(__FILE__, __LINE__);
                    if (tr != NULL)
                        TOV_FREE(tr);
                    return status;
                }
            }
        }
    }
    *tr_p = tr;
    *ntr_p = ntr;
    return 0;
}

static int place_pack_trans(const struct sr *s, const struct pack *blocks, int num_pack, const point *move,
                            int rotate, trans **tr_p, int *ntr_p)
{
    *tr_p = NULL;
    *ntr_p = 0;
    // Raised before the test, so the limit counts the levels in use, this one included. The early
    // return lowers it again to keep the count balanced.
    if (++place_trans_depth > RECURSION_LEVEL_N_SHAPES) {
        place_trans_depth--;
        return MAT_PLACE_ERR_ARG;
    }
    int status = place_pack_trans_body(s, blocks, num_pack, move, rotate, tr_p, ntr_p);
    place_trans_depth--;
    return status;
}

int mat_place_sr_trans(const struct sr *sr, const struct pack *pack, int num_pack, const point *move,
                       int rotate, trans **tr_p, int *ntr_p)
{
    TOV_CHECK_PTR(sr, MAT_PLACE_ERR_ARG);
    if (num_pack > 0)
        TOV_CHECK_PTR(pack, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(move, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(tr_p, MAT_PLACE_ERR_ARG);
    *tr_p = NULL;
    TOV_CHECK_PTR(ntr_p, MAT_PLACE_ERR_ARG);
    *ntr_p = 0;
    TOV_CHECK(rotate >= -1 && rotate <= 3, "rotate>=-1 &&rotate<=3", MAT_PLACE_ERR_ARG);
    TOV_CHECK(llabs((long long)move->x) < 0x7fffffff / 2 && llabs((long long)move->y) < 0x7fffffff / 2,
              "abs(move->x)<0x7fffffff/2 &&abs(move->y)<0x7fffffff/2", MAT_PLACE_ERR_ARG);
    // The move and the extent of the grid each stay below half the int range, so the two together
    // still fit an int. Taking fabsf bounds negative steps as well.
    float tx = (float)sr->nx * sr->dx, ty = (float)sr->ny * sr->dy;
    TOV_CHECK(fabsf(tx) < (float)(0x7fffffff / 2) && fabsf(ty) < (float)(0x7fffffff / 2),
              "fabs(tx)<0x7fffffff/2&&fabs(ty)<0x7fffffff/2", MAT_PLACE_ERR_ARG);
    place_trans_depth = 0;
    return TOV_TRACED(place_pack_trans(sr, pack, num_pack, move, rotate, tr_p, ntr_p));
}

/* ---- box of the copies ---- */

static void place_limits_add(limits *lim, int x, int y)
{
    // Two separate tests per axis and no else: the first point put into an empty box has to become
    // both its minimum and its maximum.
    if (x < lim->x_min)
        lim->x_min = x;
    if (x > lim->x_max)
        lim->x_max = x;
    if (y < lim->y_min)
        lim->y_min = y;
    if (y > lim->y_max)
        lim->y_max = y;
}

// Expands each list into transforms, maps the outline by each of them and unites the results.
// Lists that yield no copy leave the box empty, and that is not an error.
int mat_place_copies_limits(const struct poly *poly, const struct sr *sr, int num_sr, const struct pack *pack,
                            int num_pack, limits *limit)
{
    TOV_CHECK_PTR(poly, MAT_PLACE_ERR_ARG);
    TOV_CHECK(poly->num_p > 0 && TOV_PTR_OK(poly->p), "poly->num_p > 0 && ((unsigned int)(poly->p) > 1000)",
              MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(limit, MAT_PLACE_ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(sr) && num_sr > 0, "((unsigned int)(sr) > 1000) &&num_sr>0", MAT_PLACE_ERR_ARG);
    if (num_pack > 0)
        TOV_CHECK_PTR(pack, MAT_PLACE_ERR_ARG);
    limits box = MAT_LIMITS_EMPTY_INIT;
    /* The outline's own box: under a quarter turn without mirror the mapped
     * extremes are the mapped corners, so each copy's box comes from two
     * corners instead of every point. */
    limits own = MAT_LIMITS_EMPTY_INIT;
    for (int i = 0; i < poly->num_p; i++)
        place_limits_add(&own, poly->p[i].x, poly->p[i].y);
    // With a zero origin and no turn the box comes out in the coordinates of the lists, whether
    // these are relative to the working area or already moved to the panel.
    const point origin = {0, 0};
    for (int i = 0; i < num_sr; i++) {
        trans *tr = NULL;
        int ntr = 0;
        TOV_TRY(mat_place_sr_trans(&sr[i], pack, num_pack, &origin, 0, &tr, &ntr));
        for (int c = 0; c < ntr; c++) {
            const trans *t = &tr[c];
            if (!place_reference_mode && t->angle >= 0 && t->angle <= 3 && t->mirror == 0) {
                // These are fresh copies of the corners, as the mapping writes into its arguments.
                // A turn can swap which corner is the lower one, so both are added and
                // place_limits_add sorts them out.
                int x0 = own.x_min, y0 = own.y_min, x1 = own.x_max, y1 = own.y_max;
                mat__trans_local2world(&x0, &y0, t);
                mat__trans_local2world(&x1, &y1, t);
                place_limits_add(&box, x0, y0);
                place_limits_add(&box, x1, y1);
                continue;
            }
            for (int k = 0; k < poly->num_p; k++) {
                int x = poly->p[k].x, y = poly->p[k].y;
                mat__trans_local2world(&x, &y, t);
                place_limits_add(&box, x, y);
            }
        }
        if (tr != NULL)
            TOV_FREE(tr);
    }
    *limit = box;
    return 0;
}

/* ---- choice of packer ---- */

/* Packs an L whose grown envelope is not usable, or a bounding box: as a
 * rectangle grown by half_x. */
static int place_box_into_border(const place_rect *box, const struct border *lim, int half_x, int diff,
                                 int stand, int lay, struct pack **pack_p, int *num_pack_p, struct sr **sr_p,
                                 int *num_sr_p)
{
    // Callers pass the ungrown box: the growth by half_x happens here, and diff tells the
    // rectangle packer how much the y half spacing differs from it.
    place_rect grown;
    TOV_TRY(mat_place_rect_offset(box, &grown, half_x, 0));
    return TOV_TRACED(mat_place_rect_into_border(diff, &grown, lim, stand, lay, pack_p, num_pack_p, sr_p,
                                                 num_sr_p));
}

static int place_dispatch_into(const place_env *env, const struct border *lim, const place_constraints *cont,
                               struct pack **pack_p, int *num_pack_p, struct sr **sr_p, int *num_sr_p)
{
    // mat__place has put half spacings into these fields. For spacings of 10 and 16 they hold 5
    // and 8, so diff is 3.
    int half_x = cont->poly_dist_x, half_y = cont->poly_dist_y;
    int diff = half_y - half_x;
    int stand = cont->stand & 0xff, lay = cont->lay & 0xff;
    switch (env->type) {
    case PLACE_ENV_RECT:
        return TOV_TRACED(place_box_into_border(&env->s.rect, lim, half_x, diff, stand, lay, pack_p, num_pack_p,
                                                sr_p, num_sr_p));
    case PLACE_ENV_CIRCLE: {
        mat_circle grown;
        TOV_TRY(mat_place_circle_offset(&env->s.circ, &grown, half_x, 0));
        return TOV_TRACED(mat_place_circle_into_border(&grown, lim, pack_p, num_pack_p, sr_p, num_sr_p));
    }
    case PLACE_ENV_L_UR:
    case PLACE_ENV_L_LR:
    case PLACE_ENV_L_LL:
    case PLACE_ENV_L_UL: {
        place_env grown;
        TOV_TRY(mat_place_l_offset(env, 0, env->type, half_x, &grown));
        // Growing can give an L that mat_place_l_valid refuses. Its outer rectangle is then packed
        // instead, taken ungrown from env because place_box_into_border does the growing.
        if (!mat_place_l_valid(&grown.s.l))
            return TOV_TRACED(place_box_into_border(&env->s.l.ext_rect, lim, half_x, diff, stand, lay, pack_p,
                                                    num_pack_p, sr_p, num_sr_p));
        if (diff == 0)
            return TOV_TRACED(
                mat_place_l_into_border(&grown, lim, 0, stand, lay, pack_p, num_pack_p, sr_p, num_sr_p));
        /* Separate x and y spacing: the pairs are grown per axis from the
         * ungrown envelope, inside the working area. */
        return TOV_TRACED(mat_place_l_into_border_spaced(env, lim, half_x, half_y, stand, lay, pack_p, num_pack_p,
                                                         sr_p, num_sr_p));
    }
    default:
        tov__log_assert("1==0", __FILE__, __LINE__);
        return MAT_PLACE_ERR_ARG;
    }
}

int mat_place_into_border(const struct poly *poly, const struct border *lim, const struct border *border,
                          const place_constraints *cont, struct pack **pack_p, int *num_pack_p, struct sr **sr_p,
                          int *num_sr_p)
{
    TOV_CHECK_PTR(poly, MAT_PLACE_ERR_ARG);
    TOV_CHECK(poly->num_p >= 2, "poly->num_p >=2", MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(cont, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *pack_p = NULL;
    *num_pack_p = 0;
    *sr_p = NULL;
    *num_sr_p = 0;
    place_env env = {};
    TOV_TRY(mat_place_envelope(poly, &env));
    int status = place_dispatch_into(&env, lim, cont, pack_p, num_pack_p, sr_p, num_sr_p);
    mat_place_env_free(&env);
    return TOV_TRACED(status);
}

static int place_box_touching(const place_rect *box, const struct border *lim, int angle, int half_x, int diff,
                              int lay, int stand, struct pack **pack_p, int *num_pack_p, struct sr **sr_p,
                              int *num_sr_p)
{
    place_rect grown;
    TOV_TRY(mat_place_rect_offset(box, &grown, half_x, 0));
    return TOV_TRACED(
        mat_place_rect_touching(&grown, lim, angle, diff, lay, stand, pack_p, num_pack_p, sr_p, num_sr_p));
}

static int place_dispatch_touching(const struct poly *poly, const place_env *env, const struct border *lim,
                                   int angle, const place_constraints *cont, struct pack **pack_p,
                                   int *num_pack_p, struct sr **sr_p, int *num_sr_p)
{
    int half_x = cont->poly_dist_x, half_y = cont->poly_dist_y;
    int diff = half_y - half_x;
    int stand = cont->stand & 0xff, lay = cont->lay & 0xff;
    // With neither flag set, both orientations are taken as allowed.
    if (lay == 0 && stand == 0)
        lay = stand = 1;
    switch (env->type) {
    case PLACE_ENV_RECT:
        return TOV_TRACED(place_box_touching(&env->s.rect, lim, angle, half_x, diff, lay, stand, pack_p,
                                             num_pack_p, sr_p, num_sr_p));
    case PLACE_ENV_CIRCLE: {
        mat_circle grown;
        TOV_TRY(mat_place_circle_offset(&env->s.circ, &grown, half_x > half_y ? half_x : half_y, 0));
        place_rect box;
        // A circle along an edge is packed as the bounding box of its outline, so it goes to the
        // rectangle packer like any other box.
        TOV_TRY(mat_place_bbox(poly, &box));
        return TOV_TRACED(place_box_touching(&box, lim, angle, half_x, diff, lay, stand, pack_p, num_pack_p,
                                             sr_p, num_sr_p));
    }
    case PLACE_ENV_L_UR:
    case PLACE_ENV_L_LR:
    case PLACE_ENV_L_LL:
    case PLACE_ENV_L_UL: {
        place_env grown;
        TOV_TRY(mat_place_l_offset(env, 0, env->type, half_x, &grown));
        if (!mat_place_l_valid(&grown.s.l))
            return TOV_TRACED(place_box_touching(&env->s.l.ext_rect, lim, angle, half_x, diff, lay, stand, pack_p,
                                                 num_pack_p, sr_p, num_sr_p));
        // This packer gives plain lists and no blocks, so *pack_p and *num_pack_p keep the null
        // and 0 set by mat_place_touching_border.
        return TOV_TRACED(mat_place_l_touching(&grown, lim, angle, diff, lay, stand, sr_p, num_sr_p));
    }
    default:
        tov__log_assert("1==0", __FILE__, __LINE__);
        return MAT_PLACE_ERR_ARG;
    }
}

int mat_place_touching_border(const struct poly *poly, const struct border *lim, int angle,
                              const place_constraints *cont, struct pack **pack_p, int *num_pack_p, struct sr **sr_p,
                              int *num_sr_p)
{
    TOV_CHECK_PTR(poly, MAT_PLACE_ERR_ARG);
    TOV_CHECK(poly->num_p >= 2, "poly->num_p >=2", MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(lim, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(cont, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_pack_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *pack_p = NULL;
    *num_pack_p = 0;
    *sr_p = NULL;
    *num_sr_p = 0;
    TOV_CHECK(angle >= -1 && angle <= 3, "angle>=-1&&angle<=3", MAT_PLACE_ERR_ARG);
    place_env env = {};
    TOV_TRY(mat_place_envelope(poly, &env));
    int status = place_dispatch_touching(poly, &env, lim, angle, cont, pack_p, num_pack_p, sr_p, num_sr_p);
    mat_place_env_free(&env);
    return TOV_TRACED(status);
}

/* ---- the entry ---- */

static void place_release(struct pack *blocks, int num_pack, struct sr *list)
{
    if (blocks != NULL) {
        mat_place_pack_free(blocks, num_pack);
        TOV_FREE(blocks);
    }
    if (list != NULL)
        TOV_FREE(list);
}

/* Steps 8 to 10 of the entry on a packed layout: centring, counting and the
 * final containment check. */
static int place_finish(const struct poly *poly, const struct border *const_border, const place_constraints *cont,
                        int centre, struct pack *blocks, int num_pack, struct sr *list, int num_sr, int *copies)
{
    long long shift_x = 0, shift_y = 0;
    if (centre && num_sr > 0) {
        limits limit;
        TOV_TRY(mat_place_copies_limits(poly, list, num_sr, blocks, num_pack, &limit));
        // Half the free room, less the offset the copies already have: a width of 1000 with copies
        // from 20 to 820 gives (1000 - 800) / 2 - 20 = 80, which puts them at 100 to 900.
        shift_x = ((long long)const_border->border.w - ((long long)limit.x_max - limit.x_min)) / 2 - limit.x_min;
        shift_y = ((long long)const_border->border.h - ((long long)limit.y_max - limit.y_min)) / 2 - limit.y_min;
    }
    point move = {place_clamp(const_border->border.pll.x + shift_x),
                  place_clamp(const_border->border.pll.y + shift_y)};
    // Just the top lists move. The lists inside the blocks are relative to the step that places
    // the block, so they follow it.
    for (int i = 0; i < num_sr; i++)
        list[i] = mat_place_sr_move(list[i], move);

    TOV_TRY(mat_place_count_copies_top(list, num_sr, blocks, num_pack, copies));

    // mat_place_copies_limits refuses an empty list, so a layout without lists ends here as a
    // success with 0 copies.
    if (num_sr <= 0)
        return 0;
    limits limit;
    TOV_TRY(mat_place_copies_limits(poly, list, num_sr, blocks, num_pack, &limit));
    const place_rect *wa = &const_border->border;
    long long x0 = wa->pll.x, y0 = wa->pll.y, x1 = x0 + wa->w, y1 = y0 + wa->h;
    // Negative spacing lets copies reach over the working area. cont is the caller's record, so
    // the value is the full spacing and not the half: with -10 on both axes the copies may lie up
    // to 11 units outside, 10 for the spacing and 1 as tolerance.
    if (cont->poly_dist_x < 0) {
        long long min_poly_dist = cont->poly_dist_x < cont->poly_dist_y ? cont->poly_dist_x : cont->poly_dist_y;
        TOV_CHECK(x0 <= limit.x_min - min_poly_dist + 1 && y0 <= limit.y_min - min_poly_dist + 1 &&
                      wa->w >= (long long)limit.x_max - limit.x_min + 2 * min_poly_dist - 1 &&
                      wa->h >= (long long)limit.y_max - limit.y_min + 2 * min_poly_dist - 1,
                  "( const_border.border.pll.x <= (limit.x_min - min_poly_dist + 1) && "
                  "const_border.border.pll.y <= (limit.y_min - min_poly_dist + 1) && const_border.border.w "
                  ">=(limit.x_max - limit.x_min + 2 * min_poly_dist - 1) && const_border.border.h "
                  ">=(limit.y_max - limit.y_min + 2 * min_poly_dist - 1) )",
                  MAT_PLACE_ERR_ARG);
        /* The far sides too: the check above bounds the size and the near
         * corner only. */
        TOV_CHECK(x1 >= limit.x_max + min_poly_dist - 1 && y1 >= limit.y_max + min_poly_dist - 1,
                  "( const_border.border.pll.x + const_border.border.w >= (limit.x_max + min_poly_dist - 1) && "
                  "const_border.border.pll.y + const_border.border.h >= (limit.y_max + min_poly_dist - 1) )",
                  MAT_PLACE_ERR_ARG);
        return 0;
    }
    TOV_CHECK(x0 <= (long long)limit.x_min + 1 && y0 <= (long long)limit.y_min + 1 &&
                  wa->w >= (long long)limit.x_max - limit.x_min - 1 &&
                  wa->h >= (long long)limit.y_max - limit.y_min - 1,
              "( const_border.border.pll.x <= (limit.x_min + 1) && const_border.border.pll.y <= (limit.y_min + 1) "
              "&& const_border.border.w >=(limit.x_max - limit.x_min - 1) && const_border.border.h "
              ">=(limit.y_max - limit.y_min - 1) )",
              MAT_PLACE_ERR_ARG);
    // The near edge and the size alone do not bound the far side: with an area from 0 to 100,
    // copies from 50 to 140 start inside and are 90 wide, yet 140 is past the 101 allowed here.
    TOV_CHECK(x1 >= (long long)limit.x_max - 1 && y1 >= (long long)limit.y_max - 1,
              "( const_border.border.pll.x + const_border.border.w >= (limit.x_max - 1) && "
              "const_border.border.pll.y + const_border.border.h >= (limit.y_max - 1) )",
              MAT_PLACE_ERR_ARG);
    return 0;
}

// Each output is cleared as soon as its pointer has been checked, so a later failure leaves it
// empty; the results are stored at the very end.
int mat__place(const poly *poly, const border *border, const place_constraints *cont, pack **pack_p,
               int *num_pack_p, sr **sr_p, int *num_sr_p, double *util_p)
{
    TOV_CHECK_PTR(poly, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(cont, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(pack_p, MAT_PLACE_ERR_ARG);
    *pack_p = NULL;
    TOV_CHECK_PTR(num_pack_p, MAT_PLACE_ERR_ARG);
    *num_pack_p = 0;
    TOV_CHECK_PTR(sr_p, MAT_PLACE_ERR_ARG);
    *sr_p = NULL;
    TOV_CHECK_PTR(num_sr_p, MAT_PLACE_ERR_ARG);
    *num_sr_p = 0;
    TOV_CHECK(poly->num_p >= 2, "poly->num_p >=2", MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(poly->p, MAT_PLACE_ERR_ARG);
    // Half the int range for each distance, so that d, made from border_dist and half of
    // poly_dist_x, cannot overflow.
    TOV_CHECK(cont->border_dist < 0x7fffffff / 2 && cont->border_dist > (-0x7fffffff / 2),
              "cont->border_dist < 0x7fffffff/2 && cont->border_dist > (-0x7fffffff/2)", MAT_PLACE_ERR_ARG);
    TOV_CHECK(cont->poly_dist_x > (-0x7fffffff / 2) && cont->poly_dist_x < 0x7fffffff / 2,
              "cont->poly_dist_x > (-0x7fffffff/2) && cont->poly_dist_x < 0x7fffffff/2", MAT_PLACE_ERR_ARG);
    TOV_CHECK(cont->poly_dist_y > (-0x7fffffff / 2) && cont->poly_dist_y < 0x7fffffff / 2,
              "cont->poly_dist_y > (-0x7fffffff/2) && cont->poly_dist_y < 0x7fffffff/2", MAT_PLACE_ERR_ARG);
    PLACE_CHECK_RECT(&border->border, MAT_PLACE_ERR_ARG);
    TOV_CHECK_PTR(util_p, MAT_PLACE_ERR_ARG);
    *util_p = 0.0;

    /* 2. The flag for the packers and the outline's area. */
    mat_place_set_fixed_gaps(cont->fixed_gaps);
    // Used again for the utilisation, which divides by the whole panel and not by the working
    // area: 120 copies of area 5000 on a panel of 1000 by 800 give 0.75.
    double area = 0.0;
    TOV_TRY(mat_place_poly_area(poly, &area));
    TOV_CHECK(area > 1, "area >1", MAT_PLACE_ERR_ARG);

    /* 3. Coordinates within 2^30 both ways, so turned corners and origins
     * stay in range. */
    for (int i = 0; i < poly->num_p; i++) {
        const point *p = &poly->p[i];
        if (p->x > 1073741823 || p->x < -1073741823 || p->y > 1073741823 || p->y < -1073741823)
            return MAT_PLACE_ERR_ARG;
    }

    /* 4. Working constraints: half spacings; copies grown by half_x. */
    place_constraints work = *cont;
    // Each copy grows by half the spacing, so two grown copies that touch leave the full spacing
    // between their outlines. The margin shrinks by the same half: border_dist 20 and spacing 10
    // give d 15, and a grown edge at 15 has its outline at 20.
    int half_x = cont->poly_dist_x / 2, half_y, d;
    if (cont->poly_dist_x < 0) {
        half_y = cont->poly_dist_y / 2;
        d = cont->border_dist + half_x;
    } else {
        d = cont->border_dist - half_x;
        half_y = cont->poly_dist_y / 2;
        // When the x spacing is not negative, a negative y spacing counts as 0; when the x spacing
        // is negative, y keeps its sign.
        if (half_y < 0)
            half_y = 0;
    }
    work.poly_dist_x = half_x;
    work.poly_dist_y = half_y;
    if (work.lay == 0 && work.stand == 0)
        work.lay = work.stand = 1;

    /* 5. The working area. */
    struct border const_border = *border;
    // A panel of 1000 by 600 with d 15 becomes 970 by 570 with its corner 15 further in. A
    // negative d makes the area larger, and a panel with nothing left ends the call here.
    TOV_TRY(mat_place_rect_offset(&border->border, &const_border.border, d, 1));

    /* 6. */
    TOV_CHECK(poly->num_p > 2, "poly->num_p>2", MAT_PLACE_ERR_ARG);

    /* 7. Pack. */
    struct pack *blocks = NULL;
    // Null and 0 from the start, so place_release can also run after a packer that stored nothing.
    struct sr *list = NULL;
    int num_pack = 0, num_sr = 0;
    int status;
    if (cont->angle == -1)
        status = mat_place_into_border(poly, &const_border, border, &work, &blocks, &num_pack, &list, &num_sr);
    else
        status = mat_place_touching_border(poly, &const_border, cont->angle, &work, &blocks, &num_pack, &list,
                                           &num_sr);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        place_release(blocks, num_pack, list);
        return status;
    }

    /* 8 to 10.  Rows along the edges centre themselves along their edges;
     * centring the block across them would lift them off. */
    int copies = 0;
    int centre = cont->fixed_gaps != 0 && cont->angle == -1;
    // Takes the caller's cont and not work, because the containment check reads the full spacings.
    status = place_finish(poly, &const_border, cont, centre, blocks, num_pack, list, num_sr, &copies);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        place_release(blocks, num_pack, list);
        return status;
    }
    // A layout without copies is a success with null lists and 0 counts, even when the packer did
    // return blocks; copies at 0 brings the utilisation to 0.
    if (num_sr <= 0 || copies <= 0) {
        place_release(blocks, num_pack, list);
        blocks = NULL;
        list = NULL;
        num_pack = 0;
        num_sr = 0;
        copies = 0;
    }

    /* 9. Utilisation over the panel rectangle. */
    double util = (double)copies * area / (double)border->border.w / (double)border->border.h;

    /* 11. */
    *util_p = util;
    *sr_p = list;
    *num_sr_p = num_sr;
    *num_pack_p = num_pack;
    *pack_p = blocks;
    // The caller now owns the list array, the block array and the step list inside each block;
    // mat_place_pack_free releases the last of these.
    return 0;
}
