/*
 * mat_cont_ind.cpp -- in-place edits of a contour in the indexed form: the
 * touch test, the shape resize that removes single-point contacts, holes
 * added, the main island cut and replaced, trailing islands, and the
 * intersection of a shape with such a contour.
 *
 * Everything starts from one query of the hole index: only the holes whose
 * cells meet a shape's box get an exact test, and the main island is tested
 * once.
 */
#include "mat/contour/mat_cont_ind.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_scratch.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"

#define ERR_ARG MAT_CONT_ERR_ARG
#define ERR_MEM MAT_CONT_ERR_MEM
/* The boolean engine's argument status, answered by the trailing-island
 * append for its argument checks. */
#define ERR_COP_ARG 21001

// These texts go into the record of a failed check. They spell out the tested expression with a
// fixed variable name, so each one fits only functions that use that name for the contour.
#define INH_TEXT "(((mat_cont_struc *) (cont))->e.hdr.flags.is_inh)"
#define IND_TEXT "(((mat_cont_struc *) (cont))->e.hdr.h_ind_id) != (-1)"
#define INH_P_TEXT "(((mat_cont_struc *) (*cont_p))->e.hdr.flags.is_inh)"
#define IND_P_TEXT "(((mat_cont_struc *) (*cont_p))->e.hdr.h_ind_id) != (-1)"
#define HOLE_TEXT "!(((mat_cont_struc *) (hole))->e.poly.flags.is_island)"
#define NO_TRAILING_TEXT "no trailing islands"

/* Records of a new added-islands contour. */
#define ADD_ISLS_NREC 300
/* Candidate holes above which a trailing island makes the contour drop its
 * index. */
#define TRAILING_HITS_MAX 100
/* Deleted records above which the trailing-island removal compacts. */
#define COMPACT_NDEL 1000

/* ------------------------------------------------------------------ */
/* module state (per thread)                                            */
/* ------------------------------------------------------------------ */

static thread_local tov_scratch_ind_list g_trail_hits; /* trailing-island append */
static thread_local tov_scratch_ind_list g_cut_hits;   /* islands of a cut difference */
static thread_local tov_scratch_ind_list g_int_hits;   /* touch list of the shape intersection */
// Shared by the hole tests and the main island test of one strict pass, so num has to be read
// straight after the mat__int call that filled it.
static thread_local mat_int_thread_list g_points;           /* intersection points of the touch test */
// Kept between calls and enlarged by ops_reserve. Entry 0 borrows the caller's shape; the entries
// from 1 up hold contour copies that are freed before the call ends, so what is left in the array
// afterwards must not be used.
static thread_local cont_op *g_ops;        /* operands of the shape intersection */
static thread_local int g_ops_cap;

// Thread-local storage starts zeroed, so the magic value tells whether this thread has constructed
// the list yet. The list is also cleared on every call, so hits of an earlier operation cannot
// leak into the next.
static int list_ready(ind_list *list)
{
    if (list->magic != TOV_SORT_IND_LIST_MAGIC) {
        memset(list, 0, sizeof *list);
        TOV_TRY(tov__sort_ind_list_construct(list, 10, 100));
    }
    TOV_TRY(tov__sort_ind_list_clear(list));
    return 0;
}

// Constructs the point list at its first use on a thread, and again if it has no allocated
// storage. Nothing is cleared here.
static int points_ready(void)
{
    if (g_points.magic == 0 || g_points.num_alloc <= 0)
        TOV_TRY(mat__int_construct(&g_points, 100));
    return 0;
}

/* ------------------------------------------------------------------ */
/* small helpers                                                        */
/* ------------------------------------------------------------------ */

static void cells_of(const limits *b, int c[4])
{
    // The order is x low, y low, x high, y high, as the index calls take it. Holes are entered and
    // the trailing-island query is made through this one mapping; if the two differed, a query
    // could miss a hole.
    c[0] = tov_2d_cell_lo(b->x_min);
    c[1] = tov_2d_cell_lo(b->y_min);
    c[2] = tov_2d_cell_hi(b->x_max);
    c[3] = tov_2d_cell_hi(b->y_max);
}

// Takes the box from the record behind the polygon header. The polygon may still lie outside the
// contour: object is the record index under which later queries will report it, so it must be the
// place where the polygon ends up.
static int index_enter(int id, const mat_cont_struc *poly, int object)
{
    int c[4];
    cells_of(&poly[1].e.lim.limits, c);
    TOV_TRY(tov__2d_update(id, c[0], c[1], c[2], c[3], object));
    return 0;
}

// Reads through the pointer at once, so callers check it first.
static int is_ind(const mat_cont_struc *cont)
{
    return mat_cont_is_cont(cont) && MAT_HDR_GET_INH(cont) && cont->e.hdr.h_ind_id != -1;
}

/* Record 2 holds a polygon whose run lies in the used records. */
static int main_island_ok(const mat_cont_struc *cont)
{
    // Records 0 and 1 belong to the contour and a polygon needs a header and a box, hence at least
    // 4. A polygon of 4 edges fills records 2 to 7, so nrec must be 8 or more. The sums are done
    // in 64 bits so that a bad edge count cannot overflow.
    long long nrec = cont->e.hdr.nrec;
    if (nrec < 4 || nrec > cont->e.hdr.nalloc || !mat_cont_is_poly(&cont[2]) || !MAT_POLY_GET_ISLAND(&cont[2]))
        return 0;
    long long nedge = cont[2].e.poly.nedge;
    return nedge >= 0 && 2 + nedge + 2 <= nrec;
}

// The same run test for a hole or island at any record. The index is checked before the record is
// read, and nr + 1 must be in use too because the box sits there. With nr 8 and 4 edges, nrec must
// reach 14.
static int poly_run_ok(const mat_cont_struc *cont, long long nr)
{
    long long nrec = cont->e.hdr.nrec;
    if (nr < 2 || nr + 1 >= nrec || !mat_cont_is_poly(&cont[nr]))
        return 0;
    long long nedge = cont[nr].e.poly.nedge;
    return nedge >= 0 && nr + nedge + 2 <= nrec;
}

// The shape only borrows the polygon. It becomes invalid when the contour is reallocated or freed,
// so build it anew after any call that takes the contour by address.
static shape cont_shape(const mat_cont_struc *poly)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CONT;
    s.s.cont = (mat_cont_struc *)poly;
    return s;
}

