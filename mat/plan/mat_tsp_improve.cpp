/*
 * mat_tsp_improve.cpp -- drill-path ordering: tour improvement by
 * sequences of edge exchanges, and the finishing passes.
 *
 * From a start point t1 a trial removes the tour edge (t1, t2), adds a
 * shorter edge from the path's head to a candidate, removes the edge that
 * this forces out, and so on, closing the tour after every step and keeping
 * the best closed result.  Candidates are the holes next to the head in the
 * curve order, their number taken from a fixed schedule that changes from
 * pass to pass.  Trials run on the interval chain; the route is rewritten
 * only when a move is accepted.
 */
#include <string.h>

#include "mat/plan/mat_tsp_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* Candidates on each side, by schedule entry. */
static const int tsp_schedule[15] = {60, 6, 12, 24, 32, 50, 60, 20, 100, 30, 150, 30, 200, 30, 300};

/* Best value of a candidate before any is chosen, and of a closed
 * exchange before any is found. */
#define TSP_NONE (-2147483647.0)

/* The working chain of the trials, kept for the life of the thread. */
struct tsp_chain_keeper {
    chain c;
    tsp_chain_keeper() { memset(&c, 0, sizeof c); }
    ~tsp_chain_keeper() { mat_tsp_chain_free(&c); }
};
static thread_local tsp_chain_keeper work_chain;

chain *mat_tsp_work_chain(void) { return &work_chain.c; }

thread_local int mat_tsp_last_pass_moves = 0;

/* The state of one trial from t1. */
typedef struct tsp_trial {
    const rout *base;
    tsp_points *points;
    int n;
    chain *work;
} tsp_trial;

static inline point tsp_at(const tsp_trial *t, int pos) { return t->points[t->base->rout[pos]].p; }
static inline double tsp_d(const tsp_trial *t, int pa, int pb) { return mat_tsp_dist(tsp_at(t, pa), tsp_at(t, pb)); }

static inline int tsp_first_of(const tsp_inter *I) { return I->dir == MAT_TSP_FORWARD ? I->start : I->end; }
static inline int tsp_last_of(const tsp_inter *I) { return I->dir == MAT_TSP_FORWARD ? I->end : I->start; }

/* Evaluation of candidate c (array position) at tour position p from the
 * head `from` with budget x; updates the best value and choice. */
static int tsp_eval_candidate(const tsp_trial *t, int from, point head, int c, int p, double x, double *best,
                              int *chosen, double *chosen_d)
{
    const point cp = t->points[c].p;
    /* Most candidates lie beyond the budget: the squared distance tells so
     * without a square root (with a margin far above the rounding error,
     * so the decision is the same as on the distance itself). */
    if (mat_tsp_metric_euclid) {
        double dx = (double)((long long)cp.x - head.x), dy = (double)((long long)cp.y - head.y);
        if (dx * dx + dy * dy > x * x * (1.0 + 1e-12))
            return 0;
    }
    double d = mat_tsp_dist(head, cp);
    if (!(d < x))
        return 0;
    chain *ch = t->work;
    int id;
    TOV_TRY(mat_tsp_chain_find(p, ch, ch->hint, &id));
    const tsp_inter *I = &ch->inters[id];
    /* The edge before p lies between two intervals: not to be broken. */
    if (p == tsp_first_of(I))
        return 0;
    /* p is the path's tail t1. */
    if (p == tsp_last_of(I) && tsp_first_of(&ch->inters[I->next]) == from)
        return 0;
    int q = I->dir == MAT_TSP_FORWARD ? p - 1 : p + 1;
    double o = mat_tsp_dist(tsp_at(t, q), cp);
    if (o - d > *best) {
        *best = o - d;
        *chosen = p;
        *chosen_d = d;
    }
    return 0;
}

