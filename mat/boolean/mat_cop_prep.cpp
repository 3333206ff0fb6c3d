/*
 * mat_cop_prep.cpp -- the retry preprocessing of the boolean engine:
 * operands without area, duplicate strokes, strokes that continue each
 * other, and the small shifts between tries.
 *
 * Every step works in place on the caller's operand array.  Marks say which
 * operands a pass leaves out; a step never clears one.  Because the first
 * operand that is not left out starts the result whatever its op, leaving
 * out (or widening) the starting operand is only done where the array
 * still means the same afterwards.
 */
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/boolean/mat_cop_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_COP_ERR_ARG
#define ERR_MEM MAT_COP_ERR_MEM

/* Two stroke ends are near within a squared distance of 100. */
#define NEAR_SQ 100

namespace {

/* A thread's marks; the array goes back when the thread ends. */
struct marks_holder {
    mat_cop_marks marks = {nullptr, 0, 0};
    ~marks_holder()
    {
        if (marks.ignored != nullptr)
            TOV_FREE(marks.ignored);
    }
};

thread_local marks_holder holder;

} // namespace

#define op_marks (holder.marks)

mat_cop_marks *mat_cop_op_marks(void)
{
    return &op_marks;
}

int mat_cop_marks_reserve(int num)
{
    if (num <= op_marks.alloc)
        return 0;
    unsigned char *_new_buf = (unsigned char *)TOV_REALLOC(op_marks.ignored, (long long)num);
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
    memset(_new_buf + op_marks.alloc, 0, (size_t)(num - op_marks.alloc));
    op_marks.ignored = _new_buf;
    op_marks.alloc = num;
    return 0;
}

static thread_local int err_debug_flag = 0;

int mat_cop_err_debug(void)
{
    return err_debug_flag;
}

void mat_cop_set_err_debug(int on)
{
    err_debug_flag = on ? 1 : 0;
}

/* ------------------------------------------------------------------ */
/* operands without area                                                */
/* ------------------------------------------------------------------ */

/* Whether a contour (or a free-standing polygon) holds holes and no
 * island: damaged input whose holes lie in no material.  Taken as it
 * stands, the engine would read such an operand as the plane around its
 * holes and turn the other operands inside out; it has no area instead.
 * The scan stops at the first island, most often the first polygon. */
static int holes_only(const mat_cont_struc *cont, bool *holes)
{
    *holes = true;
    int index = 0;
    mat_cont_struc *poly = nullptr;
    for (;;) {
        TOV_TRY(mat__cont_get_next_poly(cont, &index, &poly));
        if (poly == nullptr)
            return 0;
        if (MAT_POLY_GET_ISLAND(poly)) {
            *holes = false;
            return 0;
        }
        if (index < 0)
            return 0;
    }
}

static int no_area(const cont_op *op, bool *none)
{
    const shape *s = &op->shape;
    switch (s->type) {
    case MAT_SHAPE_POINT:
    case MAT_SHAPE_SEG:
    case MAT_SHAPE_CURVE:
        *none = true;
        return 0;
    case MAT_SHAPE_LINE:
        *none = MAT_W_GET_R(s->s.line.w) == 0;
        return 0;
    case MAT_SHAPE_ARC:
        *none = MAT_W_GET_R(s->s.arc.w) == 0;
        return 0;
    case MAT_SHAPE_CIRCLE:
        *none = s->s.circle.r <= 0;
        return 0;
    case MAT_SHAPE_SQUARE:
        *none = s->s.square.r <= 0;
        return 0;
    case MAT_SHAPE_RECT:
        *none = s->s.rect.w <= 0 || s->s.rect.h <= 0;
        return 0;
    case MAT_SHAPE_CONT: {
        limits lim;
        TOV_TRY(mat__cont_get_cont_limits(s->s.cont, &lim));
        /* The empty box has negative sides. */
        *none = (long long)lim.x_max - lim.x_min <= 0 || (long long)lim.y_max - lim.y_min <= 0;
        if (!*none)
            TOV_TRY(holes_only(s->s.cont, none));
        return 0;
    }
    default:
        *none = false;
        return 0;
    }
}

int mat_cop_mark_no_area(cont_op *cont_op, int num)
{
    if (num <= 0) {
        op_marks.num_ignored = 0;
        return 0;
    }
    TOV_CHECK_PTR(cont_op, ERR_ARG);
    TOV_TRY(mat_cop_marks_reserve(num));
    memset(op_marks.ignored, 0, (size_t)num);
    int count = 0;
    for (int i = 0; i < num; i++) {
        bool none = false;
        TOV_TRY(no_area(&cont_op[i], &none));
        if (none) {
            op_marks.ignored[i] = MAT_COP_IGN_NO_AREA;
            count++;
        }
    }
    op_marks.num_ignored = count;
    return 0;
}

