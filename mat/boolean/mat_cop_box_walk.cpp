/*
 * mat_cop_box_walk.cpp -- the result edges in an operand's box, found once
 * per step (mat_cop_box_walk.h).
 */
#include <string.h>

#include <utility>

#include "mat/boolean/mat_cop_box_walk.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_reach.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

namespace {

thread_local bool filling = false; /* the location pass fills the kept list */
thread_local int kept_num = 0;     /* hits of the kept find */
thread_local long long mismatches = 0, used = 0;
thread_local mat_cop_reach kept_reach; /* the location pass's reach (k 0: none) */

} // namespace

int mat_cop_box_walk_list(ind_list **list)
{
    mat_cop_state *eng = mat_cop_eng();
    eng->box_valid = 0;
    filling = false;
    *list = &eng->hits;
    if (mat_cop_reach_literal() == 1)
        return 0;
    TOV_TRY(mat_cop_engine_init()); /* makes the kept list */
    filling = true;
    *list = &eng->box_hits;
    return 0;
}

int mat_cop_box_walk_found(const g_cont *a, const int cells[4], const mat_cop_reach *reach)
{
    if (!filling)
        return 0;
    mat_cop_state *eng = mat_cop_eng();
    const int num = eng->box_hits.num;
    if (num > eng->box_far_alloc) {
        const int want = num + num / 2 + 64;
        unsigned char *_new_buf = (unsigned char *)TOV_REALLOC(eng->box_far, (long long)want);
        if (!TOV_PTR_OK(_new_buf))
            filling = false; /* nothing is kept */
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", MAT_COP_ERR_MEM);
        eng->box_far = _new_buf;
        eng->box_far_alloc = want;
    }
    if (reach != nullptr && reach->k > 0)
        kept_reach = *reach;
    else
        kept_reach.k = 0;
    eng->box_index_id = a->index_id;
    for (int k = 0; k < 4; k++)
        eng->box_cells[k] = cells[k];
    eng->box_changes = eng->index_changes;
    kept_num = num;
    return 0;
}

unsigned char *mat_cop_box_walk_flags(void)
{
    return filling ? mat_cop_eng()->box_far : nullptr;
}

void mat_cop_box_walk_done(void)
{
    if (filling)
        mat_cop_eng()->box_valid = 1;
    filling = false;
}

int mat_cop_box_walk_take(const g_cont *g, const int cells[4], const unsigned char **far, int *num_far,
                          mat_cop_reach *reach)
{
    *far = nullptr;
    *num_far = 0;
    reach->k = 0;
    mat_cop_state *eng = mat_cop_eng();
    const int mode = mat_cop_reach_literal();
    const bool step = eng->box_valid && mode != 1 && eng->box_index_id == g->index_id &&
                      memcmp(eng->box_cells, cells, sizeof eng->box_cells) == 0;
    const bool kept = step && eng->box_changes == eng->index_changes && eng->box_hits.num == kept_num;
    eng->box_valid = 0;
    if (step && kept_reach.k > 0)
        *reach = kept_reach;
    if (kept && mode == 0) {
        std::swap(eng->hits, eng->box_hits);
        *far = eng->box_far;
        *num_far = kept_num;
        used++;
        return 0;
    }
    TOV_TRY(tov__2d_find(g->index_id, cells[0], cells[1], cells[2], cells[3], 0, &eng->hits));
    if (kept) {
        if (eng->hits.num != kept_num ||
            (kept_num > 0 && memcmp(eng->hits.ind, eng->box_hits.ind, (size_t)kept_num * sizeof(int)) != 0)) {
            mismatches++;
            return 0;
        }
        *far = eng->box_far;
        *num_far = kept_num;
        used++;
    }
    return 0;
}

long long mat_cop_box_walk_mismatches(void)
{
    return mismatches;
}

long long mat_cop_box_walk_used(void)
{
    return used;
}
