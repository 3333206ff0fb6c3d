/*
 * mat_tsp_ends.cpp -- drill-path ordering: fixed start and end points.
 *
 * The closed tour is opened into a path from the hole nearest the start
 * point (the entry) to the hole nearest the end point (the exit).  Holes
 * that the host marked with codes of 4000000 and above leave the path;
 * the remaining pieces of the tour are chained greedily, each entered at
 * its nearer end, the exit's piece last.  Crossings are removed once more.
 */
#include <math.h>
#include <string.h>

#include "mat/plan/mat_tsp_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

static inline int tsp_marked(const tsp_points *p) { return p->set >= MAT_TSP_SET_MARKED; }

/* Rounded Euclidean distance, in 64 bits. */
static inline long long tsp_round_dist(point a, point b)
{
    double dx = (double)((long long)b.x - a.x), dy = (double)((long long)b.y - a.y);
    return (long long)(sqrt(dx * dx + dy * dy) + 0.5);
}

int mat_tsp_run_end(const rout *T, int from, const tsp_points *points, int num, int exit_pos, int *last)
{
    TOV_CHECK_PTR(T, MAT_TSP_ERR);
    TOV_CHECK_PTR(last, MAT_TSP_ERR);
    TOV_ASSERT(from >= 0 && from < T->num, MAT_TSP_ERR);
    int id = T->rout[from];
    TOV_ASSERT(id >=0 && id < num, MAT_TSP_ERR);
    const int high = tsp_marked(&points[id]);
    int i = from;
    for (; i < T->num; i++) {
        id = T->rout[i];
        TOV_ASSERT(id >=0 && id < num, MAT_TSP_ERR);
        if (!high && i != from && i == exit_pos)
            break;
        if (tsp_marked(&points[id]) != high)
            break;
    }
    *last = i - 1;
    return 0;
}

int mat_tsp_closest_inter(chain *c, int first_unchecked, const rout *T, const tsp_points *points, int num,
                          int entry, int exit, int *closest_id, int *dir)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    TOV_CHECK_PTR(closest_id, MAT_TSP_ERR);
    TOV_CHECK_PTR(dir, MAT_TSP_ERR);
    TOV_ASSERT(first_unchecked>0, MAT_TSP_ERR);
    TOV_CHECK(first_unchecked < c->n_int, "first_unchecked<chain->n_int", MAT_TSP_ERR);
    const tsp_inter *prev = &c->inters[first_unchecked - 1];
    int rout_id = prev->dir == MAT_TSP_FORWARD ? prev->end : prev->start;
    TOV_ASSERT(rout_id >= 0 && rout_id < T->num, MAT_TSP_ERR);
    int id = T->rout[rout_id];
    TOV_ASSERT(id >= 0 && id < num, MAT_TSP_ERR);
    const point tail = points[id].p;
    const int last_slot = first_unchecked == c->n_int - 1;

    long long best = 0;
    *closest_id = -1;
    *dir = MAT_TSP_FORWARD;
    for (int s = first_unchecked; s < c->n_int; s++) {
        const tsp_inter *I = &c->inters[s];
        /* The exit's piece ends the path: it waits until it is the last. */
        if (!last_slot && T->rout[I->start] == exit)
            continue;
        const int ends[2] = {I->end, I->start};
        for (int k = 0; k < 2; k++) {
            rout_id = ends[k];
            TOV_ASSERT(rout_id >= 0 && rout_id < T->num, MAT_TSP_ERR);
            id = T->rout[rout_id];
            TOV_ASSERT(id >= 0 && id < num, MAT_TSP_ERR);
            /* The entry and the exit are never entered from elsewhere
             * (another hole at the same place may be). */
            if (id == entry || id == exit)
                continue;
            long long d = tsp_round_dist(tail, points[id].p);
            if (*closest_id < 0 || d < best) {
                best = d;
                *closest_id = s;
                *dir = k == 0 ? 1 : MAT_TSP_FORWARD;
            }
        }
    }
    if (*closest_id < 0 && last_slot && c->inters[first_unchecked].len == 1) {
        *closest_id = first_unchecked;
        *dir = c->inters[first_unchecked].dir;
    }
    return 0;
}

/* Frees the path construction's storage on every exit. */
struct tsp_path_work {
    rout T, path;
    chain c;
    tsp_path_work()
    {
        mat_tsp_rout_init(&T);
        mat_tsp_rout_init(&path);
        memset(&c, 0, sizeof c);
    }
    ~tsp_path_work()
    {
        mat_tsp_rout_free(&T);
        mat_tsp_rout_free(&path);
        mat_tsp_chain_free(&c);
    }
};

