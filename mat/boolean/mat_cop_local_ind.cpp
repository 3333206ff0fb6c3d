/*
 * mat_cop_local_ind.cpp -- the indexed local difference: a shape is
 * subtracted from a contour in the indexed hierarchy form in place, the
 * engine re-run only over the holes it touches.
 */
#include "mat/boolean/mat_cop_local.h"
#include "mat/boolean/mat_cop_local_int.h"

#include <string.h>

#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_ind.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

#define ERR_ARG MAT_COP_ERR_ARG
#define ERR_MEM MAT_COP_ERR_MEM
#define CONT_ERR_ARG 19001
/* Free records below which a call grows the contour ahead of its appends. */
#define RESERVE_RECORDS 40

/* The records that a failed step restores.  One buffer per thread serves
 * the outermost call; a nested call (reached through the contour module's
 * own calls into the engine) gets a buffer of its own, so it can never
 * overwrite the outer call's copy. */
namespace {
/* The thread's preserve buffers, given back when the thread ends. */
struct preserve_store {
    mat_cont_struc *buf = nullptr;
    int cap = 0;
    int *runs = nullptr;
    int runs_cap = 0;
    bool busy = false;
    ~preserve_store()
    {
        if (buf != nullptr)
            TOV_FREE(buf);
        if (runs != nullptr)
            TOV_FREE(runs);
    }
};
thread_local preserve_store store;

struct preserve {
    mat_cont_struc *buf = nullptr;
    int cap = 0;
    bool held = false; /* a copy is held for this call */
    bool shared = false;
    int nrec = 0;
    /* A light copy: the two head records and the runs of the holes that
     * the call only marks deleted (runs[2k] the first record, runs[2k + 1]
     * the count), the rest being appends that the restore cuts off. */
    bool light = false;
    int used = 0; /* records of buf in use */
    int nrun = 0;
    int *runs = nullptr;
    int runs_cap = 0;
    preserve()
    {
        if (!store.busy) {
            store.busy = true;
            shared = true;
            buf = store.buf;
            cap = store.cap;
            runs = store.runs;
            runs_cap = store.runs_cap;
        }
    }
    ~preserve()
    {
        if (shared) {
            store.buf = buf;
            store.cap = cap;
            store.runs = runs;
            store.runs_cap = runs_cap;
            store.busy = false;
            return;
        }
        if (buf != nullptr)
            TOV_FREE(buf);
        if (runs != nullptr)
            TOV_FREE(runs);
    }
};

/* The thread's buffer for lifted trailing islands (kept between calls: a
 * plane takes thousands of shapes); a nested call gets one of its own. */
struct tail_store {
    mat_cont_struc *buf = nullptr;
    int cap = 0;
    bool busy = false;
    ~tail_store()
    {
        if (buf != nullptr)
            TOV_FREE(buf);
    }
};
thread_local tail_store tails;

/* The per-call state of one local difference. */
struct local_call {
    cont_op *ops;
    const cop_setup *setup;
    mat_cont_struc *side = nullptr; /* islands to append as trailing islands */
    preserve pres;
    int saved_nrec = 0; /* the used records before the call */
    bool single_step = false; /* the call runs one shape step only */
    /* The trailing islands (with their holes and DEL records) lifted off
     * the contour while the steps run on the main island alone; kept until
     * the call ends, so that a failure after they went back restores them
     * too. */
    mat_cont_struc *tail = nullptr;
    int tail_cap = 0;
    bool tail_shared = false;
    int tail_n = 0;    /* records in tail */
    int tail_at = 0;   /* the record they started at */
    int tail_ndel = 0; /* DEL records among them */
    /* The trailing islands less the shape, when it reaches some of them:
     * what goes back behind the main island instead of tail. */
    mat_cont_struc *cut = nullptr;
    int cut_n = 0;
    bool has_cut = false; /* cut holds them (none left when cut_n is 0) */
    /* The header and box records after the lift (the restore of a call
     * that only appended). */
    mat_cont_struc head[2];
    ~local_call()
    {
        if (side != nullptr)
            mat__cont_free(side);
        if (tail_shared) {
            tails.buf = tail;
            tails.cap = tail_cap;
            tails.busy = false;
        } else if (tail != nullptr)
            TOV_FREE(tail);
        if (cut != nullptr)
            TOV_FREE(cut);
    }
    mat_cont_struc **cont_p() { return &ops[0].shape.s.cont; }
};

/* A touch list of one step. */
struct touch_list {
    ind_list list{};
    int make() { return tov__sort_ind_list_construct(&list, 10, 100); }
    ~touch_list()
    {
        if (list.magic != 0)
            tov__sort_ind_list_destruct(&list);
    }
};
} // namespace

static thread_local int fail_step = 0;

void mat_cop_local_fail_step(int n)
{
    fail_step = n;
}

/* The test hook: this step fails after its changes. */
static bool hook_fails(void)
{
    return fail_step > 0 && --fail_step == 0;
}

static bool contour_or_poly(const mat_cont_struc *c)
{
    if (MAT_REC_TYPE(c) == MAT_CONT_TYPE_HDR)
        return MAT_REC_TYPE(c + 1) == MAT_CONT_TYPE_LIM;
    return MAT_REC_TYPE(c) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(c + 1) == MAT_CONT_TYPE_LIM &&
           MAT_POLY_GET_CHECKED(c);
}

/* Room for at least `need` records in the preserve, with `slack` more when
 * it has to grow. */
