/*
 * mat_tsp_sets.cpp -- drill-path ordering: coincident clusters, evenly
 * spaced runs and the host's groups as sets of holes.
 *
 * Before the tour is built every set is collapsed to one representative
 * (the first of its members in set order); afterwards the representatives
 * are expanded into their members again, runs along their line and groups
 * and clusters in id order.  The three orderings are total: where the rule
 * leaves two holes equal, the id decides, so results do not depend on the
 * sort algorithm.
 */
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "mat/plan/mat_tsp_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* Half-width of a sorting band, largest across-offset inside a line and
 * largest difference of two spacings that still count as equal (5 mil). */
#define TSP_BAND_HALF 50800
/* Width of a sorting band (10 mil). */
#define TSP_BAND 101600

int mat_tsp_band(int v) { return (int)(((long long)v + TSP_BAND_HALF) / TSP_BAND); }

static inline int tsp_cmp_int(long long a, long long b) { return a < b ? -1 : a > b ? 1 : 0; }

/* Codes whose equal members are ordered by their position from the
 * detection (runs) or kept as given (negative codes): index, then id. */
static inline int tsp_set_by_index(int code)
{
    return code < 0 || (code >= MAT_TSP_SET_RUN_Y && code < MAT_TSP_SET_MARKED);
}

int mat_tsp_cmp_set(const tsp_points *a, const tsp_points *b)
{
    int c = tsp_cmp_int(a->set, b->set);
    if (c != 0)
        return c;
    if (tsp_set_by_index(a->set)) {
        c = tsp_cmp_int(a->index, b->index);
        if (c != 0)
            return c;
    }
    return tsp_cmp_int(a->id, b->id);
}

int mat_tsp_cmp_columns(const tsp_points *a, const tsp_points *b)
{
    int c = tsp_cmp_int(mat_tsp_band(a->p.x), mat_tsp_band(b->p.x));
    if (c == 0)
        c = tsp_cmp_int(mat_tsp_band(a->p.y), mat_tsp_band(b->p.y));
    return c != 0 ? c : tsp_cmp_int(a->id, b->id);
}

int mat_tsp_cmp_rows(const tsp_points *a, const tsp_points *b)
{
    int c = tsp_cmp_int(mat_tsp_band(a->p.y), mat_tsp_band(b->p.y));
    if (c == 0)
        c = tsp_cmp_int(mat_tsp_band(a->p.x), mat_tsp_band(b->p.x));
    return c != 0 ? c : tsp_cmp_int(a->id, b->id);
}

/* ---- sorting ------------------------------------------------------------------ */

/* Order-preserving maps of signed values to unsigned ones. */
static inline uint64_t tsp_u32(int v) { return (uint64_t)((uint32_t)v ^ 0x80000000u); }
/* A band lies within +-21138, so 16 bits hold it. */
static inline uint64_t tsp_u16_band(int v) { return (uint64_t)(uint16_t)(mat_tsp_band(v) + 32768); }

/* The primary key of a hole under an ordering (0 set, 1 columns, 2 rows,
 * 3 curve code): keys compare as the ordering does up to its last keys.
 * The set key holds the id (or the index of runs and negative codes); the
 * others leave the id out.  Holes of equal keys are put in order by the
 * ordering itself afterwards, which costs nothing when a stable sort
 * already left them in id order (the usual case: the detection sorts holes
 * that are in id order within every band cell). */
static inline uint64_t tsp_key(const tsp_points *p, int ordering)
{
    switch (ordering) {
    case 0:
        return tsp_u32(p->set) << 32 | tsp_u32(tsp_set_by_index(p->set) ? p->index : p->id);
    case 1:
        return tsp_u16_band(p->p.x) << 16 | tsp_u16_band(p->p.y);
    case 2:
        return tsp_u16_band(p->p.y) << 16 | tsp_u16_band(p->p.x);
    default:
        return (uint64_t)p->code;
    }
}

typedef struct tsp_keyed {
    uint64_t key;
    int pos;
} tsp_keyed;

/* Sort buffers of the current thread, kept for the calls of one
 * optimisation (mat_tsp_sort_scratch_release gives them back). */