int mat_tsp_eval_candidate(const rout *base, tsp_points *points, int n, chain *ch, int from, int c, double x,
                           double *best, int *chosen)
{
    TOV_CHECK_PTR(base, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(ch, MAT_TSP_ERR);
    TOV_CHECK_PTR(best, MAT_TSP_ERR);
    TOV_CHECK_PTR(chosen, MAT_TSP_ERR);
    TOV_CHECK(c >= 0 && c < n, "num > id", MAT_TSP_ERR);
    tsp_trial t = {base, points, n, ch};
    double d;
    return tsp_eval_candidate(&t, from, tsp_at(&t, from), c, points[c].index, x, best, chosen, &d);
}

static int tsp_next_step(const tsp_trial *t, int from, double *value, int *next)
{
    const double x = *value;
    const int n = t->n;
    const int a = t->base->rout[from];
    int k = tsp_schedule[mat_tsp_schedule_entry];
    if (k > n / 2 + 1)
        k = n / 2 + 1;
    const point head = t->points[a].p;
    double best = TSP_NONE, chosen_d = 0;
    int chosen = -1;
    for (int j = 0; j < k; j++) {
        int up = a + 1 + j, down = a - 1 - j;
        up = up >= n ? up % n : up;
        down = down < 0 ? ((down % n) + n) % n : down;
        const int cands[2] = {up, down};
        for (int s = 0; s < 2; s++) {
            int c = cands[s];
            int p = t->points[c].index;
            if (p - from <= 1 && from - p <= 1)
                continue;
            TOV_TRY(tsp_eval_candidate(t, from, head, c, p, x, &best, &chosen, &chosen_d));
        }
    }
    if (chosen < 0) {
        *value = -1;
        return 0;
    }
    *value = x - chosen_d;
    *next = chosen;
    return 0;
}

int mat_tsp_next_step(const rout *base, tsp_points *points, int from, chain *ch, int n, double *value, int *next)
{
    TOV_CHECK_PTR(base, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(ch, MAT_TSP_ERR);
    TOV_CHECK_PTR(value, MAT_TSP_ERR);
    TOV_CHECK_PTR(next, MAT_TSP_ERR);
    TOV_CHECK(n > 0 && from >= 0 && from < base->num, "num > 0 && start < rout->num", MAT_TSP_ERR);
    tsp_trial t = {base, points, n, ch};
    return tsp_next_step(&t, from, value, next);
}

/* What the first steps hand back. */
typedef struct tsp_first {
    int moved;          /* 1 when the exchange was linked */
    double gain;        /* running gain G, -1 without a continuation */
    double gain_2opt;   /* the closed 2-opt gain */
    int t3, t4, t5;     /* t5 -1 when none */
    int head;           /* the path's head */
} tsp_first;

static int mat_tsp_first_step(const tsp_trial *t, int t1, tsp_first *out)
{
    memset(out, 0, sizeof *out);
    out->gain = -1;
    out->t5 = -1;
    chain *ch = t->work;
    TOV_TRY(mat_tsp_chain_init(ch, t->base));
    int ok, t2;
    TOV_TRY(mat_tsp_chain_split(ch, t1, 0, &ok, &t2));
    if (!ok)
        return 0;
    double g1 = tsp_d(t, t1, t2);
    double x = 10.0 * g1;
    if (x > MAT_TSP_SENTINEL)
        x = MAT_TSP_SENTINEL;
    int t3;
    TOV_TRY(tsp_next_step(t, t2, &x, &t3));
    if (x < 0)
        return 0;
    double g1_net = g1 - tsp_d(t, t2, t3);
    int t4;
    TOV_TRY(mat_tsp_chain_split(ch, t3, 1, &ok, &t4));
    if (!ok)
        return 0;
    double g34 = tsp_d(t, t3, t4);
    out->gain_2opt = g1_net + g34 - tsp_d(t, t4, t1);
    TOV_TRY(mat_tsp_chain_link(ch, t4, t3, t2, t1, 1));
    out->moved = 1;
    out->t3 = t3;
    out->t4 = t4;
    out->head = t4;
    double v = g34;
    int t5 = -1;
    TOV_TRY(tsp_next_step(t, t4, &v, &t5));
    if (v >= 0) {
        out->gain = g1_net + v;
        out->t5 = t5;
        return 0;
    }
    v = g1_net + g34;
    TOV_TRY(tsp_next_step(t, t4, &v, &t5));
    if (v >= 0) {
        out->gain = v;
        out->t5 = t5;
    }
    return 0;
}

static int mat_tsp_first_step_alt(const tsp_trial *t, int t1, tsp_first *out)
{
    memset(out, 0, sizeof *out);
    out->gain = -1;
    out->t5 = -1;
    chain *ch = t->work;
    TOV_TRY(mat_tsp_chain_init(ch, t->base));
    int ok, t2;
    TOV_TRY(mat_tsp_chain_split(ch, t1, 0, &ok, &t2));
    if (!ok)
        return 0;
    double g1 = tsp_d(t, t1, t2);
    double x = g1;
    int t3;
    TOV_TRY(tsp_next_step(t, t2, &x, &t3));
    if (x < 0)
        return 0;
    int t4;
    TOV_TRY(mat_tsp_chain_split(ch, t3, 0, &ok, &t4));
    if (!ok)
        return 0;
    double g23 = tsp_d(t, t2, t3), g34 = tsp_d(t, t3, t4);
    if (!(g1 + g34 - tsp_d(t, t4, t1) - g23 > 0))
        return 0;
    TOV_TRY(mat_tsp_chain_link(ch, t3, t4, t2, t1, 0));
    ch->closed = 0;
    double v = g34;
    int t5;
    TOV_TRY(tsp_next_step(t, t4, &v, &t5));
    if (v < 0)
        return 0;
    out->moved = 1;
    out->gain = g1 - g23 + v;
    out->t3 = t3;
    out->t4 = t4;
    out->t5 = t5;
    out->head = t4;
    return 0;
}

int mat_tsp_best_chain(int t1, const rout *base, tsp_points *points, int n, chain *best_chain, int *k_p,
                       double *gain_p)
{
    TOV_CHECK_PTR(best_chain, MAT_TSP_ERR);
    TOV_CHECK_PTR(k_p, MAT_TSP_ERR);
    TOV_CHECK(TOV_PTR_OK(gain_p), "((unsigned int)(current_gain_p) > 1000)", MAT_TSP_ERR);
    TOV_CHECK(t1 >= 0 && base->num > t1, "rout->num > start", MAT_TSP_ERR);
    *k_p = 0;
    *gain_p = 0;
    tsp_trial t = {base, points, n, mat_tsp_work_chain()};
    chain *ch = t.work;

    double best = TSP_NONE;
    int best_depth = -1;
    tsp_first first;
    TOV_TRY(mat_tsp_first_step(&t, t1, &first));
    if (!first.moved)
        return 0;
    if (first.gain_2opt >= 0) {
        best = first.gain_2opt;
        best_depth = 2;
        TOV_TRY(mat_tsp_chain_copy(ch, best_chain));
    }
    int alt_mode = 0, alt_t3 = -1, alt_t4 = -1;
    double g = first.gain;
    int q = first.t5, head = first.head;
    if (first.gain_2opt <= 0 && first.gain_2opt > first.gain) {
        tsp_first alt;
        TOV_TRY(mat_tsp_first_step_alt(&t, t1, &alt));
        if (!alt.moved)
            return 0;
        alt_mode = 1;
        alt_t3 = alt.t3;
        alt_t4 = alt.t4;
        g = alt.gain > -1 ? alt.gain : -1;
        q = alt.t5;
        head = alt.head;
    }

    int k = 2;
    if (g >= 0) {
        while (g > best) {
            int ok, t_even;
            TOV_TRY(mat_tsp_chain_split(ch, q, 1, &ok, &t_even));
            TOV_CHECK(ok, "ok != ok", MAT_TSP_ERR);
            k++;
            double r = tsp_d(&t, q, t_even);
            TOV_TRY(mat_tsp_chain_link(ch, t_even, q, head, t1, 1));
            head = t_even;
            if (alt_mode) {
                int joined;
                TOV_TRY(mat_tsp_chain_reaches(ch, alt_t3, alt_t4, &joined));
                if (joined) {
                    ch->closed = 1;
                    alt_mode = 0;
                }
            }
            double u = g + r - tsp_d(&t, t1, t_even);
            if (u > 0 && u >= best && ch->closed) {
                best = u;
                best_depth = k;
                TOV_TRY(mat_tsp_chain_copy(ch, best_chain));
            }
            double v = r;
            int next;
            TOV_TRY(tsp_next_step(&t, head, &v, &next));
            if (v < 0)
                break;
            g += v;
            q = next;
        }
    }
    if (!alt_mode && best > 0) {
        *k_p = best_depth;
        *gain_p = best;
    }
    return 0;
}

/* Mode 1: any improving move from point j, applied at once. */
static int tsp_try_move(int j, rout *base, tsp_points *points, int n, chain *best_chain, rout *help)
{
    int start_id = points[j].index;
    TOV_ASSERT(start_id <base->num, MAT_TSP_ERR);
    int k;
    double gain;
    TOV_TRY(mat_tsp_best_chain(start_id, base, points, n, best_chain, &k, &gain));
    if (k >= 2 && best_chain->closed) {
        TOV_ASSERT(gain > 0, MAT_TSP_ERR);
        TOV_TRY(mat_tsp_chain_apply(best_chain, points, n, help, base));
        mat_tsp_last_pass_moves++;
    }
    return 0;
}

/* Mode 0: only moves that keep the route's two end points at its ends. */
static int tsp_try_move_fixed(int i, rout *base, tsp_points *points, int n, chain *best_chain, rout *help)
{
    int start_id = points[i].index;
    if (!(start_id < base->num - 1))
        return 0;
    int k;
    double gain;
    TOV_TRY(mat_tsp_best_chain(start_id, base, points, n, best_chain, &k, &gain));
    if (!(k >= 2 && best_chain->closed && gain > 0))
        return 0;
    const int F = base->rout[0], L = base->rout[base->num - 1];
    rout moved;
    TOV_TRY(mat_tsp_chain_to_rout(&moved, best_chain, 0, base));
    int f = moved.rout[0], l = moved.rout[moved.num - 1];
    if (moved.num != base->num || !((f == F && l == L) || (f == L && l == F))) {
        mat_tsp_rout_free(&moved);
        return 0;
    }
    moved.length_act = base->length_act;
    moved.length_alt = base->length_alt;
    int st = mat_tsp_set_index(points, n, &moved, 0, moved.num - 1);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        mat_tsp_rout_free(&moved);
        return st;
    }
    memcpy(base->rout, moved.rout, (size_t)moved.num * sizeof(int));
    memcpy(help->rout, moved.rout, (size_t)moved.num * sizeof(int));
    mat_tsp_rout_free(&moved);
    mat_tsp_last_pass_moves++;
    return 0;
}

/* Releases the pass's routes and best chain on every exit. */
struct tsp_pass_work {
    rout base, help;
    chain best;
    tsp_pass_work()
    {
        mat_tsp_rout_init(&base);
        mat_tsp_rout_init(&help);
        memset(&best, 0, sizeof best);
    }
    ~tsp_pass_work()
    {
        mat_tsp_rout_free(&base);
        mat_tsp_rout_free(&help);
        mat_tsp_chain_free(&best);
    }
};

int mat_tsp_improve_pass(int pass, tsp_points *points, int n, int mode, rout *r)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_ASSERT(n > 0, MAT_TSP_ERR);
    mat_tsp_schedule_entry = pass < 0 ? 0 : pass > 14 ? 14 : pass;
    tsp_pass_work w;
    TOV_TRY(mat_tsp_rout_from_index(points, n, 0, mat_tsp_reverse_toggle, &w.base));
    TOV_TRY(mat_tsp_rout_copy(&w.base, &w.help));
    mat_tsp_last_pass_moves = 0;
    for (int j = 0; j < n; j++) {
        if (mode == 1)
            TOV_TRY(tsp_try_move(j, &w.base, points, n, &w.best, &w.help));
        else
            TOV_TRY(tsp_try_move_fixed(j, &w.base, points, n, &w.best, &w.help));
    }
    TOV_TRY(mat_tsp_rout_length(&w.base, points, n));
    *r = w.base;
    mat_tsp_rout_init(&w.base);
    return 0;
}