static int preserve_reserve(preserve *p, long long need, int slack)
{
    if (need <= p->cap)
        return 0;
    const long long cap = need + slack;
    mat_cont_struc *grown = nullptr;
    if (cap <= INT_MAX / (long long)sizeof(mat_cont_struc))
        grown = (mat_cont_struc *)TOV_REALLOC(p->buf, cap * (long long)sizeof(mat_cont_struc));
    TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(new_preserve) > 1000)", ERR_MEM);
    p->buf = grown;
    p->cap = (int)cap;
    return 0;
}

/* Copies the used records of the contour into the preserve buffer (once
 * per call: a later step keeps the state from before the call). */
static int preserve_take(preserve *p, const mat_cont_struc *cont)
{
    if (p->held)
        return 0;
    TOV_CHECK(TOV_PTR_OK(cont), "((unsigned int)(cont) > 1000)", CONT_ERR_ARG);
    TOV_CHECK(contour_or_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), CONT_ERR_ARG);
    const int nrec = MAT_REC_TYPE(cont) == MAT_CONT_TYPE_HDR ? cont->e.hdr.nrec : cont->e.poly.nedge + 2;
    TOV_TRY(preserve_reserve(p, nrec, p->cap == 0 ? 1000 : 10000));
    memcpy(p->buf, cont, (size_t)nrec * sizeof(mat_cont_struc));
    p->buf[0].e.hdr.h_ind_id = -1;
    p->buf[0].e.hdr.nalloc = p->cap;
    p->nrec = nrec;
    p->light = false;
    p->held = true;
    mat_cop_local_stats_get()->preserves++;
    return 0;
}

/* Adds the run of the polygon at record nr to a light copy (once). */
static int preserve_add_run(preserve *p, const mat_cont_struc *cont, int nr)
{
    for (int k = 0; k < p->nrun; k++)
        if (p->runs[2 * k] == nr)
            return 0;
    TOV_CHECK(nr > 2 && nr + 1 < cont->e.hdr.nrec && MAT_REC_TYPE(&cont[nr]) == MAT_CONT_TYPE_POLY &&
                  nr + cont[nr].e.poly.nedge + 2 <= cont->e.hdr.nrec,
              MAT_POLY_TEST_TEXT("&cont[nr]"), ERR_ARG);
    const int n = cont[nr].e.poly.nedge + 2;
    TOV_TRY(preserve_reserve(p, (long long)p->used + n, 1000));
    if (p->nrun >= p->runs_cap) {
        const int cap = p->runs_cap == 0 ? 32 : 2 * p->runs_cap;
        int *grown = (int *)TOV_REALLOC(p->runs, (long long)cap * 2 * (long long)sizeof(int));
        TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(new_preserve) > 1000)", ERR_MEM);
        p->runs = grown;
        p->runs_cap = cap;
    }
    memcpy(&p->buf[p->used], &cont[nr], (size_t)n * sizeof(mat_cont_struc));
    p->runs[2 * p->nrun] = nr;
    p->runs[2 * p->nrun + 1] = n;
    p->nrun++;
    p->used += n;
    return 0;
}

/* The light copy of a step that marks the touched holes deleted and then
 * only appends: the head records and those holes' runs. */
static int preserve_take_light(preserve *p, const mat_cont_struc *cont, const ind_list *touch)
{
    if (p->held)
        return 0;
    TOV_TRY(preserve_reserve(p, 2, 1000));
    memcpy(p->buf, cont, 2 * sizeof(mat_cont_struc));
    p->used = 2;
    p->nrun = 0;
    p->nrec = cont->e.hdr.nrec;
    for (int k = 0; k < touch->num; k++)
        TOV_TRY(preserve_add_run(p, cont, touch->ind[k]));
    p->light = true;
    p->held = true;
    mat_cop_local_stats_get()->preserves++;
    return 0;
}

/* Drops the contour's hole index (the restored records have none). */
static void drop_index(mat_cont_struc *cont)
{
    const int id = cont->e.hdr.h_ind_id;
    if (id != -1) {
        tov__2d_delete(id);
        cont->e.hdr.h_ind_id = -1;
    }
}

/* Makes room for nrec used records in the operand's own block.  The block
 * grows by half its size at least, so that a plane taking thousands of
 * shapes one at a time is not copied at every few appends; the operand
 * array follows a move. */
static int make_room(local_call *lc, int nrec)
{
    mat_cont_struc *cont = *lc->cont_p();
    const int nalloc = cont->e.hdr.nalloc;
    if (nalloc >= nrec)
        return 0;
    long long want = (long long)nalloc + nalloc / 2;
    if (want < nrec)
        want = nrec;
    if (want > INT_MAX / (long long)sizeof(mat_cont_struc))
        want = nrec;
    mat_cont_struc *grown = nullptr;
    if (want <= INT_MAX / (long long)sizeof(mat_cont_struc))
        grown = (mat_cont_struc *)tov__mem_realloc(cont, (int)(want * (long long)sizeof(mat_cont_struc)), 0,
                                                   __FILE__, __LINE__);
    if (!TOV_PTR_OK(grown)) {
        tov__log_assert("((unsigned int)(cont) > 1000)", __FILE__, __LINE__);
        return ERR_MEM;
    }
    if (grown != cont)
        mat_cont_island_cache_forget(cont);
    grown->e.hdr.nalloc = (int)want;
    *lc->cont_p() = grown;
    return 0;
}

/* Room for the appends of one call ahead of them (see make_room), made
 * only when the free records run short: a block with room stays where it
 * is. */
static int reserve_room(local_call *lc, int extra)
{
    const mat_cont_struc *cont = *lc->cont_p();
    if ((long long)cont->e.hdr.nalloc - cont->e.hdr.nrec >= extra)
        return 0;
    const long long need = (long long)cont->e.hdr.nrec + extra;
    if (need > INT_MAX)
        return 0;
    return make_room(lc, (int)need);
}

