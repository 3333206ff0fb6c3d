/*
 * mat_cop_fold.cpp -- the fold of operands into the result graph, one step
 * at a time, and the print of the two graphs.
 */
#include "mat/boolean/mat_cop_box_walk.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_step.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"

// Combines operands one at a time into a result held in the thread's engine state. A pass starts
// by loading its first operand into g_c1; each later operand is loaded into g_c2, located and
// intersected against the result, then merged whole or passed to edge selection. The operand
// marked last stops short of that selection, which mat_cop_fold_final then runs on the two graphs
// as they stand. Both graphs draw their records from one pool, and result_clean carries knowledge
// from step to step, so a pass has to stay on one thread.
#define ERR_ARG MAT_COP_ERR_ARG

/* Whether the result graph of the running pass holds no conflicting edge
 * (one end inside, the other outside the operand) other than those its
 * last location left (mat_cop_located_conflicts_reset): true from the
 * start, where every edge has one value.  A step whose location left
 * conflicts that were neither split nor repaired by the next step puts it
 * down for the rest of the pass.  While it is up and the kept conflicts
 * are resolved, the repair asks the result's box index for nothing. */
static thread_local bool result_clean = false;

// Resets what the previous pass left on this thread before the first operand is loaded, so it must
// run ahead of any mat_cop_fold_operand call of the pass.
int mat_cop_fold_start(const cont_op *first, const cop_setup *setup)
{
    TOV_CHECK_PTR(first, ERR_ARG);
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    if (setup == nullptr)
        setup = mat_cop_default();
    TOV_TRY(mat_cop_clear_graph(&eng->g_c1, pool));
    TOV_TRY(mat_cop_clear_graph(&eng->g_c2, pool));
    eng->cp_array_num = 0;
    eng->ce_array_num = 0;
    g_cont *g_c1 = &eng->g_c1;
    // The count rises before the index is emptied, replaced or dropped, so that finds kept from
    // the last pass cannot pass for finds in the new one.
    eng->index_changes++;
    if (setup->grid) {
        // The index has to be ready before the shape is loaded: mat_cop_append_edge files an edge
        // only while index_id is not negative.
        if (g_c1->index_id < 0) {
            int id = -1;
            TOV_TRY(tov__2d_create(nullptr, 0, setup->quanta, &id));
            g_c1->index_id = id;
        } else {
            // mat_cop_clear_graph returns early on an empty chain without clearing the index, so
            // it is cleared here in either case.
            TOV_TRY(tov__2d_clear(g_c1->index_id));
        }
    } else if (g_c1->index_id >= 0) {
        TOV_TRY(tov__2d_delete(g_c1->index_id));
        g_c1->index_id = -1;
    }
    result_clean = true;
    mat_cop_located_conflicts_reset(g_c1);
    mat_cop_box_walk_forget_conflicts();
    // A contour operand without a usable pointer counts as empty: the pass starts with an empty
    // result and reports success.
    if (first->shape.type == MAT_SHAPE_CONT && !TOV_PTR_OK(first->shape.s.cont))
        return 0;
    TOV_TRY(mat_cop_shape_to_graph(&first->shape, g_c1, 0, 0, MAT_COP_BV_OUT, pool));
    return 0;
}

int mat_cop_fold_operand(const cont_op *operand, int p, char last, const cop_setup *setup)
{
    TOV_CHECK_PTR(operand, ERR_ARG);
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    local_edges_control *pool = &eng->pool;
    g_cont *g_c1 = &eng->g_c1, *g_c2 = &eng->g_c2;
    if (setup == nullptr)
        setup = mat_cop_default();
    const int op = operand->op;
    TOV_TRY(mat_cop_shape_to_graph(&operand->shape, g_c2, (char)(op == MAT_COP_OP_DIFF), 0, MAT_COP_BV_OUT, pool));
    // Limits that do not meet rule out any crossing, so location is skipped. This return comes
    // before the conflict record and result_clean are changed, and both carry over to the next
    // step.
    if (!mat_cop_dlimits_meet(&g_c1->limits, &g_c2->limits)) {
        TOV_TRY(mat_cop_merge_disjoint(op, 0, last));
        return 0;
    }
    // Read before the reset below, which starts a new record for this step's location.
    const bool resolved = mat_cop_located_conflicts_resolved();
    const bool clean_before = result_clean && resolved;
    if (!resolved) {
        /* the walk over the result visits them wherever they lie */
        const int *edges = nullptr, *beyond = nullptr;
        int num = 0, num_beyond = 0;
        bool lost = false;
        mat_cop_located_conflicts_list(&edges, &num, &beyond, &num_beyond, &lost);
        mat_cop_box_walk_keep_conflicts(edges, num, false);
        mat_cop_box_walk_keep_conflicts(beyond, num_beyond, lost);
    }
    mat_cop_located_conflicts_reset(g_c1);
    // If the location fails, the early return leaves the flag down and later steps do not rely on
    // a half-located result.
    result_clean = false; /* until the location has run */
    mat_cop_box_walk_set_folding(true);
    // The status is held back until folding is switched off again; returning on it at once would
    // leave the mode set for later walks.
    const int located = mat_cop_locate_vertices(g_c1, g_c2, 1);
    mat_cop_box_walk_set_folding(false);
    TOV_TRY(located);
    result_clean = clean_before;
    TOV_TRY(mat_cop_locate_vertices(g_c2, g_c1, 2));
    if (setup->print_index && g_c1->index_id >= 0) {
        tov_2d_info info;
        TOV_TRY(tov__2d_get_info(g_c1->index_id, &info));
        // Entries still waiting in the index's unsorted queue are counted too: 40 filed and 5
        // queued print as 45.
        tov__log_write_severity(0, "  %d\t%d\n", p, info.num_index + info.num_b_unsort);
    }
    char crossed = 0;
    TOV_TRY(mat_cop_intersect_graphs(g_c1, g_c2, &crossed));
    if (!crossed) {
        TOV_TRY(mat_cop_settle_lone_circle(g_c2, g_c1));
        TOV_TRY(mat_cop_settle_lone_circle(g_c1, g_c2));
    }
    // Having no crossing is not enough: a single touched edge in either graph also sends the step
    // on to selection.
    if (!crossed && g_c1->first_touched == -1 && g_c2->first_touched == -1) {
        TOV_TRY(mat_cop_merge_disjoint(op, 1, last));
        return 0;
    }
    if (!last) {
        // The result is named clean only if it was so before this step and this step's own
        // location left no open conflict; otherwise nullptr is passed.
        mat_cop_classify_clean(result_clean && mat_cop_located_conflicts_resolved() ? g_c1 : nullptr);
        TOV_TRY(mat_cop_select_edges(g_c1, g_c2, p, op, 0, setup));
        TOV_TRY(mat_cop_snap_edges(g_c1, pool, op));
    }
    return 0;
}

