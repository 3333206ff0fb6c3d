/*
 * mat_tsp.cpp -- drill-path ordering: the entry point, the core solver and
 * the route operations.
 *
 * The driver copies the holes, scales them for the axis speeds, groups
 * coincident holes and evenly spaced rows into sets, orders one
 * representative per set along the space-filling curve, expands the rows,
 * improves the tour pass by pass, removes crossings, fixes the ends when
 * asked, runs the finishing passes and expands the remaining sets.  The
 * result replaces the given order only when it is strictly shorter.
 */
#include "mat/plan/mat_tsp.h"

#include <string.h>

#include "mat/plan/mat_tsp_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

thread_local unsigned char mat_tsp_metric_euclid = 0;
thread_local unsigned char mat_tsp_reverse_toggle = 0;
thread_local int mat_tsp_schedule_entry = 0;

/* The progress frame of one call; every step names the same frame. */
static const char *const TSP_FRAME = TOV_MSG("GENERAL", "Drill path optimizer ...");

/* ---- route operations ------------------------------------------------------ */

int mat_tsp_rout_init(rout *r)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    r->num = 0;
    r->length_act = -1.0;
    r->length_alt = -1.0;
    r->rout = NULL;
    return 0;
}

int mat_tsp_rout_free(rout *r)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    if (TOV_PTR_OK(r->rout))
        TOV_FREE(r->rout);
    return mat_tsp_rout_init(r);
}

/* A new array of num (>= 0) entries, at least one so a route always has
 * storage. */
static int tsp_rout_alloc(rout *r, int num)
{
    TOV_ASSERT(num >= 0, MAT_TSP_ERR);
    int *entries = (int *)TOV_MALLOC((long long)(num > 0 ? num : 1) * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(entries), "((unsigned int)(_new_buf) > 1000)", MAT_TSP_ERR);
    r->rout = entries;
    r->num = num;
    return 0;
}

int mat_tsp_rout_copy(const rout *from, rout *to)
{
    TOV_CHECK_PTR(from, MAT_TSP_ERR);
    TOV_CHECK_PTR(to, MAT_TSP_ERR);
    TOV_ASSERT(from->num >= 0 && (from->num == 0 || TOV_PTR_OK(from->rout)), MAT_TSP_ERR);
    rout copy = *from;
    TOV_TRY(tsp_rout_alloc(&copy, from->num));
    if (from->num > 0)
        memcpy(copy.rout, from->rout, (size_t)from->num * sizeof(int));
    *to = copy;
    return 0;
}

int mat_tsp_rout_rotate(const rout *r, int start, rout *out)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_CHECK_PTR(out, MAT_TSP_ERR);
    TOV_ASSERT(start >= 0 && start < r->num, MAT_TSP_ERR);
    rout rotated = *r;
    TOV_TRY(tsp_rout_alloc(&rotated, r->num));
    int tail = r->num - start;
    memcpy(rotated.rout, r->rout + start, (size_t)tail * sizeof(int));
    memcpy(rotated.rout + tail, r->rout, (size_t)start * sizeof(int));
    *out = rotated;
    return 0;
}

int mat_tsp_rout_reverse(rout *r)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    for (int i = 0, j = r->num - 1; i < j; i++, j--) {
        int t = r->rout[i];
        r->rout[i] = r->rout[j];
        r->rout[j] = t;
    }
    return 0;
}

int mat_tsp_rout_from_order(const tsp_points *points, int n, rout *r)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_ASSERT(n>0, MAT_TSP_ERR);
    TOV_TRY(mat_tsp_rout_init(r));
    TOV_TRY(tsp_rout_alloc(r, n));
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        r->rout[i] = i;
        if (i + 1 < n)
            sum += mat_tsp_leg(points[i].p, points[i + 1].p);
    }
    r->length_act = sum;
    return 0;
}

int mat_tsp_rout_length(rout *r, const tsp_points *points, int n)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_ASSERT(r->num <= n, MAT_TSP_ERR);
    double sum = 0.0;
    for (int k = 0; k < r->num; k++) {
        int a = r->rout[k], b = r->rout[k + 1 < r->num ? k + 1 : 0];
        TOV_ASSERT(a >= 0 && a < n && b >= 0 && b < n, MAT_TSP_ERR);
        sum += mat_tsp_leg(points[a].p, points[b].p);
    }
    r->length_act = sum / MAT_TSP_UNITS_PER_INCH;
    return 0;
}