/* ---- finishing passes ---------------------------------------------------------- */

int mat_tsp_swap_pass(const rout *r, tsp_points *points, rout *out)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(out, MAT_TSP_ERR);
    TOV_TRY(mat_tsp_rout_copy(r, out));
    int *e = out->rout;
    for (int s = 0; out->num > 4 && s <= out->num - 5; s++) {
        point p0 = points[e[s]].p, p1 = points[e[s + 1]].p, p2 = points[e[s + 2]].p, p3 = points[e[s + 3]].p;
        if (mat_tsp_dist(p0, p1) + mat_tsp_dist(p2, p3) > mat_tsp_dist(p0, p2) + mat_tsp_dist(p1, p3)) {
            int tmp = e[s + 1];
            e[s + 1] = e[s + 2];
            e[s + 2] = tmp;
        }
    }
    return 0;
}

int mat_tsp_final_passes(const rout *r, tsp_points *points, int n, int fixed, rout *out)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(out, MAT_TSP_ERR);
    TOV_ASSERT(r->num > 0 && r->num <= n, MAT_TSP_ERR);
    TOV_TRY(mat_tsp_set_index(points, n, r, 0, r->num - 1));

    rout current, swapped;
    TOV_TRY(mat_tsp_rout_copy(r, &current));
    mat_tsp_rout_init(&swapped);
    int status = 0;
    const int num = r->num;
    if (num < 1200) {
        int passes = num >= 500 ? 2 : num >= 250 ? 5 : num >= 150 ? 10 : 15;
        mat_tsp_reverse_toggle = 1;
        for (int i = 0; i < passes && status == 0; i++) {
            mat_tsp_reverse_toggle = !mat_tsp_reverse_toggle;
            mat_tsp_rout_free(&current);
            status = mat_tsp_improve_pass(14, points, n, 0, &current);
        }
    }
    /* A pass from the reversed route keeps the two ends but swaps them; a
     * path with fixed ends is turned back to begin at its entry. */
    if (status == 0 && fixed && current.num > 1 && current.rout[0] != r->rout[0] &&
        current.rout[current.num - 1] == r->rout[0])
        status = mat_tsp_rout_reverse(&current);
    if (status == 0)
        status = mat_tsp_swap_pass(&current, points, &swapped);
    if (status == 0 && !fixed && swapped.num > 1) {
        /* Cut the tour open after its longest leg, unless the closing leg
         * is strictly longer. */
        double longest = -1;
        int at = 0;
        for (int k = 0; k + 1 < swapped.num; k++) {
            double d = mat_tsp_dist(points[swapped.rout[k]].p, points[swapped.rout[k + 1]].p);
            if (d > longest) {
                longest = d;
                at = k;
            }
        }
        double closing = mat_tsp_dist(points[swapped.rout[swapped.num - 1]].p, points[swapped.rout[0]].p);
        if (!(closing > longest)) {
            rout rotated;
            status = mat_tsp_rout_rotate(&swapped, at + 1 < swapped.num ? at + 1 : 0, &rotated);
            if (status == 0) {
                mat_tsp_rout_free(&swapped);
                swapped = rotated;
            }
        }
    }
    if (status == 0)
        status = mat_tsp_set_index(points, n, &swapped, 0, swapped.num - 1);
    if (status == 0)
        status = mat_tsp_rout_length(&swapped, points, n);
    mat_tsp_rout_free(&current);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        mat_tsp_rout_free(&swapped);
        return status;
    }
    *out = swapped;
    return 0;
}