static int boxes_meet(const limits *a, const limits *b)
{
    // The comparisons include equality, so boxes that share just an edge or a corner count as
    // meeting.
    return a->x_min <= b->x_max && b->x_min <= a->x_max && a->y_min <= b->y_max && b->y_min <= a->y_max;
}

static int make_add_isls(mat_cont_struc **add_isls_cont_p)
{
    // The caller must set the pointer to null or to a contour beforehand. It is created on first
    // need, so it stays unset when an operation produces no added islands.
    if (!TOV_PTR_OK(*add_isls_cont_p))
        TOV_TRY(mat__cont_create(ADD_ISLS_NREC, add_isls_cont_p));
    return 0;
}

/* Counts a run of deleted records into ndel. */
static void add_ndel(mat_cont_struc *cont, long long n)
{
    // n may be negative, when deleted records are reused or cut off. The sum is made in 64 bits
    // and held within 0 and INT_MAX.
    long long ndel = (long long)cont->e.hdr.ndel + n;
    cont->e.hdr.ndel = ndel < 0 ? 0 : ndel > INT_MAX ? INT_MAX : (int)ndel;
}

/* ------------------------------------------------------------------ */
/* touch test                                                           */
/* ------------------------------------------------------------------ */

int mat_cont_ind_touching(const mat_cont_struc *cont, const shape *shp, int strict, ind_list *touch_list,
                          int *outside_p, int *flags)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(shp, ERR_ARG);
    TOV_CHECK_PTR(touch_list, ERR_ARG);
    TOV_CHECK_PTR(outside_p, ERR_ARG);
    TOV_CHECK_PTR(flags, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    TOV_CHECK(MAT_HDR_GET_INH(cont), INH_TEXT, ERR_ARG);
    TOV_CHECK(cont->e.hdr.h_ind_id != -1, IND_TEXT, ERR_ARG);
    TOV_CHECK(main_island_ok(cont), MAT_POLY_TEST_TEXT("&cont[2]"), ERR_ARG);
    *outside_p = 0;
    *flags = 0;

    limits lim;
    // The box query gives candidates only: sharing cells with the shape's box does not mean that
    // the shape is touched, so each candidate gets an exact test below.
    TOV_TRY(mat__trans_shape_limits(shp, &lim));
    TOV_TRY(mat__cont_get_touching_rough(cont, &lim, touch_list));
    if (strict)
        TOV_TRY(points_ready());

    int kept = 0;
    int stop = 0;
    for (int k = 0; k < touch_list->num && !stop; k++) {
        int t_ind = touch_list->ind[k];
        // Record 2 is the main island, which is not expected among the hole candidates and is
        // tested separately at the end.
        TOV_CHECK(t_ind > 2 && t_ind < cont->e.hdr.nrec,
                  "t_ind > 2 && t_ind < (((mat_cont_struc *) (cont))->e.hdr.nrec)", ERR_ARG);
        TOV_CHECK(poly_run_ok(cont, t_ind), MAT_POLY_TEST_TEXT("&cont[t_ind]"), ERR_ARG);
        shape hole = cont_shape(&cont[t_ind]);
        mat_dist d;
        memset(&d, 0, sizeof d);
        // The cheaper question comes first: candidates without any intersection are dropped before
        // points or inclusion are worked out.
        TOV_TRY(mat__dist(&hole, shp, &d, DIST_MODE_INT_ONLY));
        if (!d.intersect)
            continue;
        if (strict) {
            TOV_TRY(mat__int(&hole, shp, &g_points, 0));
            // Exactly one common point is a bare contact. The pass ends here, because the caller
            // is going to change the shape and test again.
            if (g_points.num == 1) {
                *flags |= MAT_CONT_TOUCH_HOLE;
                stop = 1;
                continue;
            }
            // An intersection without boundary points can mean that one lies inside the other,
            // which is a real overlap. The full test separates the two: without inclusion it is
            // again a bare contact.
            if (g_points.num == 0) {
                memset(&d, 0, sizeof d);
                d.dist = 1;
                TOV_TRY(mat__dist(&hole, shp, &d, DIST_MODE_FULL_BOUND));
                if (d.inclusion == MAT_DIST_INC_NONE) {
                    *flags |= MAT_CONT_TOUCH_HOLE;
                    stop = 1;
                    continue;
                }
            }
        }
        // Compacts the list in place. kept never runs ahead of k, so no candidate is overwritten
        // before it is read.
        touch_list->ind[kept++] = t_ind;
    }
    // After a strict stop the remaining candidates were not tested, so the list is complete only
    // when no hole contact was flagged. The island test still runs, and both flags can come out of
    // one pass.
    touch_list->num = kept;

    /* The main island, once. */
    shape isl = cont_shape(&cont[2]);
    mat_dist d;
    memset(&d, 0, sizeof d);
    d.dist = 1;
    TOV_TRY(mat__dist(&isl, shp, &d, DIST_MODE_FULL_BOUND));
    // No crossing and the island not inside the shape leaves two cases: the shape lies inside the
    // island, where the holes found are the whole answer, or the two are apart.
    if (!d.intersect && d.inclusion != MAT_DIST_INC_1_IN_2) {
        if (d.inclusion == MAT_DIST_INC_2_IN_1)
            return 0;
        // A shape clear of the main island cannot touch a hole in it, so a non-empty list here
        // means the contour is inconsistent.
        TOV_CHECK(touch_list->num == 0, "touch_list->num == 0", ERR_ARG);
        *outside_p = 1;
        return 0;
    }
    if (strict && d.intersect && d.inclusion == MAT_DIST_INC_NONE) {
        TOV_TRY(mat__int(&isl, shp, &g_points, 0));
        // The boundaries meet in at most one point and neither contains the other, so this is a
        // contact and the island is left out of the list.
        if (g_points.num <= 1) {
            *flags |= MAT_CONT_TOUCH_ISLAND;
            return 0;
        }
    }
    // Reached when the boundaries cross or the island lies inside the shape. It is entered after
    // the holes, and mat__cont_shape_int_indinh requires it to be the last entry.
    TOV_TRY(tov__sort_ind_list_add(touch_list, 2));
    return 0;
}

int mat__cont_get_touching(const mat_cont_struc *cont, const shape *shp, ind_list *touch_list, int *outside_p)
{
    int flags = 0;
    // With strict 0 no contact flag can be set, so flags is dropped.
    TOV_TRY(mat_cont_ind_touching(cont, shp, 0, touch_list, outside_p, &flags));
    return 0;
}