int mat_tsp_path_between(const rout *r, tsp_points **points_p, int *num_p, int entry_id, int exit_id,
                         rout *new_rout)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_CHECK_PTR(points_p, MAT_TSP_ERR);
    TOV_CHECK_PTR(num_p, MAT_TSP_ERR);
    TOV_CHECK_PTR(new_rout, MAT_TSP_ERR);
    tsp_points *points = *points_p;
    const int num = *num_p;
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_ASSERT(entry_id >= 0 && entry_id < num, MAT_TSP_ERR);
    TOV_ASSERT(exit_id >= 0 && exit_id < num, MAT_TSP_ERR);

    tsp_path_work w;
    int start = points[entry_id].index;
    TOV_ASSERT(start >= 0 && start < r->num, MAT_TSP_ERR);
    TOV_TRY(mat_tsp_rout_rotate(r, start, &w.T));
    const rout tmp_rout = w.T;
    TOV_ASSERT(tmp_rout.rout[0] >= 0 && tmp_rout.rout[0] < num, MAT_TSP_ERR);
    {
        point e = points[entry_id].p, f = points[tmp_rout.rout[0]].p;
        long long dx = (long long)e.x - f.x, dy = (long long)e.y - f.y;
        TOV_CHECK(dx <= 10 && dx >= -10 && dy < 10 && dy > -10, "entry point at tmp_rout.rout[0]", MAT_TSP_ERR);
    }
    if (exit_id == entry_id) {
        /* The entry's predecessor among the holes that stay. */
        for (int k = w.T.num - 1; k > 0; k--) {
            if (!tsp_marked(&points[w.T.rout[k]])) {
                exit_id = w.T.rout[k];
                break;
            }
        }
    }
    TOV_TRY(mat_tsp_set_index(points, num, &w.T, 0, w.T.num - 1));
    const int exit_pos = points[exit_id].index;

    /* Cut T into runs of one class, the exit beginning its own. */
    w.c.n_int = 0;
    for (int g = 0; g < w.T.num;) {
        int last, id;
        TOV_TRY(mat_tsp_run_end(&w.T, g, points, num, exit_pos, &last));
        TOV_CHECK(last >= g, "last >= from", MAT_TSP_ERR);
        TOV_TRY(mat_tsp_chain_new_inter(&w.c, &id));
        tsp_inter *I = &w.c.inters[id];
        I->start = g;
        I->end = last;
        I->len = last - g + 1;
        I->dir = MAT_TSP_FORWARD;
        g = last + 1;
    }
    w.c.first_pos = 0;
    w.c.last_pos = w.T.num - 1;
    w.c.closed = 1;
    /* Marked runs leave the path. */
    int m = 0;
    for (int s = 0; s < w.c.n_int; s++) {
        if (!tsp_marked(&points[w.T.rout[w.c.inters[s].start]]))
            w.c.inters[m++] = w.c.inters[s];
    }
    w.c.n_int = m;
    TOV_CHECK(m > 0 && w.c.inters[0].start == 0, "closest_id >= 0", MAT_TSP_ERR);
    for (int j = 0; j + 1 < m; j++) {
        int closest_id, dir;
        TOV_TRY(mat_tsp_closest_inter(&w.c, j + 1, &w.T, points, num, entry_id, exit_id, &closest_id, &dir));
        TOV_ASSERT(closest_id >= 0, MAT_TSP_ERR);
        tsp_inter chosen = w.c.inters[closest_id];
        w.c.inters[closest_id] = w.c.inters[j + 1];
        chosen.dir = dir;
        w.c.inters[j + 1] = chosen;
    }
    for (int s = 0; s < m; s++) {
        w.c.inters[s].next = s + 1 < m ? s + 1 : 0;
        w.c.inters[s].prev = s > 0 ? s - 1 : m - 1;
    }
    w.c.head = 0;
    w.c.hint = 0;
    TOV_TRY(mat_tsp_chain_to_rout(&w.path, &w.c, 0, &w.T));

    /* Only the holes on the path stay, in their array order. */
    TOV_TRY(mat_tsp_set_index(points, num, &w.path, 0, w.path.num - 1));
    int c_i = 0;
    for (int i = 0; i < num; i++) {
        if (points[i].index >= 0)
            points[c_i++] = points[i];
    }
    TOV_ASSERT(c_i == w.path.num, MAT_TSP_ERR);
    if (c_i < num) {
        void *shrunk = TOV_REALLOC(points, (long long)c_i * (long long)sizeof(tsp_points));
        if (TOV_PTR_OK(shrunk))
            points = (tsp_points *)shrunk;
        *points_p = points;
        *num_p = c_i;
    }
    TOV_TRY(mat_tsp_rout_from_index(points, c_i, 0, 0, new_rout));
    return 0;
}

int mat_tsp_fix_ends(point start_pnt, point end_pnt, rout *r, tsp_points **points_p, int *num_p)
{
    TOV_CHECK_PTR(num_p, MAT_TSP_ERR);
    TOV_CHECK_PTR(points_p, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    const int num = *num_p;
    TOV_ASSERT(num > 0 && r->num>0 && r->num <= num, MAT_TSP_ERR);
    tsp_points *points = *points_p;
    TOV_CHECK_PTR(points, MAT_TSP_ERR);

    /* Entry and exit among the holes that stay on the path. */
    int sp_id = -1, ep_id = -1;
    long long sp_best = 0, ep_best = 0;
    for (int i = 0; i < num; i++) {
        if (tsp_marked(&points[i]))
            continue;
        long long ds = tsp_round_dist(points[i].p, start_pnt), de = tsp_round_dist(points[i].p, end_pnt);
        if (sp_id < 0 || ds < sp_best) {
            sp_best = ds;
            sp_id = i;
        }
        if (ep_id < 0 || de < ep_best) {
            ep_best = de;
            ep_id = i;
        }
    }
    TOV_ASSERT(ep_id >=0 && sp_id >= 0, MAT_TSP_ERR);
    rout path;
    TOV_TRY(mat_tsp_path_between(r, points_p, num_p, sp_id, ep_id, &path));
    TOV_TRY(mat_tsp_rout_free(r));
    *r = path;
    TOV_TRY(mat_tsp_uncross_pass(*num_p, *points_p, r));
    return 0;
}
