/*
 * mat_sort.cpp -- families of repeated shape groups.
 *
 * A sort table holds the filed primitives (position, norm index, key,
 * attribute and the marks of the process) and a table of distinct norms kept
 * in a search tree of the C library (tsearch).  The norm order compares with
 * a tolerance, so it is not a strict ordering: it is used only through
 * tsearch, which stays memory-safe with such a comparison, and never through
 * a sort of the C++ library.
 *
 * The process orders the primitives by (attr, x, y, norm index, index), so
 * the templates come first and the free primitives follow in x order.  Each
 * reference group is matched by a start scan over the free primitives whose
 * norm equals the group's first primitive, and for every further member by a
 * window of the x-ordered free primitives around the expected place.  The
 * start scan walks per-norm lists of positions instead of every primitive;
 * it visits the same candidates in the same order, so the results equal those
 * of the full scan, which is kept as a test reference.
 */
#include "mat/plan/mat_sort.h"

#include <limits.h>
#include <math.h>
#include <search.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

enum {
    SORT_GROW_CAP = 1000000,
    SORT_SLOT_FLOOR = 5,
    SORT_PRIM_FLOOR = 10000,
    SORT_NORM_FLOOR = 1000,
    SORT_NODE_STEP = 1000,
    SORT_MATCH_EXTRA = 100,
    SORT_PROGRESS_EVERY = 999
};

/* sort_norm.type: bits 0-28 shape type, 29 square flag, 30 clockwise, 31
 * polarity. */
#define SORT_TYPE_MASK 0x1FFFFFFFu
#define SORT_TYPE_SQUARE (1u << 29)
#define SORT_TYPE_CW (1u << 30)
#define SORT_TYPE_POLARITY (1u << 31)

/* sort_prim.norm: bits 0-29 norm index, 30 consumed, 31 has-attribute. */
#define SORT_NORM_INDEX_MASK 0x3FFFFFFFu
#define SORT_NORM_CONSUMED (1u << 30)
#define SORT_NORM_HAS_ATTR (1u << 31)

/* sort_prim.member: bits 0-30 member index, 31 last member. */
#define SORT_MEMBER_INDEX_MASK 0x7FFFFFFFu
#define SORT_MEMBER_LAST (1u << 31)

#define SORT_FAMILY_FREE (-1)
#define SORT_FAMILY_TRIAL (-2)

/* Translation-free description of a primitive. */
typedef struct sort_norm {
    int type;    /* type word, compared as a signed int */
    int dx, dy;  /* from the position to the other end (LINE, ARC) */
    int r;       /* half width of a LINE or ARC, r of a CIRCLE or SQUARE */
    int cx, cy;  /* ARC centre relative to the position */
} sort_norm;

typedef struct sort_prim {
    int x, y;
    uint32_t norm;    /* norm index and the consumed and has-attribute bits */
    int key;
    int attr;         /* the host's, replaced by a group number when matched */
    int family;       /* SORT_FAMILY_FREE, SORT_FAMILY_TRIAL or a raw family */
    uint32_t member;  /* member index and the last bit; INT_MAX when filed */
    unsigned char first;
} sort_prim;

typedef struct stable {
    int handle;
    unsigned char busy;
    void *norm_tree;  /* tsearch root; keys are norm indices */
    sort_norm *norms;
    int num_norm;
    int alloc_norm;
    sort_prim *prims;
    int num_prim;
    int alloc_prim;
    int *sorted_prim; /* built by the process; its presence marks a processed table */
    int max_attr;
} stable;

/* The slot table is shared by the process. */
static stable *sort_tables = nullptr;
static int sort_table_num = 0;
static int sort_table_alloc = 0;

/* Per-thread context of the comparisons and of freeing a tree (twalk passes
 * no context to its callback). */
static thread_local int sort_norm_tol = 1;
static thread_local int sort_pos_tol = 0;
static thread_local const stable *sort_cmp_table = nullptr;
static thread_local void **sort_node_list = nullptr;
static thread_local int sort_node_num = 0;
static thread_local int sort_node_alloc = 0;
static thread_local bool sort_node_failed = false;
static thread_local int sort_reference_mode = 0;

void mat_sort_set_reference_mode(int flags)
{
    sort_reference_mode = flags;
}

/* ---- helpers ------------------------------------------------------------ */

static bool sort_fits(long long v)
{
    return v >= -(long long)INT_MAX && v <= (long long)INT_MAX;
}

/* Capacity after one growth step: twice the capacity, the step clamped to
 * floor .. SORT_GROW_CAP; 0 when the bytes would not fit an int. */
static int sort_next_alloc(int alloc, int floor, int elem_size)
{
    long long step = 2LL * alloc;
    if (step < floor)
        step = floor;
    if (step > SORT_GROW_CAP)
        step = SORT_GROW_CAP;
    long long next = (long long)alloc + step;
    if (next * elem_size > 0x7fffffffLL)
        return 0;
    return (int)next;
}

/* Grows *buf by one step; 27002 with the assertion record on failure, the
 * old block then still valid. */
static int sort_grow(void **buf, int *alloc, int floor, int elem_size)
{
    int new_alloc = sort_next_alloc(*alloc, floor, elem_size);
    void *new_buf = new_alloc > 0 ? TOV_REALLOC(*buf, (long long)new_alloc * elem_size) : nullptr;
    TOV_CHECK_PTR(new_buf, MAT_SORT_ERR_MEM);
    *buf = new_buf;
    *alloc = new_alloc;
    return 0;
}

static void sort_free_block(void *p)
{
    if (p != nullptr)
        TOV_FREE(p);
}

static int sort_tol_cmp(int a, int b, int tol)
{
    long long d = (long long)a - b;
    if (d > tol)
        return 1;
    if (-d > tol)
        return -1;
    return 0;
}

/* The norm order: dx, dy and r with the tolerance, then the type words
 * exactly, then (ARC only) cx and cy with the tolerance. */
static int sort_norm_cmp(const sort_norm *a, const sort_norm *b, int tol)
{
    int c;
    if ((c = sort_tol_cmp(a->dx, b->dx, tol)) != 0)
        return c;
    if ((c = sort_tol_cmp(a->dy, b->dy, tol)) != 0)
        return c;
    if ((c = sort_tol_cmp(a->r, b->r, tol)) != 0)
        return c;
    if (a->type != b->type)
        return a->type < b->type ? -1 : 1;
    if (((uint32_t)a->type & SORT_TYPE_MASK) == MAT_SHAPE_ARC) {
        if ((c = sort_tol_cmp(a->cx, b->cx, tol)) != 0)
            return c;
        if ((c = sort_tol_cmp(a->cy, b->cy, tol)) != 0)
            return c;
    }
    return 0;
}