/* Lifts the trailing islands off the contour: the steps then see the main
 * island and its holes only, as the in-place adds and cuts require. */
static int tail_detach(local_call *lc)
{
    mat_cont_struc *cont = *lc->cont_p();
    const int at = cont[2].e.poly.next_isl, nrec = cont->e.hdr.nrec;
    TOV_CHECK(at > 2 && at < nrec, "next_isl > 2 && next_isl < nrec", ERR_ARG);
    const int n = nrec - at;
    mat_cont_struc *buf = nullptr;
    int cap = 0;
    if (!tails.busy) {
        buf = tails.buf;
        cap = tails.cap;
    }
    if (n > cap) {
        const long long want = (long long)n + n / 2 + 1000;
        mat_cont_struc *grown = nullptr;
        if (want <= INT_MAX / (long long)sizeof(mat_cont_struc))
            grown = (mat_cont_struc *)TOV_REALLOC(buf, want * (long long)sizeof(mat_cont_struc));
        TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(tail) > 1000)", ERR_MEM);
        buf = grown;
        cap = (int)want;
    }
    if (!tails.busy) {
        tails.busy = true;
        tails.buf = nullptr;
        lc->tail_shared = true;
    }
    lc->tail = buf;
    lc->tail_cap = cap;
    memcpy(lc->tail, &cont[at], (size_t)n * sizeof(mat_cont_struc));
    int ndel = 0;
    for (int i = 0; i < n; i++)
        ndel += MAT_REC_TYPE(&lc->tail[i]) == MAT_CONT_TYPE_DEL;
    lc->tail_n = n;
    lc->tail_at = at;
    lc->tail_ndel = ndel;
    cont->e.hdr.nrec = at;
    cont->e.hdr.ndel = cont->e.hdr.ndel > ndel ? cont->e.hdr.ndel - ndel : 0;
    cont[2].e.poly.next_isl = -1;
    mat_cont_island_cache_forget(cont);
    return 0;
}

/* Puts the lifted records back behind the contour's records (the
 * original ones, or the cut ones when `original` is false and the shape
 * reached a trailing island), the island chain and the chain links inside
 * them moved along.  Neither the trailing islands nor their holes are in
 * the hole index, so it needs no update. */
static int tail_attach(local_call *lc, bool original)
{
    if (lc->tail == nullptr)
        return 0;
    const bool use_cut = !original && lc->has_cut;
    const mat_cont_struc *recs = use_cut ? lc->cut : lc->tail;
    const int n = use_cut ? lc->cut_n : lc->tail_n, ndel = use_cut ? 0 : lc->tail_ndel;
    mat_cont_struc *cont = *lc->cont_p();
    if (!MAT_HDR_GET_INH(cont)) {
        /* The step left the hierarchy form: the polygons go back as
         * polygons of a plain contour. */
        for (int nr = 0; nr < n;) {
            if (MAT_REC_TYPE(&recs[nr]) != MAT_CONT_TYPE_POLY) {
                nr++;
                continue;
            }
            TOV_TRY(mat__cont_add_phys_poly(&recs[nr], lc->cont_p()));
            nr += recs[nr].e.poly.nedge + 2;
        }
        return 0;
    }
    const int at = cont->e.hdr.nrec;
    TOV_TRY(make_room(lc, at + n));
    cont = *lc->cont_p();
    if (n > 0)
        memcpy(&cont[at], recs, (size_t)n * sizeof(mat_cont_struc));
    const int shift = at - lc->tail_at;
    for (int i = at; i < at + n; i++)
        if (MAT_REC_TYPE(&cont[i]) == MAT_CONT_TYPE_POLY && MAT_POLY_GET_ISLAND(&cont[i]) &&
            cont[i].e.poly.next_isl != -1)
            cont[i].e.poly.next_isl += shift;
    if (n > 0) {
        int last = 2;
        for (int guard = 0; cont[last].e.poly.next_isl != -1 && guard < at; guard++)
            last = cont[last].e.poly.next_isl;
        cont[last].e.poly.next_isl = at;
    }
    cont->e.hdr.nrec = at + n;
    cont->e.hdr.ndel += ndel;
    mat_cont_island_cache_forget(cont);
    return 0;
}

/* A failed step: the operand's own block gets the records back (grown when
 * needed; the operand array follows a move), without a hole index, and the
 * lifted trailing islands behind them.  With no copy held the step only
 * appended: the used count goes back. */
static int restore(local_call *lc)
{
    mat_cont_struc *cont = *lc->cont_p();
    mat_cop_local_stats_get()->restores++;
    drop_index(cont);
    if (lc->pres.held && lc->pres.light) {
        /* Appends cut off, head records and marked holes put back. */
        const preserve *p = &lc->pres;
        const int nalloc = cont->e.hdr.nalloc;
        memcpy(cont, p->buf, 2 * sizeof(mat_cont_struc));
        int used = 2;
        for (int k = 0; k < p->nrun; k++) {
            const int at = p->runs[2 * k], n = p->runs[2 * k + 1];
            memcpy(&cont[at], &p->buf[used], (size_t)n * sizeof(mat_cont_struc));
            used += n;
        }
        cont->e.hdr.nalloc = nalloc;
        cont->e.hdr.h_ind_id = -1;
        mat_cont_island_cache_forget(cont);
        lc->pres.held = false;
    } else if (lc->pres.held) {
        const int nrec = lc->pres.nrec;
        const int st = make_room(lc, nrec);
        if (st != 0) {
            mat_cop_current_call()->try_num = 10; /* no try can work on it now */
            return st;
        }
        cont = *lc->cont_p();
        const int nalloc = cont->e.hdr.nalloc;
        memcpy(cont, lc->pres.buf, (size_t)nrec * sizeof(mat_cont_struc));
        cont->e.hdr.nalloc = nalloc;
        cont->e.hdr.h_ind_id = -1;
        lc->pres.held = false;
    } else {
        /* Only appends: the header from before them. */
        const int nalloc = cont->e.hdr.nalloc;
        memcpy(cont, lc->head, sizeof lc->head);
        cont->e.hdr.nalloc = nalloc;
        cont->e.hdr.h_ind_id = -1;
        mat_cont_island_cache_forget(cont);
    }
    /* The main island had no trailing islands when the steps began. */
    if (cont->e.hdr.nrec > 3 && MAT_REC_TYPE(&cont[2]) == MAT_CONT_TYPE_POLY)
        cont[2].e.poly.next_isl = -1;
    const int st = tail_attach(lc, true);
    if (st != 0) {
        mat_cop_current_call()->try_num = 10;
        return st;
    }
    return 0;
}