int mat_tsp_set_index(tsp_points *points, int n, const rout *r, int from, int to)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_ASSERT(from >= 0 && to < r->num, MAT_TSP_ERR);
    for (int i = 0; i < n; i++)
        points[i].index = -1;
    for (int k = from; k <= to; k++) {
        int node = r->rout[k];
        TOV_ASSERT(node >= 0 && node < n, MAT_TSP_ERR);
        TOV_ASSERT(points[node].index == -1, MAT_TSP_ERR);
        points[node].index = k;
    }
    return 0;
}

int mat_tsp_rout_from_index(tsp_points *points, int n, int by_id, int reverse, rout *r)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_ASSERT(n > 0, MAT_TSP_ERR);
    rout built;
    TOV_TRY(mat_tsp_rout_init(&built));
    TOV_TRY(tsp_rout_alloc(&built, n));
    for (int k = 0; k < n; k++)
        built.rout[k] = -1;
    int num = n, status = 0;
    for (int i = 0; i < n && status == 0; i++) {
        int pos = points[i].index;
        if (pos == -1) {
            num--;
            continue;
        }
        if (!(pos >= 0 && pos < n && built.rout[pos] == -1)) {
            tov__log_assert("ind >= 0 && ind < num && rout->rout[ind] == -1", __FILE__, __LINE__);
            status = MAT_TSP_ERR;
            break;
        }
        built.rout[pos] = by_id ? points[i].id : i;
    }
    /* The points on the route must hold the positions 0..num-1. */
    for (int k = 0; k < num && status == 0; k++) {
        if (built.rout[k] == -1) {
            tov__log_assert("rout->rout[i] != -1", __FILE__, __LINE__);
            status = MAT_TSP_ERR;
        }
    }
    if (status != 0) {
        mat_tsp_rout_free(&built);
        return status;
    }
    built.num = num;
    if (reverse) {
        mat_tsp_rout_reverse(&built);
        if (!by_id && num > 0) {
            int st = mat_tsp_set_index(points, n, &built, 0, num - 1);
            if (st != 0) {
                status_check(__FILE__, __LINE__);
                mat_tsp_rout_free(&built);
                return st;
            }
        }
    }
    *r = built;
    return 0;
}

int mat_tsp_number_points(tsp_points *points, int n, const rout *r)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_ASSERT(r == NULL || (TOV_PTR_OK(r) && r->num >= n), MAT_TSP_ERR);
    for (int i = 0; i < n; i++) {
        points[i].id = r != NULL ? r->rout[i] : i;
        points[i].index = i;
    }
    return 0;
}

int mat_tsp_points_to_pairs(const tsp_points *points, int n, point **pairs)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(pairs, MAT_TSP_ERR);
    TOV_ASSERT(n > 0, MAT_TSP_ERR);
    point *out = (point *)TOV_MALLOC((long long)n * (long long)sizeof(point));
    TOV_CHECK(TOV_PTR_OK(out), "((unsigned int)(pairs) > 1000)", MAT_TSP_ERR);
    for (int i = 0; i < n; i++)
        out[i] = points[i].p;
    *pairs = out;
    return 0;
}

int mat_tsp_points_subset(const rout *r, const tsp_points *points, int n, tsp_points **out)
{
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(out, MAT_TSP_ERR);
    TOV_ASSERT(r->num > 0, MAT_TSP_ERR);
    tsp_points *subset = (tsp_points *)TOV_MALLOC((long long)r->num * (long long)sizeof(tsp_points));
    TOV_CHECK(TOV_PTR_OK(subset), "((unsigned int)(points_out) > 1000)", MAT_TSP_ERR);
    for (int i = 0; i < r->num; i++) {
        int node = r->rout[i];
        if (!(node >= 0 && node < n)) {
            tov__log_assert("node < num", __FILE__, __LINE__);
            TOV_FREE(subset);
            return MAT_TSP_ERR;
        }
        subset[i] = points[node];
        subset[i].id = node;
        subset[i].index = i;
    }
    *out = subset;
    return 0;
}

/* ---- speed scaling ----------------------------------------------------------- */