/* ------------------------------------------------------------------ */
/* shape resize                                                         */
/* ------------------------------------------------------------------ */

static int round_half_away(double v)
{
    return mat_round(v);
}

/* Size of the shape and its island step; 0 for a type that is not
 * resized. */
static int shape_size(const shape *shp, int *size, int *step)
{
    *step = -5;
    *size = 0;
    // For line and arc the lowest bit of w is masked off, so 101 gives 100; resize_shape carries
    // that bit over unchanged. The step is subtracted from the size, so -5 and -50 make the shape
    // grow.
    switch (shp->type) {
    case MAT_SHAPE_LINE:
        *size = (int)(shp->s.line.w & ~1u);
        break;
    case MAT_SHAPE_ARC:
        *size = (int)(shp->s.arc.w & ~1u);
        break;
    case MAT_SHAPE_CIRCLE:
        *size = mat_clamp(2LL * shp->s.circle.r);
        break;
    case MAT_SHAPE_SQUARE:
        *size = mat_clamp(2LL * shp->s.square.r);
        break;
    case MAT_SHAPE_RECT:
        *size = shp->s.rect.w < shp->s.rect.h ? shp->s.rect.w : shp->s.rect.h;
        break;
    case MAT_SHAPE_CONT: {
        TOV_CHECK_PTR(shp->s.cont, ERR_ARG);
        limits lim;
        // A contour is measured by the shorter side of its box, with the differences taken in 64
        // bits, and it uses the larger step of -50.
        TOV_TRY(mat__trans_shape_limits(shp, &lim));
        long long w = (long long)lim.x_max - lim.x_min;
        long long h = (long long)lim.y_max - lim.y_min;
        *size = mat_clamp(w < h ? w : h);
        *step = -50;
        break;
    }
    // Size 0 makes the permitted range in mat__cont_ind_adjust_shape 0 to 0, so the first step
    // already falls outside it and the shape is left as it is.
    default:
        break;
    }
    return 0;
}

/* Changes the shape to size s after the change d.  *gone 1: a CONT shape
 * offset to nothing (the shape keeps its contour). */
static int resize_shape(shape *shp, int s, int d, int *gone)
{
    *gone = 0;
    // A positive d shrinks and a negative d grows. Odd sizes are rounded down on writing: s 105
    // gives w 104 or r 52, while the caller goes on counting from 105.
    switch (shp->type) {
    case MAT_SHAPE_LINE:
        shp->s.line.w = (uint32_t)((s / 2) * 2) | (shp->s.line.w & 1u);
        return 0;
    case MAT_SHAPE_ARC:
        shp->s.arc.w = (uint32_t)((s / 2) * 2) | (shp->s.arc.w & 1u);
        return 0;
    case MAT_SHAPE_CIRCLE:
        shp->s.circle.r = s / 2;
        return 0;
    case MAT_SHAPE_SQUARE:
        shp->s.square.r = s / 2;
        return 0;
    case MAT_SHAPE_RECT:
        // Moving the corner by d and taking 2d off each side keeps the centre in place: with x 0,
        // w 1000 and d 50 the result is x 50, w 900, centre still 500.
        shp->s.rect.pll.x = mat_clamp((long long)shp->s.rect.pll.x + d);
        shp->s.rect.pll.y = mat_clamp((long long)shp->s.rect.pll.y + d);
        shp->s.rect.w = mat_clamp((long long)shp->s.rect.w - 2LL * d);
        shp->s.rect.h = mat_clamp((long long)shp->s.rect.h - 2LL * d);
        return 0;
    case MAT_SHAPE_CONT: {
        // The offset is made on a copy, so after an error or a vanished result the shape still has
        // its old contour. On success the old one is freed, so the shape must own it and other
        // pointers to it become invalid.
        mat_cont_struc *copy = nullptr;
        TOV_TRY(mat__cont_dup(shp->s.cont, &copy));
        char ok = 0;
        // The sign is turned round: d -50 enlarges by 100, d 50 enlarges by -100. The copy is
        // passed by address and may be replaced, so copy has to be read again afterwards.
        int st = mat__cont_enlarge(&copy, mat_clamp(-2LL * d), &ok);
        if (st != 0) {
            mat__cont_free(copy);
            return TOV_TRACED(st);
        }
        if (!ok) {
            mat__cont_free(copy);
            *gone = 1;
            return 0;
        }
        mat__cont_free(shp->s.cont);
        shp->s.cont = copy;
        return 0;
    }
    default:
        // The condition is false by construction, so this logs and returns the error. The types
        // that would land here have size 0, and the size range stops those before a resize.
        TOV_CHECK(shp->type != shp->type, "shape->type != shape->type", ERR_ARG);
        return ERR_ARG;
    }
}

// Repeats strict touch test and resize until no single-point contact is left or a limit is
// reached. The shape is changed in place, and steps already made are kept even if the loop gives
// up.
int mat__cont_ind_adjust_shape(const mat_cont_struc *cont, shape *shp, ind_list *touch_list, int *outside_p)
{
    TOV_CHECK_PTR(shp, ERR_ARG);
    int s = 0, g = 0;
    TOV_TRY(shape_size(shp, &s, &g));
    // The size may drift by a tenth either way from its starting value. For 1000 the range is 900
    // to 1100, so two hole steps of 50 fit and a third, to 850, ends the loop.
    int lo = round_half_away(0.9 * s);
    int hi = round_half_away(1.1 * s);
    // The count limit matters when contacts alternate: a contour that grows by 50 for the island
    // and shrinks by 50 for a hole would otherwise swing between two sizes without leaving the
    // range.
    for (int step = 0; step < 10; step++) {
        int flags = 0;
        TOV_TRY(mat_cont_ind_touching(cont, shp, 1, touch_list, outside_p, &flags));
        if (flags == 0)
            return 0;
        // An island contact takes precedence when both flags are set.
        int d = (flags & MAT_CONT_TOUCH_ISLAND) ? g : 50;
        long long ns = (long long)s - d;
        if (ns < lo || ns > hi)
            break;
        s = (int)ns;
        int gone = 0;
        TOV_TRY(resize_shape(shp, s, d, &gone));
        if (gone)
            break;
    }
    // The last strict pass may have stopped early, so its list cannot be used. The plain test
    // rebuilds it for the shape as it now stands; remaining contacts are then treated as ordinary
    // touches and the status is still 0.
    TOV_TRY(mat__cont_get_touching(cont, shp, touch_list, outside_p));
    return 0;
}