// Runs the selection that the last operand left out, on the graphs still standing in the engine.
// Unlike an inner step it does not snap the edges afterwards.
int mat_cop_fold_final(int op, const cop_setup *setup)
{
    TOV_TRY(mat_cop_engine_init());
    mat_cop_state *eng = mat_cop_eng();
    mat_cop_classify_clean(result_clean && mat_cop_located_conflicts_resolved() ? &eng->g_c1 : nullptr);
    TOV_TRY(mat_cop_select_edges(&eng->g_c1, &eng->g_c2, 0, op, 1, setup));
    return 0;
}

/* ------------------------------------------------------------------ */
/* the graph print                                                      */
/* ------------------------------------------------------------------ */

static char bv_letter(int v)
{
    switch (v) {
    case MAT_COP_BV_IN:
        return 'I';
    case MAT_COP_BV_OUT:
        return 'O';
    case MAT_COP_BV_BOUNDARY:
        return 'B';
    default:
        return '?';
    }
}

static void print_graph(int number, const g_cont *g, const local_edges_control *pool)
{
    const dlimits *l = &g->limits;
    tov__log_write_severity(0, " c%d (%d edges) lim=(%d %d) (%d %d) \n-------------------------------------\n",
                            number, g->num, mat_round(l->x_min), mat_round(l->y_min), mat_round(l->x_max),
                            mat_round(l->y_max));
    const int alloc_local_edges = *pool->num_alloc;
    int count = 0;
    for (int i = g->first; i != -1; i = mat_cop_edge_at(pool, i)->next) {
        // Guards the print against a damaged chain. With num = 3, a chain that loops is cut after
        // four printed edges, when count reaches 4.
        if (i < 0 || i >= alloc_local_edges || count > g->num)
            break;
        const local_edge *e = mat_cop_edge_at(pool, i);
        const char b1 = bv_letter(mat_cop_bv1(e)), b2 = bv_letter(mat_cop_bv2(e)), be = bv_letter(mat_cop_bve(e));
        count++;
        if (e->type == MAT_CONT_TYPE_CURVE)
            tov__log_write_severity(0, "%2d c%2d : %-5d %-5d %-5d %-5d %-5d %-5d %s bv1=%c bv2=%c bve=%c\n", count, i,
                                    mat_round(e->curve.ps.x), mat_round(e->curve.ps.y), mat_round(e->curve.pe.x),
                                    mat_round(e->curve.pe.y), mat_round(e->curve.pc.x), mat_round(e->curve.pc.y),
                                    mat_cop_cw(e) ? "CW" : "CCW", b1, b2, be);
        else
            tov__log_write_severity(0, "%2d s%2d : %-5d %-5d %-5d %-5d bv1=%c bv2=%c bve=%c\n", count, i,
                                    mat_round(e->curve.ps.x), mat_round(e->curve.ps.y), mat_round(e->curve.pe.x),
                                    mat_round(e->curve.pe.y), b1, b2, be);
        if (i == g->last && e->next != -1) {
            tov__log_assert("e->next == -1", __FILE__, __LINE__);
            break;
        }
    }
}

void mat_cop_print_graph(int number)
{
    mat_cop_state *eng = mat_cop_eng();
    // Any number other than 1 prints the operand graph, under the number given.
    print_graph(number, number == 1 ? &eng->g_c1 : &eng->g_c2, &eng->pool);
}

void mat_cop_print_pool(void)
{
    mat_cop_state *eng = mat_cop_eng();
    // num_free includes records never handed out: a first growth to 1000 records with 3 in use
    // prints 997.
    tov__log_write_severity(0, "GLOBAL : alloc = %d num_free = %d\n", *eng->pool.num_alloc, *eng->pool.num_free);
}

void mat_cop_print_graphs(void)
{
    tov__log_write_severity(0, "---------------------------------------\n");
    mat_cop_print_graph(1);
    mat_cop_print_graph(2);
    mat_cop_print_pool();
}
