/*
 * mat_cont_inh.cpp -- the island/hole hierarchy: ordering a contour's
 * polygons, the island chain, the hole index, hole deletion and the island
 * accessors.
 *
 * A hole's container is found through a temporary 2-D index over the
 * islands seen so far in box order: a hole meets only the islands whose
 * cells meet its own, and among several only those whose box holds its box
 * are tested with a point-in-polygon query.
 */
#include "mat/contour/mat_cont_inh.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"

#define ERR_ARG MAT_CONT_ERR_ARG
#define ERR_MEM MAT_CONT_ERR_MEM

#define INH_TEXT "(((mat_cont_struc *) (cont))->e.hdr.flags.is_inh)"
#define IND_TEXT "(((mat_cont_struc *) (cont))->e.hdr.h_ind_id) != (-1)"

/* Entries added to the polygon table each time it fills. */
#define TABLE_STEP 1000

/* ------------------------------------------------------------------ */
/* module state (per thread)                                            */
/* ------------------------------------------------------------------ */

/* The polygon table of mat__cont_make_inh: record index, box, kind and the
 * next hole of an island's hole list.  Grows, never shrinks.  The boxes are
 * copied in one pass over the records, so that sorting and searching stay
 * inside the table. */
struct inh_entry {
    int nr;     /* record index of the POLY record */
    int next;   /* table position of the next hole in the list, -1 at the end */
    int island; /* 1 for an island */
    int stamp;  /* last cell-table query that reported it */
    limits box;
};
static thread_local inh_entry *g_table;
static thread_local int g_table_cap;

/* The hit list of the index queries. */
static thread_local tov_scratch_ind_list g_hits;

/* The position cache of mat__cont_get_island. */
static thread_local const mat_cont_struc *g_cache_cont;
static thread_local int g_cache_n = -1;
static thread_local int g_cache_start;

/* Allocation quanta of every hole index this module creates; the third
 * is set before each creation. */
static thread_local int g_quanta[4] = {30, 30, 500, 30};

static thread_local int g_reference;

void mat_cont_inh_set_reference(int on)
{
    g_reference = on;
}

/*
 * The cell table of the general ordering: which islands entered so far have
 * index cells (the box widened by a unit, in 65,536-unit cells) meeting a
 * hole's cells.  An island of at most CELL_SPAN cells is listed under each
 * of its cells in an open-addressing table; larger islands, which are few,
 * are kept in one list and tested by their cells.  A query costs the hole's
 * cells and the large islands, whatever the number of islands.  The answer
 * is the set a 2-D box index would give, in ascending table position.
 */
#define CELL_SPAN 16
#define QUERY_SPAN 64

static void cells_of(const limits *b, int cell[4]);

struct cell_entry {
    unsigned key; /* the cell, packed */
    int head;     /* first node, -1 for an empty slot */
};
struct cell_node {
    int next; /* next node of the same cell, -1 at the end */
    int isl;  /* table position of the island */
};

static thread_local cell_entry *g_cells;
static thread_local int g_cell_cap, g_cell_used;
static thread_local cell_node *g_nodes;
static thread_local int g_node_cap, g_node_num;
static thread_local int *g_big; /* islands of more than CELL_SPAN cells */
static thread_local int g_big_num, g_big_cap;
static thread_local int *g_entered; /* islands entered so far */
static thread_local int g_entered_num, g_entered_cap;
static thread_local int g_stamp;

/* The work arrays go back to the memory service when their thread ends
 * (each allocating function names the holder, which registers it). */
struct inh_arrays_holder {
    ~inh_arrays_holder()
    {
        TOV_FREE_SOME(g_table);
        TOV_FREE_SOME(g_cells);
        TOV_FREE_SOME(g_nodes);
        TOV_FREE_SOME(g_big);
        TOV_FREE_SOME(g_entered);
        g_table_cap = g_cell_cap = g_node_cap = g_big_cap = g_entered_cap = 0;
    }
};
static thread_local inh_arrays_holder g_arrays_holder;
static void arrays_held(void) { (void)&g_arrays_holder; }

/* Grows a work array of `size`-byte elements to hold `need` (doubling). */
static int grow_array(void **arr, int *cap, int need, int size)
{
    if (need <= *cap)
        return 0;
    arrays_held();
    long long ncap = *cap < 1024 ? 1024 : (long long)*cap * 2;
    while (ncap < need)
        ncap *= 2;
    TOV_CHECK(ncap <= INT_MAX / size, "table size within the int range", ERR_MEM);
    void *a = TOV_REALLOC(*arr, ncap * size);
    if (!TOV_PTR_OK(a))
        return ERR_MEM;
    *arr = a;
    *cap = (int)ncap;
    return 0;
}

static int grow_ints(int **arr, int *cap, int need)
{
    return grow_array((void **)arr, cap, need, (int)sizeof(int));
}

static unsigned cell_key(int cx, int cy)
{
    return ((unsigned)(cx + 32768) << 16) | (unsigned)(cy + 32768);
}

/* Fibonacci hashing: the high bits of the product mix every key bit. */
static unsigned cell_slot(unsigned key, int cap)
{
    const unsigned long long h = (unsigned long long)key * 0x9E3779B97F4A7C15ull;
    return (unsigned)(h >> 32) & (unsigned)(cap - 1);
}

static void cells_clear(cell_entry *cells, long long cap)
{
    for (long long i = 0; i < cap; i++)
        cells[i].head = -1;
}

/* When the islands' cells span a modest rectangle the table is a dense
 * array over it, column by column: the islands come in box order, so their
 * cells are visited nearly in memory order.  Otherwise it is hashed. */