static int sort_tree_cmp(const void *a, const void *b)
{
    const sort_norm *norms = sort_cmp_table->norms;
    return sort_norm_cmp(&norms[(intptr_t)a], &norms[(intptr_t)b], sort_norm_tol);
}

static int sort_tree_cmp_equal(const void *, const void *)
{
    return 0;
}

static void sort_tree_gather(const void *nodep, VISIT which, int)
{
    if (which != postorder && which != leaf)
        return;
    if (sort_node_num == sort_node_alloc) {
        long long next = (long long)sort_node_alloc + SORT_NODE_STEP;
        void *grown = TOV_REALLOC(sort_node_list, next * (long long)sizeof(void *));
        if (grown == nullptr) {
            sort_node_failed = true;
            return;
        }
        sort_node_list = (void **)grown;
        sort_node_alloc = (int)next;
    }
    sort_node_list[sort_node_num++] = *(void *const *)nodep;
}

/* Empties a norm tree: every node is gathered by a walk, then the root is
 * removed once per node.  Should the list fail to grow, the root is removed
 * until the tree is empty. */
static void sort_tree_free(void **root)
{
    if (*root == nullptr)
        return;
    sort_node_num = 0;
    sort_node_failed = false;
    twalk(*root, sort_tree_gather);
    for (int i = 0; i < sort_node_num; i++)
        tdelete(sort_node_list[i], root, sort_tree_cmp_equal);
    while (*root != nullptr)
        tdelete(nullptr, root, sort_tree_cmp_equal);
    sort_free_block(sort_node_list);
    sort_node_list = nullptr;
    sort_node_num = 0;
    sort_node_alloc = 0;
}

/* Frees everything a table holds and clears its slot. */
static void sort_table_release(stable *st)
{
    sort_tree_free(&st->norm_tree);
    sort_free_block(st->sorted_prim);
    sort_free_block(st->norms);
    sort_free_block(st->prims);
    memset(st, 0, sizeof *st);
}

#define SORT_CHECK_HANDLE(sortd)                                                               \
    TOV_CHECK((sortd) >= MAT_SORT_HANDLE_BASE && (sortd) < MAT_SORT_HANDLE_BASE + sort_table_num, \
              "((sortd) >= 20000 && (sortd) < 20000 + sort_table_num)", MAT_SORT_ERR)

/* ---- opening and filing ------------------------------------------------- */

int mat__sort_init(int *sortd_p)
{
    TOV_CHECK_PTR(sortd_p, MAT_SORT_ERR);
    int slot = -1;
    for (int i = 0; i < sort_table_num; i++) {
        if (!sort_tables[i].busy) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        if (sort_table_num == sort_table_alloc)
            TOV_TRY(sort_grow((void **)&sort_tables, &sort_table_alloc, SORT_SLOT_FLOOR, (int)sizeof(stable)));
        slot = sort_table_num++;
    }
    stable *st = &sort_tables[slot];
    memset(st, 0, sizeof *st);
    st->handle = MAT_SORT_HANDLE_BASE + slot;
    st->busy = 1;
    *sortd_p = st->handle;
    return 0;
}

/* First end of a LINE or ARC: ps when it lies left of pe by more than 5
 * units, or within 5 units in x and below by more than 5. */
static bool sort_starts_at_ps(point ps, point pe)
{
    long long psx = ps.x, pex = pe.x;
    return psx < pex - 5 || (psx < pex + 5 && (long long)ps.y < (long long)pe.y - 5);
}

/* Position and norm of a shape; *filed is false for a type that is not
 * filed.  27001 when a difference leaves the int range. */
static int sort_normalise(const shape *s, unsigned char polarity, point *pos, sort_norm *nm, bool *filed)
{
    memset(nm, 0, sizeof *nm);
    *filed = true;
    uint32_t square = 0, cw = 0;
    long long dx = 0, dy = 0, cx = 0, cy = 0;
    switch (s->type) {
    case MAT_SHAPE_LINE: {
        point ps = s->s.line.seg.ps, pe = s->s.line.seg.pe;
        bool at_ps = sort_starts_at_ps(ps, pe);
        point start = at_ps ? ps : pe, other = at_ps ? pe : ps;
        *pos = start;
        dx = (long long)other.x - start.x;
        dy = (long long)other.y - start.y;
        nm->r = MAT_W_GET_R(s->s.line.w);
        square = MAT_W_GET_CAP(s->s.line.w) ? SORT_TYPE_SQUARE : 0;
        break;
    }
    case MAT_SHAPE_CIRCLE:
        *pos = s->s.circle.pc;
        nm->r = s->s.circle.r;
        break;
    case MAT_SHAPE_SQUARE:
        *pos = s->s.square.pc;
        nm->r = s->s.square.r;
        square = SORT_TYPE_SQUARE;
        break;
    case MAT_SHAPE_ARC: {
        const mat_arc *a = &s->s.arc;
        point ps = a->ps, pe = a->pe, pc = a->pc;
        if (ps.x == pe.x && ps.y == pe.y) {
            double vx = (double)ps.x - pc.x, vy = (double)ps.y - pc.y;
            long long ex = (long long)pc.x + mat_round(sqrt(vx * vx + vy * vy));
            TOV_CHECK(sort_fits(ex), "full circle end within the int range", MAT_SORT_ERR);
            ps.x = pe.x = (int)ex;
            ps.y = pe.y = pc.y;
        }
        bool at_ps = sort_starts_at_ps(ps, pe);
        point start = at_ps ? ps : pe, other = at_ps ? pe : ps;
        int arc_cw = MAT_CURVE_GET_CW(a->flags);
        cw = (at_ps ? arc_cw : !arc_cw) ? SORT_TYPE_CW : 0;
        *pos = start;
        dx = (long long)other.x - start.x;
        dy = (long long)other.y - start.y;
        cx = (long long)pc.x - start.x;
        cy = (long long)pc.y - start.y;
        nm->r = MAT_W_GET_R(a->w);
        square = MAT_W_GET_CAP(a->w) ? SORT_TYPE_SQUARE : 0;
        break;
    }
    default:
        *filed = false;
        return 0;
    }
    TOV_CHECK(sort_fits(dx) && sort_fits(dy) && sort_fits(cx) && sort_fits(cy),
              "shape differences within the int range", MAT_SORT_ERR);
    nm->dx = (int)dx;
    nm->dy = (int)dy;
    nm->cx = (int)cx;
    nm->cy = (int)cy;
    uint32_t word = ((uint32_t)s->type & SORT_TYPE_MASK) | square | cw | ((polarity & 1u) ? SORT_TYPE_POLARITY : 0);
    nm->type = (int)word;
    return 0;
}