/* ------------------------------------------------------------------ */
/* the starting operand                                                 */
/* ------------------------------------------------------------------ */

/* Tracks the first operand that is not marked (the one that starts the
 * result) and the unmarked operand after it, which would start the result
 * if the first were marked.  Both only move forward. */
typedef struct start_track {
    int num;
    int first; /* num when every operand is marked */
    int next;  /* num when there is none */
} start_track;

static int next_unmarked(int from, int num)
{
    while (from < num && op_marks.ignored[from] != MAT_COP_IGN_NONE)
        from++;
    return from;
}

static void start_init(start_track *t, int num)
{
    t->num = num;
    t->first = next_unmarked(0, num);
    t->next = t->first < num ? next_unmarked(t->first + 1, num) : num;
}

/* Marks operand i, keeping the track right. */
static void start_mark(start_track *t, int i, unsigned char why)
{
    op_marks.ignored[i] = why;
    if (i == t->first) {
        t->first = t->next;
        t->next = t->first < t->num ? next_unmarked(t->first + 1, t->num) : t->num;
    } else if (i == t->next) {
        t->next = next_unmarked(i + 1, t->num);
    }
}

/* The op by which operand i meets the result: the starting operand is
 * united into nothing. */
static int effective_op(const start_track *t, const cont_op *ops, int i)
{
    return i == t->first ? MAT_COP_OP_UNION : ops[i].op;
}

/* Whether the starting operand may be left out: the operand that then
 * starts the result must have been going to add itself anyway. */
static bool start_may_go(const start_track *t, const cont_op *ops, int i)
{
    return i != t->first || (t->next < t->num && ops[t->next].op == MAT_COP_OP_UNION);
}

/* ------------------------------------------------------------------ */
/* duplicate strokes                                                    */
/* ------------------------------------------------------------------ */

typedef struct mid_entry {
    int x, y; /* the stroke's midpoint, truncated toward zero */
    int index;
} mid_entry;

static int mid_cmp(const void *a, const void *b)
{
    const mid_entry *p = (const mid_entry *)a, *q = (const mid_entry *)b;
    if (p->x != q->x)
        return p->x < q->x ? -1 : 1;
    if (p->y != q->y)
        return p->y < q->y ? -1 : 1;
    return p->index > q->index ? -1 : (p->index < q->index ? 1 : 0);
}

static int mid_of(int a, int b)
{
    return (int)(((long long)a + b) / 2);
}

static bool same_point(point a, point b)
{
    return a.x == b.x && a.y == b.y;
}

static bool equal_strokes(const mat_line *a, const mat_line *b)
{
    if (a->w != b->w)
        return false;
    return (same_point(a->seg.ps, b->seg.ps) && same_point(a->seg.pe, b->seg.pe)) ||
           (same_point(a->seg.ps, b->seg.pe) && same_point(a->seg.pe, b->seg.ps));
}

static bool ops_agree(int earlier, int later)
{
    if (earlier == later)
        return true;
    const bool e13 = earlier == MAT_COP_OP_UNION || earlier == MAT_COP_OP_DIFF;
    const bool l13 = later == MAT_COP_OP_UNION || later == MAT_COP_OP_DIFF;
    return e13 && l13;
}

