/*
 * mat_cop_pass.cpp -- one pass of the boolean engine: every operand that
 * is not left out becomes an edge graph and is folded into the result
 * graph in array order (location, intersection, selection, snapping per
 * step); the final selection and the chaining make the new contour.  Also
 * the conversion of loose edges into a contour, which uses the engine's
 * graphs like a pass.
 */
#include "mat/boolean/mat_cop_pass.h"

#include <string.h>

#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_cop_chain.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_kit.h"
#include "mat/boolean/mat_cop_local.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/boolean/mat_cop_rays.h"
#include "mat/contour/mat_cont_npoly.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_shape.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

#define ERR_ARG MAT_COP_ERR_ARG

static thread_local mat_cop_pass_hook pass_hook = nullptr;
static thread_local void *pass_hook_arg = nullptr;

void mat_cop_set_pass_hook(mat_cop_pass_hook hook, void *arg)
{
    pass_hook = hook;
    pass_hook_arg = arg;
}

/* Holds the engine's graphs for the life of a pass: a second user fails
 * instead of clearing graphs that are in use. */
namespace {
struct engine_hold {
    bool taken = false;
    int take()
    {
        if (mat_cop_engine_busy()) {
            tov__log_assert("!mat_cop_engine_busy", __FILE__, __LINE__);
            return ERR_ARG;
        }
        mat_cop_set_engine_busy(1);
        taken = true;
        return 0;
    }
    ~engine_hold()
    {
        if (taken) {
            mat_cop_rays_release(); /* the cache of the result graph's rays */
            mat_cop_set_engine_busy(0);
        }
    }
};
} // namespace

static int empty_contour(mat_cont_struc **cres_p)
{
    return TOV_TRACED(mat__cont_create_fn(2, cres_p, __FILE__, __LINE__));
}

static unsigned char mark_of(int i)
{
    const mat_cop_marks *m = mat_cop_op_marks();
    return i < m->alloc ? m->ignored[i] : (unsigned char)MAT_COP_IGN_NONE;
}

/* The fast paths of local differences are tried before the graphs are
 * built (*done 1 when one of them gave the result). */
static int fast_paths(cont_op *cont_op, int num, mat_cont_struc **cres_p, const cop_setup *setup, int *done)
{
    return TOV_TRACED(mat_cop_fast_paths(cont_op, num, cres_p, setup, done));
}

/* The result when at most one operand takes part, where that is plainly
 * its own outline (or nothing); *done 0 when the fold must decide. */
static int shortcut(cont_op *cont_op, int num, const cop_setup *setup, mat_cont_struc **cres_p, int *done)
{
    *done = 0;
    const mat_cop_marks *m = mat_cop_op_marks();
    if (num == m->num_ignored) {
        *done = 1;
        return empty_contour(cres_p);
    }
    if (num == 1) {
        *done = 1;
        return TOV_TRACED(mat__cont_shape(&cont_op[0].shape, cres_p));
    }
    if (m->num_ignored != num - 1)
        return 0;
    int j = 0;
    while (mark_of(j) != MAT_COP_IGN_NONE)
        j++;
    /* The loop's range must hold it, and nothing after it may empty it. */
    const int end = setup->end_op < num ? setup->end_op : num;
    if (j > 0 && (j < setup->first_op || j >= end))
        return 0;
    for (int k = j + 1; k < num; k++)
        if (mark_of(k) == MAT_COP_IGN_NO_AREA && cont_op[k].op == MAT_COP_OP_INTERSECT)
            return 0;
    *done = 1;
    if (j == 0 || cont_op[j].op == MAT_COP_OP_UNION)
        return TOV_TRACED(mat__cont_shape(&cont_op[j].shape, cres_p));
    return empty_contour(cres_p);
}

static bool env_is_one(const char *name)
{
    const char *v = tov__unix_getenv(name);
    return v != nullptr && tov__str_strcmp(v, "1") == 0;
}