/* ------------------------------------------------------------------ */
/* holes                                                                */
/* ------------------------------------------------------------------ */

/* The shape's outline as one free-standing polygon of our own.  With
 * ring != null the inner boundary of a two-polygon outline is handed back
 * too (a copy, reversed into an island); else an outline of more than one
 * polygon is 19001. */
static int outline_poly(const shape *shp, const limits *cont_box, mat_cont_struc **poly_p, mat_cont_struc **ring)
{
    *poly_p = nullptr;
    // Cleared before anything can fail, so the caller can test ring after a status 0 and the error
    // path below can tell whether a copy exists.
    if (ring)
        *ring = nullptr;
    mat_cont_struc *out = nullptr;
    TOV_TRY(mat__cont_shape(shp, &out));
    int st = 0;
    if (!TOV_PTR_OK(out)) {
        tov__log_assert("((unsigned int)(out) > 1000)", __FILE__, __LINE__);
        return ERR_ARG;
    }
    // Record 1 holds the box for a free-standing polygon as well as for a contour, so this works
    // before the form is known. The outline is freed first because the failing check returns.
    if (!boxes_meet(&out[1].e.lim.limits, cont_box)) {
        mat__cont_free(out);
        TOV_CHECK(0, "shape box overlaps contour box", ERR_ARG);
    }
    // The outline is already a free-standing polygon, so ownership passes straight to the caller.
    if (mat_cont_is_poly(out)) {
        *poly_p = out;
        return 0;
    }
    int nrec = out->e.hdr.nrec;
    if (!poly_run_ok(out, 2)) {
        mat__cont_free(out);
        TOV_CHECK(0, MAT_POLY_TEST_TEXT("&out[2]"), ERR_ARG);
    }
    // The next polygon starts behind header, box and edges: with 4 edges in the first, at record
    // 8. Deleted records in between are skipped.
    int second = 2 + out[2].e.poly.nedge + 2;
    while (second < nrec && MAT_REC_TYPE(&out[second]) == MAT_CONT_TYPE_DEL)
        second++;
    mat_cont_struc *first = nullptr;
    if (second < nrec) {
        const mat_cont_struc *hole = &out[second];
        // A second polygon is accepted only as a hole, and only from a caller that can take the
        // inner boundary.
        if (!ring || !poly_run_ok(out, second) || MAT_POLY_GET_ISLAND(hole)) {
            mat__cont_free(out);
            TOV_CHECK(0, HOLE_TEXT, ERR_ARG);
        }
        // The area inside the inner boundary is not covered by the shape, so reversed into an
        // island it describes the material that remains there.
        st = mat__cont_dup(hole, ring);
        if (st == 0)
            st = mat__poly_change_dir(*ring);
    }
    // Both polygons lie inside out and must be copied before it is freed. If either step fails,
    // the ring copy is released, so the caller gets nothing to free.
    if (st == 0)
        st = mat__cont_dup(&out[2], &first);
    mat__cont_free(out);
    if (st != 0) {
        if (ring && *ring) {
            mat__cont_free(*ring);
            *ring = nullptr;
        }
        return TOV_TRACED(st);
    }
    *poly_p = first;
    return 0;
}

/* Reverses the polygon into a hole and appends it, entered in the hole
 * index under its record index when the contour has one. */
static int append_hole(mat_cont_struc **cont_p, mat_cont_struc *poly)
{
    // The direction is changed in the caller's polygon itself, which therefore has to be a private
    // copy.
    if (MAT_POLY_GET_ISLAND(poly))
        TOV_TRY(mat__poly_change_dir(poly));
    mat_cont_struc *cont = *cont_p;
    int id = cont->e.hdr.h_ind_id;
    // The append puts the polygon at the current end, so its record index is known beforehand. The
    // index entry is made first and taken back if the append fails; otherwise queries would report
    // a record that holds no hole.
    int at = cont->e.hdr.nrec;
    if (id != -1)
        TOV_TRY(index_enter(id, poly, at));
    int st = mat__cont_add_phys_poly(poly, cont_p);
    if (st != 0) {
        if (id != -1)
            tov__2d_remove(id, at);
        return TOV_TRACED(st);
    }
    MAT_HDR_SET_INH(*cont_p, 1);
    return 0;
}

// Returns ret from the function that uses it. The tests run from pointer to contour to flag to
// index, so each one relies on those before it.
#define CHECK_IND_P(cont_p, ret)                                                              \
    do {                                                                                      \
        TOV_CHECK_PTR(cont_p, ret);                                                           \
        TOV_CHECK_PTR(*(cont_p), ret);                                                        \
        TOV_CHECK(mat_cont_is_cont(*(cont_p)), MAT_CONT_TEST_TEXT("*cont_p"), ret);           \
        TOV_CHECK(MAT_HDR_GET_INH(*(cont_p)), INH_P_TEXT, ret);                               \
        TOV_CHECK((*(cont_p))->e.hdr.h_ind_id != -1, IND_P_TEXT, ret);                        \
    } while (0)

int mat__cont_ind_add_hole(mat_cont_struc **cont_p, const shape *shp, mat_cont_struc **add_isls_cont_p)
{
    CHECK_IND_P(cont_p, ERR_ARG);
    TOV_CHECK_PTR(shp, ERR_ARG);
    TOV_CHECK_PTR(add_isls_cont_p, ERR_ARG);
    TOV_CHECK(main_island_ok(*cont_p), MAT_POLY_TEST_TEXT("&cont[2]"), ERR_ARG);
    // mat__cont_del_trailing cuts off everything from the first trailing island on, so a hole
    // appended behind one would be lost with it.
    TOV_CHECK((*cont_p)[2].e.poly.next_isl == -1, NO_TRAILING_TEXT, ERR_ARG);

    mat_cont_struc *poly = nullptr, *ring = nullptr;
    TOV_TRY(outline_poly(shp, &(*cont_p)[1].e.lim.limits, &poly, &ring));
    int st = 0;
    // An outline with an inner boundary cuts only the band between its two polygons. The inner
    // part goes to the added islands before the contour is touched, so a failure there leaves the
    // contour as it was.
    if (ring) {
        st = make_add_isls(add_isls_cont_p);
        if (st == 0)
            st = mat__cont_add_phys_poly(ring, add_isls_cont_p);
        mat__cont_free(ring);
    }
    if (st == 0)
        st = append_hole(cont_p, poly);
    // The contour received its own records, so the polygon is freed on success and on failure
    // alike.
    mat__cont_free(poly);
    if (st != 0)
        return TOV_TRACED(st);
    return 0;
}