void mat_tsp_scale_point(const space *s, point *p)
{
    double vx = (double)s->v_max_x, vy = (double)s->v_max_y;
    if (vy <= 0.000001 || vx <= 0.000001)
        return;
    if (vy < vx)
        p->x = mat_round((double)p->x * (vy / vx));
    else
        p->y = mat_round((double)p->y * (vx / vy));
}

int mat_tsp_scale_by_speed(space *out, int n, tsp_points *points, const space *in)
{
    TOV_CHECK_PTR(out, MAT_TSP_ERR);
    TOV_CHECK_PTR(in, MAT_TSP_ERR);
    TOV_ASSERT(n == 0 || TOV_PTR_OK(points), MAT_TSP_ERR);
    *out = *in;
    for (int i = 0; i < n; i++)
        mat_tsp_scale_point(in, &points[i].p);
    return 0;
}

/* ---- the core solver ------------------------------------------------------------ */

thread_local int mat_tsp_idle_passes = 0;
thread_local unsigned char mat_tsp_literal_passes = 0;

int mat_tsp_improve_round(tsp_points *points, int n, const sfc *s, int i, rout *rout_p)
{
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(s, MAT_TSP_ERR);
    TOV_CHECK_PTR(rout_p, MAT_TSP_ERR);
    if (n <= 3) {
        TOV_TRY(mat_tsp_rout_from_order(points, n, rout_p));
        return 0;
    }
    const int entry = i < 0 ? 0 : i > 14 ? 14 : i;
    /* From the last schedule entry on every pass sees the same candidates,
     * and the passes alternate between one tour and its reverse.  Once
     * three passes in a row moved nothing, both have been tried in vain and
     * every later pass moves nothing either: its result is the tour, turned
     * as the pass would turn it. */
    if (!mat_tsp_literal_passes && entry == 14 && mat_tsp_idle_passes >= 3) {
        mat_tsp_schedule_entry = entry;
        TOV_TRY(mat_tsp_rout_from_index(points, n, 0, mat_tsp_reverse_toggle, rout_p));
        TOV_TRY(mat_tsp_rout_length(rout_p, points, n));
        return 0;
    }
    TOV_TRY(mat_tsp_improve_pass(i, points, n, 1, rout_p));
    mat_tsp_idle_passes = entry == 14 && mat_tsp_last_pass_moves == 0 ? mat_tsp_idle_passes + 1 : 0;
    return 0;
}

static limits tsp_box_of_pairs(const point *pairs, int n)
{
    limits box = MAT_LIMITS_EMPTY_INIT;
    for (int i = 0; i < n; i++) {
        if (pairs[i].x < box.x_min)
            box.x_min = pairs[i].x;
        if (pairs[i].y < box.y_min)
            box.y_min = pairs[i].y;
        if (pairs[i].x > box.x_max)
            box.x_max = pairs[i].x;
        if (pairs[i].y > box.y_max)
            box.y_max = pairs[i].y;
    }
    return box;
}

static limits tsp_box_of_points(const tsp_points *points, int n)
{
    limits box = MAT_LIMITS_EMPTY_INIT;
    for (int i = 0; i < n; i++) {
        const point *p = &points[i].p;
        if (p->x < box.x_min)
            box.x_min = p->x;
        if (p->y < box.y_min)
            box.y_min = p->y;
        if (p->x > box.x_max)
            box.x_max = p->x;
        if (p->y > box.y_max)
            box.y_max = p->y;
    }
    return box;
}

/* Releases what the solver holds on every exit. */
struct tsp_solve_work {
    tsp_points *points = NULL;
    rout first, improved;
    tsp_solve_work()
    {
        mat_tsp_rout_init(&first);
        mat_tsp_rout_init(&improved);
    }
    ~tsp_solve_work()
    {
        if (points != NULL)
            TOV_FREE(points);
        mat_tsp_rout_free(&first);
        mat_tsp_rout_free(&improved);
    }
};