/* One engine pass over a small operand array of the fast path, as a call
 * of its own: no operand is marked, and the outer call's marks and count
 * are as they were afterwards. */
static int inner_pass(cont_op *ops, int num, mat_cont_struc **res, const cop_setup *setup)
{
    mat_cop_call call;
    mat_cop_call_enter(&call);
    mat_cop_set_running(ops, num);
    const int st = mat_cop_engine(ops, num, res, const_cast<cop_setup *>(setup));
    mat_cop_call_leave(&call, 0);
    return TOV_TRACED(st);
}

static void dump_on_failure(const cont_op *ops, int num)
{
    const char *v = tov__unix_getenv("MAT_COP_IND_ERR_DEBUG");
    if (v != nullptr && tov__str_strcmp(v, "1") == 0)
        mat_cop_dump_operands(ops, num);
}

static void quiet_assert(const char *text, const char *file, int line)
{
    tov__log_disable_stdout();
    tov__log_assert(text, file, line);
    tov__log_enable_stdout();
}

static int make_side(mat_cont_struc **side)
{
    if (*side == nullptr)
        TOV_TRY(mat__cont_create(300, side));
    return 0;
}

/* A copy of a polygon turned the other way round. */
static int turned_copy(const mat_cont_struc *poly, mat_cont_struc **out)
{
    TOV_TRY(mat__cont_dup(poly, out));
    const int st = mat__poly_change_dir(*out);
    if (st != 0) {
        mat__cont_free(*out);
        *out = nullptr;
        return TOV_TRACED(st);
    }
    return 0;
}

static shape cont_shape(mat_cont_struc *c)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CONT;
    s.s.cont = c;
    return s;
}

static void free_ops(cont_op *ops, int from, int num)
{
    for (int i = from; i < num; i++)
        if (ops[i].shape.type == MAT_SHAPE_CONT)
            mat__cont_free(ops[i].shape.s.cont);
}

static int ops_alloc(cont_op **ops, int num)
{
    *ops = (cont_op *)TOV_CALLOC(num, sizeof(cont_op));
    TOV_CHECK(TOV_PTR_OK(*ops), "((unsigned int)(my_cont_op) > 1000)", ERR_MEM);
    return 0;
}

static bool indexed_now(const mat_cont_struc *cont)
{
    char ind = 0;
    return mat__cont_is_ind_inh(cont, &ind) == 0 && ind;
}

/* The union of the shape with the touched holes replaces them (the union
 * way). */
