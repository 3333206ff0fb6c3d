/*
 * mat_cop_drv.cpp -- the front of the boolean engine: the exported
 * operations, their ladder of up to ten tries (plain, without duplicates,
 * with merged strokes, shifted, and the raster contourizer last), and the
 * operand dump.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_int.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/contour/mat_cont.h"
#include "port/port_dbgfile.h"
#include "tov/tov_assert.h"
#include "tov/tov_err.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

#define ERR_ARG MAT_COP_ERR_ARG
#define CANCELLED MAT_BLAZE_CANCEL
// Try numbers run from 0 to 9. In run_ladder number 9 goes to the raster contourizer, while
// two_contours gives all ten to the engine.
#define TRIES 10

// Running totals of the current thread, never reset here. The field tries counts failed tries, and
// last_try counts calls in which all ten failed.
static thread_local mat_cop_try_stats try_stats;

// The pointer leads to the calling thread's own counters, so a thread must call this itself to see
// its numbers.
mat_cop_try_stats *mat_cop_tries(void)
{
    return &try_stats;
}

// An unset variable counts as false, and so does any value other than exactly "1".
static bool env_is_one(const char *name)
{
    const char *v = tov__unix_getenv(name);
    return v != nullptr && tov__str_strcmp(v, "1") == 0;
}

/* ------------------------------------------------------------------ */
/* operand dump                                                         */
/* ------------------------------------------------------------------ */

#define DUMP_PATH "/tmp/mat_cop"

/* Opens the dump for writing, replacing it, without following a link and
 * only when it is (or becomes) a regular file of this user. */
static FILE *open_dump(void)
{
    return port_dbgfile_open(DUMP_PATH, 0, nullptr);
}

/* A contour or checked polygon as a block "C" ... "E". */
void mat_cop_dump_records(FILE *fp, const mat_cont_struc *contour)
{
    // A bare polygon has no header with a record count, so it is derived: the polygon record, one
    // further record, then the edges. With 4 edges that gives 6 records, the edges at indexes 2 to
    // 5.
    const int n = mat_cont_is_cont(contour) ? contour[0].e.hdr.nrec : contour[0].e.poly.nedge + 2;
    for (int k = 0; k < n; k++) {
        const mat_cont_struc *r = &contour[k];
        switch (MAT_REC_TYPE(r)) {
        case MAT_CONT_TYPE_POLY: {
            // Edge lines carry only end points, so the polygon line must supply the start of its
            // first edge, which lies two records further on. A polygon without edges, or one cut
            // off by the record count, gets 0 0.
            const mat_cont_struc *first = r->e.poly.nedge > 0 && k + 2 < n ? &contour[k + 2] : nullptr;
            fprintf(fp, "%c %d %d %d\n", MAT_POLY_GET_ISLAND(r) ? 'i' : 'h', r->e.poly.nedge,
                    first != nullptr ? first->e.seg.ps.x : 0, first != nullptr ? first->e.seg.ps.y : 0);
            break;
        }
        case MAT_CONT_TYPE_SEG:
            fprintf(fp, "e %d %d\n", r->e.seg.pe.x, r->e.seg.pe.y);
            break;
        case MAT_CONT_TYPE_CURVE:
            fprintf(fp, "c %d %d %d %d %c\n", r->e.curve.pe.x, r->e.curve.pe.y, r->e.curve.pc.x, r->e.curve.pc.y,
                    MAT_CURVE_GET_CW(r->e.curve.flags) ? 'c' : 'n');
            break;
        default:
            break;
        }
    }
}

static void dump_contour(FILE *fp, const mat_cont_struc *contour)
{
    if (!TOV_PTR_OK(contour) || !(mat_cont_is_cont(contour) || mat_cont_is_poly(contour))) {
        tov__log_assert("fp != ((void *)0) && ((unsigned int)(contour) > 1000) && " MAT_CONT_OR_POLY_TEXT("contour"),
                        __FILE__, __LINE__);
        return;
    }
    fprintf(fp, "C\n");
    mat_cop_dump_records(fp, contour);
    fprintf(fp, "E\n");
}