static thread_local int g_dense;
static thread_local int g_dx0, g_dy0, g_dw, g_dh;

static int cells_room(long long want)
{
    if (want <= g_cell_cap)
        return 0;
    arrays_held();
    cell_entry *c = (cell_entry *)TOV_REALLOC(g_cells, want * (long long)sizeof(cell_entry));
    if (!TOV_PTR_OK(c))
        return ERR_MEM;
    g_cells = c;
    g_cell_cap = (int)want;
    return 0;
}

/* Empties the table for a new ordering of n islands whose cells lie in
 * `span` (x0, y0, x1, y1). */
static int cells_reset(int n, const int span[4])
{
    g_cell_used = g_node_num = g_big_num = g_entered_num = 0;
    const long long w = (long long)span[2] - span[0] + 1, h = (long long)span[3] - span[1] + 1;
    const long long area = w > 0 && h > 0 ? w * h : 0;
    const long long dense_max = 32LL * n > (1LL << 16) ? 32LL * n : (1LL << 16);
    g_dense = area > 0 && area <= dense_max && area <= (1LL << 24);
    if (g_dense) {
        TOV_TRY(cells_room(area));
        g_dx0 = span[0];
        g_dy0 = span[1];
        g_dw = (int)w;
        g_dh = (int)h;
        cells_clear(g_cells, area);
        return 0;
    }
    long long want = 1024;
    while (want < 4LL * n && want < (1LL << 28))
        want *= 2;
    TOV_TRY(cells_room(want));
    /* a hashed table uses a power of two of the slots */
    long long cap = 1;
    while (cap * 2 <= g_cell_cap)
        cap *= 2;
    g_cell_cap = (int)cap;
    cells_clear(g_cells, cap);
    return 0;
}

static int cells_rehash(void)
{
    const long long cap = (long long)g_cell_cap * 2;
    cell_entry *c = (cell_entry *)TOV_MALLOC(cap * (long long)sizeof(cell_entry));
    if (!TOV_PTR_OK(c))
        return ERR_MEM;
    cells_clear(c, cap);
    for (int i = 0; i < g_cell_cap; i++) {
        if (g_cells[i].head < 0)
            continue;
        unsigned slot = cell_slot(g_cells[i].key, (int)cap);
        while (c[slot].head >= 0)
            slot = (slot + 1) & (unsigned)(cap - 1);
        c[slot] = g_cells[i];
    }
    TOV_FREE(g_cells);
    g_cells = c;
    g_cell_cap = (int)cap;
    return 0;
}

/* The entry of cell (x, y): its slot, or in a hashed table the empty slot
 * where it would go; null for a cell outside a dense table. */
static cell_entry *cell_find(int x, int y)
{
    if (g_dense) {
        if (x < g_dx0 || y < g_dy0 || x - g_dx0 >= g_dw || y - g_dy0 >= g_dh)
            return nullptr;
        return &g_cells[(long long)(x - g_dx0) * g_dh + (y - g_dy0)];
    }
    const unsigned key = cell_key(x, y);
    unsigned slot = cell_slot(key, g_cell_cap);
    while (g_cells[slot].head >= 0 && g_cells[slot].key != key)
        slot = (slot + 1) & (unsigned)(g_cell_cap - 1);
    return &g_cells[slot];
}

static int cells_add_one(int x, int y, int k)
{
    if (!g_dense && 2 * (g_cell_used + 1) > g_cell_cap)
        TOV_TRY(cells_rehash());
    TOV_TRY(grow_array((void **)&g_nodes, &g_node_cap, g_node_num + 1, (int)sizeof(cell_node)));
    cell_entry *e = cell_find(x, y);
    TOV_CHECK(e != nullptr, "cell within the islands' span", ERR_ARG);
    if (e->head < 0) {
        e->key = cell_key(x, y);
        g_cell_used++;
    }
    g_nodes[g_node_num].isl = k;
    g_nodes[g_node_num].next = e->head;
    e->head = g_node_num++;
    return 0;
}

static long long cell_span(const int c[4])
{
    return ((long long)c[2] - c[0] + 1) * ((long long)c[3] - c[1] + 1);
}

/* Enters the island at table position k with its cells. */
static int cells_add(int k, const int c[4])
{
    TOV_TRY(grow_ints(&g_entered, &g_entered_cap, g_entered_num + 1));
    g_entered[g_entered_num++] = k;
    g_table[k].stamp = 0;
    if (cell_span(c) > CELL_SPAN) {
        TOV_TRY(grow_ints(&g_big, &g_big_cap, g_big_num + 1));
        g_big[g_big_num++] = k;
        return 0;
    }
    for (int x = c[0]; x <= c[2]; x++)
        for (int y = c[1]; y <= c[3]; y++)
            TOV_TRY(cells_add_one(x, y, k));
    return 0;
}

static int cells_meet(int k, const int q[4])
{
    int c[4];
    cells_of(&g_table[k].box, c);
    return c[0] <= q[2] && q[0] <= c[2] && c[1] <= q[3] && q[1] <= c[3];
}

static int hit(int k)
{
    if (g_table[k].stamp == g_stamp)
        return 0;
    g_table[k].stamp = g_stamp;
    TOV_TRY(tov__sort_ind_list_add(&g_hits, k));
    return 0;
}