int mat__cont_add_hole(mat_cont_struc **cont_p, const shape *shp)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    TOV_CHECK_PTR(shp, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(*cont_p), MAT_CONT_TEST_TEXT("*cont_p"), ERR_ARG);
    TOV_CHECK(MAT_HDR_GET_INH(*cont_p), INH_P_TEXT, ERR_ARG);
    // The main island and trailing checks apply to an indexed contour only; without an index the
    // hole is simply appended.
    if ((*cont_p)->e.hdr.h_ind_id != -1) {
        TOV_CHECK(main_island_ok(*cont_p), MAT_POLY_TEST_TEXT("&cont[2]"), ERR_ARG);
        TOV_CHECK((*cont_p)[2].e.poly.next_isl == -1, NO_TRAILING_TEXT, ERR_ARG);
    }
    mat_cont_struc *poly = nullptr;
    // With no ring argument, a shape whose outline has an inner boundary is refused, since there
    // is nowhere to put the inner island.
    TOV_TRY(outline_poly(shp, &(*cont_p)[1].e.lim.limits, &poly, nullptr));
    int st = append_hole(cont_p, poly);
    mat__cont_free(poly);
    if (st != 0)
        return TOV_TRACED(st);
    return 0;
}

/* ------------------------------------------------------------------ */
/* main island                                                          */
/* ------------------------------------------------------------------ */