int mat_cop_engine(cont_op *cont_op, int num, mat_cont_struc **cres_p, cop_setup *cop_setup)
{
    TOV_CHECK_PTR(cres_p, ERR_ARG);
    if (env_is_one("MAT_COP_DEBUG"))
        mat_cop_dump_operands(cont_op, num);
    *cres_p = nullptr;
    TOV_CHECK(TOV_PTR_OK(cont_op) || num <= 0, "((unsigned int)(cont_op) > 1000)", ERR_ARG);
    if (num <= 0)
        return empty_contour(cres_p);
    TOV_TRY(mat_cop_marks_reserve(num));
    if (pass_hook != nullptr)
        TOV_TRY(pass_hook(mat_cop_current_call()->try_num, pass_hook_arg));
    const struct cop_setup *setup = cop_setup != nullptr ? cop_setup : mat_cop_default();

    /* The fast paths take only two operands whose first takes part, so
     * they come before the shortcuts: a left-out second operand leaves an
     * indexed contour itself as the result, not a copy of it. */
    int done = 0;
    TOV_TRY(fast_paths(cont_op, num, cres_p, setup, &done));
    if (done)
        return 0;
    TOV_TRY(shortcut(cont_op, num, setup, cres_p, &done));
    if (done)
        return 0;
    TOV_TRY(mat_cop_engine_init());

    engine_hold hold;
    TOV_TRY(hold.take());
    mat_cop_chain_reset_count();

    /* The starting operand: operand 0 when it takes part, else the first
     * op-1 operand that does (op 2 and 3 have nothing to act on yet). */
    int i = 0;
    if (mark_of(0) != MAT_COP_IGN_NONE) {
        i = 1;
        while (i < num && (mark_of(i) != MAT_COP_IGN_NONE || cont_op[i].op != MAT_COP_OP_UNION))
            i++;
    }
    if (i >= num)
        return empty_contour(cres_p);
    mat_cop_state *eng = mat_cop_eng();
    TOV_TRY(mat_cop_fold_start(&cont_op[i], setup));

    const int start = i + 1 > setup->first_op ? i + 1 : setup->first_op;
    const int end = num < setup->end_op ? num : setup->end_op;
    int final_op = MAT_COP_OP_UNION, last_cb = 0;
    for (int p = start; p < end; p++) {
        const bool last = p == end - 1;
        if (end > 1000)
            tov__log_show_progress(p, 100, "shapes", end - start, nullptr);
        const unsigned char why = mark_of(p);
        const int op = cont_op[p].op;
        if (why != MAT_COP_IGN_NONE) {
            /* Intersecting with nothing leaves nothing, wherever it stands;
             * a duplicate or merged stroke changes nothing. */
            if (why == MAT_COP_IGN_NO_AREA && op == MAT_COP_OP_INTERSECT) {
                TOV_TRY(mat_cop_clear_graph(&eng->g_c1, &eng->pool));
                final_op = MAT_COP_OP_INTERSECT;
            } else if (last) {
                final_op = why == MAT_COP_IGN_NO_AREA ? op : MAT_COP_OP_UNION;
            }
            continue;
        }
        final_op = op;
        TOV_TRY(mat_cop_fold_operand(&cont_op[p], p, (char)last, setup));
        if (setup->cb != nullptr && p - last_cb >= setup->cb_period) {
            setup->cb(p, eng->g_c1.num);
            last_cb = p;
        }
    }
    /* The final selection locates few points against the result (the
     * last operand's edges on its boundary): the ray cache goes first, so
     * that its memory is free before the critical arrays and the result
     * are made. */
    mat_cop_rays_release();
    TOV_TRY(mat_cop_fold_final(final_op, setup));
    TOV_TRY(mat_cop_engine_fold_done());
    TOV_TRY(mat_cop_chain_result(setup, cres_p));
    return 0;
}

/* ------------------------------------------------------------------ */
/* loose edges to a contour                                             */
/* ------------------------------------------------------------------ */

/* Chains the edges into the polygons of a new contour through the
 * engine's graphs, which are held only for the duration of this call. */
static int chain_loose_edges(mat_cont_struc *edges, int num, mat_cont_struc **res_p)
{
    TOV_TRY(mat_cop_engine_init());
    engine_hold hold;
    TOV_TRY(hold.take());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    const cop_setup *setup = mat_cop_default();
    /* An empty CONT start gives the graphs, the box index and the
     * critical arrays their fresh state. */
    cont_op none;
    memset(&none, 0, sizeof none);
    none.shape.type = MAT_SHAPE_CONT;
    none.shape.s.cont = nullptr;
    none.op = MAT_COP_OP_UNION;
    TOV_TRY(mat_cop_fold_start(&none, setup));
    for (int k = 0; k < num; k++) {
        const int type = MAT_REC_TYPE(&edges[k]);
        TOV_CHECK(type == MAT_CONT_TYPE_SEG || type == MAT_CONT_TYPE_CURVE,
                  "(((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) "
                  "== 4))",
                  19001);
        TOV_TRY(mat_cop_add_edge(MAT_COP_BV_OUT, &edges[k], &eng->g_c1, 0, pool));
    }
    eng->cp_array_num = 0;
    eng->ce_array_num = 0;
    TOV_TRY(mat_cop_reserve_cps(&eng->cps, &eng->ces, eng->g_c1.num));
    for (int i = eng->g_c1.first; i != -1; i = mat_cop_edge_at(pool, i)->next)
        TOV_TRY(mat__cop_add_edge_cps(mat_cop_edge_at(pool, i), i, &eng->cps, &eng->ces));
    /* Chaining runs with the error record switched off; its entries (a
     * running call's, or those a failed call left) stay. */
    const int was_on = mat_cop_err_active();
    mat_cop_err_set_active(0);
    const int st = mat_cop_chain_result(setup, res_p);
    mat_cop_err_set_active(was_on);
    TOV_TRY(st);
    return 0;
}

int mat__cop_edges_to_cont(mat_cont_struc *edges, int num, mat_cont_struc **cres_p)
{
    TOV_CHECK(TOV_PTR_OK(edges) && TOV_PTR_OK(cres_p), "((unsigned int)(edges) > 1000) && ((unsigned int)(cres_p) > 1000)",
              ERR_ARG);
    *cres_p = nullptr;
    mat_cont_struc *res = nullptr;
    TOV_TRY(chain_loose_edges(edges, num, &res));
    /* The nesting may offset touching polygons apart, which needs the
     * engine again: it runs after the graphs are given back. */
    const int st2 = mat__cont_make_inh_by_nesting(&res);
    if (st2 != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st2);
    }
    *cres_p = res;
    return 0;
}