/* The islands entered so far whose cells meet q, ascending, into g_hits. */
static int cells_find(const int q[4])
{
    TOV_TRY(tov__sort_ind_list_clear(&g_hits));
    if (++g_stamp == INT_MAX) {
        for (int i = 0; i < g_entered_num; i++)
            g_table[g_entered[i]].stamp = 0;
        g_stamp = 1;
    }
    if (cell_span(q) > QUERY_SPAN) {
        for (int i = 0; i < g_entered_num; i++)
            if (cells_meet(g_entered[i], q))
                TOV_TRY(hit(g_entered[i]));
    } else {
        for (int x = q[0]; x <= q[2]; x++)
            for (int y = q[1]; y <= q[3]; y++) {
                const cell_entry *e = cell_find(x, y);
                for (int n = e ? e->head : -1; n >= 0; n = g_nodes[n].next)
                    TOV_TRY(hit(g_nodes[n].isl));
            }
        for (int i = 0; i < g_big_num; i++)
            if (cells_meet(g_big[i], q))
                TOV_TRY(hit(g_big[i]));
    }
    std::sort(g_hits.ind, g_hits.ind + g_hits.num);
    return 0;
}

static int hits_ready(void)
{
    if (g_hits.magic == TOV_SORT_IND_LIST_MAGIC)
        return 0;
    TOV_TRY(tov__sort_ind_list_construct(&g_hits, 1000, 1000));
    return 0;
}

static int table_reserve(int n)
{
    if (n <= g_table_cap)
        return 0;
    arrays_held();
    long long cap = ((long long)n + TABLE_STEP - 1) / TABLE_STEP * TABLE_STEP;
    TOV_CHECK(cap <= INT_MAX / (long long)sizeof(inh_entry), "table size within the int range", ERR_MEM);
    inh_entry *t = (inh_entry *)TOV_REALLOC(g_table, cap * (long long)sizeof(inh_entry));
    if (!TOV_PTR_OK(t))
        return ERR_MEM;
    g_table = t;
    g_table_cap = (int)cap;
    return 0;
}

/* ------------------------------------------------------------------ */
/* helpers                                                              */
/* ------------------------------------------------------------------ */

static void quiet_record(const char *text, const char *file, int line)
{
    tov__log_disable_stdout();
    tov__log_assert_quiet(text, file, line);
    tov__log_enable_stdout();
}

static const limits *box_of(const mat_cont_struc *poly)
{
    return &poly[1].e.lim.limits;
}

static int box_holds(const limits *outer, const limits *inner)
{
    return outer->x_min <= inner->x_min && outer->y_min <= inner->y_min && outer->x_max >= inner->x_max &&
           outer->y_max >= inner->y_max;
}

static void cells_of(const limits *b, int cell[4])
{
    cell[0] = tov_2d_cell_lo(b->x_min);
    cell[1] = tov_2d_cell_lo(b->y_min);
    cell[2] = tov_2d_cell_hi(b->x_max);
    cell[3] = tov_2d_cell_hi(b->y_max);
}

static int index_enter(int id, const mat_cont_struc *poly, int object)
{
    int c[4];
    cells_of(box_of(poly), c);
    TOV_TRY(tov__2d_update(id, c[0], c[1], c[2], c[3], object));
    return 0;
}

/* The polygon at record nr of the contour lies whole in its used records
 * and passes the polygon test. */
static int poly_at_ok(const mat_cont_struc *cont, long long nr)
{
    long long nrec = cont->e.hdr.nrec;
    if (nr < 2 || nr + 1 >= nrec || !mat_cont_is_poly(&cont[nr]))
        return 0;
    long long nedge = cont[nr].e.poly.nedge;
    return nedge >= 0 && nr + nedge + 2 <= nrec;
}

static int counts_ok(const mat_cont_struc *cont)
{
    return cont->e.hdr.nrec >= 2 && cont->e.hdr.nrec <= cont->e.hdr.nalloc;
}

#define CHECK_CONT_COUNTS(c) TOV_CHECK(counts_ok(c), "nrec >= 2 && nrec <= nalloc", ERR_ARG)

/* Start point of a polygon's first edge. */
static point first_point(const mat_cont_struc *poly)
{
    return poly[2].e.seg.ps;
}

int mat_cont_create_hole_index(int n, int *id_p)
{
    TOV_CHECK_PTR(id_p, ERR_ARG);
    long long q = (long long)n + 500;
    g_quanta[2] = q > INT_MAX ? INT_MAX : (int)q;
    TOV_TRY(tov__2d_create(NULL, 0, g_quanta, id_p));
    return 0;
}

/* ------------------------------------------------------------------ */
/* chain, compaction, hole index                                        */
/* ------------------------------------------------------------------ */

int mat_cont_relink_islands(mat_cont_struc *cont)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    CHECK_CONT_COUNTS(cont);
    int nrec = cont->e.hdr.nrec;
    int last_isl = -1;
    for (int i = 2; i < nrec;) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        TOV_CHECK(poly_at_ok(cont, i), MAT_POLY_TEST_TEXT("&cont[i]"), ERR_ARG);
        if (MAT_POLY_GET_ISLAND(&cont[i])) {
            if (last_isl > 0)
                cont[last_isl].e.poly.next_isl = i;
            last_isl = i;
        }
        i += cont[i].e.poly.nedge + 2;
    }
    TOV_CHECK(last_isl > 0 && last_isl < nrec, "last_isl > 0 && last_isl < nrec", ERR_ARG);
    cont[last_isl].e.poly.next_isl = -1;
    return 0;
}