int mat_cont_find_main_island(ind_list *list, const mat_cont_struc *cont, int *main_p)
{
    // Lists every island, then picks the one with the largest box if it clearly dominates, and
    // takes it out of the list. Without a dominant island *main_p stays -1 and the list keeps them
    // all, which mat__cont_ind_cut_island relies on.
    TOV_CHECK_PTR(list, ERR_ARG);
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(main_p, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    TOV_CHECK(cont->e.hdr.nrec >= 2 && cont->e.hdr.nrec <= cont->e.hdr.nalloc, "nrec >= 2 && nrec <= nalloc",
              ERR_ARG);
    *main_p = -1;
    TOV_TRY(tov__sort_ind_list_clear(list));
    int nrec = cont->e.hdr.nrec;
    for (int nr = 2; nr < nrec;) {
        // Deleted records are stepped over one at a time; a live polygon is skipped as a whole, 6
        // records for one of 4 edges.
        if (MAT_REC_TYPE(&cont[nr]) == MAT_CONT_TYPE_DEL) {
            nr++;
            continue;
        }
        TOV_CHECK(poly_run_ok(cont, nr), MAT_POLY_TEST_TEXT("&cont[nr]"), ERR_ARG);
        // Only islands are accepted. This refusal is logged with the standard output switched off
        // around the call.
        if (!MAT_POLY_GET_ISLAND(&cont[nr])) {
            tov__log_disable_stdout();
            tov__log_assert_quiet("(((mat_cont_struc *) (&cont[nr]))->e.poly.flags.is_island)", __FILE__, __LINE__);
            tov__log_enable_stdout();
            return ERR_ARG;
        }
        TOV_TRY(tov__sort_ind_list_add(list, nr));
        nr += cont[nr].e.poly.nedge + 2;
    }
    int num = list->num;
    if (num == 0)
        return 0;
    int best = 0;
    double best_area = -1.0;
    for (int k = 0; k < num; k++) {
        const limits *b = &cont[list->ind[k] + 1].e.lim.limits;
        // Box area stands in for true area. The sides are subtracted in 64 bits and multiplied as
        // doubles, so large coordinates do not overflow. Starting from -1.0 lets even a box of
        // zero area be chosen.
        double area = (double)((long long)b->y_max - b->y_min) * (double)((long long)b->x_max - b->x_min);
        if (area > best_area) {
            best_area = area;
            best = k;
        }
    }
    for (int k = 0; k < num; k++) {
        if (k == best)
            continue;
        const limits *b = &cont[list->ind[k] + 1].e.lim.limits;
        double area = (double)((long long)b->y_max - b->y_min) * (double)((long long)b->x_max - b->x_min);
        // Every other box may have at most a fifth of the largest. Against 1000, an area of 200
        // gives 1000 and passes; 201 gives 1005 and there is no main island.
        if (area * 5.0 > best_area)
            return 0;
    }
    *main_p = list->ind[best];
    // Closes the gap while keeping the order of the other islands.
    memmove(&list->ind[best], &list->ind[best + 1], (size_t)(num - best - 1) * sizeof(int));
    list->num = num - 1;
    return 0;
}

int mat_cont_ind_replace_island(mat_cont_struc **cont_p, const mat_cont_struc *poly)
{
    CHECK_IND_P(cont_p, ERR_ARG);
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(mat_cont_is_poly(poly) && poly->e.poly.nedge >= 0, MAT_POLY_TEST_TEXT("poly"), ERR_ARG);
    TOV_CHECK(main_island_ok(*cont_p), MAT_POLY_TEST_TEXT("&cont[2]"), ERR_ARG);
    TOV_CHECK((*cont_p)[2].e.poly.next_isl == -1, NO_TRAILING_TEXT, ERR_ARG);

    // A run is the edges plus a header and a box. The new outline must start at record 2, so the
    // question is whether enough records behind the old one are free or can be freed. poly must
    // not lie inside *cont_p, whose records move and are overwritten here.
    long long new_rec = (long long)poly->e.poly.nedge + 2;
    long long old_rec = (long long)(*cont_p)[2].e.poly.nedge + 2;
    long long free_rec = 0;
    {
        const mat_cont_struc *cont = *cont_p;
        long long nrec = cont->e.hdr.nrec;
        // Deleted records directly behind the old outline can be used without moving anything.
        while (2 + old_rec + free_rec < nrec && MAT_REC_TYPE(&cont[2 + old_rec + free_rec]) == MAT_CONT_TYPE_DEL)
            free_rec++;
    }
    /* Holes in the way of a longer outline move to the end. */
    long long moved = 0;
    int reached_end = 0;
    // Example: an old run of 6, a new run of 10 and a live hole of 6 right behind. The hole is
    // moved, 6 + 0 + 6 covers 10, and 2 deleted records are left over.
    while (new_rec > old_rec + free_rec + moved) {
        mat_cont_struc *cont = *cont_p;
        long long r = 2 + old_rec + free_rec + moved;
        // A moved hole lands at the end and would be met first, so the end is reached only when
        // nothing but deleted records lay behind the old outline.
        if (r >= cont->e.hdr.nrec) {
            reached_end = 1;
            break;
        }
        if (MAT_REC_TYPE(&cont[r]) == MAT_CONT_TYPE_DEL) {
            while (r < cont->e.hdr.nrec && MAT_REC_TYPE(&cont[r]) == MAT_CONT_TYPE_DEL) {
                r++;
                moved++;
            }
            continue;
        }
        TOV_CHECK(poly_run_ok(cont, r), MAT_POLY_TEST_TEXT("&cont[r]"), ERR_ARG);
        int hole = (int)r;
        // The length is read before the copy, because the contour may be reallocated by it; for
        // the same reason cont is fetched again on each turn.
        int n = cont[hole].e.poly.nedge + 2;
        int at = cont->e.hdr.nrec;
        // The new place is entered before the copy and the old hole is deleted after it, so a
        // failed copy needs just this one entry removed and the hole remains valid where it was.
        TOV_TRY(index_enter(cont->e.hdr.h_ind_id, &cont[hole], at));
        int st = mat_cont_copy_poly_to_end(hole, cont_p);
        if (st != 0) {
            tov__2d_remove((*cont_p)->e.hdr.h_ind_id, at);
            return TOV_TRACED(st);
        }
        MAT_HDR_SET_INH(*cont_p, 1);
        TOV_TRY(mat__cont_del_hole(*cont_p, hole));
        moved += n;
    }

    mat_cont_struc *cont = *cont_p;
    /* The tail of a longer old outline is marked deleted; every DEL record
     * is counted in ndel so that the compaction threshold sees them all. */
    if (new_rec < old_rec) {
        // With an old run of 10 and a new one of 6, records 8 to 11 become deleted and ndel rises
        // by 4.
        for (long long i = 2 + new_rec; i < 2 + old_rec; i++)
            MAT_REC_SET_TYPE(&cont[i], MAT_CONT_TYPE_DEL);
    }
    if (!reached_end) {
        memcpy(&cont[2], poly, (size_t)new_rec * sizeof(mat_cont_struc));
        // Negative for a longer outline: from 6 to 10 records, 4 deleted ones are taken up and
        // ndel drops by 4.
        add_ndel(cont, old_rec - new_rec);
    } else {
        TOV_CHECK(old_rec + free_rec + moved + 2 == cont->e.hdr.nrec,
                  "nrec_old+2+ndel == (((mat_cont_struc *) (*cont_p))->e.hdr.nrec)", ERR_ARG);
        // Nothing live follows, so the outline can simply end the contour. If the allocation is
        // too small, the contour is cut back to its two leading records, so that the append lands
        // at record 2 and can enlarge it.
        if (new_rec + 2 < cont->e.hdr.nalloc) {
            memcpy(&cont[2], poly, (size_t)new_rec * sizeof(mat_cont_struc));
            cont->e.hdr.nrec = (int)(new_rec + 2);
        } else {
            cont->e.hdr.nrec = 2;
            TOV_TRY(mat__cont_add_phys_poly(poly, cont_p));
            cont = *cont_p;
        }
        cont->e.hdr.ndel = 0;
        MAT_HDR_SET_INH(cont, 1);
    }
    // The copied header may carry a chain value from the contour it came from. The box of the
    // contour is that of its main island, so it has to follow the new outline.
    cont[2].e.poly.next_isl = -1;
    cont[1].e.lim.limits = poly[1].e.lim.limits;
    return 0;
}

int mat__cont_ind_cut_island(mat_cont_struc **cont_p, const shape *shp, mat_cont_struc **add_isls_cont_p)
{
    CHECK_IND_P(cont_p, ERR_ARG);
    TOV_CHECK_PTR(shp, ERR_ARG);
    TOV_CHECK_PTR(add_isls_cont_p, ERR_ARG);
    TOV_CHECK(main_island_ok(*cont_p), MAT_POLY_TEST_TEXT("&cont[2]"), ERR_ARG);
    TOV_CHECK((*cont_p)[2].e.poly.next_isl == -1, NO_TRAILING_TEXT, ERR_ARG);
    TOV_TRY(list_ready(&g_cut_hits));

    // Only the main island takes part, as operand with op 1, and the shape is subtracted with op
    // 3. The holes stay out of the operation and keep their records unless the new outline needs
    // the room.
    cont_op ops[2];
    memset(ops, 0, sizeof ops);
    ops[0].shape = cont_shape(&(*cont_p)[2]);
    ops[0].op = 1;
    ops[1].shape = *shp;
    ops[1].op = 3;
    mat_cont_struc *diff = nullptr;
    TOV_TRY(mat__cop_do(ops, 2, &diff, nullptr));

    int st = 0;
    // The result comes in three forms: a free-standing polygon, a contour holding exactly one
    // polygon (two leading records plus its run, so nedge + 4), or anything else, including
    // several pieces or none.
    if (mat_cont_is_poly(diff)) {
        st = mat_cont_ind_replace_island(cont_p, diff);
    } else if (diff->e.hdr.nrec > 2 && poly_run_ok(diff, 2) && diff->e.hdr.nrec == diff[2].e.poly.nedge + 4) {
        st = mat_cont_ind_replace_island(cont_p, &diff[2]);
    } else {
        int main_nr = -1;
        st = mat_cont_find_main_island(&g_cut_hits, diff, &main_nr);
        if (st == 0 && main_nr >= 0) {
            st = mat_cont_ind_replace_island(cont_p, &diff[main_nr]);
            if (st == 0 && g_cut_hits.num > 0)
                st = make_add_isls(add_isls_cont_p);
            // The smaller pieces are handed to the caller as added islands, so the contour itself
            // keeps a single main island.
            for (int k = 0; st == 0 && k < g_cut_hits.num; k++)
                st = mat__cont_add_phys_poly(&diff[g_cut_hits.ind[k]], add_isls_cont_p);
        } else if (st == 0) {
            /* No dominant piece: the contour leaves the indexed form. */
            mat_cont_struc *cont = *cont_p;
            // The index goes first, because the compaction below shifts records and the record
            // numbers stored in it would no longer fit.
            st = tov__2d_delete(cont->e.hdr.h_ind_id);
            if (st == 0) {
                cont->e.hdr.h_ind_id = -1;
                MAT_HDR_SET_INH(cont, 0);
                int n = cont[2].e.poly.nedge + 2;
                for (int i = 2; i < 2 + n; i++)
                    MAT_REC_SET_TYPE(&cont[i], MAT_CONT_TYPE_DEL);
                add_ndel(cont, n);
            }
            // The list still holds every piece here, the largest included. The old island is
            // already marked deleted, so compacting from record 2 closes its gap, and the cached
            // island data is dropped because records have moved.
            for (int k = 0; st == 0 && k < g_cut_hits.num; k++)
                st = mat__cont_add_phys_poly(&diff[g_cut_hits.ind[k]], cont_p);
            if (st == 0)
                st = mat_cont_compact_deleted(2, *cont_p);
            if (st == 0)
                mat_cont_island_cache_forget(*cont_p);
        }
    }
    // Freed last, since all pieces are read out of it.
    mat__cont_free(diff);
    if (st != 0)
        return TOV_TRACED(st);
    return 0;
}

/* ------------------------------------------------------------------ */
/* trailing islands                                                     */
/* ------------------------------------------------------------------ */

int mat_cont_add_trailing_island(const mat_cont_struc *poly, mat_cont_struc **cont_p)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(*cont_p), MAT_CONT_TEST_TEXT("*cont_p"), ERR_ARG);
    TOV_CHECK(mat_cont_is_poly(poly) && MAT_POLY_GET_ISLAND(poly),
              MAT_POLY_TEST_TEXT("poly") " && (((mat_cont_struc *) (poly))->e.poly.flags.is_island)", ERR_ARG);
    TOV_TRY(list_ready(&g_trail_hits));

    mat_cont_struc *cont = *cont_p;
    int nrec = cont->e.hdr.nrec;
    TOV_CHECK(nrec >= 2 && nrec <= cont->e.hdr.nalloc, "nrec >= 2 && nrec <= nalloc", ERR_ARG);
    /* The last island of the chain. */
    int last = -1;
    // A contour with no polygons has no chain, and the new island becomes its main island at
    // record 2.
    if (nrec > 2) {
        last = 2;
        for (int guard = 0;; guard++) {
            // The guard ends the walk if the links form a loop: a chain cannot have more islands
            // than the contour has records.
            TOV_CHECK(guard < nrec && poly_run_ok(cont, last) && MAT_POLY_GET_ISLAND(&cont[last]),
                      "last_isl > 0 && last_isl < nrec", ERR_ARG);
            int next = cont[last].e.poly.next_isl;
            if (next == -1)
                break;
            last = next;
        }
    }
    int at = nrec;
    TOV_TRY(mat__cont_add_phys_poly(poly, cont_p));
    // The append may have moved the contour, so it is fetched again before the new island is
    // linked behind the last one.
    cont = *cont_p;
    if (last >= 0)
        cont[last].e.poly.next_isl = at;
    cont[at].e.poly.next_isl = -1;
    if (cont->e.hdr.h_ind_id == -1)
        return 0;

    MAT_HDR_SET_INH(cont, 1);
    int c[4];
    cells_of(&cont[at + 1].e.lim.limits, c);
    TOV_TRY(tov__2d_find(cont->e.hdr.h_ind_id, c[0], c[1], c[2], c[3], 0, &g_trail_hits));
    // Too many candidates to test one by one, so the contour gives up its index instead. The
    // island stays appended and the status is 0.
    if (g_trail_hits.num > TRAILING_HITS_MAX) {
        MAT_HDR_SET_INH(cont, 0);
        TOV_TRY(tov__2d_delete(cont->e.hdr.h_ind_id));
        cont->e.hdr.h_ind_id = -1;
        return 0;
    }
    for (int k = 0; k < g_trail_hits.num; k++) {
        // Each move below may reallocate the contour, so both the pointer and the shapes are
        // rebuilt per candidate. The hit list holds record numbers, which remain usable.
        cont = *cont_p;
        int h = g_trail_hits.ind[k];
        const mat_cont_struc *hole = poly_run_ok(cont, h) ? &cont[h] : nullptr;
        TOV_CHECK(hole && !MAT_POLY_GET_ISLAND(hole), HOLE_TEXT, ERR_ARG);
        shape s_isl = cont_shape(&cont[at]);
        shape s_hole = cont_shape(hole);
        mat_dist d;
        memset(&d, 0, sizeof d);
        d.dist = 1;
        TOV_TRY(mat__dist(&s_isl, &s_hole, &d, DIST_MODE_FULL_BOUND));
        // The island is the first shape and the hole the second, so only holes lying wholly inside
        // the new island are moved.
        if (d.inclusion != MAT_DIST_INC_2_IN_1)
            continue;
        // The hole is moved behind its island, so mat__cont_del_trailing removes both together.
        // Unlike in mat_cont_ind_replace_island, no index entry is made here for the new place.
        TOV_TRY(mat_cont_copy_poly_to_end(h, cont_p));
        MAT_HDR_SET_INH(*cont_p, 1);
        TOV_TRY(mat__cont_del_hole(*cont_p, h));
    }
    return 0;
}

