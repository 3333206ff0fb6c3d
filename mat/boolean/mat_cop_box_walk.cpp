/*
 * mat_cop_box_walk.cpp -- the result edges in an operand's box, found once
 * per step (mat_cop_box_walk.h).
 */
#include <string.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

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

thread_local int near_mode = 0;
thread_local bool folding = false;
thread_local std::vector<int> lingering; /* conflicts left unresolved */
thread_local bool lingering_lost = false;
thread_local long long near_passed = 0, near_mismatches = 0;
thread_local bool hits_literal = false;
thread_local long long hits_listed = 0;
thread_local std::vector<unsigned char> near_marks; /* by pool index */
thread_local unsigned char near_stamp = 0;

/* A find over a strip costs about what the visits of this many hits
 * cost (most of it in the margins the index scans below and left of the
 * query): a walk gets at most one find per this many hits. */
const int NEAR_HITS_PER_FIND = 128;
/* Widening of a strip's band: far above the rounding of the strip's
 * arithmetic, far below a cell. */
const double BAND_MARGIN = 64.0;

/* The stamp of a new near set: the marks restart from zero when the
 * stamps run out. */
unsigned char next_stamp(void)
{
    if (++near_stamp == 0) {
        std::fill(near_marks.begin(), near_marks.end(), (unsigned char)0);
        near_stamp = 1;
    }
    return near_stamp;
}

/* Cells of strip s's rectangle: its band (the end strips to the box's
 * cells) by the cells of its x range; false when no edge comes near the
 * strip or the rectangle is empty. */
bool strip_cells(const mat_cop_reach *r, int s, const int cells[4], int rect[4])
{
    if (!(r->lo[s] <= r->hi[s]))
        return false;
    const double h = 1.0 / r->inv_h;
    rect[0] = r->closed ? mat_cop_cell_lo(r->lo[s]) : cells[0];
    rect[1] = s == 0 ? cells[1] : mat_cop_cell_lo(r->y0 + h * s - BAND_MARGIN);
    rect[2] = mat_cop_cell_hi(r->hi[s]);
    rect[3] = s == r->k - 1 ? cells[3] : mat_cop_cell_hi(r->y0 + h * (s + 1) + BAND_MARGIN);
    return rect[0] <= rect[2] && rect[1] <= rect[3];
}

long long rect_area(const int r[4])
{
    return (long long)(r[2] - r[0] + 1) * (long long)(r[3] - r[1] + 1);
}

/* Widens rect a to cover rect b. */
void rect_take(int a[4], const int b[4])
{
    a[0] = std::min(a[0], b[0]);
    a[1] = std::min(a[1], b[1]);
    a[2] = std::max(a[2], b[2]);
    a[3] = std::max(a[3], b[3]);
}

/* The strips' rectangles, in strip order, with neighbours merged where
 * the merged one spans no more cells than the two (strips thinner than a
 * cell share their rows), then into at most max_rects by runs of equal
 * count.  Returns their number. */
int strip_rects(const mat_cop_reach *r, const int cells[4], int max_rects, int rects[][4])
{
    int n = 0;
    for (int s = 0; s < r->k; s++) {
        int rect[4];
        if (!strip_cells(r, s, cells, rect))
            continue;
        if (n > 0) {
            int merged[4] = {rects[n - 1][0], rects[n - 1][1], rects[n - 1][2], rects[n - 1][3]};
            rect_take(merged, rect);
            if (rect_area(merged) <= rect_area(rects[n - 1]) + rect_area(rect)) {
                memcpy(rects[n - 1], merged, sizeof merged);
                continue;
            }
        }
        memcpy(rects[n++], rect, sizeof rect);
    }
    if (n <= max_rects)
        return n;
    const int groups = max_rects < 1 ? 1 : max_rects;
    for (int g = 0; g < groups; g++) {
        const int from = (int)((long long)n * g / groups), to = (int)((long long)n * (g + 1) / groups);
        int rect[4] = {rects[from][0], rects[from][1], rects[from][2], rects[from][3]};
        for (int j = from + 1; j < to; j++)
            rect_take(rect, rects[j]);
        memcpy(rects[g], rect, sizeof rect);
    }
    return groups;
}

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