int mat_cont_compact_deleted(int start, mat_cont_struc *cont)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    CHECK_CONT_COUNTS(cont);
    int nrec = cont->e.hdr.nrec;
    TOV_CHECK(start >= 2 && start < nrec, "start < (((mat_cont_struc *) (cont))->e.hdr.nrec)", ERR_ARG);
    int w = start;
    for (int i = start; i < nrec; i++) {
        if (MAT_REC_TYPE(&cont[i]) == MAT_CONT_TYPE_DEL)
            continue;
        if (w != i)
            cont[w] = cont[i];
        w++;
    }
    cont->e.hdr.nrec = w;
    cont->e.hdr.ndel = 0;
    return 0;
}

/* Enters the holes behind the first polygon; the caller has checked the
 * contour.  On a failed entry the index is deleted. */
static int fill_hole_index(mat_cont_struc *cont, int id)
{
    int nrec = cont->e.hdr.nrec;
    int st = 0;
    int i = 2;
    if (poly_at_ok(cont, 2))
        i = 2 + cont[2].e.poly.nedge + 2;
    while (st == 0 && i < nrec) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        if (!poly_at_ok(cont, i)) {
            tov__log_assert(MAT_POLY_TEST_TEXT("&cont[i]"), __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        if (MAT_POLY_GET_ISLAND(&cont[i])) {
            tov__log_assert("!(((mat_cont_struc *) (&cont[i]))->e.poly.flags.is_island)", __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        st = index_enter(id, &cont[i], i);
        i += cont[i].e.poly.nedge + 2;
    }
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        tov__2d_delete(id);
        cont->e.hdr.h_ind_id = -1;
        return st;
    }
    cont->e.hdr.h_ind_id = id;
    return 0;
}

int mat_cont_build_hole_index(mat_cont_struc *cont, int id)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    CHECK_CONT_COUNTS(cont);
    TOV_CHECK(MAT_HDR_GET_INH(cont), INH_TEXT, ERR_ARG);
    TOV_CHECK(cont->e.hdr.h_ind_id == -1 || cont->e.hdr.h_ind_id == id,
              "(((mat_cont_struc *) (cont))->e.hdr.h_ind_id) == (-1) || (((mat_cont_struc *) "
              "(cont))->e.hdr.h_ind_id) == ind_id",
              ERR_ARG);
    TOV_TRY(fill_hole_index(cont, id));
    return 0;
}

int mat_cont_reset_hole_index(mat_cont_struc *cont)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    CHECK_CONT_COUNTS(cont);
    TOV_CHECK(poly_at_ok(cont, 2), MAT_POLY_TEST_TEXT("&cont[2]"), ERR_ARG);
    int id = cont->e.hdr.h_ind_id;
    if (id != -1) {
        TOV_CHECK(cont[2].e.poly.next_isl == -1, "(((mat_cont_struc *) (&cont[2]))->e.poly.next_isl) == (-1)",
                  ERR_ARG);
        TOV_TRY(tov__2d_clear(id));
    }
    int start = 2 + cont[2].e.poly.nedge + 2;
    if (start < cont->e.hdr.nrec)
        TOV_TRY(mat_cont_compact_deleted(start, cont));
    cont->e.hdr.ndel = 0;
    if (id != -1)
        TOV_TRY(mat_cont_build_hole_index(cont, id));
    TOV_TRY(mat_cont_relink_islands(cont));
    return 0;
}