int mat__sort_shape(int sortd, int tolerance, sort_shape *sort_shape)
{
    SORT_CHECK_HANDLE(sortd);
    stable *st = &sort_tables[sortd - MAT_SORT_HANDLE_BASE];
    TOV_CHECK(st->busy, "stable->busy", MAT_SORT_ERR);
    TOV_CHECK_PTR(sort_shape, MAT_SORT_ERR);
    TOV_ASSERT(tolerance >= 0, MAT_SORT_ERR);
    sort_norm_tol = tolerance;

    point pos = {0, 0};
    sort_norm nm;
    bool filed = false;
    TOV_TRY(sort_normalise(&sort_shape->shape, sort_shape->polarity, &pos, &nm, &filed));
    if (!filed)
        return 0;

    /* Both arrays get their room first, so a shape is either filed whole or
     * not at all. */
    int status = 0;
    if (st->num_prim == st->alloc_prim)
        status = sort_grow((void **)&st->prims, &st->alloc_prim, SORT_PRIM_FLOOR, (int)sizeof(sort_prim));
    if (status == 0 && st->num_norm == st->alloc_norm)
        status = sort_grow((void **)&st->norms, &st->alloc_norm, SORT_NORM_FLOOR, (int)sizeof(sort_norm));
    if (status == 0 && (uint32_t)st->num_norm > SORT_NORM_INDEX_MASK) {
        tov__log_assert("num_norm <= 0x3FFFFFFF", __FILE__, __LINE__);
        status = MAT_SORT_ERR_MEM;
    }
    if (status != 0) {
        sort_table_release(st);
        return TOV_TRACED(status);
    }

    st->norms[st->num_norm] = nm;
    sort_cmp_table = st;
    void *node = tsearch((void *)(intptr_t)st->num_norm, &st->norm_tree, sort_tree_cmp);
    TOV_CHECK(node != nullptr, "tsearch() != ((void *)0)", MAT_SORT_ERR_MEM);
    int norm_index = (int)(intptr_t)*(void **)node;
    if (norm_index == st->num_norm)
        st->num_norm++;

    sort_prim *p = &st->prims[st->num_prim++];
    p->x = pos.x;
    p->y = pos.y;
    p->norm = (uint32_t)norm_index;
    p->key = sort_shape->key;
    p->attr = sort_shape->attr;
    p->family = SORT_FAMILY_FREE;
    p->member = INT_MAX;
    p->first = 0;
    if (sort_shape->attr != INT_MAX) {
        p->norm |= SORT_NORM_HAS_ATTR;
        if (sort_shape->attr > st->max_attr)
            st->max_attr = sort_shape->attr;
    }
    return 0;
}

/* ---- ordering ----------------------------------------------------------- */

typedef struct sort_order_rec {
    int attr, x, y, norm, index;
} sort_order_rec;

static bool sort_order_less(const sort_order_rec &a, const sort_order_rec &b)
{
    if (a.attr != b.attr)
        return a.attr < b.attr;
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    if (a.norm != b.norm)
        return a.norm < b.norm;
    return a.index < b.index;
}

/* sorted_prim: every primitive index ascending by attr, x, y, norm index and
 * finally the index itself, so the order is the same everywhere. */
static int sort_order(stable *st)
{
    int n = st->num_prim;
    int *sorted = (int *)TOV_MALLOC((long long)(n > 0 ? n : 1) * (long long)sizeof(int));
    TOV_CHECK_PTR(sorted, MAT_SORT_ERR_MEM);
    sort_order_rec *recs = (sort_order_rec *)TOV_MALLOC((long long)(n > 0 ? n : 1) * (long long)sizeof(sort_order_rec));
    if (recs == nullptr) {
        TOV_FREE(sorted);
        TOV_CHECK_PTR(recs, MAT_SORT_ERR_MEM);
    }
    for (int i = 0; i < n; i++) {
        const sort_prim *p = &st->prims[i];
        recs[i] = {p->attr, p->x, p->y, (int)(p->norm & SORT_NORM_INDEX_MASK), i};
    }
    std::sort(recs, recs + n, sort_order_less);
    for (int i = 0; i < n; i++)
        sorted[i] = recs[i].index;
    TOV_FREE(recs);
    st->sorted_prim = sorted;
    return 0;
}

/* ---- identify ----------------------------------------------------------- */

typedef struct sort_xy {
    int x, y;
} sort_xy;

typedef struct sort_xy_slot {
    int x, y;
    int pos;  /* first sorted position with this place; -1 for an empty slot */
} sort_xy_slot;

/* Work arrays of the identify and family steps. */
typedef struct sort_work {
    stable *st;
    int mode;
    long long first_group;  /* group number of the first occurrence */
    long long next_group;
    int *match;             /* sorted positions of the current attempt */
    int alloc_match;
    int free_start;         /* sorted positions from here on hold the primitives without attribute */
    /* Free primitives by norm: norm_pos[norm_first[k] .. norm_first[k + 1])
     * holds, ascending, the sorted positions of the primitives without
     * attribute whose norm index is k. */
    int *norm_first;
    int *norm_pos;
    int *norm_by_dx;        /* norm indices ascending by (dx, index), norm tolerance > 0 only */
    int *cand;              /* candidate positions of one start scan */
    sort_xy *free_xy;       /* places of the primitives without attribute, in sorted order */
    sort_xy_slot *xy_hash;  /* exact place -> first sorted position, position tolerance 0 only */
    uint32_t xy_mask;
    int *members;           /* sorted positions of matched primitives, occurrence after occurrence */
    int *occ_first;         /* occurrence g holds members[occ_first[g] .. occ_first[g + 1]) */
    int num_occ;
} sort_work;

static void sort_work_free(sort_work *w)
{
    sort_free_block(w->match);
    sort_free_block(w->norm_first);
    sort_free_block(w->norm_pos);
    sort_free_block(w->norm_by_dx);
    sort_free_block(w->cand);
    sort_free_block(w->free_xy);
    sort_free_block(w->xy_hash);
    sort_free_block(w->members);
    sort_free_block(w->occ_first);
    memset(w, 0, sizeof *w);
}

static inline sort_prim *sort_at(const stable *st, int pos)
{
    return &st->prims[st->sorted_prim[pos]];
}