// Letters depend on context: "c" with three numbers is a circle here, while inside a "C" ... "E"
// block "c" is an arc with its end, centre and direction.
static void dump_shape(FILE *fp, const shape *s)
{
    switch (s->type) {
    case MAT_SHAPE_POINT:
        fprintf(fp, "Point - N/I\n");
        break;
    case MAT_SHAPE_SEG:
        fprintf(fp, "Seg - N/I\n");
        break;
    case MAT_SHAPE_CURVE:
        fprintf(fp, "Curve - N/I\n");
        break;
    case MAT_SHAPE_LINE:
        fprintf(fp, "l %d %d %d %d %d %s\n", s->s.line.seg.ps.x, s->s.line.seg.ps.y, s->s.line.seg.pe.x,
                s->s.line.seg.pe.y, MAT_W_GET_R(s->s.line.w), MAT_W_GET_CAP(s->s.line.w) ? "S" : " ");
        break;
    case MAT_SHAPE_CIRCLE:
        fprintf(fp, "c %d %d %d\n", s->s.circle.pc.x, s->s.circle.pc.y, s->s.circle.r);
        break;
    case MAT_SHAPE_SQUARE: {
        // The sums are done in long long because centre plus or minus r can leave the int range.
        // Centre (10, 20) with r 5 is written as "r 5 15 15 25".
        const long long x = s->s.square.pc.x, y = s->s.square.pc.y, r = s->s.square.r;
        fprintf(fp, "r %d %d %d %d\n", mat_clamp(x - r), mat_clamp(y - r), mat_clamp(x + r), mat_clamp(y + r));
        break;
    }
    case MAT_SHAPE_RECT: {
        const long long x = s->s.rect.pll.x, y = s->s.rect.pll.y;
        // Written as two opposite corners, in the same form as a square, so the dump does not tell
        // the two apart: corner (0, 0) with w 10 and h 5 gives "r 0 0 10 5".
        fprintf(fp, "r %d %d %d %d\n", s->s.rect.pll.x, s->s.rect.pll.y, mat_clamp(x + s->s.rect.w),
                mat_clamp(y + s->s.rect.h));
        break;
    }
    case MAT_SHAPE_ARC:
        fprintf(fp, "a %d %d %d %d %d %d %d %s\n", s->s.arc.ps.x, s->s.arc.ps.y, s->s.arc.pe.x, s->s.arc.pe.y,
                s->s.arc.pc.x, s->s.arc.pc.y, MAT_W_GET_R(s->s.arc.w), MAT_CURVE_GET_CW(s->s.arc.flags) ? "c" : "n");
        break;
    case MAT_SHAPE_CONT:
        dump_contour(fp, s->s.cont);
        break;
    default:
        break;
    }
}

void mat_cop_dump_operands(const cont_op *ops, int num)
{
    FILE *fp = open_dump();
    // A dump that cannot be opened is only logged, and the status of the boolean operation is not
    // affected.
    if (fp == nullptr) {
        tov__log_assert("fp != ((void *)0)", __FILE__, __LINE__);
        return;
    }
    fprintf(fp, "n0\n");
    // Each intersection takes two group numbers: one for its operand and one for what follows the
    // result. The first writes n1, the shape, n2 and "& 0 1"; the second writes n3, the shape, n4
    // and "& 2 3". So the & line names the group gathered so far and the operand's group.
    int group = 1;
    for (int i = 0; TOV_PTR_OK(ops) && i < num; i++) {
        const cont_op *o = &ops[i];
        if (o->op == MAT_COP_OP_UNION)
            fprintf(fp, "P\n");
        else if (o->op == MAT_COP_OP_DIFF)
            fprintf(fp, "N\n");
        else if (o->op == MAT_COP_OP_INTERSECT)
            fprintf(fp, "n%d\n", group++);
        dump_shape(fp, &o->shape);
        if (o->op == MAT_COP_OP_INTERSECT) {
            fprintf(fp, "n%d\n", group++);
            fprintf(fp, "& %d %d\n", group - 3, group - 2);
        }
    }
    fclose(fp);
}