struct tsp_sort_scratch {
    tsp_keyed *keys = NULL;   /* 2 x capacity */
    tsp_points *moved = NULL; /* capacity */
    int capacity = 0;
    ~tsp_sort_scratch() { release(); }
    void release()
    {
        if (keys != NULL)
            TOV_FREE(keys);
        if (moved != NULL)
            TOV_FREE(moved);
        keys = NULL;
        moved = NULL;
        capacity = 0;
    }
};
static thread_local tsp_sort_scratch sort_scratch;

void mat_tsp_sort_scratch_release(void) { sort_scratch.release(); }

static int tsp_sort_reserve(int n)
{
    if (n <= sort_scratch.capacity)
        return 0;
    sort_scratch.release();
    sort_scratch.keys = (tsp_keyed *)TOV_MALLOC((long long)n * 2 * (long long)sizeof(tsp_keyed));
    sort_scratch.moved = (tsp_points *)TOV_MALLOC((long long)n * (long long)sizeof(tsp_points));
    if (!TOV_PTR_OK(sort_scratch.keys) || !TOV_PTR_OK(sort_scratch.moved)) {
        sort_scratch.release();
        tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
        return MAT_TSP_ERR;
    }
    sort_scratch.capacity = n;
    return 0;
}

/* Stable least-significant-digit radix sort on 8-bit digits; digits that
 * every key shares are skipped.  The result is in a or in tmp, as told. */
static tsp_keyed *tsp_radix(tsp_keyed *a, tsp_keyed *tmp, int n)
{
    uint64_t varying = 0;
    for (int i = 1; i < n; i++)
        varying |= a[i].key ^ a[0].key;
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xff) == 0)
            continue;
        int count[256] = {0};
        for (int i = 0; i < n; i++)
            count[(a[i].key >> shift) & 0xff]++;
        int start = 0;
        for (int d = 0; d < 256; d++) {
            int c = count[d];
            count[d] = start;
            start += c;
        }
        for (int i = 0; i < n; i++)
            tmp[count[(a[i].key >> shift) & 0xff]++] = a[i];
        tsp_keyed *t = a;
        a = tmp;
        tmp = t;
    }
    return a;
}

static int tsp_cmp_code(const tsp_points *a, const tsp_points *b)
{
    int c = a->code < b->code ? -1 : a->code > b->code ? 1 : 0;
    return c != 0 ? c : tsp_cmp_int(a->id, b->id);
}

static int (*const tsp_orderings[])(const tsp_points *, const tsp_points *) = {
    mat_tsp_cmp_set, mat_tsp_cmp_columns, mat_tsp_cmp_rows, tsp_cmp_code};

int mat_tsp_sort_points(tsp_points *points, int n, int ordering)
{
    TOV_ASSERT(ordering >= 0 && ordering <= 3, MAT_TSP_ERR);
    TOV_ASSERT(n >= 0, MAT_TSP_ERR);
    if (n < 2)
        return 0;
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    int (*cmp)(const tsp_points *, const tsp_points *) = tsp_orderings[ordering];
    auto less = [cmp](const tsp_points &a, const tsp_points &b) { return cmp(&a, &b) < 0; };
    if (n < 64) {
        std::stable_sort(points, points + n, less);
        return 0;
    }

    TOV_TRY(tsp_sort_reserve(n));
    tsp_keyed *keys = sort_scratch.keys;
    bool sorted = true;
    for (int i = 0; i < n; i++) {
        keys[i].key = tsp_key(&points[i], ordering);
        keys[i].pos = i;
        sorted = sorted && (i == 0 || keys[i - 1].key <= keys[i].key);
    }
    tsp_points *moved = points;
    if (!sorted) {
        keys = tsp_radix(keys, keys + n, n);
        moved = sort_scratch.moved;
        for (int i = 0; i < n; i++)
            moved[i] = points[keys[i].pos];
    }
    /* Holes of equal keys, in the ordering's own order. */
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && keys[j].key == keys[i].key)
            j++;
        bool in_order = true;
        for (int k = i + 1; k < j && in_order; k++)
            in_order = cmp(&moved[k - 1], &moved[k]) <= 0;
        if (!in_order)
            std::stable_sort(moved + i, moved + j, less);
        i = j;
    }
    if (moved != points)
        memcpy(points, moved, (size_t)n * sizeof(tsp_points));
    return 0;
}

/* ---- detection -------------------------------------------------------------------- */

static inline long long tsp_abs(long long v) { return v < 0 ? -v : v; }

