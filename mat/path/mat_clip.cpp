/*
 * mat_clip.cpp -- clipping: the entry points, the result array, the
 * clipper contour, the walk over the shapes and the area pass.
 */
#include "mat/path/mat_clip.h"

#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/path/mat_clip_int.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

#define ERR_INT MAT_CLIP_ERR_INT
#define ERR_ARG MAT_CLIP_ERR_ARG

/* ---- result array ---------------------------------------------------------- */

#define SA_TEXT "((unsigned int)(s_arr) > 1000) && s_arr->magic == 123456789 && s_arr->n_alloc > 0"

// The fields are set only once the allocation has succeeded, so after a failure *arr is as the
// caller left it. mat__clip relies on this when it destroys its zeroed array after an error.
int mat_clip_sa_create(clip_sa *arr, int capacity)
{
    TOV_CHECK_PTR(arr, ERR_INT);
    TOV_ASSERT(capacity > 0, ERR_INT);
    clip_result *s = (clip_result *)TOV_CALLOC(capacity, (long long)sizeof(clip_result));
    TOV_CHECK(TOV_PTR_OK(s), "((unsigned int)(s_arr->s) > 1000)", ERR_INT);
    arr->magic = SA_MAGIC;
    arr->num = 0;
    arr->n_alloc = capacity;
    arr->s = s;
    return 0;
}

// Copies the record but not what it points to: on success the array owns the payload, on failure
// it still belongs to the caller, who must free it.
int mat_clip_sa_append(clip_sa *s_arr, const clip_result *res)
{
    TOV_CHECK(TOV_PTR_OK(s_arr) && s_arr->magic == SA_MAGIC && s_arr->n_alloc > 0, SA_TEXT, ERR_INT);
    TOV_CHECK_PTR(res, ERR_INT);
    // Grows one slot early: with n_alloc = 100 the append that finds num = 99 first enlarges the
    // array to 200.
    if (s_arr->num >= s_arr->n_alloc - 1) {
        const long long grown = (long long)s_arr->n_alloc + 100;
        clip_result *s = (clip_result *)TOV_REALLOC(s_arr->s, grown * (long long)sizeof(clip_result));
        TOV_CHECK(TOV_PTR_OK(s) && grown <= INT_MAX, "((unsigned int)(_new_buf) > 1000)", ERR_INT);
        // Reallocation leaves the added slots undefined, so they are cleared to match the zeroed
        // slots of the first allocation.
        memset(s + s_arr->n_alloc, 0, (size_t)100 * sizeof(clip_result));
        s_arr->s = s;
        s_arr->n_alloc = (int)grown;
    }
    s_arr->s[s_arr->num++] = *res;
    return 0;
}

// Frees the payloads before the array that holds their pointers. Clearing the record also wipes
// the magic, so a later append is refused until the array is created again.
void mat_clip_sa_destroy(clip_sa *arr)
{
    if (!TOV_PTR_OK(arr))
        return;
    if (TOV_PTR_OK(arr->s)) {
        mat__clip_free(arr->num, arr->s);
        TOV_FREE(arr->s);
    }
    memset(arr, 0, sizeof *arr);
}

// Frees only the payloads; the array itself stays with the caller. A NULL array is accepted with n
// = 0, which is just the pair mat__clip hands out when nothing is left.
int mat__clip_free(int n, clip_result *ca)
{
    if (ca == NULL) {
        TOV_ASSERT(n==0, ERR_INT);
        return 0;
    }
    TOV_CHECK(TOV_PTR_OK(ca) && n >= 0, "((unsigned int)(ca) > 1000) && n>=0", ERR_INT);
    for (int i = 0; i < n; i++) {
        shape *s = &ca[i].shape;
        if (s->type == MAT_SHAPE_CONT) {
            TOV_TRY(mat__cont_free(s->s.cont));
            s->s.cont = NULL;
        } else if (s->type == MAT_SHAPE_POLY) {
            if (TOV_PTR_OK(s->s.poly.p))
                TOV_FREE(s->s.poly.p);
            s->s.poly.p = NULL;
            s->s.poly.num_p = 0;
        }
    }
    return 0;
}

/* ---- the clipper contour --------------------------------------------------- */