int mat_cop_box_walk_mark_near(const g_cont *a, const int cells[4], const mat_cop_reach *reach, int num_hits,
                               mat_cop_near_set *near_set)
{
    near_set->mark = nullptr;
    near_set->stamp = 0;
    near_set->check = near_mode == 2;
    const int max_rects = near_mode == 2 ? MAT_COP_REACH_STRIPS : num_hits / NEAR_HITS_PER_FIND;
    if (near_mode == 1 || !folding || lingering_lost || reach == nullptr || reach->k <= 0 || max_rects < 1)
        return 0;
    mat_cop_state *eng = mat_cop_eng();
    const size_t need = (size_t)*eng->pool.num_alloc;
    if (near_marks.size() < need) {
        try {
            near_marks.resize(need + need / 2, 0);
        } catch (const std::bad_alloc &) {
            return 0; /* every hit is visited */
        }
    }
    const unsigned char stamp = next_stamp();
    unsigned char *mark = near_marks.data();
    int rects[MAT_COP_REACH_STRIPS][4];
    const int num_rects = strip_rects(reach, cells, max_rects, rects);
    for (int q = 0; q < num_rects; q++) {
        const int *rect = rects[q];
        TOV_TRY(tov_2d_find_unordered(a->index_id, rect[0], rect[1], rect[2], rect[3], &eng->hits));
        for (int h = 0; h < eng->hits.num; h++) {
            const int i = eng->hits.ind[h];
            if (i < 0 || (size_t)i >= need)
                return 0; /* not a record: every hit is visited */
            mark[i] = stamp;
        }
    }
    for (const int i : lingering)
        if (i >= 0 && (size_t)i < need)
            mark[i] = stamp;
    near_set->mark = mark;
    near_set->stamp = stamp;
    return 0;
}

void mat_cop_box_walk_set_folding(bool on)
{
    folding = on;
}

void mat_cop_box_walk_keep_conflicts(const int *edges, int num, bool lost)
{
    if (lost)
        lingering_lost = true;
    if (lingering_lost)
        return;
    /* only the ones still conflicting: the rest read as any edge does */
    const local_edges_control *pool = &mat_cop_eng()->pool;
    const int alloc_local_edges = *pool->num_alloc;
    try {
        for (int k = 0; k < num; k++) {
            const int i = edges[k];
            if (i < 0 || i >= alloc_local_edges)
                continue;
            const local_edge *e = mat_cop_edge_at(pool, i);
            const int bv1 = mat_cop_bv1(e), bv2 = mat_cop_bv2(e);
            if ((bv1 == MAT_COP_BV_IN && bv2 == MAT_COP_BV_OUT) || (bv1 == MAT_COP_BV_OUT && bv2 == MAT_COP_BV_IN))
                lingering.push_back(i);
        }
    } catch (const std::bad_alloc &) {
        lingering_lost = true;
    }
}

void mat_cop_box_walk_forget_conflicts(void)
{
    lingering.clear();
    lingering_lost = false;
}

void mat_cop_set_near_mode(int mode)
{
    near_mode = mode;
}
int mat_cop_near_mode(void)
{
    return near_mode;
}
void mat_cop_set_hits_literal(int on)
{
    hits_literal = on != 0;
}
bool mat_cop_hits_literal(void)
{
    return hits_literal;
}
long long mat_cop_hits_listed(void)
{
    return hits_listed;
}
void mat_cop_count_hits_listed(void)
{
    hits_listed++;
}
long long mat_cop_near_passed(void)
{
    return near_passed;
}
long long mat_cop_near_mismatches(void)
{
    return near_mismatches;
}
void mat_cop_count_near_passed(long long n)
{
    near_passed += n;
}
void mat_cop_count_near_mismatch(void)
{
    near_mismatches++;
}