/* ------------------------------------------------------------------ */
/* the tries                                                            */
/* ------------------------------------------------------------------ */

/* The last try gives the operands, as the ladder left them, to the raster
 * contourizer, which cannot fail on degenerate geometry. */
static int last_try(cont_op *cont_op, int num, mat_cont_struc **res_cont_p, cop_setup *cop_setup)
{
    return mat__blaze_do(cont_op, num, res_cont_p, cop_setup != nullptr ? cop_setup : mat_cop_default());
}

/* After a failed try: the dump and the debugging flag by the environment. */
static void after_failure(const cont_op *cont_op, int num)
{
    const char *v = tov__unix_getenv("MAT_COP_ERR_DEBUG");
    // Any value of the variable turns the debugging flag on, but only "1" writes the dump. Each
    // dump replaces the one before, so the file shows the operands of the latest failed try.
    if (v != nullptr) {
        if (tov__str_strcmp(v, "1") == 0)
            mat_cop_dump_operands(cont_op, num);
        mat_cop_set_err_debug(1);
    } else {
        mat_cop_set_err_debug(0);
    }
}

/* Frees what a call leaves behind on every exit and leaves the call; the
 * error record of a call that failed for good is kept (keep_err). */
static void end_call(mat_cop_call *call, cont_op *cont_op, int keep_err)
{
    // With private_copy set, the first operand's contour belongs to this call and is freed here.
    // The pointer is cleared because the operand array outlives the call, and a later
    // mat__cop_free would otherwise free the same contour again.
    if (call->private_copy && TOV_PTR_OK(cont_op) && cont_op[0].shape.type == MAT_SHAPE_CONT) {
        mat__cont_free(cont_op[0].shape.s.cont);
        cont_op[0].shape.s.cont = nullptr;
    }
    mat_cop_call_leave(call, keep_err);
}

// Runs the tries until one succeeds, is cancelled or the ten are used up, changing the operands
// before each try after the first. With duplicates and mergeable strokes the order is: 0 plain, 1
// without duplicates, 2 merged, 3 to 8 shifted, 9 shifted once more and given to the raster. With
// neither, shifting starts at try 1.
static int run_ladder(cont_op *cont_op, int num, mat_cont_struc **res_cont_p, cop_setup *cop_setup,
                      mat_cop_call *call)
{
    mat_cop_marks *marks = mat_cop_op_marks();
    TOV_TRY(mat_cop_mark_no_area(cont_op, num));
    int status = 0;
    for (call->try_num = 0; call->try_num < TRIES;) {
        if (call->try_num > 0) {
            bool ready = false;
            // Duplicates are looked for once only. If none are found, the same try goes on to
            // merging or shifting, so that the engine is not run again on operands that have just
            // failed.
            if (call->try_num == 1) {
                int dup = 0;
                TOV_TRY(mat_cop_remove_duplicates(cont_op, num, &dup));
                call->num_duplicates = dup;
                marks->num_ignored += dup;
                ready = dup > 0;
            }
            if (!ready) {
                TOV_TRY(mat_cop_err_flush());
                // The flag is set before the attempt, so merging is tried once per call even when
                // it finds nothing to merge.
                if (!call->merged) {
                    call->merged = 1;
                    int merged = 0;
                    TOV_TRY(mat_cop_merge_strokes(cont_op, num, &merged));
                    marks->num_ignored += merged;
                    ready = merged > 0;
                }
                if (!ready) {
                    // The shift number advances only when a shift is really made, so it lags
                    // behind try_num when earlier tries went to duplicates or merging.
                    TOV_TRY(mat_cop_shift(cont_op, num, call->shift));
                    call->shift++;
                }
            }
        }
        if (call->try_num < TRIES - 1)
            status = mat_cop_engine(cont_op, num, res_cont_p, cop_setup);
        else
            status = last_try(cont_op, num, res_cont_p, cop_setup);
        if (status == 0)
            return 0;
        // Cancelling is no geometric failure, so it ends the ladder at once, with no further try,
        // no dump and no count in the statistics.
        if (status == CANCELLED) {
            status_check(__FILE__, __LINE__);
            return status;
        }
        after_failure(cont_op, num);
        call->try_num++;
        try_stats.tries++;
    }
    // Reached only when the raster try has failed too. This dump is written whatever the
    // environment says, and the status returned is that of the raster try.
    try_stats.last_try++;
    mat_cop_dump_operands(cont_op, num);
    status_check(__FILE__, __LINE__);
    return status;
}