int mat_cont_refresh_hole_index(mat_cont_struc *cont)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    if (!mat_cont_is_cont(cont) || cont->e.hdr.h_ind_id == -1)
        return 0;
    int id = cont->e.hdr.h_ind_id;
    TOV_TRY(hits_ready());
    /* Every object the index holds, in ascending order; boxes span at most
     * the whole cell range. */
    TOV_TRY(tov__2d_find(id, -32768, -32768, 32767, 32767, 1, &g_hits));
    int st = tov__2d_clear(id);
    for (int k = 0; st == 0 && k < g_hits.num; k++) {
        int nr = g_hits.ind[k];
        if (!poly_at_ok(cont, nr)) {
            tov__log_assert(MAT_POLY_TEST_TEXT("&cont[nr]"), __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        st = index_enter(id, &cont[nr], nr);
    }
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        tov__2d_delete(id);
        cont->e.hdr.h_ind_id = -1;
        return st;
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* ordering                                                             */
/* ------------------------------------------------------------------ */

/* Empties a contour that holds no island: no polygon, the empty box, no
 * hole index, as a new contour. */
static int make_empty(mat_cont_struc *cont)
{
    if (cont->e.hdr.h_ind_id != -1) {
        TOV_TRY(tov__2d_delete(cont->e.hdr.h_ind_id));
        cont->e.hdr.h_ind_id = -1;
    }
    cont->e.hdr.nrec = 2;
    cont->e.hdr.ndel = 0;
    cont[1].e.lim.limits = (limits)MAT_LIMITS_EMPTY_INIT;
    MAT_HDR_SET_INH(cont, 0);
    return 0;
}

/* Every hole's first point lies in the island (boundary counts as in). */
static int holes_in_island(const mat_cont_struc *cont, int poly_num, int *all_in)
{
    const mat_cont_struc *island = &cont[g_table[0].nr];
    *all_in = 0;
    for (int k = 1; k < poly_num; k++) {
        point p = first_point(&cont[g_table[k].nr]);
        int in = 0;
        TOV_TRY(mat__query_point_in_cont_poly(island, &p, &in));
        if (!in)
            return 0;
    }
    *all_in = 1;
    return 0;
}

/* The innermost island among the index hits that contains p (step 5 of the
 * container search); -1 when none does. */
static int pick_container(const mat_cont_struc *cont, const limits *hole_box, point p, int *container)
{
    *container = -1;
    for (int j = g_hits.num - 1; j >= 0; j--) {
        int k = g_hits.ind[j];
        if (!box_holds(&g_table[k].box, hole_box))
            continue;
        if (*container >= 0 && box_holds(&g_table[k].box, &g_table[*container].box))
            continue; /* it holds the chosen one: an outer island */
        const mat_cont_struc *isl = &cont[g_table[k].nr];
        int in = 0;
        TOV_TRY(mat__query_point_in_cont_poly(isl, &p, &in));
        if (in)
            *container = k;
    }
    return 0;
}

/* The region of a hole offset 100 units into itself.  The offset engine
 * moves a hole's edges outward for a negative distance, so the hole is
 * shrunk as an island of the same region: a free-standing copy, turned
 * clockwise. */
static int shrink_into_hole(const mat_cont_struc *hole, mat_cont_struc **inner)
{
    *inner = nullptr;
    mat_cont_struc *edges = (mat_cont_struc *)TOV_MALLOC((long long)(hole->e.poly.nedge > 0 ? hole->e.poly.nedge : 1) *
                                                         (long long)sizeof(mat_cont_struc));
    if (!TOV_PTR_OK(edges))
        return MAT_CONT_ERR_MEM;
    memcpy(edges, hole + 2, (size_t)hole->e.poly.nedge * sizeof(mat_cont_struc));
    mat_cont_struc *copy = nullptr;
    int st = mat_cont_poly_of_edges(edges, hole->e.poly.nedge, &copy);
    TOV_FREE(edges);
    if (st == 0 && !MAT_POLY_GET_ISLAND(copy))
        st = mat__poly_change_dir(copy);
    if (st == 0)
        st = mat_cont_poly_shrink(copy, -100, inner);
    mat__poly_free(copy);
    return TOV_TRACED(st);
}

/* Finds the container of the hole at table position k among the islands
 * entered so far; -1 drops the hole. */
static int find_container(const mat_cont_struc *cont, int tmp_id, int k, int *container)
{
    const mat_cont_struc *hole = &cont[g_table[k].nr];
    const limits *hb = &g_table[k].box;
    int c[4];
    cells_of(hb, c);
    *container = -1;
    if (g_reference)
        TOV_TRY(tov__2d_find(tmp_id, c[0], c[1], c[2], c[3], 0, &g_hits));
    else
        TOV_TRY(cells_find(c));
    if (g_hits.num == 0) {
        quiet_record("tov_2d_resp.num > 0", __FILE__, __LINE__);
        return 0;
    }
    if (g_hits.num == 1) {
        *container = g_hits.ind[0];
        return 0;
    }
    TOV_TRY(pick_container(cont, hb, first_point(hole), container));
    if (*container >= 0)
        return 0;

    /* A second attempt from a point well inside the hole: its first point
     * may lie on the boundary of an island that touches it. */
    mat_cont_struc *inner = nullptr;
    TOV_TRY(shrink_into_hole(hole, &inner));
    int single = 0;
    if (TOV_PTR_OK(inner)) {
        const mat_cont_struc *p = inner;
        if (mat_cont_is_cont(inner) && inner->e.hdr.nrec > 2 &&
            (long long)inner->e.hdr.nrec == (long long)inner[2].e.poly.nedge + 4)
            p = &inner[2];
        single = mat_cont_is_poly(p) && p->e.poly.nedge > 0;
        if (single) {
            int st = pick_container(cont, hb, first_point(p), container);
            if (st != 0) {
                mat__cont_free(inner);
                return TOV_TRACED(st);
            }
        }
        mat__cont_free(inner);
    }
    if (single && *container < 0)
        quiet_record("container >= 0", __FILE__, __LINE__);
    return 0;
}

/* Sorts the table itself into box order: x_min, y_min, islands before
 * holes, record order (a total order: the result does not depend on the
 * sort routine).  Table positions are box positions from here on. */
static void sort_by_box(int poly_num)
{
    std::sort(g_table, g_table + poly_num, [](const inh_entry &ea, const inh_entry &eb) {
        if (ea.box.x_min != eb.box.x_min)
            return ea.box.x_min < eb.box.x_min;
        if (ea.box.y_min != eb.box.y_min)
            return ea.box.y_min < eb.box.y_min;
        if (ea.island != eb.island)
            return ea.island > eb.island;
        return ea.nr < eb.nr;
    });
}

/* Assigns every hole a container (hole lists through g_table[].next).
 * *n_del counts the dropped holes. */
static int nest_holes(const mat_cont_struc *cont, int poly_num, int tmp_id, int *n_del)
{
    *n_del = 0;
    if (!g_reference) {
        /* the cells the small islands can occupy */
        limits all = MAT_LIMITS_EMPTY_INIT;
        int n_isl = 0;
        for (int k = 0; k < poly_num; k++) {
            if (!g_table[k].island)
                continue;
            int c[4];
            cells_of(&g_table[k].box, c);
            if (cell_span(c) > CELL_SPAN)
                continue;
            n_isl++;
            const limits &b = g_table[k].box;
            if (b.x_min < all.x_min) all.x_min = b.x_min;
            if (b.y_min < all.y_min) all.y_min = b.y_min;
            if (b.x_max > all.x_max) all.x_max = b.x_max;
            if (b.y_max > all.y_max) all.y_max = b.y_max;
        }
        int span[4] = {0, 0, -1, -1};
        if (n_isl > 0)
            cells_of(&all, span);
        TOV_TRY(cells_reset(n_isl, span));
    }
    for (int k = 0; k < poly_num; k++) {
        g_table[k].next = -1;
        if (g_table[k].island) {
            if (g_reference) {
                TOV_TRY(index_enter(tmp_id, &cont[g_table[k].nr], k));
            } else {
                int c[4];
                cells_of(&g_table[k].box, c);
                TOV_TRY(cells_add(k, c));
            }
            continue;
        }
        int container = -1;
        TOV_TRY(find_container(cont, tmp_id, k, &container));
        if (container < 0) {
            (*n_del)++;
            continue;
        }
        g_table[k].next = g_table[container].next;
        g_table[container].next = k;
    }
    return 0;
}

/* The new contour: islands in box order, each followed by its hole list. */
static int build_ordered(const mat_cont_struc *cont, int poly_num, int n_isl, int n_del, mat_cont_struc **out)
{
    mat_cont_struc *res = nullptr;
    TOV_TRY(mat__cont_create(cont->e.hdr.nrec, &res));
    int out_num = 0, st = 0;
    for (int k = 0; st == 0 && k < poly_num; k++) {
        if (!g_table[k].island)
            continue;
        st = mat__cont_add_phys_poly(&cont[g_table[k].nr], &res);
        out_num++;
        for (int h = g_table[k].next; st == 0 && h >= 0; h = g_table[h].next) {
            st = mat__cont_add_phys_poly(&cont[g_table[h].nr], &res);
            out_num++;
        }
    }
    if (st == 0 && out_num + n_del != poly_num) {
        tov__log_assert("(out_poly_num + n_del) == poly_num", __FILE__, __LINE__);
        st = ERR_ARG;
    }
    if (st == 0 && poly_num > MAT_CONT_HOLE_INDEX_MIN && n_isl == 1) {
        MAT_HDR_SET_INH(res, 1);
        int id = -1;
        st = mat_cont_create_hole_index(poly_num, &id);
        if (st == 0)
            st = mat_cont_build_hole_index(res, id);
    }
    if (st == 0)
        st = mat_cont_relink_islands(res);
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    MAT_HDR_SET_INH(res, 1);
    *out = res;
    return 0;
}

static int make_inh_general(mat_cont_struc **cont_p, int poly_num, int n_isl)
{
    const mat_cont_struc *cont = *cont_p;
    sort_by_box(poly_num);
    int tmp_id = -1;
    if (g_reference)
        TOV_TRY(mat_cont_create_hole_index(poly_num, &tmp_id));
    int n_del = 0;
    int st = nest_holes(cont, poly_num, tmp_id, &n_del);
    if (g_reference) {
        int del_st = tov__2d_delete(tmp_id);
        if (st == 0)
            st = del_st;
    }
    if (st != 0)
        return TOV_TRACED(st);
    mat_cont_struc *res = nullptr;
    TOV_TRY(build_ordered(cont, poly_num, n_isl, n_del, &res));
    mat_cont_struc *old = *cont_p;
    *cont_p = res;
    TOV_TRY(mat__cont_free(old));
    return 0;
}

int mat__cont_make_inh(mat_cont_struc **cont_p)
{
    TOV_CHECK_PTR(cont_p, ERR_ARG);
    TOV_CHECK_PTR(*cont_p, ERR_ARG);
    mat_cont_struc *cont = *cont_p;
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    if (mat_cont_is_poly(cont) || MAT_HDR_GET_INH(cont) || cont->e.hdr.nrec == 2)
        return 0;
    CHECK_CONT_COUNTS(cont);

    int nrec = cont->e.hdr.nrec;
    int poly_num = 0, n_isl = 0;
    for (int i = 2; i < nrec;) {
        if (MAT_REC_TYPE(&cont[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        TOV_CHECK(poly_at_ok(cont, i), MAT_POLY_TEST_TEXT("&cont[i]"), ERR_ARG);
        TOV_TRY(table_reserve(poly_num + 1));
        g_table[poly_num].nr = i;
        g_table[poly_num].next = -1;
        g_table[poly_num].island = MAT_POLY_GET_ISLAND(&cont[i]) ? 1 : 0;
        g_table[poly_num].stamp = 0;
        g_table[poly_num].box = cont[i + 1].e.lim.limits;
        poly_num++;
        if (MAT_POLY_GET_ISLAND(&cont[i]))
            n_isl++;
        i += cont[i].e.poly.nedge + 2;
    }
    TOV_CHECK(poly_num > 0, "poly_num > 0 && n_isl > 0", ERR_ARG);
    TOV_TRY(hits_ready());

    if (n_isl == 0) {
        TOV_TRY(make_empty(cont));
        return 0;
    }
    if (n_isl == 1 && MAT_POLY_GET_ISLAND(&cont[g_table[0].nr])) {
        int all_in = 0;
        TOV_TRY(holes_in_island(cont, poly_num, &all_in));
        if (all_in) {
            TOV_CHECK(cont->e.hdr.h_ind_id == -1, "(((mat_cont_struc *) (cont))->e.hdr.h_ind_id) == (-1)", ERR_ARG);
            MAT_HDR_SET_INH(cont, 1);
            cont[g_table[0].nr].e.poly.next_isl = -1;
            if (poly_num > MAT_CONT_HOLE_INDEX_MIN) {
                int id = -1;
                TOV_TRY(mat_cont_create_hole_index(poly_num, &id));
                TOV_TRY(mat_cont_build_hole_index(cont, id));
            }
            return 0;
        }
    }
    if (n_isl == poly_num) {
        TOV_TRY(mat_cont_relink_islands(cont));
        MAT_HDR_SET_INH(cont, 1);
        return 0;
    }
    TOV_TRY(make_inh_general(cont_p, poly_num, n_isl));
    return 0;
}

/* ------------------------------------------------------------------ */
/* island accessors                                                     */
/* ------------------------------------------------------------------ */

int mat__cont_get_nislands(const mat_cont_struc *cont, int *nisl)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(nisl, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    if (mat_cont_is_poly(cont)) {
        *nisl = 1;
        return 0;
    }
    CHECK_CONT_COUNTS(cont);
    int nrec = cont->e.hdr.nrec;
    if (nrec == 2) {
        *nisl = 0;
        return 0;
    }
    TOV_CHECK(MAT_HDR_GET_INH(cont), INH_TEXT, ERR_ARG);
    int n = 0;
    for (int i = 2; i != -1; n++) {
        TOV_CHECK(i >= 1 && i < nrec && poly_at_ok(cont, i), MAT_POLY_TEST_TEXT("&cont[nr]"), ERR_ARG);
        int next = cont[i].e.poly.next_isl;
        /* The chain runs in record order: a step back would loop. */
        TOV_CHECK(next == -1 || next > i, "next_isl == -1 || next_isl > nr", ERR_ARG);
        i = next;
    }
    *nisl = n;
    return 0;
}

int mat__cont_get_ntrailing(const mat_cont_struc *cont, int *nisl)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(nisl, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    TOV_CHECK(MAT_HDR_GET_INH(cont), INH_TEXT, ERR_ARG);
    TOV_CHECK(cont->e.hdr.h_ind_id != -1, IND_TEXT, ERR_ARG);
    int n = 0;
    TOV_TRY(mat__cont_get_nislands(cont, &n));
    *nisl = n - 1;
    return 0;
}

void mat_cont_island_cache_forget(const mat_cont_struc *cont)
{
    if (g_cache_cont == cont) {
        g_cache_cont = nullptr;
        g_cache_n = -1;
    }
}

/* The cached start still names an island of this contour. */
static int cache_usable(const mat_cont_struc *cont, int n)
{
    if (g_cache_cont != cont || g_cache_n != n - 1 || n < 1)
        return 0;
    int s = g_cache_start;
    if (!poly_at_ok(cont, s) || !MAT_POLY_GET_ISLAND(&cont[s]))
        return 0;
    int next = cont[s].e.poly.next_isl;
    return next == -1 || (next > s && next < cont->e.hdr.nrec);
}

/* Start and end record of island n along the chain. */
static int island_range(mat_cont_struc *cont, int n, int *start_p, int *end_p)
{
    int nrec = cont->e.hdr.nrec;
    int start;
    if (cache_usable(cont, n)) {
        start = cont[g_cache_start].e.poly.next_isl;
    } else {
        start = 2;
        for (int k = 0; k < n && start != -1; k++) {
            TOV_CHECK(poly_at_ok(cont, start) && MAT_POLY_GET_ISLAND(&cont[start]), "0", ERR_ARG);
            int next = cont[start].e.poly.next_isl;
            TOV_CHECK(next == -1 || next > start, "0", ERR_ARG);
            start = next;
        }
    }
    int end = nrec;
    if (start > 0) {
        TOV_CHECK(poly_at_ok(cont, start) && MAT_POLY_GET_ISLAND(&cont[start]), "0", ERR_ARG);
        int next = cont[start].e.poly.next_isl;
        if (next != -1)
            end = next;
    }
    TOV_CHECK(start > 0 && end > start && end <= nrec && start < nrec - 2,
              "isl_start > 0 && inh_end > isl_start && inh_end <= nrec && isl_start < nrec - 2", ERR_ARG);
    g_cache_cont = cont;
    g_cache_n = n;
    g_cache_start = start;
    *start_p = start;
    *end_p = end;
    return 0;
}

int mat__cont_get_island(mat_cont_struc *cont, int n, mat_cont_struc **island_cont_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(island_cont_p, ERR_ARG);
    if (mat_cont_is_poly(cont)) {
        TOV_CHECK(n == 0, "n == 0", ERR_ARG);
        TOV_TRY(mat__cont_dup(cont, island_cont_p));
        return 0;
    }
    TOV_CHECK(mat_cont_is_cont(cont) && MAT_HDR_GET_INH(cont),
              "(" MAT_CONT_TEST_TEXT("cont") " && " INH_TEXT ") || " MAT_POLY_TEST_TEXT("cont"), ERR_ARG);
    CHECK_CONT_COUNTS(cont);
    TOV_ASSERT(n >= 0, ERR_ARG);
    int start = 0, end = 0;
    TOV_TRY(island_range(cont, n, &start, &end));

    mat_cont_struc *copy = nullptr;
    TOV_TRY(mat__cont_create(end - start + 2, &copy));
    memcpy(&copy[2], &cont[start], (size_t)(end - start) * sizeof(mat_cont_struc));
    copy->e.hdr.nrec = end - start + 2;
    copy->e.hdr.ndel = 0;
    MAT_HDR_SET_INH(copy, 1);
    copy[1].e.lim.limits = cont[start + 1].e.lim.limits;
    copy[2].e.poly.next_isl = -1;

    if (n == 0 && cont->e.hdr.h_ind_id != -1) {
        /* Island 0 starts at record 2 in both: the indices agree. */
        copy->e.hdr.h_ind_id = cont->e.hdr.h_ind_id;
        cont->e.hdr.h_ind_id = -1;
        *island_cont_p = copy;
        return 0;
    }
    int nrec = copy->e.hdr.nrec, holes = 0;
    for (int i = 2 + copy[2].e.poly.nedge + 2; i < nrec;) {
        if (MAT_REC_TYPE(&copy[i]) != MAT_CONT_TYPE_POLY) {
            i++;
            continue;
        }
        if (!poly_at_ok(copy, i) || MAT_POLY_GET_ISLAND(&copy[i])) {
            mat__cont_free(copy);
            tov__log_assert("!(((mat_cont_struc *) (&(*island_cont_p)[nr]))->e.poly.flags.is_island)", __FILE__,
                            __LINE__);
            return ERR_ARG;
        }
        holes++;
        i += copy[i].e.poly.nedge + 2;
    }
    *island_cont_p = copy;
    if (holes > MAT_CONT_HOLE_INDEX_MIN) {
        int id = -1;
        TOV_TRY(mat_cont_create_hole_index(holes, &id));
        TOV_TRY(mat_cont_build_hole_index(copy, id));
    }
    return 0;
}

int mat__cont_get_main_islands(const mat_cont_struc *cont, int *number, mat_cont_struc **main_cont_p)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(number, ERR_ARG);
    TOV_CHECK_PTR(main_cont_p, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    CHECK_CONT_COUNTS(cont);
    if (cont->e.hdr.nrec == 2) {
        *number = 0;
        *main_cont_p = nullptr;
        return 0;
    }
    TOV_CHECK(MAT_HDR_GET_INH(cont), INH_TEXT, ERR_ARG);
    mat_cont_struc *res = nullptr;
    TOV_TRY(mat__cont_create(cont->e.hdr.nrec, &res));
    mat_cont_poly_entry *list = nullptr;
    int poly_num = 0;
    int st = mat__cont_get_sorted_poly(cont, &list, &poly_num);
    if (st == 0 && poly_num <= 0) {
        tov__log_assert("poly_num>0", __FILE__, __LINE__);
        st = ERR_ARG;
    }
    if (st == 0 && !list[0].is_island) {
        tov__log_assert("(((mat_cont_struc *) (&cont[poly_list[0].nr]))->e.poly.flags.is_island)", __FILE__, __LINE__);
        st = ERR_ARG;
    }
    int kept = 0;
    /* The retained islands are the first kept..: their record indices go to
     * the front of the list. */
    for (int k = 0; st == 0 && k < poly_num; k++) {
        if (!list[k].is_island)
            continue;
        const mat_cont_struc *isl = &cont[list[k].nr];
        if (!poly_at_ok(cont, list[k].nr)) {
            tov__log_assert(MAT_POLY_TEST_TEXT("&cont[nr]"), __FILE__, __LINE__);
            st = ERR_ARG;
            break;
        }
        point p = first_point(isl);
        int inside = 0;
        for (int j = 0; st == 0 && j < kept && !inside; j++)
            st = mat__query_point_in_cont_poly(&cont[list[j].nr], &p, &inside);
        if (st != 0 || inside)
            continue;
        list[kept++].nr = list[k].nr;
    }
    for (int j = 0; st == 0 && j < kept; j++)
        st = mat__cont_add_phys_poly(&cont[list[j].nr], &res);
    if (list)
        TOV_FREE(list);
    if (st == 0)
        st = mat__cont_make_inh(&res);
    if (st != 0) {
        mat__cont_free(res);
        return TOV_TRACED(st);
    }
    *number = kept;
    *main_cont_p = res;
    return 0;
}

/* ------------------------------------------------------------------ */
/* deletion and the index query                                         */
/* ------------------------------------------------------------------ */

int mat__cont_del_hole(mat_cont_struc *cont, int h_ind)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    CHECK_CONT_COUNTS(cont);
    TOV_CHECK(MAT_HDR_GET_INH(cont), INH_TEXT, ERR_ARG);
    TOV_CHECK(h_ind >= 0, "h_ind >= 0", ERR_ARG);
    TOV_CHECK(h_ind < cont->e.hdr.nrec, "h_ind < (((mat_cont_struc *) (cont))->e.hdr.nrec)", ERR_ARG);
    /* Only a whole polygon run can be marked. */
    TOV_CHECK(MAT_REC_TYPE(&cont[h_ind]) == MAT_CONT_TYPE_POLY && h_ind >= 2 &&
                  (long long)h_ind + cont[h_ind].e.poly.nedge + 2 <= cont->e.hdr.nrec && cont[h_ind].e.poly.nedge >= 0,
              "h_ind + nedge + 2 <= nrec", ERR_ARG);
    if (cont->e.hdr.h_ind_id != -1)
        TOV_TRY(tov__2d_remove(cont->e.hdr.h_ind_id, h_ind));
    int n = cont[h_ind].e.poly.nedge + 2;
    for (int i = h_ind; i < h_ind + n; i++)
        MAT_REC_SET_TYPE(&cont[i], MAT_CONT_TYPE_DEL);
    long long ndel = (long long)cont->e.hdr.ndel + n;
    cont->e.hdr.ndel = ndel > INT_MAX ? INT_MAX : (int)ndel;
    return 0;
}

int mat__cont_get_touching_rough(const mat_cont_struc *cont, const limits *lim, ind_list *touch_list)
{
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK_PTR(lim, ERR_ARG);
    TOV_CHECK_PTR(touch_list, ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont), MAT_CONT_TEST_TEXT("cont"), ERR_ARG);
    TOV_CHECK(MAT_HDR_GET_INH(cont), INH_TEXT, ERR_ARG);
    TOV_CHECK(cont->e.hdr.h_ind_id != -1, IND_TEXT, ERR_ARG);
    int c[4];
    cells_of(lim, c);
    TOV_TRY(tov__2d_find(cont->e.hdr.h_ind_id, c[0], c[1], c[2], c[3], 0, touch_list));
    return 0;
}