int mat_clip_shape2poly(const shape *sp, mat_cont_struc **poly_p)
{
    TOV_CHECK_PTR(sp, ERR_INT);
    TOV_CHECK_PTR(poly_p, ERR_INT);
    mat_cont_struc *poly = NULL;
    switch (sp->type) {
    case MAT_SHAPE_RECT: {
        const mat_rect *r = &sp->s.rect;
        // The far corner is computed in 64 bits and range-checked before the casts below, which
        // would otherwise lose bits.
        const long long x2 = (long long)r->pll.x + r->w, y2 = (long long)r->pll.y + r->h;
        TOV_CHECK(x2 >= -INT_MAX && x2 <= INT_MAX && y2 >= -INT_MAX && y2 <= INT_MAX,
                  "rectangle within the int range", ERR_INT);
        // The first corner is repeated to close the loop. With pll (0,0), w = 10, h = 5 the order
        // is (0,0), (0,5), (10,5), (10,0), (0,0), clockwise with y up.
        const point pts[5] = {r->pll, {r->pll.x, (int)y2}, {(int)x2, (int)y2}, {(int)x2, r->pll.y}, r->pll};
        TOV_TRY(mat__cont_create_simple(pts, 5, false, &poly));
        break;
    }
    case MAT_SHAPE_POLY: {
        TOV_CHECK(TOV_PTR_OK(sp->s.poly.p), "((unsigned int)(sp->s.poly.p) > 1000)", ERR_INT);
        TOV_CHECK(sp->s.poly.num_p > 2, "sp->s.poly.num_p>2", ERR_INT);
        // A zero status does not promise a polygon here: poly can still be NULL, hence the second
        // attempt with the flag off.
        TOV_TRY(mat__cont_create_simple(sp->s.poly.p, sp->s.poly.num_p, true, &poly));
        if (poly == NULL) /* nothing left after the inward offset */
            TOV_TRY(mat__cont_create_simple(sp->s.poly.p, sp->s.poly.num_p, false, &poly));
        if (MAT_REC_TYPE(&poly[0]) == MAT_CONT_TYPE_POLY) {
            int st = mat__poly_close(poly);
            if (st != 0) {
                mat__cont_free(poly);
                return TOV_TRACED(st);
            }
        }
        break;
    }
    case MAT_SHAPE_CONT:
        TOV_CHECK(TOV_PTR_OK(sp->s.cont) && (mat_cont_is_cont(sp->s.cont) || mat_cont_is_poly(sp->s.cont)),
                  MAT_CONT_OR_POLY_TEXT("sp->s.cont"), ERR_INT);
        // A copy is taken because mat_clip_make_clipper frees whatever this function returns; the
        // caller's own contour must survive that.
        TOV_TRY(mat__cont_dup(sp->s.cont, &poly));
        break;
    default:
        TOV_CHECK(false, "sp->type!=sp->type", ERR_INT);
    }
    *poly_p = poly;
    return 0;
}

// Whatever form comes in, the result is a newly made contour that shares nothing with poly by this
// function's own doing: a contour is duplicated, a polygon is added to an empty contour. The input
// is not freed here, and *cont_p is set only on success.
int mat_clip_normalize(mat_cont_struc *poly, mat_cont_struc **cont_p)
{
    TOV_CHECK_PTR(cont_p, ERR_INT);
    TOV_CHECK(TOV_PTR_OK(poly) && (mat_cont_is_cont(poly) || mat_cont_is_poly(poly)), MAT_CONT_OR_POLY_TEXT("poly"),
              ERR_INT);
    mat_cont_struc *cont = NULL;
    if (mat_cont_is_cont(poly)) {
        TOV_TRY(mat__cont_dup(poly, &cont));
    } else {
        TOV_TRY(mat__cont_create(poly[0].e.poly.nedge + 100, &cont));
        int st = mat__cont_add_phys_poly(poly, &cont);
        if (st != 0) {
            mat__cont_free(cont);
            return TOV_TRACED(st);
        }
    }
    *cont_p = cont;
    return 0;
}

// The intermediate shape is released whether or not normalizing worked, since mat_clip_normalize
// never takes it over. On success the caller owns *cont_p.
int mat_clip_make_clipper(const shape *sp, mat_cont_struc **cont_p)
{
    mat_cont_struc *poly = NULL;
    TOV_TRY(mat_clip_shape2poly(sp, &poly));
    int st = mat_clip_normalize(poly, cont_p);
    mat__poly_free(poly);
    return TOV_TRACED(st);
}

/* ---- the walk and the area pass ------------------------------------------- */