static inline bool sort_has_attr(const sort_prim *p)
{
    return (p->norm & SORT_NORM_HAS_ATTR) != 0;
}

static inline int sort_norm_index(const sort_prim *p)
{
    return (int)(p->norm & SORT_NORM_INDEX_MASK);
}

/* Equal norms: the same index, or, with a norm tolerance, equal under the
 * norm order. */
static inline bool sort_norms_equal(const stable *st, int a, int b)
{
    if (a == b)
        return true;
    return sort_norm_tol != 0 && sort_norm_cmp(&st->norms[a], &st->norms[b], sort_norm_tol) == 0;
}

static inline uint32_t sort_xy_hash(int x, int y)
{
    uint64_t h = (uint64_t)(uint32_t)x * 0x9E3779B97F4A7C15ull ^ (uint64_t)(uint32_t)y * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return (uint32_t)h;
}

/* The free primitives' lists by norm, their places, and (position tolerance
 * 0) the table of exact places. */
static int sort_build_index(sort_work *w)
{
    stable *st = w->st;
    int n = st->num_prim, nn = st->num_norm;
    int fs = 0;
    while (fs < n && sort_has_attr(sort_at(st, fs)))
        fs++;
    w->free_start = fs;
    int free_count = n - fs;
    long long room = free_count > 0 ? free_count : 1;

    w->norm_first = (int *)TOV_CALLOC((long long)nn + 1, (long long)sizeof(int));
    TOV_CHECK_PTR(w->norm_first, MAT_SORT_ERR_MEM);
    w->norm_pos = (int *)TOV_MALLOC(room * (long long)sizeof(int));
    TOV_CHECK_PTR(w->norm_pos, MAT_SORT_ERR_MEM);
    w->cand = (int *)TOV_MALLOC(room * (long long)sizeof(int));
    TOV_CHECK_PTR(w->cand, MAT_SORT_ERR_MEM);
    w->free_xy = (sort_xy *)TOV_MALLOC(room * (long long)sizeof(sort_xy));
    TOV_CHECK_PTR(w->free_xy, MAT_SORT_ERR_MEM);
    w->members = (int *)TOV_MALLOC(room * (long long)sizeof(int));
    TOV_CHECK_PTR(w->members, MAT_SORT_ERR_MEM);
    w->occ_first = (int *)TOV_CALLOC(room + 1, (long long)sizeof(int));
    TOV_CHECK_PTR(w->occ_first, MAT_SORT_ERR_MEM);

    for (int q = fs; q < n; q++) {
        const sort_prim *p = sort_at(st, q);
        w->free_xy[q - fs] = {p->x, p->y};
        w->norm_first[sort_norm_index(p) + 1]++;
    }
    for (int k = 0; k < nn; k++)
        w->norm_first[k + 1] += w->norm_first[k];
    /* One pass in ascending position fills every list in ascending order. */
    int *cursor = (int *)TOV_MALLOC(((long long)nn + 1) * (long long)sizeof(int));
    TOV_CHECK_PTR(cursor, MAT_SORT_ERR_MEM);
    memcpy(cursor, w->norm_first, ((size_t)nn + 1) * sizeof(int));
    for (int q = fs; q < n; q++)
        w->norm_pos[cursor[sort_norm_index(sort_at(st, q))]++] = q;
    TOV_FREE(cursor);

    if (sort_norm_tol != 0) {
        w->norm_by_dx = (int *)TOV_MALLOC((long long)(nn > 0 ? nn : 1) * (long long)sizeof(int));
        TOV_CHECK_PTR(w->norm_by_dx, MAT_SORT_ERR_MEM);
        for (int k = 0; k < nn; k++)
            w->norm_by_dx[k] = k;
        const sort_norm *norms = st->norms;
        std::sort(w->norm_by_dx, w->norm_by_dx + nn, [norms](int a, int b) {
            if (norms[a].dx != norms[b].dx)
                return norms[a].dx < norms[b].dx;
            return a < b;
        });
    }

    if (sort_pos_tol == 0) {
        long long cap = 16;
        while (cap < 2LL * free_count)
            cap *= 2;
        w->xy_hash = (sort_xy_slot *)TOV_MALLOC(cap * (long long)sizeof(sort_xy_slot));
        TOV_CHECK_PTR(w->xy_hash, MAT_SORT_ERR_MEM);
        w->xy_mask = (uint32_t)(cap - 1);
        for (long long i = 0; i < cap; i++)
            w->xy_hash[i].pos = -1;
        for (int q = fs; q < n; q++) {
            const sort_xy c = w->free_xy[q - fs];
            uint32_t h = sort_xy_hash(c.x, c.y) & w->xy_mask;
            while (w->xy_hash[h].pos >= 0 && (w->xy_hash[h].x != c.x || w->xy_hash[h].y != c.y))
                h = (h + 1) & w->xy_mask;
            if (w->xy_hash[h].pos < 0)
                w->xy_hash[h] = {c.x, c.y, q};
        }
    }
    return 0;
}

/* Candidate positions of a start scan for a first reference primitive of
 * norm index `r1`, ascending; *count receives their number. */
static void sort_candidates(sort_work *w, int r1, int *count)
{
    const stable *st = w->st;
    int c = 0;
    if (sort_norm_tol == 0) {
        for (int i = w->norm_first[r1]; i < w->norm_first[r1 + 1]; i++)
            w->cand[c++] = w->norm_pos[i];
        *count = c;
        return;
    }
    const sort_norm *norms = st->norms;
    long long lo = (long long)norms[r1].dx - sort_norm_tol, hi = (long long)norms[r1].dx + sort_norm_tol;
    int *first = std::partition_point(w->norm_by_dx, w->norm_by_dx + st->num_norm,
                                      [norms, lo](int k) { return (long long)norms[k].dx < lo; });
    int lists = 0;
    for (int *k = first; k < w->norm_by_dx + st->num_norm && (long long)norms[*k].dx <= hi; k++) {
        if (w->norm_first[*k] == w->norm_first[*k + 1] || !sort_norms_equal(st, *k, r1))
            continue;
        lists++;
        for (int i = w->norm_first[*k]; i < w->norm_first[*k + 1]; i++)
            w->cand[c++] = w->norm_pos[i];
    }
    if (lists > 1)
        std::sort(w->cand, w->cand + c);
    *count = c;
}

/* What a member candidate must be besides its place: free, without
 * attribute, of a norm equal to the reference primitive's, and within the
 * key rule of the mode. */