int mat_cop_remove_duplicates(cont_op *cont_op, int num, int *num_marked)
{
    TOV_CHECK_PTR(num_marked, ERR_ARG);
    *num_marked = 0;
    if (num <= 0)
        return 0;
    TOV_CHECK_PTR(cont_op, ERR_ARG);
    TOV_TRY(mat_cop_marks_reserve(num));

    int nlines = 0;
    for (int i = 0; i < num; i++)
        nlines += cont_op[i].shape.type == MAT_SHAPE_LINE;
    if (nlines < 2)
        return 0;
    mid_entry *mid_p_array = (mid_entry *)TOV_MALLOC((long long)nlines * (long long)sizeof(mid_entry));
    TOV_CHECK(TOV_PTR_OK(mid_p_array), "((unsigned int)(mid_p_array) > 1000)", ERR_MEM);
    int n = 0;
    for (int i = 0; i < num; i++) {
        if (cont_op[i].shape.type != MAT_SHAPE_LINE)
            continue;
        const mat_seg *s = &cont_op[i].shape.s.line.seg;
        mid_p_array[n].x = mid_of(s->ps.x, s->pe.x);
        mid_p_array[n].y = mid_of(s->ps.y, s->pe.y);
        mid_p_array[n].index = i;
        n++;
    }
    qsort(mid_p_array, (size_t)n, sizeof(mid_entry), mid_cmp);

    start_track track;
    start_init(&track, num);
    int count = 0;
    for (int k = 0; k < n; k++) {
        const int keep = mid_p_array[k].index;
        if (op_marks.ignored[keep] != MAT_COP_IGN_NONE)
            continue;
        for (int m = k + 1; m < n; m++) {
            if (mid_p_array[m].x != mid_p_array[k].x || mid_p_array[m].y != mid_p_array[k].y)
                break;
            const int drop = mid_p_array[m].index; /* below keep */
            if (op_marks.ignored[drop] != MAT_COP_IGN_NONE)
                continue;
            if (!equal_strokes(&cont_op[keep].shape.s.line, &cont_op[drop].shape.s.line))
                continue;
            if (!ops_agree(effective_op(&track, cont_op, drop), cont_op[keep].op))
                continue;
            if (!start_may_go(&track, cont_op, drop))
                continue;
            start_mark(&track, drop, MAT_COP_IGN_DUPLICATE);
            count++;
        }
    }
    TOV_FREE(mid_p_array);
    *num_marked = count;
    return 0;
}

/* ------------------------------------------------------------------ */
/* strokes that continue each other ("GL")                              */
/* ------------------------------------------------------------------ */

static const double DEG = M_PI / 180.0;

static long long dist_sq(point a, point b)
{
    const long long dx = (long long)a.x - b.x, dy = (long long)a.y - b.y;
    return dx * dx + dy * dy;
}

static bool near(point a, point b)
{
    return dist_sq(a, b) <= NEAR_SQ;
}

/* Direction of a -> b in [0, 2 pi). */
static double direction(point a, point b)
{
    double t = atan2((double)b.y - a.y, (double)b.x - a.x);
    return t < 0.0 ? t + 2.0 * M_PI : t;
}

/* The angle between two directions, in [0, pi]. */
static double angle_between(double t1, double t2)
{
    double h = fabs(t1 - t2);
    return h > M_PI ? 2.0 * M_PI - h : h;
}

static bool zero_length(const mat_seg *s)
{
    return s->ps.x == s->pe.x && s->ps.y == s->pe.y;
}

/* A stroke operand that may take part in a merge. */
static bool mergeable(const cont_op *op, int index)
{
    return op->shape.type == MAT_SHAPE_LINE && op_marks.ignored[index] == MAT_COP_IGN_NONE &&
           !zero_length(&op->shape.s.line.seg);
}

/* Merge of i (a -> b) with j (c -> d), as the table of cases gives it.
 * *dup is set for the duplicate row; *merged tells whether the strokes
 * merge, with the new ends in *ns, *ne. */
static void merge_case(point a, point b, point c, point d, bool *dup, bool *merged, point *ns,
                       point *ne, double *h_out)
{
    *dup = false;
    *merged = false;
    *h_out = 0.0;
    const bool a_d = near(a, d), b_c = near(b, c), a_c = near(a, c), b_d = near(b, d);
    if ((a_c && b_d) || (a_d && b_c)) {
        *dup = true;
        *merged = true;
        *ns = a;
        *ne = b;
        return;
    }
    const double theta = direction(a, b);
    const bool j_longer = dist_sq(c, d) > dist_sq(a, b);
    point fwd_s, fwd_e, back_s, back_e;
    double h;
    if (!a_d && b_c) { /* j continues i */
        h = angle_between(theta, direction(c, d));
        fwd_s = a, fwd_e = d;
        back_s = j_longer ? d : a, back_e = j_longer ? c : b;
    } else if (a_d && !b_c) { /* j precedes i */
        h = angle_between(theta, direction(c, d));
        fwd_s = c, fwd_e = b;
        back_s = j_longer ? d : a, back_e = j_longer ? c : b;
    } else if (a_c) { /* common start */
        h = angle_between(theta, direction(d, c));
        fwd_s = d, fwd_e = b;
        back_s = j_longer ? c : a, back_e = j_longer ? d : b;
    } else if (b_d) { /* common end */
        h = angle_between(theta, direction(d, c));
        fwd_s = a, fwd_e = c;
        back_s = j_longer ? c : a, back_e = j_longer ? d : b;
    } else {
        return; /* apart */
    }
    *h_out = h;
    if (h < 0.2 * DEG) {
        *ns = fwd_s;
        *ne = fwd_e;
        *merged = true;
    } else if (h > 179.8 * DEG) {
        *ns = back_s;
        *ne = back_e;
        *merged = true;
    }
}

