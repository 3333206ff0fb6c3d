/*
 * mat_cont_npoly.cpp -- nesting loose island polygons into a contour.
 *
 * Items are sorted by box area, so each polygon is compared only with
 * polygons at least as large whose widened boxes meet its own (through a
 * 2-D box index of 65,536-unit cells).  A pair whose boundaries neither
 * touch nor cross nests when one polygon's point lies in the other.
 */
#include "mat/contour/mat_cont_npoly.h"

#include <string.h>

#include <algorithm>

#include "mat/contour/mat_cont.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_measure.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_dist.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_sort.h"
#include "tov/tov_scratch.h"

#define ERR_ARG MAT_CONT_ERR_ARG
#define ERR_MEM MAT_CONT_ERR_MEM

namespace {

constexpr int SEP_STEP = 1016;

/* One input polygon. */
struct nest_item {
    double area;   /* box area, then unused */
    int key;       /* sort key of the output order */
    int level;     /* nesting level */
    int parent;    /* item index of the innermost container found, -1 none */
    mat_cont_struc *poly;
    limits lim;
    bool owned;    /* poly is the builder's copy */
    int order;     /* input position, the last sort key */
    int kept_with = -1; /* order of a polygon it still touches: a separation kept it as it was */
};

/* An edge box of a polygon, for the pair test. */
struct edge_box {
    int ylo, yhi, xlo, xhi, rec;
};

thread_local tov_scratch_ind_list g_hits; /* 2-D index hits, built on first use */

int hits_ready()
{
    if (g_hits.magic == TOV_SORT_IND_LIST_MAGIC)
        return 0;
    TOV_TRY(tov__sort_ind_list_construct(&g_hits, 1000, 1000));
    return 0;
}

void warn_illegal()
{
    tov__log_write("WARNING", tov__nls_nlst(TOV_MSG("GENERAL", "Contour may contain illegal self intersection\n")));
}

int edge_boxes(const mat_cont_struc *poly, const limits &window, edge_box **out, int *num)
{
    const int n = poly->e.poly.nedge;
    edge_box *b = (edge_box *)TOV_MALLOC((long long)std::max(n, 1) * (long long)sizeof(edge_box));
    TOV_CHECK(TOV_PTR_OK(b), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    int k = 0;
    for (int i = 0; i < n; i++) {
        const mat_cont_struc *e = &poly[2 + i];
        limits l;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_SEG) {
            l = {std::min(e->e.seg.ps.x, e->e.seg.pe.x), std::min(e->e.seg.ps.y, e->e.seg.pe.y),
                 std::max(e->e.seg.ps.x, e->e.seg.pe.x), std::max(e->e.seg.ps.y, e->e.seg.pe.y)};
        } else {
            int st = mat__trans_curve_limits(&e->e.curve, &l);
            if (st != 0) {
                TOV_FREE_SOME(b);
                return TOV_TRACED(st);
            }
        }
        if (l.x_max < window.x_min || l.x_min > window.x_max || l.y_max < window.y_min || l.y_min > window.y_max)
            continue;
        b[k++] = {l.y_min, l.y_max, l.x_min, l.x_max, 2 + i};
    }
    *out = b;
    *num = k;
    return 0;
}

/* Whether the boundaries of two polygons touch or cross. */
int boundaries_meet(const mat_cont_struc *a, const mat_cont_struc *b, bool *meet)
{
    *meet = false;
    const limits &la = a[1].e.lim.limits, &lb = b[1].e.lim.limits;
    const limits win = {std::max(la.x_min, lb.x_min) - 1, std::max(la.y_min, lb.y_min) - 1,
                        std::min(la.x_max, lb.x_max) + 1, std::min(la.y_max, lb.y_max) + 1};
    if (win.x_min > win.x_max || win.y_min > win.y_max)
        return 0;
    edge_box *ea = nullptr, *eb = nullptr;
    int na = 0, nb = 0;
    TOV_TRY(edge_boxes(a, win, &ea, &na));
    int st = edge_boxes(b, win, &eb, &nb);
    if (st != 0) {
        TOV_FREE_SOME(ea);
        return st;
    }
    std::sort(eb, eb + nb, [](const edge_box &p, const edge_box &q) {
        return p.ylo != q.ylo ? p.ylo < q.ylo : p.rec < q.rec;
    });
    long long maxh = 0;
    for (int i = 0; i < nb; i++)
        maxh = std::max(maxh, (long long)eb[i].yhi - eb[i].ylo);
    ip pts;
    memset(&pts, 0, sizeof pts);
    st = mat__int_construct(&pts, 4);
    for (int i = 0; st == 0 && i < na && !*meet; i++) {
        const long long key = (long long)ea[i].ylo - maxh;
        int lo = 0, hi = nb;
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (eb[mid].ylo < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int j = lo; j < nb && eb[j].ylo <= ea[i].yhi; j++) {
            if (eb[j].yhi < ea[i].ylo || eb[j].xhi < ea[i].xlo || eb[j].xlo > ea[i].xhi)
                continue;
            st = mat__int_edge2edge_round(&a[ea[i].rec], &b[eb[j].rec], &pts, 0, 1);
            if (st != 0) {
                status_check(__FILE__, __LINE__);
                break;
            }
            if (pts.num > 0) {
                *meet = true;
                break;
            }
        }
    }
    if (pts.magic == MAT_INT_MAGIC)
        mat__int_destruct(&pts);
    TOV_FREE_SOME(ea);
    TOV_FREE_SOME(eb);
    return st;
}

/* Inclusion of a in b (1), b in a (-1) or neither (0), for polygons whose
 * boundaries do not meet. */
int inclusion(const mat_cont_struc *a, const mat_cont_struc *b, int *inc)
{
    *inc = 0;
    const limits &la = a[1].e.lim.limits, &lb = b[1].e.lim.limits;
    int in = 0;
    if (la.x_min >= lb.x_min && la.x_max <= lb.x_max && la.y_min >= lb.y_min && la.y_max <= lb.y_max) {
        TOV_TRY(mat__query_point_in_cont_poly(b, &a[2].e.seg.ps, &in));
        if (in) {
            *inc = 1;
            return 0;
        }
    }
    if (lb.x_min >= la.x_min && lb.x_max <= la.x_max && lb.y_min >= la.y_min && lb.y_max <= la.y_max) {
        TOV_TRY(mat__query_point_in_cont_poly(a, &b[2].e.seg.ps, &in));
        if (in)
            *inc = -1;
    }
    return 0;
}

/* Extra islands met when an offset splits a polygon: the pieces after the
 * first, kept for a second run. */
struct extra_list {
    mat_cont_struc **a = nullptr;
    int num = 0;
    int alloc = 0;
};

void free_extras(extra_list *x)
{
    if (x == nullptr)
        return;
    for (int i = 0; i < x->num; i++)
        mat__poly_free(x->a[i]);
    TOV_FREE_SOME(x->a);
    *x = extra_list();
}

/* Appends a copy of island p; the list grows by 100 entries, or by the
 * offset result's polygon count plus 100 once that count reaches 100. */
int extras_add(extra_list *x, mat_cont_struc *p, int npoly)
{
    if (x->num == x->alloc) {
        long long grow = npoly >= 100 ? (long long)npoly + 100 : 100;
        long long n = (long long)x->alloc + grow;
        void *nb = n > INT_MAX / (long long)sizeof(mat_cont_struc *)
                       ? nullptr
                       : TOV_REALLOC(x->a, n * (long long)sizeof(mat_cont_struc *));
        TOV_CHECK(TOV_PTR_OK(nb), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        x->a = (mat_cont_struc **)nb;
        x->alloc = (int)n;
    }
    mat_cont_struc *copy = nullptr;
    TOV_TRY(mat_cont_poly_of_edges(p + 2, p->e.poly.nedge, &copy));
    x->a[x->num++] = copy;
    return 0;
}

/* The polygon offset inward by dist units with the corner rounding off
 * (the offset engine's round flag clear: every piece is kept).  *out is
 * null when nothing remains. */
int offset_inward(const mat_cont_struc *poly, int dist, mat_cont_struc **out)
{
    *out = nullptr;
    TOV_TRY(mat__vec_offset_poly(poly, -(double)dist, 0, out));
    return 0;
}

/* The number of polygons of an offset result and its first one (null for
 * none). */
void offset_polys(mat_cont_struc *res, int *npoly, mat_cont_struc **first)
{
    *npoly = 0;
    *first = nullptr;
    if (res == nullptr)
        return;
    int idx = 0;
    mat_cont_struc *p = nullptr;
    while (mat__cont_get_next_poly(res, &idx, &p) == 0 && p != nullptr) {
        if (*npoly == 0)
            *first = p;
        ++*npoly;
    }
}

/* Offsets the first island P deeper while it still meets poly_i: try k
 * offsets P by k * 1016 units, try 1 always, try k + 1 while
 * 1016 * (k + 1) < sep_max.  A try that gives no single island stops; one
 * whose island no longer meets poly_i replaces *p. */
int deepen(mat_cont_struc **p, const mat_cont_struc *poly_i, int sep_max, bool *meet)
{
    for (int k = 1; k <= 9 && *meet; k++) {
        if (k > 1 && (long long)SEP_STEP * k >= sep_max)
            break;
        mat_cont_struc *res = nullptr;
        TOV_TRY(offset_inward(*p, SEP_STEP * k, &res));
        int npoly = 0;
        mat_cont_struc *q = nullptr;
        offset_polys(res, &npoly, &q);
        if (npoly != 1 || !MAT_POLY_GET_ISLAND(q)) {
            if (res != nullptr)
                mat__cont_free(res);
            break;
        }
        mat_cont_struc *next = nullptr;
        int st = mat_cont_poly_of_edges(q + 2, q->e.poly.nedge, &next);
        mat__cont_free(res);
        TOV_TRY(st);
        bool still = false;
        st = boundaries_meet(next, poly_i, &still);
        if (st != 0 || still) {
            mat__poly_free(next);
            if (st != 0)
                return st;
            continue;
        }
        mat__poly_free(*p);
        *p = next;
        *meet = false;
    }
    return 0;
}

/* Separates item j's polygon from poly_i, which it touches or crosses: the
 * polygon is offset inward by 1016 units and the islands of the result are
 * walked in record order.  The first one (deepened while it still meets
 * poly_i and sep_max allows) decides the inclusion in *inc; when it lies
 * inside poly_i it becomes item j's polygon, and with an extra list the
 * further islands are copied to it.  Polygons that still meet, or a
 * container inside item j's polygon, give the warning and 19001. */
int separate(nest_item *item, const mat_cont_struc *poly_i, int sep_max, extra_list *extras, int *inc)
{
    *inc = 0;
    mat_cont_struc *off = nullptr;
    TOV_TRY(offset_inward(item->poly, SEP_STEP, &off));
    int npoly = 0;
    mat_cont_struc *first = nullptr;
    offset_polys(off, &npoly, &first);
    (void)first;
    int st = 0;
    int islands = 0;
    int idx = 0;
    mat_cont_struc *p = nullptr;
    while (st == 0 && off != nullptr && mat__cont_get_next_poly(off, &idx, &p) == 0 && p != nullptr) {
        if (!MAT_POLY_GET_ISLAND(p) || p->e.poly.nedge < 1)
            continue;
        if (++islands > 1) {
            if (extras == nullptr)
                break;
            st = extras_add(extras, p, npoly);
            continue;
        }
        mat_cont_struc *copy = nullptr;
        st = mat_cont_poly_of_edges(p + 2, p->e.poly.nedge, &copy);
        bool meet = false;
        if (st == 0)
            st = boundaries_meet(copy, poly_i, &meet);
        const mat_cont_struc *first_step = copy;
        if (st == 0 && meet && sep_max > SEP_STEP)
            st = deepen(&copy, poly_i, sep_max, &meet);
        if (st == 0 && meet) {
            warn_illegal();
            tov__log_assert("!intersect", __FILE__, __LINE__);
            st = ERR_ARG;
        }
        if (st == 0)
            st = inclusion(copy, poly_i, inc);
        if (st == 0 && *inc == -1) {
            warn_illegal();
            tov__log_assert("inclusion != MAT_DIST_INC_2_IN_1", __FILE__, __LINE__);
            st = ERR_ARG;
        }
        /* Only a copy moved deeper than one step lies beside poly_i: the
         * polygon, which stays as it was, reaches into poly_i by more than
         * a step. */
        if (st == 0 && *inc == 0 && copy != first_step) {
            warn_illegal();
            st = ERR_ARG;
        }
        if (st != 0 || *inc != 1) {
            if (copy != nullptr)
                mat__poly_free(copy);
            break; /* a failure, or no inclusion: the walk ends */
        }
        if (item->owned)
            mat__poly_free(item->poly);
        item->poly = copy;
        item->owned = true;
        item->lim = copy[1].e.lim.limits;
    }
    if (off != nullptr)
        mat__cont_free(off);
    if (st != 0)
        return TOV_TRACED(st);
    if (islands == 0) {
        /* Nothing of the polygon is left inside: the pair keeps the
         * inclusion of the polygons as they are. */
        TOV_TRY(inclusion(item->poly, poly_i, inc));
        if (*inc == -1) {
            warn_illegal();
            tov__log_assert("inclusion != MAT_DIST_INC_2_IN_1", __FILE__, __LINE__);
            return ERR_ARG;
        }
    }
    return 0;
}

int box_cell(int v) { return v >> 16; }

double box_area(const limits &l) { return ((double)l.x_max - l.x_min) * ((double)l.y_max - l.y_min); }

/* The item's box widened by 1 unit, in cells of 65,536 units. */
int index_enter(int id, const limits &l, int item)
{
    TOV_TRY(tov__2d_update(id, box_cell(mat_clamp((long long)l.x_min - 1)), box_cell(mat_clamp((long long)l.y_min - 1)),
                           box_cell(mat_clamp((long long)l.x_max + 1)), box_cell(mat_clamp((long long)l.y_max + 1)),
                           item));
    return 0;
}

int index_find(int id, const limits &l, ind_list *hits)
{
    TOV_TRY(tov__2d_find(id, box_cell(mat_clamp((long long)l.x_min - 1)), box_cell(mat_clamp((long long)l.y_min - 1)),
                         box_cell(mat_clamp((long long)l.x_max + 1)), box_cell(mat_clamp((long long)l.y_max + 1)), 1,
                         hits));
    return 0;
}

/* Whether box b meets box a widened by 1 unit. */
bool boxes_meet(const limits &a, const limits &b)
{
    return !(b.x_max < (long long)a.x_min - 1 || b.x_min > (long long)a.x_max + 1 || b.y_max < (long long)a.y_min - 1 ||
             b.y_min > (long long)a.y_max + 1);
}

void free_items(nest_item *items, int n)
{
    for (int i = 0; i < n; i++)
        if (items[i].owned)
            mat__poly_free(items[i].poly);
    TOV_FREE_SOME(items);
}

/* Checks the polygons and fills one item per polygon (an array of num + 1
 * items, the caller's polygons, nothing owned). */
int load_items(mat_cont_struc **poly_list, int num, nest_item **out)
{
    nest_item *items = (nest_item *)TOV_CALLOC((long long)num + 1, sizeof(nest_item));
    TOV_CHECK(TOV_PTR_OK(items), "((unsigned int)(items) > 1000)", ERR_MEM);
    for (int i = 0; i < num; i++) {
        mat_cont_struc *p = poly_list[i];
        if (!TOV_PTR_OK(p) || !mat_cont_is_poly(p) || !MAT_POLY_GET_ISLAND(p) || p->e.poly.nedge < 1) {
            TOV_FREE_SOME(items);
            TOV_CHECK(0, "poly is a checked island", ERR_ARG);
        }
        const limits &l = p[1].e.lim.limits;
        items[i] = {box_area(l), 0, 0, -1, p, l, false, i};
    }
    *out = items;
    return 0;
}

/* Sorts the items by box area (ties by input position) and enters each
 * widened box into a new 2-D index, *id_p; the index is gone on failure. */
int index_items(nest_item *items, int num, int *id_p)
{
    std::sort(items, items + num, [](const nest_item &a, const nest_item &b) {
        return a.area != b.area ? a.area < b.area : a.order < b.order;
    });
    int id = 0;
    TOV_TRY(mat_cont_create_hole_index(num, &id));
    for (int i = 0; i < num; i++) {
        const int st = index_enter(id, items[i].lim, i);
        if (st != 0) {
            tov__2d_delete(id);
            return TOV_TRACED(st);
        }
    }
    *id_p = id;
    return 0;
}

/* Orders the nested items (every island followed by its holes), reverses
 * those at odd levels and appends them to a new contour stored in *cont.
 * Frees the items in every case. */
int finish_contour(nest_item *items, int num, int max_level, mat_cont_struc **cont)
{
    bool reorder = false;
    if (max_level > 0) {
        long long *count = (long long *)TOV_CALLOC(3LL * (max_level + 1), sizeof(long long));
        if (!TOV_PTR_OK(count)) {
            free_items(items, num);
            TOV_CHECK(0, "((unsigned int)(level_table) > 1000)", ERR_ARG);
        }
        long long *weight = count + max_level + 1, *counter = weight + max_level + 1;
        for (int i = 0; i < num; i++)
            count[items[i].level]++;
        /* weight[k] of an even level k is the key span of an island's
         * subtree: itself, its holes (one key) and the islands two levels
         * down, numbered by a counter of their whole level. */
        for (int k = max_level; k >= 0; k--) {
            long long w = 1;
            if (k % 2 == 1)
                w = k + 1 <= max_level ? weight[k + 1] + 1 : 1;
            else if (k + 2 <= max_level)
                w = 2 + count[k + 2] * weight[k + 2];
            else if (k + 1 <= max_level)
                w = 2;
            weight[k] = std::min(w, (long long)INT_MAX);
        }
        for (int i = num - 1; i >= 0; i--) {
            nest_item &it = items[i];
            long long pkey = it.parent >= 0 ? items[it.parent].key : 0;
            if (it.level % 2 == 1) {
                it.key = (int)std::min(pkey + 1, (long long)INT_MAX);
            } else if ((INT_MAX - 1 - pkey) / std::max(weight[it.level], 1LL) <= counter[it.level]) {
                it.key = INT_MAX;
                reorder = true;
            } else {
                it.key = (int)(counter[it.level] * weight[it.level] + pkey + 1);
                counter[it.level]++;
            }
        }
        TOV_FREE_SOME(count);
        std::stable_sort(items, items + num, [](const nest_item &a, const nest_item &b) { return a.key < b.key; });
    }
    /* Records of the polygons as they are now (separated copies included). */
    long long nrec_sum = 0;
    int st = 0;
    for (int i = 0; i < num && st == 0; i++) {
        int nrec = 0;
        st = mat__cont_get_nrec(items[i].poly, &nrec);
        nrec_sum += nrec;
    }
    mat_cont_struc *res = nullptr;
    if (st == 0)
        st = mat__cont_create_fn((int)std::min(nrec_sum + 2, (long long)INT_MAX), &res, __FILE__, __LINE__);
    for (int i = 0; st == 0 && i < num; i++) {
        if (items[i].level % 2 == 1)
            st = mat__poly_change_dir(items[i].poly);
        if (st == 0)
            st = mat__cont_add_phys_poly(items[i].poly, &res);
    }
    if (st == 0 && reorder)
        st = mat__cont_make_inh(&res);
    free_items(items, num);
    if (st != 0) {
        if (res != nullptr)
            mat__cont_free(res);
        return TOV_TRACED(st);
    }
    *cont = res;
    return 0;
}

/* Hands the items' polygons (an owned copy is handed over, any other is
 * copied) and the extra islands to a new alternative list. */
int make_alt_list(nest_item *items, int num, extra_list *extras, mat_cont_struc ***alt_list, int *alt_num)
{
    const long long n = (long long)num + extras->num;
    mat_cont_struc **list = (mat_cont_struc **)TOV_CALLOC(n + 1, sizeof(mat_cont_struc *));
    TOV_CHECK(TOV_PTR_OK(list), "((unsigned int)(alt_poly_list) > 1000)", ERR_MEM);
    for (int i = 0; i < num; i++) {
        if (items[i].owned) {
            list[i] = items[i].poly;
            items[i].owned = false;
            continue;
        }
        int st = mat__cont_dup(items[i].poly, &list[i]);
        if (st != 0) {
            for (int k = 0; k < i; k++)
                mat__poly_free(list[k]);
            TOV_FREE_SOME(list);
            return TOV_TRACED(st);
        }
    }
    for (int i = 0; i < extras->num; i++)
        list[num + i] = extras->a[i];
    extras->num = 0;
    *alt_list = list;
    *alt_num = (int)n;
    return 0;
}

/*
 * Whether the nesting keeps what it promises, tested on the polygons as
 * they came out (a separation moves a polygon after some of its pairs
 * were tested): no two boundaries touch or cross, but for a polygon that a
 * separation kept as it was beside the one it touches, and every polygon
 * lies inside as many of the others as its level says, counted even or
 * odd.  The pairs come from the index of the run (the boxes entered there
 * hold the polygons' boxes now), so this costs about what the nesting did.
 * The warning and 19001 when not.
 */
int check_nesting(const nest_item *items, int num, int id)
{
    for (int j = 0; j < num; j++) {
        TOV_TRY(index_find(id, items[j].lim, &g_hits));
        int containers = 0;
        for (int h = 0; h < g_hits.num; h++) {
            const int i = g_hits.ind[h];
            if (i == j || !boxes_meet(items[j].lim, items[i].lim))
                continue;
            if (i > j && items[j].kept_with != items[i].order && items[i].kept_with != items[j].order) {
                bool meet = false;
                TOV_TRY(boundaries_meet(items[j].poly, items[i].poly, &meet));
                if (meet) {
                    warn_illegal();
                    return ERR_ARG;
                }
            }
            int inc = 0;
            TOV_TRY(inclusion(items[j].poly, items[i].poly, &inc));
            containers += inc == 1;
        }
        if (containers % 2 != items[j].level % 2) {
            warn_illegal();
            return ERR_ARG;
        }
    }
    return 0;
}

/* One nesting pass.  With alt_list given, an offset that splits a polygon
 * ends the pass with a new list of every polygon and piece in
 * *alt_list / *alt_num and no contour. */
int nest_run(mat_cont_struc **poly_list, int num, int sep_max, mat_cont_struc **cont, mat_cont_struc ***alt_list,
             int *alt_num)
{
    TOV_CHECK(TOV_PTR_OK(poly_list) && TOV_PTR_OK(poly_list[0]), "((unsigned int)(poly_list) > 1000)", ERR_ARG);
    TOV_CHECK(num > 0, "num_polys > 0", ERR_ARG);
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_CHECK(alt_num == nullptr || TOV_PTR_OK(alt_list), "((unsigned int)(alt_poly_list_pt) > 1000)", ERR_ARG);
    if (alt_num != nullptr)
        *alt_num = 0;
    TOV_TRY(hits_ready());
    nest_item *items = nullptr;
    TOV_TRY(load_items(poly_list, num, &items));
    int id = 0;
    int st = index_items(items, num, &id);
    if (st != 0) {
        free_items(items, num);
        return TOV_TRACED(st);
    }
    int max_level = 0;
    extra_list extras;
    extra_list *want_extras = alt_num != nullptr ? &extras : nullptr;
    for (int j = 0; j < num && st == 0; j++) {
        const limits l = items[j].lim;
        st = index_find(id, l, &g_hits);
        const mat_cont_struc *a = items[j].poly;
        for (int h = 0; st == 0 && h < g_hits.num; h++) {
            const int i = g_hits.ind[h];
            if (i <= j || !boxes_meet(l, items[i].lim))
                continue;
            bool meet = false;
            st = boundaries_meet(a, items[i].poly, &meet);
            int inc = 0;
            if (st == 0 && meet) {
                const mat_cont_struc *before = items[j].poly;
                st = separate(&items[j], items[i].poly, sep_max, want_extras, &inc);
                if (st == 0 && items[j].poly == before)
                    items[j].kept_with = items[i].order;
            } else if (st == 0)
                st = inclusion(a, items[i].poly, &inc);
            if (st != 0)
                break;
            if (inc == -1) {
                warn_illegal();
                tov__log_assert("inclusion != MAT_DIST_INC_2_IN_1", __FILE__, __LINE__);
                st = ERR_ARG;
                break;
            }
            if (inc == 1) {
                items[j].level++;
                if (items[j].parent < 0)
                    items[j].parent = i;
            }
        }
        max_level = std::max(max_level, items[j].level);
    }
    if (st == 0 && extras.num == 0)
        st = check_nesting(items, num, id);
    tov__2d_delete(id);
    if (st == 0 && extras.num > 0) {
        st = make_alt_list(items, num, &extras, alt_list, alt_num);
        free_extras(&extras);
        free_items(items, num);
        return TOV_TRACED(st);
    }
    free_extras(&extras);
    if (st != 0) {
        free_items(items, num);
        return TOV_TRACED(st);
    }

    return TOV_TRACED(finish_contour(items, num, max_level, cont));
}

/* ---- the merging builder ---- */

thread_local tov_scratch_ind_list g_hits_int; /* 2-D index hits of the merging builder */

int hits_int_ready()
{
    if (g_hits_int.magic == TOV_SORT_IND_LIST_MAGIC)
        return 0;
    TOV_TRY(tov__sort_ind_list_construct(&g_hits_int, 1000, 1000));
    return 0;
}

/* A copy of the first island of an offset or boolean result (a polygon or a
 * contour), null when it has none or only islands of fewer than min_edges
 * edges.  The result's records may be changed. */
int first_island_copy(mat_cont_struc *res, int min_edges, mat_cont_struc **out)
{
    *out = nullptr;
    if (res == nullptr)
        return 0;
    int idx = 0;
    mat_cont_struc *p = nullptr;
    while (mat__cont_get_next_poly(res, &idx, &p) == 0 && p != nullptr) {
        if (!MAT_POLY_GET_ISLAND(p) || p->e.poly.nedge < 1)
            continue;
        if (!MAT_POLY_GET_CHECKED(p) || p->e.poly.nedge < min_edges)
            return 0;
        TOV_TRY(mat_cont_poly_of_edges(p + 2, p->e.poly.nedge, out));
        return 0;
    }
    return 0;
}

/* Whether the two polygons touch or cross without either holding the
 * other (the distance service's intersection test). */
int touch_side_by_side(mat_cont_struc *a, mat_cont_struc *b, bool *yes)
{
    shape sa, sb;
    memset(&sa, 0, sizeof sa);
    memset(&sb, 0, sizeof sb);
    sa.type = sb.type = MAT_SHAPE_CONT;
    sa.s.cont = a;
    sb.s.cont = b;
    mat_dist d;
    memset(&d, 0, sizeof d);
    TOV_TRY(mat__dist(&sa, &sb, &d, DIST_MODE_INT_ONLY));
    *yes = d.intersect && d.inclusion == MAT_DIST_INC_NONE;
    return 0;
}

struct merge_work {
    int id = -1;
    ind_list hits;
    cont_op *ops = nullptr;
    int *used = nullptr; /* item index of each operand */
    bool *gone = nullptr;

    merge_work() { memset(&hits, 0, sizeof hits); }
    ~merge_work()
    {
        if (id >= 0)
            tov__2d_delete(id);
        if (hits.magic == TOV_SORT_IND_LIST_MAGIC)
            tov__sort_ind_list_destruct(&hits);
        TOV_FREE_SOME(ops);
        TOV_FREE_SOME(used);
        TOV_FREE_SOME(gone);
    }
};

/* Unites item k with every indexed item that touches it side by side; the
 * united items are marked gone and leave the index.  The united polygon
 * (the first island of the union) becomes item k's, and item k goes back
 * into the index under its new box, so that a later item touching only
 * the part that came from a united item still meets it. */
int merge_item(nest_item *items, int k, merge_work *w)
{
    TOV_TRY(tov__2d_remove(w->id, k));
    TOV_TRY(index_find(w->id, items[k].lim, &w->hits));
    int nops = 0;
    for (int h = 0; h < w->hits.num; h++) {
        const int i = w->hits.ind[h];
        if (i == k || w->gone[i])
            continue;
        bool touch = false;
        TOV_TRY(touch_side_by_side(items[k].poly, items[i].poly, &touch));
        if (!touch)
            continue;
        memset(&w->ops[nops], 0, sizeof w->ops[nops]);
        w->ops[nops].shape.type = MAT_SHAPE_CONT;
        w->ops[nops].shape.s.cont = items[i].poly;
        w->ops[nops].op = MAT_COP_OP_UNION;
        w->used[nops++] = i;
    }
    if (nops == 0)
        return 0;
    memset(&w->ops[nops], 0, sizeof w->ops[nops]);
    w->ops[nops].shape.type = MAT_SHAPE_CONT;
    w->ops[nops].shape.s.cont = items[k].poly;
    w->ops[nops].op = MAT_COP_OP_UNION;
    mat_cont_struc *res = nullptr;
    TOV_TRY(mat__cop_do(w->ops, nops + 1, &res, nullptr));
    mat_cont_struc *united = nullptr;
    int st = res != nullptr && mat_cont_is_cont(res) ? first_island_copy(res, 2, &united) : 0;
    if (res != nullptr)
        mat__cont_free(res);
    TOV_TRY(st);
    if (united == nullptr) {
        /* No usable union: the items stay as they are. */
        return index_enter(w->id, items[k].lim, k);
    }
    if (items[k].owned)
        mat__poly_free(items[k].poly);
    items[k].poly = united;
    items[k].owned = true;
    items[k].lim = united[1].e.lim.limits;
    items[k].area = box_area(items[k].lim);
    for (int u = 0; u < nops; u++) {
        w->gone[w->used[u]] = true;
        TOV_TRY(tov__2d_remove(w->id, w->used[u]));
    }
    return index_enter(w->id, items[k].lim, k);
}

/* Unites every polygon with the polygons that touch it without either
 * containing the other, then packs the items that remain (*num updated;
 * the owned polygons of the united items are freed). */
int merge_touching(nest_item *items, int *num)
{
    TOV_CHECK(TOV_PTR_OK(items) && TOV_PTR_OK(num), "((unsigned int)(items) > 1000)", ERR_ARG);
    const int n = *num;
    merge_work w;
    TOV_TRY(tov__sort_ind_list_construct(&w.hits, 100, 100));
    TOV_TRY(mat_cont_create_hole_index(n, &w.id));
    for (int i = 0; i < n; i++)
        TOV_TRY(index_enter(w.id, items[i].lim, i));
    w.ops = (cont_op *)TOV_CALLOC((long long)n + 1, sizeof(cont_op));
    TOV_CHECK(TOV_PTR_OK(w.ops), "((unsigned int)(cont_op) > 1000)", ERR_MEM);
    w.used = (int *)TOV_CALLOC((long long)n + 1, sizeof(int));
    TOV_CHECK(TOV_PTR_OK(w.used), "((unsigned int)(used) > 1000)", ERR_MEM);
    w.gone = (bool *)TOV_CALLOC((long long)n + 1, sizeof(bool));
    TOV_CHECK(TOV_PTR_OK(w.gone), "((unsigned int)(merged) > 1000)", ERR_MEM);
    for (int k = 0; k < n; k++)
        if (!w.gone[k])
            TOV_TRY(merge_item(items, k, &w));
    int j = 0;
    for (int i = 0; i < n; i++) {
        if (w.gone[i]) {
            if (items[i].owned)
                mat__poly_free(items[i].poly);
            continue;
        }
        TOV_CHECK(j < n, "j < n", ERR_ARG);
        items[j++] = items[i];
    }
    *num = j;
    return 0;
}

/* The merging builder's pass: polygons that touch are merged first (unless
 * no_merge); a polygon that still touches a larger one is shrunk by 1016
 * units and nested inside it. */
int nest_int(mat_cont_struc **poly_list, int num, bool no_merge, mat_cont_struc **cont)
{
    TOV_CHECK(TOV_PTR_OK(poly_list) && TOV_PTR_OK(poly_list[0]), "((unsigned int)(poly_list) > 1000)", ERR_ARG);
    TOV_CHECK(num > 0, "num_polys > 0", ERR_ARG);
    TOV_CHECK_PTR(cont, ERR_ARG);
    TOV_TRY(hits_int_ready());
    nest_item *items = nullptr;
    TOV_TRY(load_items(poly_list, num, &items));
    int st = 0;
    if (!no_merge) {
        st = merge_touching(items, &num);
        if (st != 0) {
            free_items(items, num);
            return TOV_TRACED(st);
        }
    }
    int id = 0;
    st = index_items(items, num, &id);
    if (st != 0) {
        free_items(items, num);
        return TOV_TRACED(st);
    }
    int max_level = 0;
    for (int j = 0; j < num && st == 0; j++) {
        const limits l = items[j].lim;
        st = index_find(id, l, &g_hits_int);
        const mat_cont_struc *a = items[j].poly;
        for (int h = 0; st == 0 && h < g_hits_int.num; h++) {
            const int i = g_hits_int.ind[h];
            if (i <= j || !boxes_meet(l, items[i].lim))
                continue;
            bool meet = false;
            st = boundaries_meet(a, items[i].poly, &meet);
            int inc = 0;
            if (st == 0 && meet) {
                mat_cont_struc *res = nullptr, *shrunk = nullptr;
                st = mat_cont_poly_shrink(items[j].poly, -SEP_STEP, &res);
                if (st == 0 && res != nullptr && mat_cont_is_poly(res) && MAT_POLY_GET_ISLAND(res)) {
                    shrunk = res; /* a lone polygon is taken as it is */
                    res = nullptr;
                } else if (st == 0) {
                    st = first_island_copy(res, 1, &shrunk); /* of several, the first island */
                }
                if (res != nullptr)
                    mat__cont_free(res);
                if (st == 0 && shrunk != nullptr) {
                    if (items[j].owned)
                        mat__poly_free(items[j].poly);
                    items[j].poly = shrunk;
                    items[j].owned = true;
                    inc = 1;
                }
            } else if (st == 0) {
                st = inclusion(a, items[i].poly, &inc);
            }
            if (st == 0 && inc == 1) { /* a container inside item j is no fault here */
                items[j].level++;
                if (items[j].parent < 0)
                    items[j].parent = i;
            }
        }
        max_level = std::max(max_level, items[j].level);
    }
    tov__2d_delete(id);
    if (st != 0) {
        free_items(items, num);
        return TOV_TRACED(st);
    }
    return TOV_TRACED(finish_contour(items, num, max_level, cont));
}

} // namespace

int mat__cont_create_from_npoly(mat_cont_struc **poly_list, int num, int sep_max, mat_cont_struc **cont)
{
    mat_cont_struc **alt = nullptr;
    int alt_num = 0;
    int st = nest_run(poly_list, num, sep_max, cont, &alt, &alt_num);
    /* An offset split a polygon: nest every polygon and piece again. */
    if (st == 0 && alt != nullptr && alt_num > num)
        st = nest_run(alt, alt_num, sep_max, cont, nullptr, nullptr);
    if (alt != nullptr) {
        for (int i = 0; i < alt_num; i++)
            mat__poly_free(alt[i]);
        TOV_FREE_SOME(alt);
    }
    return TOV_TRACED(st);
}

int mat__cont_create_from_npoly_int(mat_cont_struc **poly_list, int num, bool no_merge, mat_cont_struc **cont)
{
    TOV_TRY(nest_int(poly_list, num, no_merge, cont));
    return 0;
}

int mat__cont_make_inh_by_nesting(mat_cont_struc **cont)
{
    TOV_CHECK(TOV_PTR_OK(cont) && TOV_PTR_OK(*cont), "((unsigned int)(cont) > 1000)", 21001);
    mat_cont_poly_entry *polys = nullptr;
    int npoly = 0;
    TOV_TRY(mat__cont_get_sorted_poly(*cont, &polys, &npoly));
    if (npoly == 0) {
        if (polys != nullptr)
            TOV_FREE(polys);
        return 0;
    }
    mat_cont_struc **poly_list =
        (mat_cont_struc **)TOV_MALLOC(((long long)npoly + 1) * (long long)sizeof(mat_cont_struc *));
    if (!TOV_PTR_OK(poly_list)) {
        TOV_FREE(polys);
        TOV_CHECK(0, "poly_list != ((void *)0)", 21002);
    }
    int made = 0, st = 0;
    for (; made < npoly && st == 0; made++) {
        poly_list[made] = nullptr;
        st = mat__cont_dup(*cont + polys[made].nr, &poly_list[made]);
        if (st == 0 && !MAT_POLY_GET_ISLAND(poly_list[made]))
            st = mat__poly_change_dir(poly_list[made]);
        if (st != 0 && poly_list[made] == nullptr)
            break;
    }
    TOV_FREE(polys);
    mat_cont_struc *rebuilt = nullptr;
    if (st == 0)
        st = mat__cont_create_from_npoly(poly_list, npoly, -1, &rebuilt);
    if (st != 0)
        st = TOV_TRACED(st);
    for (int k = 0; k < made; k++)
        mat__cont_free(poly_list[k]);
    TOV_FREE(poly_list);
    if (st != 0)
        return st;
    mat__cont_free(*cont);
    *cont = rebuilt;
    return 0;
}

/* A new one-polygon contour holding a copy of the polygon (its box record
 * taken over); with mark_island the copy's POLY record says island. */
static int mat_cont_poly2cont(const mat_cont_struc *poly_p, bool mark_island, mat_cont_struc **cont)
{
    TOV_CHECK_PTR(poly_p, MAT_CONT_ERR_ARG);
    TOV_CHECK(MAT_REC_TYPE(&poly_p[1]) == MAT_CONT_TYPE_LIM, "(((mat_cont_struc *) (poly_p+1))->flags.type) == 2",
              MAT_CONT_ERR_ARG);
    const int nedge = poly_p[0].e.poly.nedge;
    TOV_CHECK(nedge >= 0 && nedge <= INT_MAX - 4, "nedge >= 0", MAT_CONT_ERR_ARG);
    mat_cont_struc *c = nullptr;
    TOV_TRY(mat__cont_create(nedge + 4, &c));
    c[0].e.hdr.nrec = nedge + 4;
    c[1] = poly_p[1];
    memcpy(&c[2], poly_p, (size_t)(nedge + 2) * sizeof(mat_cont_struc));
    if (mark_island)
        MAT_POLY_SET_ISLAND(&c[2], 1);
    *cont = c;
    return 0;
}

int mat__cont_poly_dup(const mat_cont_struc *cont, int *npoly, bool *too_many, bool *inner_isls,
                       mat_cont_struc **poly_array, bool *isls_array, int array_dim)
{
    TOV_CHECK_PTR(cont, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(npoly, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(too_many, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(inner_isls, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(poly_array, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(isls_array, MAT_CONT_ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), MAT_CONT_ERR_ARG);
    TOV_CHECK(array_dim > 0, "array_dim > 0", MAT_CONT_ERR_ARG);
    *npoly = 0;
    *too_many = false;
    *inner_isls = false;
    if (mat_cont_is_poly(cont)) {
        TOV_TRY(mat_cont_poly2cont(cont, true, &poly_array[0]));
        isls_array[0] = MAT_POLY_GET_ISLAND(cont) != 0;
        *npoly = 1;
        return 0;
    }
    const int nrec = cont[0].e.hdr.nrec;
    TOV_CHECK(nrec >= 2 && nrec <= cont[0].e.hdr.nalloc, "nrec >= 2 && nrec <= nalloc", MAT_CONT_ERR_ARG);
    int stored = 0;
    for (int r = 2; r < nrec; r++) {
        const mat_cont_struc *poly = &cont[r];
        if (MAT_REC_TYPE(poly) != MAT_CONT_TYPE_POLY)
            continue;
        if (poly->e.poly.nedge < 0 || poly->e.poly.nedge > nrec - r - 2) {
            *npoly = stored;
            TOV_CHECK(0, "nr + nedge + 2 <= nrec", MAT_CONT_ERR_ARG);
        }
        if (!MAT_POLY_GET_ISLAND(poly)) {
            mat_cont_struc *inner = nullptr;
            int st = mat_cont_find_inner_poly(cont, poly, &inner, 1);
            if (st != 0) {
                *npoly = stored;
                return TOV_TRACED(st);
            }
            if (inner != nullptr) {
                *inner_isls = true;
                *npoly = stored;
                return 0;
            }
        }
        if (stored == array_dim) {
            *too_many = true;
            *npoly = stored;
            return 0;
        }
        int st = mat_cont_poly2cont(poly, true, &poly_array[stored]);
        if (st != 0) {
            *npoly = stored;
            return TOV_TRACED(st);
        }
        isls_array[stored] = MAT_POLY_GET_ISLAND(poly) != 0;
        stored++;
    }
    *npoly = stored;
    return 0;
}

namespace {

struct operand_list {
    cont_op *op = nullptr;
    int num = 0, cap = 0;

    ~operand_list()
    {
        for (int k = 0; k < num; k++)
            mat__cont_free(op[k].shape.s.cont);
        if (op != nullptr)
            TOV_FREE(op);
    }
    /* Takes the polygon over (also when it fails: the polygon is freed). */
    int add(mat_cont_struc *poly, int16_t code)
    {
        if (num == cap) {
            long long grow = 2LL * cap;
            grow = grow > 1000000 ? 1000000 : grow;
            grow = grow < 100 ? 100 : grow;
            void *bigger = TOV_REALLOC(op, ((long long)cap + grow) * (long long)sizeof(cont_op));
            if (!TOV_PTR_OK(bigger)) {
                mat__cont_free(poly);
                TOV_CHECK(0, "((unsigned int)(_new_buf) > 1000)", MAT_CONT_ERR_MEM);
            }
            op = (cont_op *)bigger;
            cap = (int)(cap + grow);
        }
        memset(&op[num], 0, sizeof op[num]);
        op[num].shape.type = MAT_SHAPE_CONT;
        op[num].shape.s.cont = poly;
        op[num].op = code;
        num++;
        return 0;
    }
};

bool closes_at(const mat_cont_struc *edge, point s)
{
    long long dx = (long long)edge->e.seg.pe.x - s.x, dy = (long long)edge->e.seg.pe.y - s.y;
    return dx > -100 && dx < 100 && dy > -100 && dy < 100;
}

} // namespace

int mat__cont_create_from_edges(const mat_cont_struc *edges, int n_edges, mat_cont_struc **cont)
{
    TOV_CHECK_PTR(edges, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(cont, MAT_CONT_ERR_ARG);
    TOV_CHECK(n_edges >= 0, "n_edges >= 0", MAT_CONT_ERR_ARG);
    for (int k = 0; k < n_edges; k++) {
        const int t = MAT_REC_TYPE(&edges[k]);
        TOV_CHECK(t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE,
                  "(((((mat_cont_struc *) (edge))->flags.type) == 3) || ((((mat_cont_struc *) (edge))->flags.type) "
                  "== 4))",
                  MAT_CONT_ERR_ARG);
    }
    *cont = nullptr;
    operand_list ops;
    for (int b = 0; b < n_edges;) {
        const point s = edges[b].e.seg.ps;
        int k = b;
        while (k < n_edges - 1 && !closes_at(&edges[k], s))
            k++;
        const int n = k - b + 1;
        mat_cont_struc *poly = nullptr;
        int status = mat__poly_create(n + 2, &poly);
        for (int e = b; e <= k && status == 0; e++) {
            mat_cont_struc rec = edges[e];
            if (e < k)
                rec.e.seg.pe = edges[e + 1].e.seg.ps; /* joined to the next start */
            status = mat__poly_add_edges(&poly, &rec, 1);
        }
        if (status != 0) {
            mat__poly_free(poly);
            TOV_CHECK(0, "status == 0", MAT_CONT_ERR_ARG);
        }
        b = k + 1;
        if (mat__poly_close(poly) != 0 || !mat_cont_is_poly(poly)) {
            mat__poly_free(poly); /* a chain that does not close is dropped */
            continue;
        }
        int16_t code = MAT_COP_OP_UNION;
        if (!MAT_POLY_GET_ISLAND(poly)) {
            status = mat__poly_change_dir(poly);
            if (status != 0) {
                mat__poly_free(poly);
                TOV_CHECK(0, "status == 0", MAT_CONT_ERR_ARG);
            }
            code = MAT_COP_OP_DIFF;
        }
        TOV_TRY(ops.add(poly, code));
    }
    if (ops.num == 0)
        return 0;
    mat_cont_struc *result = nullptr;
    if (ops.num == 1) {
        int status = mat__cont_create(2, &result);
        if (status == 0)
            status = mat__cont_add_phys_poly(ops.op[0].shape.s.cont, &result);
        if (status != 0) {
            mat__cont_free(result);
            TOV_CHECK(0, "status == 0", status == MAT_CONT_ERR_MEM ? MAT_CONT_ERR_MEM : MAT_CONT_ERR_ARG);
        }
    } else {
        TOV_TRY(mat__cop_do(ops.op, ops.num, &result, nullptr));
    }
    *cont = result;
    return 0;
}