int mat_tsp_find_sets(int n, tsp_points *points, int along_y, int tol, int *cluster_no)
{
    TOV_ASSERT(n >= 0, MAT_TSP_ERR);
    TOV_CHECK_PTR(cluster_no, MAT_TSP_ERR);
    if (n == 0)
        return 0;
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    /* The free holes first.  Only their order matters to what follows (the
     * collapse sorts every hole by set again), and a stable partition keeps
     * it: the holes of one band cell stay in id order. */
    int f = 0;
    for (int i = 0; i < n; i++)
        f += points[i].set == 0;
    if (f == 0)
        return 0;
    if (f < n) {
        TOV_TRY(tsp_sort_reserve(n));
        tsp_points *moved = sort_scratch.moved;
        int a = 0, b = f;
        for (int i = 0; i < n; i++)
            moved[points[i].set == 0 ? a++ : b++] = points[i];
        memcpy(points, moved, (size_t)n * sizeof(tsp_points));
    }
    TOV_TRY(mat_tsp_sort_points(points, f, along_y ? 1 : 2));

    const int run_base = along_y ? MAT_TSP_SET_RUN_Y : MAT_TSP_SET_RUN_X;
    auto across = [points, along_y](int k) { return (long long)(along_y ? points[k].p.x : points[k].p.y); };
    auto along = [points, along_y](int k) { return (long long)(along_y ? points[k].p.y : points[k].p.x); };
    auto spacing = [&along](int k) { return tsp_abs(along(k) - along(k + 1)); };
    int c = *cluster_no, r = 0;

    for (int k0 = 0; k0 < f;) {
        int b = k0;
        while (b + 1 < f && tsp_abs(across(b + 1) - across(k0)) <= TSP_BAND_HALF)
            b++;
        for (int k = k0; b > k0 && k <= b - 1;) {
            long long d = spacing(k);
            /* The code ranges hold a million clusters and runs each. */
            if (d < tol && c < MAT_TSP_SET_RUN_Y - MAT_TSP_SET_CLUSTER) {
                int last = k;
                for (int m = k; m <= b && tsp_abs((long long)points[m].p.x - points[k].p.x) < tol &&
                                tsp_abs((long long)points[m].p.y - points[k].p.y) < tol;
                     m++) {
                    points[m].set = MAT_TSP_SET_CLUSTER + c;
                    points[m].index = m;
                    last = m;
                }
                k = last + 1;
                c++;
            } else if (d >= tol && k + 3 <= b && tsp_abs(2 * d - tsp_abs(along(k) - along(k + 2))) < TSP_BAND_HALF &&
                       r < MAT_TSP_SET_RUN_Y - MAT_TSP_SET_CLUSTER) {
                const int code = run_base + r;
                points[k].set = code;
                points[k].index = k;
                while (k < b && tsp_abs(spacing(k) - d) <= TSP_BAND_HALF - 1) {
                    k++;
                    points[k].set = code;
                    points[k].index = k;
                }
                /* A run that reaches the end of the line ends the line;
                 * otherwise its last hole may begin the next set. */
                if (k == b)
                    k = b + 1;
                r++;
            } else {
                k++;
            }
        }
        k0 = b + 1;
    }
    *cluster_no = c;
    return 0;
}

/* ---- collapse and expansion ------------------------------------------------------------ */

int mat_tsp_collapse_sets(tsp_points *points, int n, tsp_points **out, int *out_n)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(out, MAT_TSP_ERR);
    TOV_CHECK_PTR(out_n, MAT_TSP_ERR);
    TOV_ASSERT(n > 0, MAT_TSP_ERR);
    TOV_TRY(mat_tsp_sort_points(points, n, 0));
    int count = 0;
    for (int i = 0; i < n; i++)
        count += points[i].set == 0 || i == 0 || points[i].set != points[i - 1].set;
    tsp_points *collapsed = (tsp_points *)TOV_MALLOC((long long)count * (long long)sizeof(tsp_points));
    TOV_CHECK(TOV_PTR_OK(collapsed), "((unsigned int)(_new_buf) > 1000)", MAT_TSP_ERR);
    int o = 0;
    for (int i = 0; i < n; i++) {
        if (points[i].set == 0 || i == 0 || points[i].set != points[i - 1].set) {
            collapsed[o] = points[i];
            collapsed[o].index = o;
            collapsed[o].id = i;
            o++;
        }
    }
    *out = collapsed;
    *out_n = o;
    return 0;
}

