/*
 * mat_plcm_reg.cpp -- point-set registration.
 *
 * Candidate transforms come from a few extreme points of each set: every
 * pairing of a reference extreme with a register extreme under the eight
 * quarter turns and mirrors is scored by how many register extremes then
 * land on reference extremes (at least four, not all on one line).  The
 * full match test runs on the listed transforms, best first, with early
 * exits, against the reference set sorted by x.
 */
#include "mat/plan/mat_plcm.h"

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "mat/path/mat_util.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

int MAT_REG_TOL = 1;

enum {
    REG_GROW_MIN = 100,
    REG_GROW_MAX = 1000000,
    REG_DEPTH_FIRST = 8,
    REG_DEPTH_SECOND = 16,
    REG_DIRECTIONS = 8
};

typedef struct reg_entry {
    trans tr;
    double quality;
} reg_entry;

typedef struct reg_list {
    reg_entry *items;
    int num;
    int n_alloc;
} reg_list;

/* Whether p lies within tol of a point of pts[0..num).  A sorted set (by x,
 * then y) is bisected on x alone for the run within tol of p.x, which is
 * then scanned on y: points close in x need not be in y order. */
static bool reg_member(const point *p, const point *pts, int num, bool sorted, int tol)
{
    if (num <= 0)
        return false;
    if (!sorted) {
        for (int i = 0; i < num; i++)
            if (mat__util_pntcmp_tol(p, &pts[i], tol) == 0)
                return true;
        return false;
    }
    int64_t lo_x = (int64_t)p->x - tol, hi_x = (int64_t)p->x + tol;
    int lo = 0, hi = num;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if ((int64_t)pts[mid].x < lo_x)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = lo; i < num && (int64_t)pts[i].x <= hi_x; i++) {
        int64_t dy = (int64_t)pts[i].y - p->y;
        if (dy <= tol && -dy <= tol)
            return true;
    }
    return false;
}

/* The match test of one transform (null: the identity) against the sorted
 * reference points. */
static bool reg_match(const plcm_reg_set *ref, const plcm_reg_set *reg, int correlation,
                      int tol, const trans *tr)
{
    int64_t n = std::min(ref->set.num_p, reg->set.num_p);
    int64_t need = std::min<int64_t>(n, 1 + n * correlation / 100);
    int64_t count = 0;
    int num = reg->set.num_p;
    for (int i = 0; i < num; i++) {
        if (count >= need)
            break;
        if (count + (num - i) < need)
            break;
        point p = reg->set.p[i];
        if (tr != nullptr)
            mat__trans_local2world_p(&p, tr);
        if (reg_member(&p, ref->set.p, ref->set.num_p, true, tol))
            count++;
    }
    return count >= need;
}

/* Whether q lies further than best in direction d (first key, then the
 * second key on exact ties of the first). */
static bool reg_further(int d, const point *q, const point *best)
{
    switch (d) {
    case 0: /* lowest y, then lowest x */
        return q->y < best->y || (q->y == best->y && q->x < best->x);
    case 1: /* lowest y, then highest x */
        return q->y < best->y || (q->y == best->y && q->x > best->x);
    case 2: /* highest y, then lowest x */
        return q->y > best->y || (q->y == best->y && q->x < best->x);
    case 3: /* highest y, then highest x */
        return q->y > best->y || (q->y == best->y && q->x > best->x);
    case 4: /* lowest x, then highest y */
        return q->x < best->x || (q->x == best->x && q->y > best->y);
    case 5: /* lowest x, then lowest y */
        return q->x < best->x || (q->x == best->x && q->y < best->y);
    case 6: /* highest x, then highest y */
        return q->x > best->x || (q->x == best->x && q->y > best->y);
    default: /* highest x, then lowest y */
        return q->x > best->x || (q->x == best->x && q->y < best->y);
    }
}

/* Up to `depth` extreme points of a set into *ext (allocated here, owned by
 * the caller), *num_ext their count. */