int mat_tsp_solve(const space *s, const point *pairs, int num, const constr *c, int n_iter, rout *solution_p,
                  tsp_points **points_out_p)
{
    TOV_CHECK(TOV_PTR_OK(s), "((unsigned int)(space) > 1000)", MAT_TSP_ERR);
    TOV_CHECK(TOV_PTR_OK(pairs), "((unsigned int)(points) > 1000)", MAT_TSP_ERR);
    TOV_ASSERT(num >= 0, MAT_TSP_ERR);
    TOV_CHECK(TOV_PTR_OK(c), "((unsigned int)(constr) > 1000)", MAT_TSP_ERR);
    TOV_CHECK_PTR(solution_p, MAT_TSP_ERR);
    TOV_CHECK(points_out_p == NULL || TOV_PTR_OK(points_out_p), "((unsigned int)(points_out_p) > 1000)",
              MAT_TSP_ERR);
    TOV_TRY(mat_tsp_rout_init(solution_p));
    if (n_iter < 0)
        n_iter = 0;
    if (num == 0)
        return 0;

    limits box = tsp_box_of_pairs(pairs, num);
    sfc curve;
    TOV_TRY(mat_tsp_sfc_setup(s, &box, 2.0 * (double)c->tol, &curve));
    tsp_solve_work w;
    TOV_TRY(mat_tsp_points_from_pairs(pairs, num, &curve, &w.points));
    TOV_TRY(mat_tsp_sort_by_code(num, w.points, &curve));
    TOV_TRY(mat_tsp_rout_from_order(w.points, num, &w.first));
    TOV_TRY(mat_tsp_rout_length(&w.first, w.points, num));

    /* Only the curve-order method exists. */
    const int tsp_method = 0;
    TOV_ASSERT(tsp_method==tsp_method, MAT_TSP_ERR);

    TOV_TRY(mat_tsp_set_index(w.points, num, &w.first, 0, num - 1));
    if (n_iter <= 0) {
        TOV_TRY(mat_tsp_rout_copy(&w.first, &w.improved));
    } else {
        mat_tsp_reverse_toggle = 0;
        mat_tsp_idle_passes = 0;
        for (int i = 0; i < n_iter; i++) {
            TOV_TRY(mat_tsp_rout_free(&w.improved));
            mat_tsp_reverse_toggle = !mat_tsp_reverse_toggle;
            TOV_TRY(mat_tsp_improve_round(w.points, num, &curve, i, &w.improved));
        }
    }
    const rout *chosen = w.first.length_act > w.improved.length_act ? &w.improved : &w.first;
    /* The index members follow the chosen route, so that the result is
     * the route whose length it reports. */
    TOV_TRY(mat_tsp_set_index(w.points, num, chosen, 0, chosen->num - 1));
    if (points_out_p != NULL) {
        TOV_TRY(mat_tsp_rout_copy(chosen, solution_p));
        *points_out_p = w.points;
        w.points = NULL;
        return 0;
    }
    rout result;
    TOV_TRY(mat_tsp_rout_from_index(w.points, num, 1, 0, &result));
    result.length_act = chosen->length_act;
    *solution_p = result;
    return 0;
}

/* ---- the entry point -------------------------------------------------------------- */

/* The start and end points are in force unless one of their coordinates
 * has magnitude 2147483647 (taken in 64 bits, so INT_MIN keeps it on). */
static int tsp_constraint_in_force(const constr *c)
{
    const int v[4] = {c->start_pnt.x, c->start_pnt.y, c->end_pnt.x, c->end_pnt.y};
    for (int i = 0; i < 4; i++) {
        long long a = v[i] > 0 ? (long long)v[i] : -(long long)v[i];
        if (a == 2147483647LL)
            return 0;
    }
    return 1;
}

/* Keeps the progress frame of one call open and closes it on every exit,
 * failures included, so that a failed call never leaves a dead frame
 * around the host's later frames. */
struct tsp_frame_guard {
    explicit tsp_frame_guard(int steps)
    {
        tov__com_progress_frame_open(TSP_FRAME, steps, __FILE__, __LINE__, NULL);
    }
    ~tsp_frame_guard() { tov__com_progress_frame_close(TSP_FRAME, __FILE__, __LINE__, NULL); }
};