static int tsp_in_class(int set_class, int code)
{
    switch (set_class) {
    case MAT_TSP_CLASS_NEGATIVE:
        return code < 0;
    case MAT_TSP_CLASS_FREE:
        return code == 0;
    case MAT_TSP_CLASS_GROUPS:
        return code >= 1 && code <= MAT_TSP_SET_GROUP_MAX;
    case MAT_TSP_CLASS_CLUSTERS:
        return code >= MAT_TSP_SET_CLUSTER && code < MAT_TSP_SET_RUN_Y;
    case MAT_TSP_CLASS_GROUPS_CLUSTERS:
        return code >= 1 && code < MAT_TSP_SET_RUN_Y;
    case MAT_TSP_CLASS_RUNS:
        return code >= MAT_TSP_SET_RUN_Y && code < MAT_TSP_SET_MARKED;
    case MAT_TSP_CLASS_MARKED:
        return code >= MAT_TSP_SET_MARKED;
    case MAT_TSP_CLASS_GROUPS_CLUSTERS_MARKED:
        return (code >= 1 && code < MAT_TSP_SET_RUN_Y) || code >= MAT_TSP_SET_MARKED;
    default:
        return 0;
    }
}

int mat_tsp_expand_sets(int set_class, const rout *r, const tsp_points *cmp_points, int cmp_num,
                        const tsp_points *all_points, int all_num, rout *new_rout_p)
{
    TOV_CHECK_PTR(cmp_points, MAT_TSP_ERR);
    TOV_CHECK(TOV_PTR_OK(r), "((unsigned int)(rout) > 1000)", MAT_TSP_ERR);
    TOV_CHECK_PTR(all_points, MAT_TSP_ERR);
    TOV_CHECK_PTR(new_rout_p, MAT_TSP_ERR);
    TOV_ASSERT(cmp_num >=0 && cmp_num <= all_num, MAT_TSP_ERR);

    long long in_class = 0, sets = 0;
    for (int i = 0; i < all_num; i++) {
        if (!tsp_in_class(set_class, all_points[i].set))
            continue;
        in_class++;
        sets += i == 0 || all_points[i - 1].set != all_points[i].set;
    }
    long long size = (long long)r->num + in_class - sets;
    TOV_CHECK(size <= all_num, "new_rout.num <= all_num", MAT_TSP_ERR);

    rout new_rout = *r;
    TOV_TRY(mat_tsp_rout_init(&new_rout));
    new_rout.length_act = r->length_act;
    new_rout.length_alt = r->length_alt;
    int *entries = (int *)TOV_MALLOC((size > 0 ? size : 1) * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(entries), "((unsigned int)(_new_buf) > 1000)", MAT_TSP_ERR);
    new_rout.rout = entries;
    new_rout.num = (int)size;

    int c_v = 0;
    for (int k = 0; k < r->num; k++) {
        int node = r->rout[k];
        if (!(node >= 0 && node < cmp_num)) {
            tov__log_assert("node >= 0 && node < cmp_num", __FILE__, __LINE__);
            TOV_FREE(entries);
            return MAT_TSP_ERR;
        }
        const tsp_points *q = &cmp_points[node];
        int e = q->id, last = e;
        if (!(e >= 0 && e < all_num)) {
            tov__log_assert("e >= 0 && e < all_num", __FILE__, __LINE__);
            TOV_FREE(entries);
            return MAT_TSP_ERR;
        }
        if (tsp_in_class(set_class, q->set)) {
            while (last + 1 < all_num && all_points[last + 1].set == q->set)
                last++;
        }
        int n_p_in_set = last - e + 1;
        if (!(c_v + n_p_in_set <= size)) {
            tov__log_assert("c_v + n_p_in_set <= size", __FILE__, __LINE__);
            TOV_FREE(entries);
            return MAT_TSP_ERR;
        }
        for (int p = e; p <= last; p++)
            entries[c_v++] = p;
    }
    if (c_v != new_rout.num) {
        tov__log_assert("c_v == new_rout.num", __FILE__, __LINE__);
        TOV_FREE(entries);
        return MAT_TSP_ERR;
    }
    *new_rout_p = new_rout;
    return 0;
}