static int reg_extremes(const plcm_reg_set *s, int depth, int tol, point **ext, int *num_ext)
{
    TOV_ASSERT(depth > 0, MAT_PLCM_ERR_MEM);
    point *e = (point *)TOV_MALLOC(sizeof(point) * (size_t)depth);
    TOV_CHECK(e != nullptr, "e != ((void *)0)", MAT_PLCM_ERR_MEM);
    int ne = 0;
    const point *pts = s->set.p;
    int num = s->set.num_p;
    for (int round = 0; round < num && ne < depth; round++) {
        int first = -1;
        for (int i = 0; i < num; i++)
            if (!reg_member(&pts[i], e, ne, false, tol)) {
                first = i;
                break;
            }
        if (first < 0)
            break;
        point best[REG_DIRECTIONS];
        for (int d = 0; d < REG_DIRECTIONS; d++) {
            best[d] = pts[first];
            for (int i = 0; i < num; i++)
                if (reg_further(d, &pts[i], &best[d]) && !reg_member(&pts[i], e, ne, false, tol))
                    best[d] = pts[i];
        }
        int before = ne;
        for (int d = 0; d < REG_DIRECTIONS && ne < depth; d++) {
            const point *b = &best[d];
            if (b->x == INT_MAX || b->x == -INT_MAX || b->y == INT_MAX || b->y == -INT_MAX)
                continue;
            if (!reg_member(b, e, ne, false, tol))
                e[ne++] = *b;
        }
        /* A round that adds nothing leaves the next one exactly alike. */
        if (ne == before)
            break;
    }
    *ext = e;
    *num_ext = ne;
    return 0;
}

static bool reg_same_trans(const trans *a, const trans *b, int tol)
{
    if (a->angle != b->angle || (a->mirror != 0) != (b->mirror != 0))
        return false;
    point pa = {1000000, 2000000}, pb = pa;
    mat__trans_local2world_p(&pa, a);
    mat__trans_local2world_p(&pb, b);
    return mat__util_pntcmp_tol(&pa, &pb, tol) == 0;
}

/* Inserts tr after every entry of equal or higher quality, unless an equal
 * transform is listed already. */
static int reg_list_add(reg_list *list, const trans *tr, double quality, int tol)
{
    for (int i = 0; i < list->num; i++)
        if (reg_same_trans(&list->items[i].tr, tr, tol))
            return 0;
    if (list->num >= list->n_alloc) {
        int64_t grow = std::clamp<int64_t>(2 * (int64_t)list->n_alloc, REG_GROW_MIN, REG_GROW_MAX);
        int64_t n_alloc = list->n_alloc + grow;
        TOV_CHECK(n_alloc <= INT_MAX / (int64_t)sizeof(reg_entry), "list->n_alloc < INT_MAX",
                  MAT_PLCM_ERR_MEM);
        reg_entry *items =
            (reg_entry *)TOV_REALLOC(list->items, sizeof(reg_entry) * (size_t)n_alloc);
        TOV_CHECK(items != nullptr, "list->items != ((void *)0)", MAT_PLCM_ERR_MEM);
        list->items = items;
        list->n_alloc = (int)n_alloc;
    }
    int at = list->num;
    while (at > 0 && list->items[at - 1].quality < quality)
        at--;
    memmove(&list->items[at + 1], &list->items[at], sizeof(reg_entry) * (size_t)(list->num - at));
    list->items[at].tr = *tr;
    list->items[at].quality = quality;
    list->num++;
    return 0;
}

/* Whether the matched extremes k[0..nk) span more than a line: a second
 * point apart from the first and a third off the line through both. */
static int reg_not_collinear(const point *k, int nk, int tol, bool *spread)
{
    *spread = false;
    int i = 1;
    while (i < nk && mat__util_pntcmp_tol(&k[i], &k[0], tol) == 0)
        i++;
    if (i >= nk)
        return 0;
    double lx = (double)k[i].x - k[0].x, ly = (double)k[i].y - k[0].y;
    double len = lx * lx + ly * ly;
    TOV_CHECK(len >= (double)tol * tol + 1, "len >= MAT_REG_TOL*MAT_REG_TOL+1",
              MAT_PLCM_ERR_CHECK);
    double norm = sqrt(len);
    for (int j = i + 1; j < nk; j++) {
        double dist = (lx * ((double)k[j].y - k[0].y) - ly * ((double)k[j].x - k[0].x)) / norm;
        if (fabs(dist) > tol) {
            *spread = true;
            return 0;
        }
    }
    return 0;
}