static inline bool sort_member_ok(const sort_work *w, const sort_prim *p, const sort_prim *rj, long long key_step,
                                  bool two_members)
{
    if (p->family != SORT_FAMILY_FREE || sort_has_attr(p) ||
        !sort_norms_equal(w->st, sort_norm_index(p), sort_norm_index(rj)))
        return false;
    if (w->mode != 1)
        return true;
    long long key = p->key, want = (long long)rj->key + key_step;
    return key == want || (two_members && key == (long long)rj->key - key_step);
}

/* The window scan over the x-ordered free primitives, entered by stepping
 * back from *search; *search is left where the scan stopped. */
static int sort_find_member_window(sort_work *w, const sort_prim *rj, long long px, long long py,
                                   long long key_step, bool two_members, int *search)
{
    const stable *st = w->st;
    const long long tol = sort_pos_tol;
    int q = *search;
    while (q > 0) {
        const sort_prim *b = sort_at(st, q - 1);
        if (sort_has_attr(b) || (long long)b->x < px - tol)
            break;
        q--;
    }
    int best = -1;
    long long best_score = LLONG_MAX;
    for (; q < st->num_prim; q++) {
        const sort_prim *p = sort_at(st, q);
        long long ddx = llabs((long long)p->x - px), ddy = llabs((long long)p->y - py);
        if (ddx <= tol && ddy <= tol && sort_member_ok(w, p, rj, key_step, two_members) && ddx + ddy < best_score) {
            best = q;
            best_score = ddx + ddy;
        }
        if ((long long)p->x > px + tol || best_score == 0)
            break;
    }
    *search = q;
    return best;
}

/* Best member candidate for reference primitive `rj` expected at (px, py):
 * the qualifying free primitive within the position tolerance with the
 * lowest |dx| + |dy|, the earliest in sorted order on ties; -1 when none.
 * The free primitives are ordered by (x, y), so the window is found by
 * exact lookup (tolerance 0) or by searching each x of the window; the result
 * is the window scan's, whatever its entry point. */
static int sort_find_member(sort_work *w, const sort_prim *rj, long long px, long long py, long long key_step,
                            bool two_members, int *search)
{
    if (sort_reference_mode & MAT_SORT_REF_MEMBER_WINDOW)
        return sort_find_member_window(w, rj, px, py, key_step, two_members, search);
    const stable *st = w->st;
    const sort_xy *xy = w->free_xy;
    const int fs = w->free_start, nfree = st->num_prim - fs;
    const long long tol = sort_pos_tol;
    if (tol == 0) {
        if (!sort_fits(px) || !sort_fits(py))
            return -1;
        int x = (int)px, y = (int)py;
        uint32_t h = sort_xy_hash(x, y) & w->xy_mask;
        while (w->xy_hash[h].pos >= 0 && (w->xy_hash[h].x != x || w->xy_hash[h].y != y))
            h = (h + 1) & w->xy_mask;
        if (w->xy_hash[h].pos < 0)
            return -1;
        for (int k = w->xy_hash[h].pos - fs; k < nfree && xy[k].x == x && xy[k].y == y; k++)
            if (sort_member_ok(w, sort_at(st, fs + k), rj, key_step, two_members))
                return fs + k;
        return -1;
    }
    int best = -1;
    long long best_score = LLONG_MAX;
    int k = (int)(std::partition_point(xy, xy + nfree, [px, tol](const sort_xy &c) { return (long long)c.x < px - tol; }) - xy);
    while (k < nfree && (long long)xy[k].x <= px + tol) {
        /* the run of this x: galloping, most runs are short */
        const int x = xy[k].x;
        int step = 1, run_end = k + 1;
        while (run_end < nfree && xy[run_end].x == x) {
            run_end = k + step < nfree ? k + step : nfree;
            if (xy[run_end - 1].x != x)
                break;
            step *= 2;
        }
        run_end = (int)(std::partition_point(xy + k, xy + run_end, [x](const sort_xy &c) { return c.x == x; }) - xy);
        int i = (int)(std::partition_point(xy + k, xy + run_end, [py, tol](const sort_xy &c) { return (long long)c.y < py - tol; }) - xy);
        long long ddx = llabs((long long)x - px);
        for (; i < run_end && (long long)xy[i].y <= py + tol; i++) {
            long long score = ddx + llabs((long long)xy[i].y - py);
            if (score < best_score && sort_member_ok(w, sort_at(st, fs + i), rj, key_step, two_members)) {
                best = fs + i;
                best_score = score;
                if (score == 0)
                    return best;
            }
        }
        k = run_end;
    }
    return best;
}

/* One attempt to match the reference run s..e starting with the free
 * primitive at sorted position m.  *matched is set when it succeeded. */
static int sort_try_occurrence(sort_work *w, int s, int e, int raw_family, int m, bool *matched)
{
    stable *st = w->st;
    int n = e - s + 1;
    const sort_prim *r1 = sort_at(st, s);
    sort_prim *m1 = sort_at(st, m);
    m1->family = SORT_FAMILY_TRIAL;
    w->match[0] = m;
    int taken = 1;
    long long ox = (long long)m1->x - r1->x, oy = (long long)m1->y - r1->y;
    long long key_step = llabs((long long)m1->key - r1->key);
    int search = m + 1;
    for (int j = 1; j < n; j++) {
        const sort_prim *rj = sort_at(st, s + j);
        int q = sort_find_member(w, rj, rj->x + ox, rj->y + oy, key_step, n == 2, &search);
        if (q < 0)
            break;
        sort_at(st, q)->family = SORT_FAMILY_TRIAL;
        w->match[taken++] = q;
    }
    *matched = taken == n;
    if (!*matched) {
        for (int i = 0; i < taken; i++)
            sort_at(st, w->match[i])->family = SORT_FAMILY_FREE;
        return 0;
    }
    TOV_CHECK(w->next_group <= INT_MAX, "group number within the int range", MAT_SORT_ERR);
    int last = 0;
    int *members = &w->members[w->occ_first[w->num_occ]];
    for (int i = 0; i < n; i++) {
        sort_prim *p = sort_at(st, w->match[i]);
        p->attr = (int)w->next_group;
        p->member = (uint32_t)i;
        p->family = raw_family;
        p->first = i == 0;
        if (w->match[i] > w->match[last])
            last = i;
        members[i] = w->match[i];
    }
    sort_at(st, w->match[last])->member = (uint32_t)(n - 1) | SORT_MEMBER_LAST;
    w->num_occ++;
    w->occ_first[w->num_occ] = w->occ_first[w->num_occ - 1] + n;
    w->next_group++;
    return 0;
}