/* A merge that is not a duplicate must stay flat: between 0.02 and 0.2
 * degrees (or 179.8 and 179.98) |sin h| L^2 may not exceed 100. */
static bool flat_enough(double h, point ns, point ne)
{
    const bool near_zero = h > 0.02 * DEG && h <= 0.2 * DEG;
    const bool near_pi = h > 179.8 * DEG && h < 179.98 * DEG;
    if (!near_zero && !near_pi)
        return true;
    const double l2 = (double)dist_sq(ns, ne);
    return fabs(sin(h)) * l2 <= 100.0;
}

int mat_cop_merge_strokes(cont_op *cont_op, int num, int *num_merged)
{
    TOV_CHECK_PTR(num_merged, ERR_ARG);
    *num_merged = 0;
    if (num > 0) {
        TOV_CHECK_PTR(cont_op, ERR_ARG);
        TOV_TRY(mat_cop_marks_reserve(num));
    }
    TOV_TRY(mat_cop_err_flush());
    if (num < 2)
        return 0;

    start_track track;
    start_init(&track, num);
    int count = 0;
    for (int i = 0; i < num; i++) {
        if (!mergeable(&cont_op[i], i))
            continue;
        mat_line *li = &cont_op[i].shape.s.line;
        const bool starts = i == track.first;
        int limit = i + 2 < num ? i + 2 : num;
        for (int j = i + 1; j < limit; j++) {
            if (!mergeable(&cont_op[j], j) || cont_op[j].op != cont_op[i].op)
                continue;
            const mat_line *lj = &cont_op[j].shape.s.line;
            if (lj->w != li->w)
                continue;
            bool dup, merged;
            point ns, ne;
            double h;
            merge_case(li->seg.ps, li->seg.pe, lj->seg.ps, lj->seg.pe, &dup, &merged, &ns, &ne, &h);
            if (!merged)
                continue;
            if (dup) {
                /* The starting stroke followed by its own subtraction is
                 * nothing, not the stroke. */
                if (starts && cont_op[j].op == MAT_COP_OP_DIFF)
                    continue;
            } else {
                /* Two intersected strokes keep only their overlap, and a
                 * starting stroke is united with the next only when that
                 * one adds itself. */
                if (cont_op[i].op == MAT_COP_OP_INTERSECT)
                    continue;
                if (starts && cont_op[j].op != MAT_COP_OP_UNION)
                    continue;
                if (!flat_enough(h, ns, ne))
                    continue;
            }
            li->seg.ps = ns;
            li->seg.pe = ne;
            start_mark(&track, j, MAT_COP_IGN_MERGED);
            count++;
            if (!dup)
                break;
            if (limit < num)
                limit++;
        }
    }
    tov__log_write("NONE", TOV_MSG("GENERAL", "Contourization params: %d %d GL"), num, num - count);
    *num_merged = count;
    return 0;
}

/* ------------------------------------------------------------------ */
/* shifts ("SK")                                                        */
/* ------------------------------------------------------------------ */

void mat_cop_shift_row(int num, int k, int *s, int *d, int *b)
{
    int row = k;
    if (num > 1000 && k > 1)
        row = (num < 10000 && k == 2) ? 6 : 10;
    static const int table[10][3] = {
        {0, 1, 2},   {0, 1, 2},   {1, 1, 5},   {-1, -1, 5},   {1, 1, 10},
        {-1, -1, 10}, {2, 2, 20}, {-2, -2, 20}, {10, 10, 200}, {-10, -10, 200},
    };
    if (row < 0)
        row = 0;
    if (row > 9)
        row = 8;
    *s = table[row][0];
    *d = table[row][1];
    *b = table[row][2];
}

/* The smallest and largest coordinate of an operand, arc centres and
 * contour records included; false for a kind that does not move. */