int mat_clip_meets(const shape *s, const mat_cont_struc *clipper, int *meets_p)
{
    shape cs;
    cs.type = MAT_SHAPE_CONT;
    // The cast drops const only to fit the shape union; the contour is lent for the query and
    // stays the caller's.
    cs.s.cont = (mat_cont_struc *)clipper;
    mat_dist md;
    memset(&md, 0, sizeof md);
    TOV_TRY(mat__dist(s, &cs, &md, DIST_MODE_INT_ONLY));
    *meets_p = md.intersect != 0;
    return 0;
}

/* Makes the result own its payload: a copy of a CONT contour or of a POLY
 * point list. */
static int own_payload(shape *s)
{
    // Until this has run, the shape's pointers are those of the caller's input, and freeing the
    // result would release the caller's data. Other shape kinds hold their data by value and need
    // no copy.
    if (s->type == MAT_SHAPE_CONT) {
        mat_cont_struc *dup = NULL;
        TOV_TRY(mat__cont_dup(s->s.cont, &dup));
        s->s.cont = dup;
    } else if (s->type == MAT_SHAPE_POLY) {
        const int n = s->s.poly.num_p;
        TOV_CHECK(TOV_PTR_OK(s->s.poly.p) && n > 0, "((unsigned int)(sp->s.poly.p) > 1000)", ERR_INT);
        point *p = (point *)TOV_MALLOC((long long)n * (long long)sizeof(point));
        TOV_CHECK(TOV_PTR_OK(p), "((unsigned int)(_new_buf) > 1000)", ERR_INT);
        memcpy(p, s->s.poly.p, (size_t)n * sizeof(point));
        s->s.poly.p = p;
    }
    return 0;
}

// Sends each shape one of two ways. With area_clip set, a shape that meets the clipper is stored
// whole with relation 4 for mat_clip_surface to cut later; everything else, including shapes that
// do not meet it, goes to mat_clip_dispatch. On error the results gathered so far stay in arr for
// the caller to destroy.
int mat_clip_run(clip_sa *arr, const shape *shapes, int num_shapes, const mat_cont_struc *clipper, char area_clip,
                 int mode, int indx_id)
{
    for (int i = 0; i < num_shapes; i++) {
        clip_result res;
        // The position in the input array is the link from a result back to its source shape.
        res.ind = i;
        res.relation = 1;
        res.shape = shapes[i];
        /* A point list has no distance routine: its handler converts it
         * and takes it whole when it meets the clipper, as here. */
        if (area_clip && res.shape.type != MAT_SHAPE_POINT && res.shape.type != MAT_SHAPE_POLY) {
            int meets = 0;
            TOV_TRY(mat_clip_meets(&res.shape, clipper, &meets));
            if (meets) {
                res.relation = 4;
                TOV_TRY(own_payload(&res.shape));
                int st = mat_clip_sa_append(arr, &res);
                if (st != 0) {
                    // The append failed, so the array did not take the payload copied just above;
                    // it has to be freed here.
                    clip_result tmp = res;
                    mat__clip_free(1, &tmp);
                    return TOV_TRACED(st);
                }
                continue;
            }
        }
        TOV_TRY(mat_clip_dispatch(arr, clipper, indx_id, mode, &res));
    }
    return 0;
}