int mat__cont_add_trailing_islands(mat_cont_struc **cont_p, const mat_cont_struc *isls_cont)
{
    TOV_CHECK_PTR(cont_p, ERR_COP_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_COP_ARG);
    TOV_CHECK_PTR(isls_cont, ERR_COP_ARG);
    TOV_CHECK(mat_cont_is_cont(isls_cont), MAT_CONT_TEST_TEXT("isls_cont"), ERR_COP_ARG);
    // The index is required on entry only. An append may drop it halfway, and the remaining
    // islands are then just linked on.
    TOV_CHECK(is_ind(*cont_p), "mat__cont_is_ind_inh(*cont_p)", ERR_COP_ARG);
    int nrec = isls_cont->e.hdr.nrec;
    TOV_CHECK(nrec >= 2 && nrec <= isls_cont->e.hdr.nalloc, "nrec >= 2 && nrec <= nalloc", ERR_COP_ARG);
    for (int nr = 2; nr < nrec;) {
        if (MAT_REC_TYPE(&isls_cont[nr]) == MAT_CONT_TYPE_DEL) {
            nr++;
            continue;
        }
        // Past the opening checks, failures carry the ordinary contour status instead of the
        // engine's argument status.
        TOV_CHECK(poly_run_ok(isls_cont, nr), MAT_POLY_TEST_TEXT("&isls_cont[nr]"), ERR_ARG);
        TOV_TRY(mat_cont_add_trailing_island(&isls_cont[nr], cont_p));
        nr += isls_cont[nr].e.poly.nedge + 2;
    }
    return 0;
}