static int operand_span(const cont_op *op, bool *moves, long long *lo, long long *hi)
{
    *moves = true;
    long long mn = LLONG_MAX, mx = LLONG_MIN;
    auto take = [&](point p) {
        mn = p.x < mn ? p.x : mn;
        mn = p.y < mn ? p.y : mn;
        mx = p.x > mx ? p.x : mx;
        mx = p.y > mx ? p.y : mx;
    };
    const shape *s = &op->shape;
    switch (s->type) {
    case MAT_SHAPE_LINE:
        take(s->s.line.seg.ps);
        take(s->s.line.seg.pe);
        break;
    case MAT_SHAPE_CIRCLE:
        take(s->s.circle.pc);
        break;
    case MAT_SHAPE_SQUARE:
        take(s->s.square.pc);
        break;
    case MAT_SHAPE_RECT:
        take(s->s.rect.pll);
        break;
    case MAT_SHAPE_ARC:
        take(s->s.arc.ps);
        take(s->s.arc.pe);
        take(s->s.arc.pc);
        break;
    case MAT_SHAPE_CONT: {
        int nrec = 0;
        TOV_TRY(mat__cont_get_nrec(s->s.cont, &nrec));
        const mat_cont_struc *c = s->s.cont;
        for (int r = 0; r < nrec; r++) {
            const int t = MAT_REC_TYPE(&c[r]);
            if (t == MAT_CONT_TYPE_SEG) {
                take(c[r].e.seg.ps);
                take(c[r].e.seg.pe);
            } else if (t == MAT_CONT_TYPE_CURVE) {
                take(c[r].e.curve.ps);
                take(c[r].e.curve.pe);
                take(c[r].e.curve.pc);
            }
        }
        break;
    }
    default:
        *moves = false;
        break;
    }
    *lo = mn;
    *hi = mx;
    return 0;
}

static point moved(point p, int s)
{
    p.x += s;
    p.y += s;
    return p;
}

static int move_operand(cont_op *op, int s)
{
    shape *sh = &op->shape;
    switch (sh->type) {
    case MAT_SHAPE_LINE:
        sh->s.line.seg.ps = moved(sh->s.line.seg.ps, s);
        sh->s.line.seg.pe = moved(sh->s.line.seg.pe, s);
        return 0;
    case MAT_SHAPE_CIRCLE:
        sh->s.circle.pc = moved(sh->s.circle.pc, s);
        return 0;
    case MAT_SHAPE_SQUARE:
        sh->s.square.pc = moved(sh->s.square.pc, s);
        return 0;
    case MAT_SHAPE_RECT:
        sh->s.rect.pll = moved(sh->s.rect.pll, s);
        return 0;
    case MAT_SHAPE_ARC:
        sh->s.arc.ps = moved(sh->s.arc.ps, s);
        sh->s.arc.pe = moved(sh->s.arc.pe, s);
        sh->s.arc.pc = moved(sh->s.arc.pc, s);
        return 0;
    case MAT_SHAPE_CONT: {
        trans tr;
        memset(&tr, 0, sizeof tr);
        tr.off_x = s;
        tr.off_y = s;
        TOV_TRY(mat__cont_trans(sh->s.cont, &tr));
        return 0;
    }
    default:
        return 0;
    }
}

int mat_cop_shift(cont_op *cont_op, int num, int k)
{
    if (num < 2)
        return 0;
    TOV_CHECK_PTR(cont_op, ERR_ARG);
    TOV_TRY(mat_cop_err_flush());
    int s0, d0, b;
    mat_cop_shift_row(num, k, &s0, &d0, &b);
    tov__log_write("NONE", TOV_MSG("GENERAL", "Contourization params: #%d %d %d %d SK"), k, s0, d0, b);

    /* First make sure that no coordinate leaves the int range, so that a
     * refused shift moves nothing. */
    int s = s0, d = d0;
    for (int i = 0; i < num; i++) {
        bool moves = false;
        long long lo, hi;
        TOV_TRY(operand_span(&cont_op[i], &moves, &lo, &hi));
        if (!moves)
            continue;
        TOV_CHECK(lo > hi || (lo + s >= -(long long)INT_MAX && hi + s <= (long long)INT_MAX),
                  "shifted operand within the int range", ERR_ARG);
        s += d;
        if (abs(s) >= b)
            d = -d;
    }

    s = s0;
    d = d0;
    for (int i = 0; i < num; i++) {
        const int t = cont_op[i].shape.type;
        if (t != MAT_SHAPE_LINE && t != MAT_SHAPE_CIRCLE && t != MAT_SHAPE_SQUARE && t != MAT_SHAPE_RECT &&
            t != MAT_SHAPE_ARC && t != MAT_SHAPE_CONT)
            continue;
        TOV_TRY(move_operand(&cont_op[i], s));
        s += d;
        if (abs(s) >= b)
            d = -d;
    }
    return 0;
}