// Cuts each result marked 4 against the clipper and replaces it in place; no result is added or
// removed, so indices stay valid. Results with another relation are left as they are.
int mat_clip_surface(int mode, const mat_cont_struc *clipper, clip_sa *s_arr)
{
    TOV_CHECK(TOV_PTR_OK(s_arr) && s_arr->magic == SA_MAGIC && s_arr->n_alloc > 0, SA_TEXT, ERR_INT);
    TOV_CHECK(TOV_PTR_OK(clipper) && mat_cont_is_cont(clipper), MAT_CONT_TEST_TEXT("clipper"), ERR_INT);
    // The low two bits are both the side to keep and the relation a cut result receives: mode 9
    // gives 1 and intersects, mode 10 gives 2 and subtracts the clipper.
    const int keep = mode & 3;
    for (int i = 0; i < s_arr->num; i++) {
        clip_result *r = &s_arr->s[i];
        if (r->relation != 4 || r->shape.type == MAT_SHAPE_POINT)
            continue;
        /* The engine may shift its operands in place: it works on copies,
         * so the clipper stays the same for every result and a payload
         * stays whole when nothing of it is kept. */
        cont_op ops[2];
        memset(ops, 0, sizeof ops);
        ops[0].shape = r->shape;
        ops[0].op = MAT_COP_OP_UNION;
        ops[1].shape.type = MAT_SHAPE_CONT;
        ops[1].op = (mode & 1) ? MAT_COP_OP_INTERSECT : MAT_COP_OP_DIFF;
        // This is the first allocation of the round, so an error may return at once; from here on
        // a failure must first release the copies.
        TOV_TRY(mat__cont_dup(clipper, &ops[1].shape.s.cont));
        int st = 0;
        if (r->shape.type == MAT_SHAPE_CONT) {
            ops[0].shape.s.cont = NULL; /* a failed copy stores nothing */
            st = mat__cont_dup(r->shape.s.cont, &ops[0].shape.s.cont);
        }
        mat_cont_struc *res = NULL;
        if (st == 0)
            st = mat__cop_do(ops, 2, &res, NULL);
        // Only a contour operand was duplicated. For a point list ops[0] still shares the pointer
        // of r, so freeing it here would destroy the result's payload.
        if (r->shape.type == MAT_SHAPE_CONT && ops[0].shape.type == MAT_SHAPE_CONT)
            mat__cont_free(ops[0].shape.s.cont);
        mat__cont_free(ops[1].shape.s.cont);
        // Starting from EMPTY makes a NULL result count as empty without a query.
        int kind = MAT_CONT_KIND_EMPTY;
        if (st == 0 && res != NULL)
            st = mat__cont_get_type(res, &kind);
        if (st != 0) {
            mat__cont_free(res);
            return TOV_TRACED(st);
        }
        // Nothing remains on the kept side, so the shape lies wholly on the other one. It keeps
        // its original payload and gets the opposite relation: mode 9 turns 4 into 2, mode 10
        // turns it into 1.
        if (kind == MAT_CONT_KIND_EMPTY) {
            mat__cont_free(res);
            r->relation = keep == 1 ? 2 : 1;
            continue;
        }
        // The old payload is dropped only now that its replacement is known to be good. Whatever
        // kind the shape was, it is a contour from here on, owned by the result array.
        if (r->shape.type == MAT_SHAPE_CONT)
            mat__cont_free(r->shape.s.cont);
        else if (r->shape.type == MAT_SHAPE_POLY)
            mat__clip_free(1, r);
        r->shape.type = MAT_SHAPE_CONT;
        r->shape.s.cont = res;
        r->relation = keep;
    }
    return 0;
}

/* ---- 2-D index of the clipper's edges ------------------------------------ */

thread_local int mat_clip_use_edge_index = 1;

/* Clippers with fewer edges are walked: the index does not pay for itself. */
#define EDGE_INDEX_MIN_EDGES 16

/* The index the crossing routines take: every edge's box shifted right by
 * 16 bits under polygon position * nrec + edge index.  *id_p stays -1 when
 * the contour is small or its ids would leave the int range. */
int mat_clip_edge_index(const mat_cont_struc *clipper, int *id_p)
{
    *id_p = -1;
    TOV_CHECK(TOV_PTR_OK(clipper) && mat_cont_is_cont(clipper), MAT_CONT_TEST_TEXT("clipper"), ERR_INT);
    const long long m = clipper[0].e.hdr.nrec;
    mat_cont_poly_entry *list = NULL;
    int num = 0;
    TOV_TRY(mat__cont_get_sorted_poly(clipper, &list, &num));
    long long edges = 0;
    for (int p = 0; p < num; p++)
        edges += clipper[list[p].nr].e.poly.nedge;
    // The second test bounds the ids: with p below num and k below m, p * m + k stays under num *
    // m. For m = 50, polygon 2 and edge 3 get id 103. Giving up here is a success, and the caller
    // goes on with id -1.
    if (edges < EDGE_INDEX_MIN_EDGES || (long long)num * m > INT_MAX) {
        if (list != NULL)
            TOV_FREE(list);
        return 0;
    }
    int id = -1;
    int st = tov__2d_create(NULL, 0, NULL, &id);
    // The edge count serves as the initial quantity, capped at one million.
    if (st == 0)
        st = tov__2d_set_init_quant(id, (int)(edges < 1000000 ? edges : 1000000));
    for (int p = 0; st == 0 && p < num; p++) {
        const mat_cont_struc *poly = &clipper[list[p].nr];
        for (int k = 0; st == 0 && k < poly->e.poly.nedge; k++) {
            limits box;
            // The shift makes one index unit 65536 coordinate units, so 200000 becomes 3. Any
            // lookup has to shift its box the same way to find these entries.
            st = mat__trans_edge_limits(MAT_POLY_EDGE(poly, k), &box);
            if (st == 0)
                st = tov__2d_update(id, box.x_min >> 16, box.y_min >> 16, box.x_max >> 16, box.y_max >> 16,
                                    (int)(p * m + k));
        }
    }
    // Runs only after every box has been entered.
    if (st == 0)
        st = tov__2d_sort(id, 1);
    if (list != NULL)
        TOV_FREE(list);
    if (st != 0) {
        // The id is still -1 if creation itself failed, and then there is no index to delete.
        if (id >= 0)
            tov__2d_delete(id);
        return TOV_TRACED(st);
    }
    *id_p = id;
    return 0;
}