/* Matches one reference run s..e against every free primitive. */
static int sort_match_group(sort_work *w, int s, int e, int raw_family)
{
    stable *st = w->st;
    int n = e - s + 1;
    if (w->alloc_match < n) {
        long long want = (long long)n + SORT_MATCH_EXTRA;
        int *grown = (int *)TOV_REALLOC(w->match, want * (long long)sizeof(int));
        TOV_CHECK_PTR(grown, MAT_SORT_ERR_MEM);
        w->match = grown;
        w->alloc_match = (int)want;
    }
    int r1 = sort_norm_index(sort_at(st, s));
    bool matched = false;
    if (sort_reference_mode & MAT_SORT_REF_START_SCAN) {
        for (int m = e + 1; m < st->num_prim; m++) {
            const sort_prim *p = sort_at(st, m);
            if (sort_has_attr(p) || p->family != SORT_FAMILY_FREE || !sort_norms_equal(st, sort_norm_index(p), r1))
                continue;
            TOV_TRY(sort_try_occurrence(w, s, e, raw_family, m, &matched));
        }
        return 0;
    }
    int count = 0;
    sort_candidates(w, r1, &count);
    for (int i = 0; i < count; i++) {
        int m = w->cand[i];
        if (sort_at(st, m)->family != SORT_FAMILY_FREE)
            continue;
        TOV_TRY(sort_try_occurrence(w, s, e, raw_family, m, &matched));
    }
    return 0;
}

/* Walks the sorted primitives, opening a reference group at each run of
 * one attribute and matching it.  *raw_count receives the number of
 * reference groups. */
static int sort_identify(sort_work *w, int *raw_count)
{
    stable *st = w->st;
    unsigned char stop = 0;
    int n = st->num_prim;
    tov__com_progress_frame_open("Sort/Identify", n, __FILE__, __LINE__, &stop);
    int status = sort_build_index(w);
    int raw = 0;
    w->first_group = (long long)st->max_attr + 1;
    w->next_group = w->first_group;
    int last_step = 0;
    for (int pos = 0; status == 0 && pos < n;) {
        if (pos - last_step > SORT_PROGRESS_EVERY) {
            tov__com_progress_step_open("Sort/Identify", pos - last_step, 1, __FILE__, __LINE__, &stop);
            last_step = pos;
            if (stop) {
                status = MAT_SORT_ERR_STOP;
                break;
            }
        }
        sort_prim *p = sort_at(st, pos);
        if (!sort_has_attr(p) || p->family != SORT_FAMILY_FREE) {
            pos++;
            continue;
        }
        int e = pos;
        p->family = raw;
        while (e + 1 < n) {
            sort_prim *q = sort_at(st, e + 1);
            if (!sort_has_attr(q) || q->attr != p->attr || q->family != SORT_FAMILY_FREE)
                break;
            q->family = raw;
            e++;
        }
        status = sort_match_group(w, pos, e, raw);
        raw++;
        pos = e + 1;
    }
    tov__com_progress_frame_close("Sort/Identify", __FILE__, __LINE__, &stop);
    if (status == 0 && stop)
        status = MAT_SORT_ERR_STOP;
    *raw_count = raw;
    return TOV_TRACED(status);
}

/* ---- families ----------------------------------------------------------- */

static void sort_families_free(fam *families, int num)
{
    if (families == nullptr)
        return;
    for (int f = 0; f < num; f++) {
        fam *F = &families[f];
        if (F->groups != nullptr) {
            for (int g = 0; g < F->alloc_groups; g++)
                sort_free_block(F->groups[g].keys);
            TOV_FREE(F->groups);
        }
        sort_free_block(F->shapes);
    }
    TOV_FREE(families);
}

/* The shape of a norm placed at (ox, oy). */
static int sort_rebuild(const sort_norm *nm, long long ox, long long oy, shape *out)
{
    memset(out, 0, sizeof *out);
    uint32_t word = (uint32_t)nm->type;
    int type = (int)(word & SORT_TYPE_MASK);
    int cap = (word & SORT_TYPE_SQUARE) != 0;
    long long ex = ox + nm->dx, ey = oy + nm->dy, cx = ox + nm->cx, cy = oy + nm->cy;
    TOV_CHECK(sort_fits(ox) && sort_fits(oy) && sort_fits(ex) && sort_fits(ey) && sort_fits(cx) && sort_fits(cy),
              "rebuilt shape within the int range", MAT_SORT_ERR);
    out->type = type;
    switch (type) {
    case MAT_SHAPE_LINE:
        out->s.line.seg.ps = {(int)ox, (int)oy};
        out->s.line.seg.pe = {(int)ex, (int)ey};
        out->s.line.w = MAT_W_MAKE(nm->r, cap);
        return 0;
    case MAT_SHAPE_CIRCLE:
        out->s.circle.pc = {(int)ox, (int)oy};
        out->s.circle.r = nm->r;
        return 0;
    case MAT_SHAPE_SQUARE:
        out->s.square.pc = {(int)ox, (int)oy};
        out->s.square.r = nm->r;
        return 0;
    case MAT_SHAPE_ARC:
        out->s.arc.ps = {(int)ox, (int)oy};
        out->s.arc.pe = {(int)ex, (int)ey};
        out->s.arc.pc = {(int)cx, (int)cy};
        out->s.arc.flags = (word & SORT_TYPE_CW) ? MAT_CURVE_CW_BIT : 0;
        out->s.arc.w = MAT_W_MAKE(nm->r, cap);
        return 0;
    default:
        break;
    }
    tov__log_assert("norm of a filed shape type", __FILE__, __LINE__);
    return MAT_SORT_ERR;
}

static bool sort_shape_key_less(const sort_shape &a, const sort_shape &b)
{
    return a.key < b.key;
}

/* Opens a progress step of the families frame when more than 999 positions
 * went by; true when the host asked to stop. */
static bool sort_families_progress(int pos, int *last_step)
{
    if (pos - *last_step <= SORT_PROGRESS_EVERY)
        return false;
    unsigned char stop = 0;
    tov__com_progress_step_open("Sort/Families", pos - *last_step, 1, __FILE__, __LINE__, &stop);
    *last_step = pos;
    return stop != 0;
}

/* The sorted positions of the occurrence numbered `attr` whose
 * lowest-sorted primitive is at j, found by scanning on from j: every
 * primitive with a family and this group number until n are taken, and the
 * one with the first flag among the first n of them. */