/* The candidate transforms at one depth of extreme points. */
static int reg_candidates(const plcm_reg_set *ref, const plcm_reg_set *reg, int depth, int tol,
                          reg_list *list)
{
    point *r = nullptr, *g = nullptr, *k = nullptr;
    int nr = 0, ng = 0;
    int st = reg_extremes(ref, depth, tol, &r, &nr);
    if (st == 0)
        st = reg_extremes(reg, depth, tol, &g, &ng);
    if (st == 0 && ng > 0) {
        k = (point *)TOV_MALLOC(sizeof(point) * (size_t)ng);
        if (k == nullptr) {
            tov__log_assert("k != ((void *)0)", __FILE__, __LINE__);
            st = MAT_PLCM_ERR_MEM;
        }
    }
    for (int ir = 0; st == 0 && ir < nr; ir++) {
        for (int ig = 0; st == 0 && ig < ng; ig++) {
            int64_t dx = (int64_t)g[ig].x - r[ir].x, dy = (int64_t)g[ig].y - r[ir].y;
            if (!(dx < INT_MAX && -dx < INT_MAX && dy < INT_MAX && -dy < INT_MAX)) {
                tov__log_assert("abs(dx) < 2147483647 && abs(dy) < 2147483647", __FILE__,
                                __LINE__);
                st = MAT_PLCM_ERR_CHECK;
                break;
            }
            for (int q = 0; st == 0 && q < 8; q++) {
                trans tr;
                memset(&tr, 0, sizeof tr);
                tr.org_x = g[ig].x;
                tr.org_y = g[ig].y;
                tr.off_x = r[ir].x;
                tr.off_y = r[ir].y;
                tr.mirror = q > 3;
                mat__trans_set_angle2(&tr, 90.0 * q, 0);
                int nk = 0;
                for (int j = 0; j < ng; j++) {
                    point p = g[j];
                    mat__trans_local2world_p(&p, &tr);
                    if (reg_member(&p, r, nr, false, tol))
                        k[nk++] = g[j];
                }
                if (nk < 4)
                    continue;
                bool spread = false;
                st = reg_not_collinear(k, nk, tol, &spread);
                if (st == 0 && spread)
                    st = reg_list_add(list, &tr, (double)nk / nr, tol);
            }
        }
    }
    TOV_FREE_SOME(r);
    TOV_FREE_SOME(g);
    TOV_FREE_SOME(k);
    return TOV_TRACED(st);
}

static bool reg_point_less(const point &a, const point &b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

int mat__plcm_reg(plcm_reg_set *reference_set, plcm_reg_set *register_set, int correlation,
                  int tolerance, trans *trans_p, char *match_p)
{
    TOV_CHECK_PTR(trans_p, MAT_PLCM_ERR_REG_ARG);
    TOV_CHECK_PTR(match_p, MAT_PLCM_ERR_REG_ARG);
    TOV_CHECK_PTR(reference_set, MAT_PLCM_ERR_REG_ARG);
    TOV_CHECK_PTR(register_set, MAT_PLCM_ERR_REG_ARG);
    *match_p = 0;
    TOV_CHECK((0 <= correlation) && (correlation <= 100),
              "(((0) <= (correlation)) && ((correlation) <= (100)))", MAT_PLCM_ERR_REG_ARG);
    TOV_ASSERT(tolerance >= 0, MAT_PLCM_ERR_REG_ARG);
    if (reference_set->set.num_p < 1 || register_set->set.num_p < 1)
        return 0;
    TOV_CHECK_PTR(reference_set->set.p, MAT_PLCM_ERR_REG_ARG);
    TOV_CHECK_PTR(register_set->set.p, MAT_PLCM_ERR_REG_ARG);

    __atomic_store_n(&MAT_REG_TOL, tolerance, __ATOMIC_RELAXED);
    /* never negative from here on, so the point comparison answers a bit
     * mask and never its refusal */
    const int tol = tolerance;
    if (reference_set->sorted == 0)
        std::sort(reference_set->set.p, reference_set->set.p + reference_set->set.num_p,
                  reg_point_less);

    if (reg_match(reference_set, register_set, correlation, tol, nullptr)) {
        memset(trans_p, 0, sizeof *trans_p);
        *match_p = 1;
        return 0;
    }

    reg_list list = {nullptr, 0, 0};
    int st = reg_candidates(reference_set, register_set, REG_DEPTH_FIRST, tol, &list);
    if (st == 0 && list.num == 0)
        st = reg_candidates(reference_set, register_set, REG_DEPTH_SECOND, tol, &list);
    if (st != 0) {
        TOV_FREE_SOME(list.items);
        return TOV_TRACED(st);
    }
    trans last;
    memset(&last, 0, sizeof last);
    bool match = false;
    for (int i = 0; i < list.num && !match; i++) {
        last = list.items[i].tr;
        match = reg_match(reference_set, register_set, correlation, tol, &last);
        if (list.items[i].quality < 1e-6)
            break;
    }
    TOV_FREE_SOME(list.items);
    *trans_p = last;
    *match_p = match ? 1 : 0;
    return 0;
}

int mat__plcm_reg_free(plcm_reg_set *set)
{
    TOV_CHECK_PTR(set, MAT_PLCM_ERR_REG_ARG);
    if (TOV_PTR_OK(set->set.p))
        TOV_FREE(set->set.p);
    set->set.p = nullptr;
    set->set.num_p = 0;
    set->sorted = 0;
    return 0;
}