int mat__cont_del_trailing(mat_cont_struc *cont)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    TOV_CHECK(MAT_HDR_GET_INH(cont), INH_TEXT, ERR_ARG);
    TOV_CHECK(cont->e.hdr.h_ind_id != -1, IND_TEXT, ERR_ARG);
    TOV_CHECK(main_island_ok(cont), MAT_POLY_TEST_TEXT("&cont[2]"), ERR_ARG);
    // Trailing islands and the holes moved behind them lie from this record to the end, so
    // removing them is a matter of lowering nrec.
    int next = cont[2].e.poly.next_isl;
    if (next != -1) {
        TOV_CHECK(next > 2 && next < cont->e.hdr.nrec,
                  "(((mat_cont_struc *) (&cont[2]))->e.poly.next_isl) < (((mat_cont_struc *) (cont))->e.hdr.nrec)",
                  ERR_ARG);
        /* Deleted records behind the cut go with it. */
        int gone = 0;
        // Counted before the cut, so that ndel goes on matching the deleted records still in use.
        for (int i = next; i < cont->e.hdr.nrec; i++)
            gone += MAT_REC_TYPE(&cont[i]) == MAT_CONT_TYPE_DEL;
        cont->e.hdr.nrec = next;
        cont[2].e.poly.next_isl = -1;
        add_ndel(cont, -gone);
        mat_cont_island_cache_forget(cont);
    }
    // Tested even when there was no trailing island, so deleted records left by earlier edits are
    // cleared here as well.
    if (cont->e.hdr.ndel > COMPACT_NDEL)
        TOV_TRY(mat_cont_reset_hole_index(cont));
    return 0;
}

/* ------------------------------------------------------------------ */
/* whole difference, intersection                                       */
/* ------------------------------------------------------------------ */

int mat__cont_ind_diff_full(mat_cont_struc **out_cont_p, const mat_cont_struc *inh_cont)
{
    TOV_CHECK_PTR(out_cont_p, ERR_ARG);
    TOV_CHECK_PTR(*out_cont_p, ERR_ARG);
    TOV_CHECK_PTR(inh_cont, ERR_ARG);
    TOV_CHECK(is_ind(*out_cont_p), "mat__cont_is_ind_inh(*out_cont_p)", ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(inh_cont), MAT_CONT_TEST_TEXT("inh_cont"), ERR_ARG);
    mat_cont_struc *cont = *out_cont_p;
    // Both contours go to the engine whole, so the index is of no use and is given up first. If
    // the engine fails, *out_cont_p still holds the old contour, now without an index.
    TOV_TRY(tov__2d_delete(cont->e.hdr.h_ind_id));
    cont->e.hdr.h_ind_id = -1;
    cont_op ops[2];
    memset(ops, 0, sizeof ops);
    ops[0].shape = cont_shape(cont);
    ops[0].op = 1;
    ops[1].shape = cont_shape(inh_cont);
    ops[1].op = 3;
    mat_cont_struc *res = nullptr;
    TOV_TRY(mat__cop_do(ops, 2, &res, nullptr));
    *out_cont_p = res;
    return 0;
}

static int ops_reserve(int n)
{
    // Capacity never shrinks. The reallocation result is checked before it is stored, so after a
    // failure the old array and its capacity still belong together. New entries are not
    // initialised; the caller clears them.
    if (n <= g_ops_cap)
        return 0;
    int cap = n < 2 ? 2 : n;
    void *p = TOV_REALLOC(g_ops, (size_t)cap * sizeof(cont_op));
    TOV_CHECK(TOV_PTR_OK(p), "((unsigned int)(cont_op) > 1000)", ERR_MEM);
    g_ops = (cont_op *)p;
    g_ops_cap = cap;
    return 0;
}

int mat__cont_shape_int_indinh(const shape *shp, const mat_cont_struc *cont, mat_cont_struc **result)
{
    TOV_CHECK_PTR(shp, ERR_ARG);
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(result, ERR_ARG);
    TOV_TRY(list_ready(&g_int_hits));
    int outside = 0;
    TOV_TRY(mat__cont_get_touching(cont, shp, &g_int_hits, &outside));
    // Nothing in common: the result is an empty contour of two records. Any failure to create it
    // is reported as the memory status.
    if (outside)
        return mat__cont_create(2, result) == 0 ? 0 : TOV_TRACED(ERR_MEM);
    // The shape lies inside the main island and clear of every hole, so the intersection is the
    // shape's own outline.
    if (g_int_hits.num == 0) {
        TOV_TRY(mat__cont_shape(shp, result));
        return 0;
    }
    int n = g_int_hits.num + 1;
    TOV_TRY(ops_reserve(n));
    memset(g_ops, 0, (size_t)n * sizeof(cont_op));
    g_ops[0].shape = *shp;
    g_ops[0].op = 1;
    int st = 0;
    // Counts the operands filled so far, the shape included, so that the cleanup frees exactly the
    // copies that exist, also after an error halfway.
    int made = 1;
    for (int k = 0; st == 0 && k < g_int_hits.num; k++) {
        int t = g_int_hits.ind[k];
        mat_cont_struc *copy = nullptr;
        st = mat__cont_dup(&cont[t], &copy);
        if (st != 0)
            break;
        g_ops[made].shape = cont_shape(copy);
        made++;
        // The holes are subtracted with op 3 and the island is intersected last with op 2. If the
        // island is not in the list, the shape lies inside it and this step is not needed.
        if (t == 2) {
            if (k != g_int_hits.num - 1) {
                tov__log_assert("ntc == (touch_list.num-1)", __FILE__, __LINE__);
                st = ERR_ARG;
            }
            g_ops[made - 1].op = 2;
        } else {
            // A stored hole runs in the hole direction; reversed it becomes an ordinary area that
            // can be subtracted. This changes the polygon, which is why a copy is used and the
            // const contour stays untouched.
            st = mat__poly_change_dir(copy);
            g_ops[made - 1].op = 3;
        }
    }
    if (st == 0)
        st = mat__cop_do(g_ops, made, result, nullptr);
    // Starts at 1 because operand 0 belongs to the caller.
    for (int k = 1; k < made; k++)
        mat__cont_free(g_ops[k].shape.s.cont);
    if (st != 0)
        return TOV_TRACED(st);
    return 0;
}