static int sort_group_scan(const stable *st, int j, int attr, int n, int *pos, int *first)
{
    *first = -1;
    if (sort_at(st, j)->first) {
        *first = j;
    } else {
        int seen = 1;
        for (int q = j + 1; q < st->num_prim && seen < n; q++) {
            const sort_prim *p = sort_at(st, q);
            if (p->family < 0 || p->attr != attr)
                continue;
            if (p->first) {
                *first = q;
                break;
            }
            seen++;
        }
    }
    TOV_CHECK(*first >= 0, "found", MAT_SORT_ERR);
    int taken = 0;
    for (int q = j; q < st->num_prim && taken < n; q++) {
        const sort_prim *p = sort_at(st, q);
        if (p->family >= 0 && p->attr == attr)
            pos[taken++] = q;
    }
    TOV_CHECK(taken == n, "taken == family->num_shapes", MAT_SORT_ERR);
    return 0;
}

/* The same from the members the matcher recorded for the occurrence. */
static int sort_group_recorded(const sort_work *w, int attr, int n, int *pos, int *first)
{
    long long g = (long long)attr - w->first_group;
    TOV_CHECK(g >= 0 && g < w->num_occ, "group number of a recorded occurrence", MAT_SORT_ERR);
    int from = w->occ_first[g], count = w->occ_first[g + 1] - from;
    TOV_CHECK(count == n, "taken == family->num_shapes", MAT_SORT_ERR);
    memcpy(pos, &w->members[from], (size_t)n * sizeof(int));
    std::sort(pos, pos + n);
    *first = -1;
    for (int i = 0; i < n && *first < 0; i++)
        if (sort_at(w->st, pos[i])->first)
            *first = pos[i];
    TOV_CHECK(*first >= 0, "found", MAT_SORT_ERR);
    return 0;
}

/* Builds the group of the occurrence whose lowest-sorted primitive is at j;
 * `pos` has room for the family's member count. */
static int sort_build_group(const sort_work *w, fam *F, int j, int *pos)
{
    stable *st = w->st;
    const sort_prim *pj = sort_at(st, j);
    TOV_CHECK(F->num_groups < F->alloc_groups, "family->num_groups < family->alloc_groups", MAT_SORT_ERR);
    group *g = &F->groups[F->num_groups++];
    g->attr = pj->attr;
    int n = F->num_shapes;
    int first = -1;
    if (sort_reference_mode & MAT_SORT_REF_FAMILY_SCAN)
        TOV_TRY(sort_group_scan(st, j, g->attr, n, pos, &first));
    else
        TOV_TRY(sort_group_recorded(w, g->attr, n, pos, &first));
    const sort_prim *pf = sort_at(st, first);
    g->x = pf->x;
    g->y = pf->y;

    for (int i = 0; i < n; i++) {
        sort_prim *p = sort_at(st, pos[i]);
        TOV_CHECK(g->num_keys < g->alloc_keys, "group->num_keys < group->alloc_keys", MAT_SORT_ERR);
        g->keys[g->num_keys++] = p->key;
        p->norm |= SORT_NORM_CONSUMED;
        if (!F->filled) {
            sort_shape *out = &F->shapes[i];
            const sort_norm *nm = &st->norms[sort_norm_index(p)];
            out->key = p->key;
            out->attr = p->attr;
            TOV_TRY(sort_rebuild(nm, (long long)p->x - pf->x, (long long)p->y - pf->y, &out->shape));
            out->polarity = ((uint32_t)nm->type & SORT_TYPE_POLARITY) ? 0xFF : 0;
        }
    }
    if (!F->filled) {
        bool polar = false;
        for (int i = 0; i < n; i++)
            polar = polar || F->shapes[i].polarity != 0;
        if (polar)
            std::stable_sort(F->shapes, F->shapes + n, sort_shape_key_less);
        F->filled = 1;
    }
    return 0;
}

/* Allocates the families of raw_count reference groups: occurrence and
 * member counts from the first pass, shapes, groups and keys. */
static int sort_families_alloc(int raw_count, const int *occurrences, const int *members, fam **out)
{
    fam *families = (fam *)TOV_CALLOC(raw_count, (long long)sizeof(fam));
    TOV_CHECK_PTR(families, MAT_SORT_ERR_MEM);
    *out = families;
    for (int f = 0; f < raw_count; f++) {
        if (occurrences[f] == 0 || members[f] == 0)
            continue;
        fam *F = &families[f];
        F->shapes = (sort_shape *)TOV_CALLOC(members[f], (long long)sizeof(sort_shape));
        TOV_CHECK(TOV_PTR_OK(F->shapes), "((unsigned int)(family->shapes) > 1000)", MAT_SORT_ERR_MEM);
        F->groups = (group *)TOV_CALLOC(occurrences[f], (long long)sizeof(group));
        TOV_CHECK(TOV_PTR_OK(F->groups), "((unsigned int)(family->groups) > 1000)", MAT_SORT_ERR_MEM);
        F->num_shapes = members[f];
        F->alloc_groups = occurrences[f];
        for (int g = 0; g < occurrences[f]; g++) {
            int *keys = (int *)TOV_MALLOC((long long)members[f] * (long long)sizeof(int));
            TOV_CHECK(TOV_PTR_OK(keys), "((unsigned int)(group->keys) > 1000)", MAT_SORT_ERR_MEM);
            F->groups[g].keys = keys;
            F->groups[g].alloc_keys = members[f];
        }
    }
    return 0;
}

/* The two passes of the family step. */
static int sort_families_build(const sort_work *w, int raw_count, int *occurrences, int *members, fam **out)
{
    stable *st = w->st;
    int n = st->num_prim;
    int last_step = 0;
    int max_members = 1;
    for (int j = 0; j < n; j++) {
        if (sort_families_progress(j, &last_step))
            return MAT_SORT_ERR_STOP;
        const sort_prim *p = sort_at(st, j);
        if (sort_has_attr(p) || !(p->member & SORT_MEMBER_LAST))
            continue;
        TOV_CHECK(p->family >= 0 && p->family < raw_count, "family < num_families", MAT_SORT_ERR);
        occurrences[p->family]++;
        members[p->family] = (int)(p->member & SORT_MEMBER_INDEX_MASK) + 1;
        if (members[p->family] > max_members)
            max_members = members[p->family];
    }
    TOV_TRY(sort_families_alloc(raw_count, occurrences, members, out));
    int *pos = (int *)TOV_MALLOC((long long)max_members * (long long)sizeof(int));
    TOV_CHECK_PTR(pos, MAT_SORT_ERR_MEM);
    int status = 0;
    for (int j = 0; status == 0 && j < n; j++) {
        if (sort_families_progress(n + j, &last_step)) {
            status = MAT_SORT_ERR_STOP;
            break;
        }
        const sort_prim *p = sort_at(st, j);
        if ((p->norm & SORT_NORM_CONSUMED) || sort_has_attr(p) || p->family < 0)
            continue;
        if (p->family >= raw_count) {
            tov__log_assert("family < num_families", __FILE__, __LINE__);
            status = MAT_SORT_ERR;
            break;
        }
        status = sort_build_group(w, &(*out)[p->family], j, pos);
    }
    TOV_FREE(pos);
    return TOV_TRACED(status);
}