int mat__cop_do(cont_op *cont_op, int num, mat_cont_struc **res_cont_p, cop_setup *cop_setup)
{
    if (!TOV_PTR_OK(res_cont_p)) {
        tov__log_assert("((unsigned int)(res_cont_p) > 1000)", __FILE__, __LINE__);
        return ERR_ARG;
    }
    *res_cont_p = nullptr;
    mat_cop_call call;
    // From here on no path returns early: each outcome is gathered in status so that end_call
    // below undoes this entry.
    mat_cop_call_enter(&call);
    mat_cop_set_running(cont_op, num);
    mat_cop_err_reset(env_is_one("MAT_COP_ERR_DEBUG"));
    try_stats.calls++;
    int status;
    // Tested before the operand pointer, so an empty list succeeds with a newly created contour
    // even when cont_op is null.
    if (num <= 0) {
        status = mat__cont_create_fn(2, res_cont_p, __FILE__, __LINE__);
    } else if (!TOV_PTR_OK(cont_op)) {
        tov__log_assert("((unsigned int)(cont_op) > 1000)", __FILE__, __LINE__);
        status = ERR_ARG;
    } else {
        status = run_ladder(cont_op, num, res_cont_p, cop_setup, &call);
    }
    // A failed try may have left a result behind. It is freed so that a nonzero status comes with
    // a null result.
    if (status != 0 && TOV_PTR_OK(*res_cont_p)) {
        mat__cont_free(*res_cont_p);
        *res_cont_p = nullptr;
    }
    // Success may have come after failed tries, whose error records would mislead the caller, so
    // they are dropped. After a failure end_call is told to keep them.
    if (status == 0)
        mat_cop_err_reset(0);
    end_call(&call, cont_op, status != 0);
    mat_cop_engine_trim(MAT_COP_KEEP_BYTES);
    return TOV_TRACED(status);
}

// The contours are entered by pointer, not copied, so they must outlive the use of ops. Clearing
// the array first leaves the fields not set here at zero.
void mat_cop_two_conts(cont_op ops[2], mat_cont_struc *a, int op_a, mat_cont_struc *b, int op_b)
{
    memset(ops, 0, 2 * sizeof *ops);
    ops[0].shape.type = MAT_SHAPE_CONT;
    ops[0].shape.s.cont = a;
    ops[0].op = (int16_t)op_a;
    ops[1].shape.type = MAT_SHAPE_CONT;
    ops[1].shape.s.cont = b;
    ops[1].op = (int16_t)op_b;
}

/* The two-contour forms: shifts only, no raster, 0 with a null result
 * after ten failed tries. */