static int union_way(local_call *lc, const shape *shp, const ind_list *touch, bool main_touched, bool light)
{
    mat_cont_struc **cont_p = lc->cont_p();
    int nholes = 0;
    for (int k = 0; k < touch->num; k++)
        nholes += touch->ind[k] != 2;
    cont_op *ops = nullptr;
    TOV_TRY(ops_alloc(&ops, nholes + 1));
    ops[0].shape = *shp;
    ops[0].op = MAT_COP_OP_UNION;
    int n = 1, st = 0;
    for (int k = 0; k < touch->num && st == 0; k++) {
        const int nr = touch->ind[k];
        if (nr == 2)
            continue;
        const mat_cont_struc *hole = &(*cont_p)[nr];
        if (MAT_POLY_GET_ISLAND(hole)) {
            quiet_assert("!(((mat_cont_struc *) (poly))->e.poly.flags.is_island)", __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        mat_cont_struc *isl = nullptr;
        st = turned_copy(hole, &isl);
        if (st == 0) {
            ops[n].shape = cont_shape(isl);
            ops[n].op = MAT_COP_OP_UNION;
            n++;
        }
    }
    mat_cont_struc *uni = nullptr;
    if (st == 0) {
        st = inner_pass(ops, n, &uni, lc->setup);
        if (st != 0)
            dump_on_failure(ops, n);
    }
    free_ops(ops, 1, n);
    TOV_FREE(ops);
    TOV_TRY(st);

    mat_cont_poly_entry *list = nullptr;
    int npoly = 0;
    st = mat__cont_get_sorted_poly(uni, &list, &npoly);
    /* The copy to restore from: a light one when the step only marks the
     * touched holes deleted and appends (the union's holes become trailing
     * islands at the end of the call, whose moves of indexed holes join
     * the copy then). */
    if (st == 0 && light)
        st = preserve_take_light(&lc->pres, *cont_p, touch);
    else if (st == 0)
        st = preserve_take(&lc->pres, *cont_p);
    /* The touched holes go; the union's outline takes their place. */
    for (int k = 0; k < touch->num && st == 0; k++)
        if (touch->ind[k] != 2)
            st = mat__cont_del_hole(*cont_p, touch->ind[k]);
    if (st == 0 && npoly <= 0) {
        tov__log_assert("n_poly>0", __FILE__, __LINE__);
        st = ERR_ARG;
    }
    mat_cont_struc *poly = nullptr;
    if (st == 0)
        st = mat__cont_get_poly(uni, list[0].nr, &poly);
    if (st == 0 && !MAT_POLY_GET_ISLAND(poly)) {
        tov__log_assert("(((mat_cont_struc *) (poly))->e.poly.flags.is_island)", __FILE__, __LINE__);
        st = ERR_ARG;
    }
    if (st == 0) {
        const shape first = cont_shape(poly);
        st = main_touched ? mat__cont_ind_cut_island(cont_p, &first, &lc->side) : mat__cont_add_hole(cont_p, &first);
    }
    const bool indexed = st == 0 && indexed_now(*cont_p);
    if (st == 0 && indexed && npoly > 1)
        st = make_side(&lc->side);
    for (int k = 1; k < npoly && st == 0; k++) {
        st = mat__cont_get_poly(uni, list[k].nr, &poly);
        if (st != 0)
            break;
        if (MAT_POLY_GET_ISLAND(poly) && indexed) {
            const shape s = cont_shape(poly);
            st = mat__cont_add_hole(cont_p, &s);
            continue;
        }
        /* A further island, reversed, is appended as a hole; a hole of the
         * union is material: an island (trailing in the indexed form). */
        mat_cont_struc *turned = nullptr;
        st = turned_copy(poly, &turned);
        if (st == 0)
            st = mat__cont_add_phys_poly(turned, (!MAT_POLY_GET_ISLAND(poly) && indexed) ? &lc->side : cont_p);
        mat__cont_free(turned);
    }
    if (list != nullptr)
        TOV_FREE(list);
    mat__cont_free(uni);
    return TOV_TRACED(st);
}

/* Subtracts one shape from the indexed contour in place. */
static int shape_step(local_call *lc, const shape *in_shape)
{
    mat_cont_struc **cont_p = lc->cont_p();
    TOV_CHECK(TOV_PTR_OK(cont_p) && TOV_PTR_OK(*cont_p) && TOV_PTR_OK(in_shape) && indexed_now(*cont_p),
              "((unsigned int)(cont_p) > 1000) && ((unsigned int)(*cont_p) > 1000) && ((unsigned int)(shape) > "
              "1000) && mat__cont_is_ind_inh(*cont_p)",
              ERR_ARG);
    /* The shape may be resized: the step works on a copy of its own. */
    shape shp = *in_shape;
    if (shp.type == MAT_SHAPE_CONT)
        TOV_TRY(mat__cont_dup(in_shape->s.cont, &shp.s.cont));
    touch_list touch;
    int outside = 0;
    int st = touch.make();
    if (st == 0)
        st = mat__cont_ind_adjust_shape(*cont_p, &shp, &touch.list, &outside);
    if (st == 0) {
        if (touch.list.num == 0) {
            if (!outside)
                st = mat__cont_ind_add_hole(cont_p, &shp, &lc->side);
        } else {
            const bool main_touched = touch.list.ind[touch.list.num - 1] == 2;
            if (main_touched || !lc->single_step)
                st = preserve_take(&lc->pres, *cont_p);
            if (st == 0 && touch.list.num == 1 && main_touched)
                st = mat__cont_ind_cut_island(cont_p, &shp, &lc->side);
            else if (st == 0)
                st = union_way(lc, &shp, &touch.list, main_touched, !main_touched && lc->single_step);
        }
    }
    if (shp.type == MAT_SHAPE_CONT)
        mat__cont_free(shp.s.cont);
    if (st == 0 && hook_fails())
        st = ERR_ARG;
    return TOV_TRACED(st);
}

/* The parts of one hole H of the subtracted contour that are material of
 * the contour go to the side contour. */
static int hole_part(local_call *lc, mat_cont_struc *h)
{
    mat_cont_struc *cont = *lc->cont_p();
    touch_list touch;
    int outside = 0;
    TOV_TRY(touch.make());
    const shape hs = cont_shape(h);
    TOV_TRY(mat__cont_get_touching(cont, &hs, &touch.list, &outside));
    if (touch.list.num == 0) {
        if (outside)
            return 0;
        TOV_TRY(make_side(&lc->side));
        TOV_TRY(mat__cont_add_phys_poly(h, &lc->side));
        return 0;
    }
    cont_op *ops = nullptr;
    TOV_TRY(ops_alloc(&ops, touch.list.num + 1));
    ops[0].shape = hs;
    ops[0].op = MAT_COP_OP_UNION;
    int n = 1, st = 0;
    for (int k = 0; k < touch.list.num && st == 0; k++) {
        const int nr = touch.list.ind[k];
        mat_cont_struc *copy = nullptr;
        if (nr == 2) {
            if (k != touch.list.num - 1) {
                tov__log_assert("ntc == (touch_list.num-1)", __FILE__, __LINE__);
                st = ERR_ARG;
                break;
            }
            st = mat__cont_dup(&cont[2], &copy);
        } else
            st = turned_copy(&cont[nr], &copy);
        if (st == 0) {
            ops[n].shape = cont_shape(copy);
            ops[n].op = nr == 2 ? MAT_COP_OP_INTERSECT : MAT_COP_OP_DIFF;
            n++;
        }
    }
    mat_cont_struc *part = nullptr;
    if (st == 0)
        st = inner_pass(ops, n, &part, lc->setup);
    free_ops(ops, 1, n);
    TOV_FREE(ops);
    TOV_TRY(st);
    /* Every polygon of the part is an island kept beside the contour. */
    int index = 0;
    mat_cont_struc *poly = nullptr;
    while (st == 0 && (st = mat__cont_get_next_poly(part, &index, &poly)) == 0 && poly != nullptr) {
        if (!MAT_POLY_GET_ISLAND(poly)) {
            tov__log_assert("(((mat_cont_struc *) (poly))->e.poly.flags.is_island)", __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        st = make_side(&lc->side);
        if (st == 0)
            st = mat__cont_add_phys_poly(poly, &lc->side);
    }
    mat__cont_free(part);
    return TOV_TRACED(st);
}

/* The holes of a subtracted contour of one island with holes are areas
 * that stay: every one of them is looked at.  *full: the contour lay inside
 * the subtracted contour's box, and one full engine call did the whole
 * subtraction into *out (a new contour). */
static int hole_pass(local_call *lc, mat_cont_struc *inh_cont, mat_cont_struc **out, bool *full)
{
    mat_cont_struc **cont_p = lc->cont_p();
    *full = false;
    TOV_CHECK(TOV_PTR_OK(cont_p) && TOV_PTR_OK(*cont_p) && TOV_PTR_OK(inh_cont) && indexed_now(*cont_p),
              "((unsigned int)(out_cont_p) > 1000) && ((unsigned int)(*out_cont_p) > 1000) && ((unsigned "
              "int)(inh_cont) > 1000) && ((unsigned int)(add_isls_cont_p) > 1000)",
              ERR_ARG);
    const limits *cb = &(*cont_p)[1].e.lim.limits, *ib = &inh_cont[1].e.lim.limits;
    if (cb->x_min >= ib->x_min && cb->x_max <= ib->x_max && cb->y_min >= ib->y_min && cb->y_max <= ib->y_max) {
        mat_cont_struc *res = *cont_p;
        TOV_TRY(mat__cont_ind_diff_full(&res, inh_cont));
        const int st = mat__cont_make_inh(&res);
        if (st != 0) {
            mat__cont_free(res);
            return TOV_TRACED(st);
        }
        *out = res;
        *full = true;
        return 0;
    }
    int nr = 2 + inh_cont[2].e.poly.nedge + 2;
    while (nr < inh_cont->e.hdr.nrec) {
        if (MAT_REC_TYPE(&inh_cont[nr]) != MAT_CONT_TYPE_POLY) {
            nr++;
            continue;
        }
        if (MAT_POLY_GET_ISLAND(&inh_cont[nr])) {
            quiet_assert("!(((mat_cont_struc *) (&inh_cont[nr]))->e.poly.flags.is_island)", __FILE__, __LINE__);
            return ERR_ARG;
        }
        mat_cont_struc *h = nullptr;
        TOV_TRY(turned_copy(&inh_cont[nr], &h));
        const int st = hole_part(lc, h);
        mat__cont_free(h);
        TOV_TRY(st);
        nr += inh_cont[nr].e.poly.nedge + 2;
    }
    if (hook_fails())
        return ERR_ARG;
    return 0;
}

/* Before the collected islands go behind the contour as trailing islands:
 * the indexed holes that they may move (copied behind them, deleted in
 * their place) join a light copy, so that a failure after it still finds
 * every changed record.  The same index cells as the append's own query;
 * holes appended by this call are cut off by the restore anyway. */
static int preserve_side_holes(local_call *lc, const mat_cont_struc *cont, const mat_cont_struc *side)
{
    preserve *p = &lc->pres;
    const int id = cont->e.hdr.h_ind_id;
    if ((p->held && !p->light) || id == -1)
        return 0;
    if (!p->held) {
        /* The call only appended so far: the head records from before. */
        TOV_TRY(preserve_reserve(p, 2, 1000));
        memcpy(p->buf, lc->head, sizeof lc->head);
        p->used = 2;
        p->nrun = 0;
        p->nrec = lc->saved_nrec;
        p->light = true;
        p->held = true;
        mat_cop_local_stats_get()->preserves++;
    }
    touch_list hits;
    TOV_TRY(hits.make());
    for (int nr = 2; nr < side->e.hdr.nrec;) {
        if (MAT_REC_TYPE(&side[nr]) != MAT_CONT_TYPE_POLY) {
            nr++;
            continue;
        }
        int cell[4];
        mat_cop_local_cells(&side[nr + 1].e.lim.limits, cell);
        TOV_TRY(tov__2d_find(id, cell[0], cell[1], cell[2], cell[3], 0, &hits.list));
        for (int k = 0; k < hits.list.num; k++)
            if (hits.list.ind[k] < p->nrec)
                TOV_TRY(preserve_add_run(p, cont, hits.list.ind[k]));
        nr += side[nr].e.poly.nedge + 2;
    }
    return 0;
}

static bool boxes_meet(const limits *a, const limits *b)
{
    return a->x_min <= b->x_max && b->x_min <= a->x_max && a->y_min <= b->y_max && b->y_min <= a->y_max;
}

/* Appends the records of every polygon of c (record 2 onward, DEL records
 * left out) to the work contour *out. */
static int append_polys(const mat_cont_struc *c, mat_cont_struc **out)
{
    if (MAT_REC_TYPE(c) == MAT_CONT_TYPE_POLY)
        return TOV_TRACED(mat__cont_add_phys_poly(c, out));
    for (int nr = 2; nr < c->e.hdr.nrec;) {
        if (MAT_REC_TYPE(&c[nr]) != MAT_CONT_TYPE_POLY) {
            nr++;
            continue;
        }
        TOV_TRY(mat__cont_add_phys_poly(&c[nr], out));
        nr += c[nr].e.poly.nedge + 2;
    }
    return 0;
}

/* One trailing island with its holes (records from..to of the lifted
 * ones) less the shape, appended to *out in hierarchy order: each island
 * of the difference followed by its holes. */
static int island_less_shape(local_call *lc, int from, int to, const shape *shp, mat_cont_struc **out)
{
    mat_cont_struc *isl = nullptr, *res = nullptr;
    TOV_TRY(mat__cont_create(to - from + 10, &isl));
    int st = 0;
    for (int nr = from; nr < to && st == 0;) {
        if (MAT_REC_TYPE(&lc->tail[nr]) != MAT_CONT_TYPE_POLY) {
            nr++;
            continue;
        }
        st = mat__cont_add_phys_poly(&lc->tail[nr], &isl);
        nr += lc->tail[nr].e.poly.nedge + 2;
    }
    if (st == 0) {
        cont_op ops[2];
        memset(ops, 0, sizeof ops);
        ops[0].shape = cont_shape(isl);
        ops[0].op = MAT_COP_OP_UNION;
        ops[1].shape = *shp;
        ops[1].op = MAT_COP_OP_DIFF;
        /* The pass offers this difference to the fast paths, which decline
         * it (the island has no index): no offer of the caller's. */
        mat_cop_local_stats *stats = mat_cop_local_stats_get();
        const mat_cop_local_stats before = *stats;
        st = inner_pass(ops, 2, &res, lc->setup);
        stats->offered = before.offered;
        stats->declined = before.declined;
    }
    mat__cont_free(isl);
    if (st == 0 && res != nullptr)
        st = mat__cont_make_inh(&res);
    if (st == 0 && res != nullptr) {
        if (MAT_REC_TYPE(res) == MAT_CONT_TYPE_HDR)
            drop_index(res);
        st = append_polys(res, out);
    }
    if (res != nullptr)
        mat__cont_free(res);
    return TOV_TRACED(st);
}

/* When the shape's box meets trailing islands: each of them less the shape
 * (the steps on the main island never see them; they lie in holes of the
 * main island, so the two parts are apart and the contour's difference is
 * the union of theirs).  The result, with the island chain relinked for
 * the lifted place, waits in lc->cut for tail_attach. */
static int tail_cut(local_call *lc, const shape *shp)
{
    if (lc->tail == nullptr)
        return 0;
    limits lim;
    TOV_TRY(mat__trans_shape_limits(shp, &lim));
    lim.x_min = mat_clamp((long long)lim.x_min - 1);
    lim.y_min = mat_clamp((long long)lim.y_min - 1);
    lim.x_max = mat_clamp((long long)lim.x_max + 1);
    lim.y_max = mat_clamp((long long)lim.y_max + 1);
    const mat_cont_struc *t = lc->tail;
    bool reached = false;
    for (int nr = 0; nr < lc->tail_n && !reached;) {
        if (MAT_REC_TYPE(&t[nr]) != MAT_CONT_TYPE_POLY) {
            nr++;
            continue;
        }
        TOV_CHECK(nr + 1 < lc->tail_n && nr + t[nr].e.poly.nedge + 2 <= lc->tail_n, "nr + nedge + 2 <= tail_n",
                  ERR_ARG);
        reached = MAT_POLY_GET_ISLAND(&t[nr]) && boxes_meet(&lim, &t[nr + 1].e.lim.limits);
        nr += t[nr].e.poly.nedge + 2;
    }
    if (!reached)
        return 0;
    mat_cont_struc *out = nullptr;
    TOV_TRY(mat__cont_create(lc->tail_n + 100, &out));
    int st = 0;
    for (int nr = 0; nr < lc->tail_n && st == 0;) {
        if (MAT_REC_TYPE(&t[nr]) != MAT_CONT_TYPE_POLY) {
            nr++;
            continue;
        }
        /* The island's run: up to the next island. */
        int end = nr + t[nr].e.poly.nedge + 2;
        while (end < lc->tail_n &&
               !(MAT_REC_TYPE(&t[end]) == MAT_CONT_TYPE_POLY && MAT_POLY_GET_ISLAND(&t[end])))
            end += MAT_REC_TYPE(&t[end]) == MAT_CONT_TYPE_POLY ? t[end].e.poly.nedge + 2 : 1;
        if (MAT_POLY_GET_ISLAND(&t[nr]) && boxes_meet(&lim, &t[nr + 1].e.lim.limits))
            st = island_less_shape(lc, nr, end, shp, &out);
        else
            for (int k = nr; k < end && st == 0;) {
                if (MAT_REC_TYPE(&t[k]) != MAT_CONT_TYPE_POLY) {
                    k++;
                    continue;
                }
                st = mat__cont_add_phys_poly(&t[k], &out);
                k += t[k].e.poly.nedge + 2;
            }
        nr = end;
    }
    if (st == 0) {
        /* The chain in record order, as if the records stood at tail_at. */
        const int n = out->e.hdr.nrec - 2;
        int prev = -1;
        for (int k = 2; k < out->e.hdr.nrec; k += out[k].e.poly.nedge + 2) {
            if (!MAT_POLY_GET_ISLAND(&out[k]))
                continue;
            if (prev != -1)
                out[prev].e.poly.next_isl = lc->tail_at + k - 2;
            prev = k;
        }
        if (prev != -1)
            out[prev].e.poly.next_isl = -1;
        mat_cont_struc *cut = n > 0 ? (mat_cont_struc *)TOV_MALLOC((long long)n * (long long)sizeof(mat_cont_struc))
                                    : nullptr;
        if (n > 0 && !TOV_PTR_OK(cut)) {
            tov__log_assert("((unsigned int)(cut) > 1000)", __FILE__, __LINE__);
            st = ERR_MEM;
        } else {
            if (n > 0)
                memcpy(cut, &out[2], (size_t)n * sizeof(mat_cont_struc));
            if (lc->cut != nullptr)
                TOV_FREE(lc->cut);
            lc->cut = cut;
            lc->cut_n = n;
            lc->has_cut = true;
            mat_cop_local_stats_get()->trailing_cuts++;
        }
    }
    mat__cont_free(out);
    return TOV_TRACED(st);
}

/* The steps of one call by the kind of the subtracted operand. */
static int run_steps(local_call *lc, const shape *shp, int kind, mat_cont_struc **full_res)
{
    *full_res = nullptr;
    if (kind == MAT_CONT_KIND_INH_ONE) {
        mat_cont_struc *inh = shp->s.cont;
        TOV_TRY(preserve_take(&lc->pres, *lc->cont_p()));
        bool full = false;
        TOV_TRY(hole_pass(lc, inh, full_res, &full));
        if (full)
            return 0;
        const shape isl = cont_shape(&inh[2]);
        TOV_TRY(shape_step(lc, &isl));
        return 0;
    }
    if (kind == MAT_CONT_KIND_ONE_POLY || kind == MAT_CONT_KIND_ISLANDS) {
        mat_cont_struc *c1 = shp->s.cont;
        int nr = 2;
        while (nr < c1->e.hdr.nrec) {
            if (MAT_REC_TYPE(&c1[nr]) != MAT_CONT_TYPE_POLY) {
                nr++;
                continue;
            }
            if (!MAT_POLY_GET_CHECKED(&c1[nr]) || !MAT_POLY_GET_ISLAND(&c1[nr]) ||
                MAT_REC_TYPE(&c1[nr + 1]) != MAT_CONT_TYPE_LIM) {
                quiet_assert("( ((((mat_cont_struc *) (&cont1[nr]))->flags.type) == 1 && (((mat_cont_struc *) "
                             "((&cont1[nr])+1))->flags.type) == 2 ) && (((mat_cont_struc *) "
                             "(&cont1[nr]))->e.poly.flags.is_checked)) && (((mat_cont_struc *) "
                             "(&cont1[nr]))->e.poly.flags.is_island)",
                             __FILE__, __LINE__);
                return ERR_ARG;
            }
            const shape isl = cont_shape(&c1[nr]);
            TOV_TRY(shape_step(lc, &isl));
            nr += c1[nr].e.poly.nedge + 2;
        }
        return 0;
    }
    TOV_TRY(shape_step(lc, shp));
    return 0;
}

int mat_cop_local_diff(cont_op *cont_op, int num, mat_cont_struc **cres_p, const cop_setup *setup)
{
    TOV_CHECK(TOV_PTR_OK(cont_op) && TOV_PTR_OK(cres_p),
              "((unsigned int)(cont_op) > 1000) && ((unsigned int)(cres_p) > 1000)", ERR_ARG);
    *cres_p = nullptr;
    if (!mat_cop_local_entry(cont_op, num))
        return 0;
    const shape *shp = &cont_op[1].shape;
    int kind = 0;
    if (shp->type == MAT_SHAPE_CONT) {
        TOV_TRY(mat__cont_get_type(shp->s.cont, &kind));
        if (kind < MAT_CONT_KIND_EMPTY || kind > MAT_CONT_KIND_INH_ONE)
            return 0;
    }
    mat_cont_struc *cont = cont_op[0].shape.s.cont;
    bool indexed = false, trailing = false;
    TOV_TRY(mat_cop_local_indexed(cont, &indexed, &trailing));
    if (!indexed)
        return 0;
    if (kind == MAT_CONT_KIND_EMPTY || mat_cop_local_mark(1) != MAT_COP_IGN_NONE) {
        *cres_p = cont;
        return 0;
    }
    /* A ring-shaped operand's hole pass may end in one full difference of
     * the whole contour: with trailing islands it declines. */
    if (trailing && kind == MAT_CONT_KIND_INH_ONE) {
        mat_cop_local_stats_get()->trailing++;
        return 0;
    }
    local_call lc;
    lc.ops = cont_op;
    lc.setup = setup;
    if (trailing && tail_detach(&lc) != 0) {
        mat_cop_local_stats_get()->trailing++;
        return 0; /* nothing changed: the full pass runs */
    }
    cont = *lc.cont_p();
    lc.saved_nrec = cont->e.hdr.nrec;
    memcpy(lc.head, cont, sizeof lc.head);
    lc.single_step = shp->type != MAT_SHAPE_CONT;
    mat_cont_struc *full_res = nullptr;
    int st = run_steps(&lc, shp, kind, &full_res);
    if (st == 0 && full_res != nullptr) {
        *cres_p = full_res;
        return 0;
    }
    if (st == 0)
        st = tail_cut(&lc, shp);
    if (st == 0)
        st = tail_attach(&lc, false);
    if (st == 0 && lc.side != nullptr)
        st = preserve_side_holes(&lc, *lc.cont_p(), lc.side);
    if (st == 0 && lc.side != nullptr) {
        st = mat__cont_add_trailing_islands(lc.cont_p(), lc.side);
        if (st == 0) {
            mat__cont_free(lc.side);
            lc.side = nullptr;
        }
    }
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        const int rs = restore(&lc);
        return rs != 0 ? TOV_TRACED(rs) : st;
    }
    /* Room for the next call's appends, made after a step that stands (a
     * failed growth is no failure: the adds grow the block themselves). */
    (void)reserve_room(&lc, RESERVE_RECORDS);
    *cres_p = *lc.cont_p();
    return 0;
}