/* Builds the families of raw_count reference groups into *out, *out_num. */
static int sort_families(const sort_work *w, int raw_count, fam **out, int *out_num)
{
    *out = nullptr;
    *out_num = 0;
    int n = w->st->num_prim;
    if (raw_count == 0 || n == 0)
        return 0;
    unsigned char stop = 0;
    long long frame_steps = 2LL * n;
    tov__com_progress_frame_open("Sort/Families", frame_steps > INT_MAX ? INT_MAX : (int)frame_steps, __FILE__,
                                 __LINE__, &stop);
    int *occurrences = (int *)TOV_CALLOC(raw_count, (long long)sizeof(int));
    int *members = (int *)TOV_CALLOC(raw_count, (long long)sizeof(int));
    fam *families = nullptr;
    int status = 0;
    if (occurrences == nullptr || members == nullptr) {
        tov__log_assert("((unsigned int)(occurrences) > 1000) && ((unsigned int)(members) > 1000)", __FILE__,
                        __LINE__);
        status = MAT_SORT_ERR_MEM;
    } else {
        status = sort_families_build(w, raw_count, occurrences, members, &families);
    }
    tov__com_progress_frame_close("Sort/Families", __FILE__, __LINE__, &stop);
    if (status == 0 && stop)
        status = MAT_SORT_ERR_STOP;
    sort_free_block(occurrences);
    sort_free_block(members);
    if (status != 0) {
        sort_families_free(families, raw_count);
        return TOV_TRACED(status);
    }
    *out = families;
    *out_num = raw_count;
    return 0;
}

/* ---- process ------------------------------------------------------------ */

/* The family steps, with the work arrays of the identify step. */
static int sort_identify_and_build(sort_work *w, fam **families_p, int *num_families_p)
{
    unsigned char stop = 0;
    tov__com_progress_step_open("Sort...", 8, 0, __FILE__, __LINE__, &stop);
    int raw_count = 0;
    TOV_TRY(sort_identify(w, &raw_count));
    tov__com_progress_step_close("Sort...", 0, __FILE__, __LINE__, &stop);
    if (stop)
        return TOV_TRACED(MAT_SORT_ERR_STOP);

    *families_p = nullptr;
    *num_families_p = 0;
    tov__com_progress_step_open("Sort...", 1, 0, __FILE__, __LINE__, &stop);
    fam *families = nullptr;
    int num = 0;
    TOV_TRY(sort_families(w, raw_count, &families, &num));
    tov__com_progress_step_close("Sort...", 0, __FILE__, __LINE__, &stop);
    if (stop) {
        sort_families_free(families, num);
        return TOV_TRACED(MAT_SORT_ERR_STOP);
    }
    *families_p = families;
    *num_families_p = num;
    return 0;
}

/* The three steps of the process inside the frame "Sort...". */
static int sort_run(stable *st, int mode, fam **families_p, int *num_families_p)
{
    unsigned char stop = 0;
    tov__com_progress_step_open("Sort...", 1, 0, __FILE__, __LINE__, &stop);
    TOV_TRY(sort_order(st));
    tov__com_progress_step_close("Sort...", 0, __FILE__, __LINE__, &stop);
    if (stop)
        return TOV_TRACED(MAT_SORT_ERR_STOP);

    sort_work w;
    memset(&w, 0, sizeof w);
    w.st = st;
    w.mode = mode;
    int status = sort_identify_and_build(&w, families_p, num_families_p);
    sort_work_free(&w);
    return TOV_TRACED(status);
}

int mat__sort_process(int sortd, int tolerance, int position_tolerance, int reserved, fam **families_p,
                      int *num_families_p, int mode)
{
    (void)reserved;
    SORT_CHECK_HANDLE(sortd);
    stable *st = &sort_tables[sortd - MAT_SORT_HANDLE_BASE];
    TOV_CHECK(st->busy, "stable->busy", MAT_SORT_ERR);
    TOV_CHECK_PTR(families_p, MAT_SORT_ERR);
    TOV_CHECK_PTR(num_families_p, MAT_SORT_ERR);
    TOV_ASSERT(tolerance >= 0, MAT_SORT_ERR);
    TOV_ASSERT(position_tolerance >= 0, MAT_SORT_ERR);
    TOV_ASSERT(mode == 0 || mode == 1, MAT_SORT_ERR);
    TOV_CHECK(st->sorted_prim == nullptr, "table not processed before", MAT_SORT_ERR);

    sort_norm_tol = tolerance;
    sort_pos_tol = position_tolerance;
    sort_cmp_table = st;
    unsigned char stop = 0;
    tov__com_progress_frame_open("Sort...", 10, __FILE__, __LINE__, &stop);
    int status = sort_run(st, mode, families_p, num_families_p);
    tov__com_progress_frame_close("Sort...", __FILE__, __LINE__, &stop);
    return TOV_TRACED(status);
}

/* ---- freeing ------------------------------------------------------------ */

int mat__sort_res_free(fam **families_p, int *num_families_p)
{
    TOV_CHECK_PTR(families_p, MAT_SORT_ERR);
    TOV_CHECK_PTR(num_families_p, MAT_SORT_ERR);
    fam *families = *families_p;
    int num = *num_families_p;
    if (families == nullptr || num == 0)
        return 0;
    TOV_CHECK_PTR(*families_p, MAT_SORT_ERR);
    TOV_ASSERT(num > 0, MAT_SORT_ERR);
    for (int f = 0; f < num; f++) {
        fam *F = &families[f];
        if (F->groups != nullptr) {
            for (int g = 0; g < F->num_groups; g++)
                sort_free_block(F->groups[g].keys);
            TOV_FREE(F->groups);
        }
        sort_free_block(F->shapes);
    }
    TOV_FREE(families);
    *families_p = nullptr;
    *num_families_p = 0;
    return 0;
}

int mat__sort_free(int sortd)
{
    SORT_CHECK_HANDLE(sortd);
    stable *st = &sort_tables[sortd - MAT_SORT_HANDLE_BASE];
    TOV_CHECK(st->busy, "stable->busy", MAT_SORT_ERR);
    sort_table_release(st);
    return 0;
}