/* ---- entry ------------------------------------------------------------------ */

static int mode_valid(int mode)
{
    // Accepts 1 and 2 alone, or 8 or 16 plus 0, 1 or 2. Low bits of 3 are refused, so the relation
    // that mat_clip_surface derives from mode & 3 is at most 2.
    switch (mode) {
    case 1: case 2: case 8: case 9: case 10: case 16: case 17: case 18:
        return 1;
    default:
        return 0;
    }
}

// Builds a private contour from poly, indexes its edges if that pays, walks the shapes into a
// result array and then cuts the results marked 4. Both outputs are written only on success; the
// caller then owns the array and its payloads, which mat__clip_free releases.
int mat__clip(const shape *shapes, int num_shapes, const shape *poly, char area_clip, int mode,
              clip_result **clipped_p, int *num_clipped_p)
{
    TOV_CHECK_PTR(shapes, ERR_ARG);
    TOV_ASSERT(num_shapes>=0, ERR_ARG);
    TOV_CHECK_PTR(poly, ERR_ARG);
    TOV_CHECK_PTR(clipped_p, ERR_ARG);
    TOV_CHECK_PTR(num_clipped_p, ERR_ARG);
    TOV_CHECK(mode_valid(mode), "mode != mode", ERR_ARG);

    mat_cont_struc *clipper = NULL;
    TOV_TRY(mat_clip_make_clipper(poly, &clipper));
    clip_sa arr;
    // Clearing first lets the error path destroy the array even when the index step fails before
    // the array exists.
    memset(&arr, 0, sizeof arr);
    int indx_id = -1;
    int st = mat_clip_use_edge_index ? mat_clip_edge_index(clipper, &indx_id) : 0;
    // Leaves room for two results per shape plus 100, so 10 shapes start with 120 slots; the cap
    // keeps the count within an int, and appending grows the array if needed.
    if (st == 0)
        st = mat_clip_sa_create(&arr, (int)((long long)2 * num_shapes + 100 > INT_MAX / 64
                                                ? INT_MAX / 64
                                                : 2 * (long long)num_shapes + 100));
    if (st == 0)
        st = mat_clip_run(&arr, shapes, num_shapes, clipper, area_clip, mode, indx_id);
    // Only the walk uses the index, so it is deleted here on success and failure alike.
    if (indx_id >= 0)
        tov__2d_delete(indx_id);
    // Has to follow the walk, which sets the relation 4 marks, and precede the freeing of the
    // clipper, which it copies for every cut.
    if (st == 0)
        st = mat_clip_surface(mode, clipper, &arr);
    mat__cont_free(clipper);
    if (st != 0) {
        mat_clip_sa_destroy(&arr);
        return TOV_TRACED(st);
    }
    // With no results there are no payloads, so freeing the bare array is enough.
    if (arr.num == 0) {
        TOV_FREE(arr.s);
        *clipped_p = NULL;
        *num_clipped_p = 0;
        return 0;
    }
    // Trims the spare slots. After success arr.s must not be used again, as exact takes its place;
    // on failure the results are still reached through arr and destroyed there.
    clip_result *exact = (clip_result *)TOV_REALLOC(arr.s, (long long)arr.num * (long long)sizeof(clip_result));
    if (!TOV_PTR_OK(exact)) {
        tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
        mat_clip_sa_destroy(&arr);
        return ERR_INT;
    }
    *clipped_p = exact;
    *num_clipped_p = arr.num;
    return 0;
}