static int two_contours(mat_cont_struc *c1, mat_cont_struc *c2, int op, mat_cont_struc **res_cont_p,
                        cop_setup *cop_setup)
{
    if (!TOV_PTR_OK(res_cont_p)) {
        tov__log_assert("((unsigned int)(res_cont_p) > 1000)", __FILE__, __LINE__);
        return ERR_ARG;
    }
    *res_cont_p = nullptr;
    if (!TOV_PTR_OK(c2) || !(mat_cont_is_cont(c2) || mat_cont_is_poly(c2))) {
        tov__log_assert(MAT_CONT_OR_POLY_TEXT("c2"), __FILE__, __LINE__);
        return ERR_ARG;
    }
    cont_op ops[2];
    // c1 goes in first as a union, and op then applies c2 to it, so a difference yields c1 minus
    // c2.
    mat_cop_two_conts(ops, c1, MAT_COP_OP_UNION, c2, op);
    mat_cop_call call;
    mat_cop_call_enter(&call);
    mat_cop_err_reset(env_is_one("MAT_COP_ERR_DEBUG"));
    mat_cop_set_running(ops, 2);
    try_stats.calls++;
    int status = mat_cop_mark_no_area(ops, 2);
    for (call.try_num = 0; status == 0 && call.try_num < TRIES; call.try_num++) {
        if (call.try_num > 0) {
            // The try number itself is the shift number here, 1 to 9, with no separate counter as
            // in run_ladder.
            status = mat_cop_shift(ops, 2, call.try_num);
            if (status != 0)
                break;
        }
        // The engine's status stays in st and is not passed on. Only a failure of
        // mat_cop_mark_no_area or mat_cop_shift reaches the caller, who must therefore check the
        // result for null even when the status is 0.
        const int st = mat_cop_engine(ops, 2, res_cont_p, cop_setup);
        if (st == 0)
            break;
        if (TOV_PTR_OK(*res_cont_p)) {
            mat__cont_free(*res_cont_p);
            *res_cont_p = nullptr;
        }
        after_failure(ops, 2);
        try_stats.tries++;
    }
    // Leaving the loop by break keeps try_num below 10, so this holds only when every try failed.
    if (call.try_num >= TRIES)
        try_stats.last_try++;
    mat_cop_err_reset(0);
    end_call(&call, ops, 0);
    mat_cop_engine_trim(MAT_COP_KEEP_BYTES);
    return TOV_TRACED(status);
}

int mat__cop_union(mat_cont_struc *c1, mat_cont_struc *c2, mat_cont_struc **res_cont_p, cop_setup *cop_setup)
{
    return two_contours(c1, c2, MAT_COP_OP_UNION, res_cont_p, cop_setup);
}

int mat__cop_intersect(mat_cont_struc *c1, mat_cont_struc *c2, mat_cont_struc **res_cont_p, cop_setup *cop_setup)
{
    return two_contours(c1, c2, MAT_COP_OP_INTERSECT, res_cont_p, cop_setup);
}

int mat__cop_diff(mat_cont_struc *c1, mat_cont_struc *c2, mat_cont_struc **res_cont_p, cop_setup *cop_setup)
{
    return two_contours(c1, c2, MAT_COP_OP_DIFF, res_cont_p, cop_setup);
}

// Frees the operand array together with the contours it holds, so no contour may appear twice in
// it or still be needed elsewhere. The caller's three variables are reset, and a second call on
// them finds a null array and frees nothing.
int mat__cop_free(cont_op **cont_op_p, int *num_cont_op_p, int *alloc_cont_op_p)
{
    if (!(TOV_PTR_OK(cont_op_p) && TOV_PTR_OK(num_cont_op_p) && TOV_PTR_OK(alloc_cont_op_p))) {
        tov__log_assert("((unsigned int)(cont_op_p) > 1000) && ((unsigned int)(num_cont_op_p) > 1000) && "
                        "((unsigned int)(alloc_cont_op_p) > 1000)",
                        __FILE__, __LINE__);
        return 19001;
    }
    cont_op *ops = *cont_op_p;
    if (TOV_PTR_OK(ops)) {
        for (int i = 0; i < *num_cont_op_p; i++)
            if (ops[i].shape.type == MAT_SHAPE_CONT)
                mat__cont_free(ops[i].shape.s.cont);
        TOV_FREE(ops);
    }
    *cont_op_p = nullptr;
    *num_cont_op_p = 0;
    *alloc_cont_op_p = 0;
    return 0;
}