/* The driver's work storage, released on every exit. */
struct tsp_work {
    tsp_points *copy = NULL, *collapsed = NULL, *subset = NULL;
    point *pairs = NULL;
    rout a, b, c;
    tsp_work()
    {
        mat_tsp_rout_init(&a);
        mat_tsp_rout_init(&b);
        mat_tsp_rout_init(&c);
    }
    ~tsp_work()
    {
        if (copy != NULL)
            TOV_FREE(copy);
        if (collapsed != NULL)
            TOV_FREE(collapsed);
        if (subset != NULL)
            TOV_FREE(subset);
        if (pairs != NULL)
            TOV_FREE(pairs);
        mat_tsp_rout_free(&a);
        mat_tsp_rout_free(&b);
        mat_tsp_rout_free(&c);
        mat_tsp_sort_scratch_release();
    }
};

int mat__tsp(const space *space_in, const tsp_points *points_in, int num_in, const constr *constr, int n_iter,
             double min_improve_ratio, rout *solution_p)
{
    TOV_CHECK_PTR(space_in, MAT_TSP_ERR);
    TOV_CHECK_PTR(points_in, MAT_TSP_ERR);
    TOV_ASSERT(num_in >= 0, MAT_TSP_ERR);
    TOV_CHECK_PTR(constr, MAT_TSP_ERR);
    TOV_CHECK_PTR(solution_p, MAT_TSP_ERR);
    /* Before the shortcut of small counts, so that every count is refused
     * alike (the curve set-up of larger ones asks the same). */
    TOV_CHECK(space_in->v_max_x > 0 && space_in->v_max_y > 0, "space->v_max_x > 0 && space->v_max_y > 0",
              MAT_TSP_ERR);

    const int fixed = tsp_constraint_in_force(constr);
    if (n_iter < 0)
        n_iter = 200;
    if (min_improve_ratio < 0)
        min_improve_ratio = 0;

    tsp_frame_guard frame(n_iter < 0x7fffffff - 2 ? n_iter + 2 : 0x7fffffff);
    tov__com_progress_step_open(TSP_FRAME, 1, 0, __FILE__, __LINE__, NULL);

    /* The given order and its length on the caller's coordinates. */
    TOV_TRY(mat_tsp_rout_init(solution_p));
    TOV_TRY(mat_tsp_rout_from_order(points_in, num_in, solution_p));
    TOV_TRY(mat_tsp_rout_length(solution_p, points_in, num_in));
    if (num_in < 4)
        return 0;

    tsp_work w;
    w.copy = (tsp_points *)TOV_MALLOC((long long)num_in * (long long)sizeof(tsp_points));
    TOV_CHECK(TOV_PTR_OK(w.copy), "((unsigned int)(points) > 1000)", MAT_TSP_ERR);
    memcpy(w.copy, points_in, (size_t)num_in * sizeof(tsp_points));
    TOV_TRY(mat_tsp_number_points(w.copy, num_in, NULL));
    /* A negative code is a free hole here: no class of its own, and it
     * must not hide the other holes from the set detection. */
    for (int i = 0; i < num_in; i++) {
        if (w.copy[i].set < 0)
            w.copy[i].set = 0;
    }

    space sp;
    TOV_TRY(mat_tsp_scale_by_speed(&sp, num_in, w.copy, space_in));
    /* The given order measured on the scaled holes, the measure the
     * optimised order is compared in. */
    rout given_scaled = *solution_p;
    TOV_TRY(mat_tsp_rout_length(&given_scaled, w.copy, num_in));

    int cluster_no = 0;
    TOV_TRY(mat_tsp_find_sets(num_in, w.copy, 1, constr->tol, &cluster_no));
    TOV_TRY(mat_tsp_find_sets(num_in, w.copy, 0, constr->tol, &cluster_no));
    int m = 0;
    TOV_TRY(mat_tsp_collapse_sets(w.copy, num_in, &w.collapsed, &m));

    if (m < 4) {
        TOV_TRY(mat_tsp_rout_from_order(w.collapsed, m, &w.a));
    } else {
        TOV_TRY(mat_tsp_points_to_pairs(w.collapsed, m, &w.pairs));
        TOV_TRY(mat_tsp_solve(&sp, w.pairs, m, constr, 1, &w.a, NULL));
        TOV_FREE(w.pairs);
        w.pairs = NULL;
    }
    TOV_TRY(mat_tsp_expand_sets(MAT_TSP_CLASS_RUNS, &w.a, w.collapsed, m, w.copy, num_in, &w.b));
    TOV_FREE(w.collapsed);
    w.collapsed = NULL;
    TOV_TRY(mat_tsp_rout_free(&w.a));
    if (w.b.num <= 3)
        return 0;

    int n = w.b.num;
    TOV_TRY(mat_tsp_points_subset(&w.b, w.copy, num_in, &w.subset));
    TOV_TRY(mat_tsp_rout_free(&w.b));
    TOV_TRY(mat_tsp_rout_from_order(w.subset, n, &w.b));

    limits box = tsp_box_of_points(w.copy, num_in);
    sfc curve;
    TOV_TRY(mat_tsp_sfc_setup(&sp, &box, 2.0 * (double)constr->tol, &curve));
    TOV_TRY(mat_tsp_curve_order(&w.b, w.subset, n, &curve));
    /* That was the last sort: its buffers go before the improvement. */
    mat_tsp_sort_scratch_release();
    /* The array is now in curve order; route B is rebuilt from the index
     * members so that it names the same tour in the new positions (the
     * steps after the loop read it even when no iteration runs). */
    TOV_TRY(mat_tsp_rout_free(&w.b));
    TOV_TRY(mat_tsp_rout_from_index(w.subset, n, 0, 0, &w.b));

    w.b.length_act = MAT_TSP_SENTINEL;
    int stall = -1;
    mat_tsp_reverse_toggle = 0;
    mat_tsp_idle_passes = 0;
    tov__com_progress_step_close(TSP_FRAME, 0, __FILE__, __LINE__, NULL);

    for (int i = 0; i < n_iter; i++) {
        double length_prev = w.b.length_act;
        tov__com_progress_step_open(TSP_FRAME, 1, 0, __FILE__, __LINE__, NULL);
        TOV_TRY(mat_tsp_rout_free(&w.b));
        mat_tsp_reverse_toggle = !mat_tsp_reverse_toggle;
        TOV_TRY(mat_tsp_improve_round(w.subset, n, &curve, i, &w.b));
        const rout rout1 = w.b;
        TOV_ASSERT(rout1.length_act > 0, MAT_TSP_ERR);
        double d = (length_prev - rout1.length_act) / rout1.length_act;
        if (d >= min_improve_ratio || d != d) {
            stall = -1;
        } else if (stall < 0) {
            stall = 2;
        } else if (stall == 0) {
            break;
        } else {
            stall--;
        }
        unsigned char stop = 0;
        tov__com_progress_step_close(TSP_FRAME, 0, __FILE__, __LINE__, &stop);
        if (stop)
            break;
    }

    TOV_TRY(mat_tsp_uncross_pass(n, w.subset, &w.b));
    if (fixed) {
        point start = constr->start_pnt, end = constr->end_pnt;
        mat_tsp_scale_point(&sp, &start);
        mat_tsp_scale_point(&sp, &end);
        TOV_TRY(mat_tsp_fix_ends(start, end, &w.b, &w.subset, &n));
    }
    TOV_TRY(mat_tsp_final_passes(&w.b, w.subset, n, fixed, &w.c));

    TOV_TRY(mat_tsp_rout_free(&w.b));
    /* With fixed ends the marked holes have left the path; without, they
     * are drilled together like a group. */
    const int last_class = fixed ? MAT_TSP_CLASS_GROUPS_CLUSTERS : MAT_TSP_CLASS_GROUPS_CLUSTERS_MARKED;
    TOV_TRY(mat_tsp_expand_sets(last_class, &w.c, w.subset, n, w.copy, num_in, &w.b));
    TOV_FREE(w.subset);
    w.subset = NULL;

    TOV_ASSERT(w.b.num > 0, MAT_TSP_ERR);
    TOV_TRY(mat_tsp_set_index(w.copy, num_in, &w.b, 0, w.b.num - 1));
    TOV_TRY(mat_tsp_rout_length(&w.b, w.copy, num_in));
    TOV_TRY(mat_tsp_rout_free(&w.c));
    TOV_TRY(mat_tsp_rout_from_index(w.copy, num_in, 1, 0, &w.c));

    if (given_scaled.length_act > w.b.length_act) {
        /* Reported on the caller's coordinates. */
        TOV_TRY(mat_tsp_rout_length(&w.c, points_in, num_in));
        TOV_TRY(mat_tsp_rout_free(solution_p));
        *solution_p = w.c;
        mat_tsp_rout_init(&w.c);
    }
    return 0;
}
