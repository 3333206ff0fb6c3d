/*
 * mat_cop_call.cpp -- the per-call state of the boolean engine's driver:
 * the stack of running calls, the running operands, the error record and
 * the engine's busy flag.
 */
#include "mat/boolean/mat_cop_call.h"

#include <math.h>
#include <string.h>

#include "mat/boolean/mat_cop_graph.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

// Calls form a linked stack: each record is storage the caller supplies, calls.current points at
// the innermost one, and its outer field leads back towards the first. Entering swaps the thread's
// operand marks into the new record and leaving swaps them back, so every enter needs its leave,
// innermost first. The error functions work on whichever record is current, rounding geometry to
// integer shapes and merging equal ones before they grow the list. A failed call can hand its list
// to the thread-level record, from which it can still be printed once the stack is empty.
#define ERR_ARG MAT_COP_ERR_ARG
#define ERR_MEM MAT_COP_ERR_MEM

namespace {

/* The thread-level record (used outside any call) and the innermost
 * call.  The thread-level record's error list goes back when the thread
 * ends. */
struct call_holder {
    // Its err list is the only memory this holder owns; the records reached through current belong
    // to their callers and are not freed here.
    mat_cop_call base;
    mat_cop_call *current = nullptr;
    // Kept outside the call records, so entering or leaving a call does not change it.
    int busy = 0;
    call_holder()
    {
        memset(&base, 0, sizeof base);
        base.shift = 1;
    }
    ~call_holder()
    {
        if (base.err != nullptr)
            TOV_FREE(base.err);
    }
};

thread_local call_holder calls;

} // namespace

mat_cop_call *mat_cop_current_call(void)
{
    return calls.current != nullptr ? calls.current : &calls.base;
}

void mat_cop_set_running(cont_op *ops, int num)
{
    mat_cop_call *c = mat_cop_current_call();
    // Only the pointer is stored, so the array must stay valid for as long as the record may be
    // read.
    c->ops = ops;
    c->num = num;
}

void mat_cop_call_enter(mat_cop_call *call)
{
    /* A new call clears what the last call that failed left behind. */
    if (calls.base.err != nullptr)
        TOV_FREE(calls.base.err);
    calls.base.err = nullptr;
    calls.base.err_num = calls.base.err_alloc = 0;
    calls.base.err_on = 0;
    memset(call, 0, sizeof *call);
    call->shift = 1;
    call->outer = calls.current;
    /* The thread's marks belong to the outer call: keep them here and give
     * this call an empty set. */
    mat_cop_marks *m = mat_cop_op_marks();
    // The struct copy moves ownership of the ignored array into the record. The thread's pointer
    // is therefore nulled without being freed, and the inner call allocates its own.
    call->marks = *m;
    m->ignored = nullptr;
    m->alloc = 0;
    m->num_ignored = 0;
    calls.current = call;
}

void mat_cop_call_leave(mat_cop_call *call, int keep_err)
{
    if (keep_err) {
        /* The record of a call that failed for good stays readable, inactive,
         * until the next call clears it. */
        if (calls.base.err != nullptr)
            TOV_FREE(calls.base.err);
        // Ownership of the list moves to the thread-level record, which is why call->err is nulled
        // below instead of freed.
        calls.base.err = call->err;
        calls.base.err_num = call->err_num;
        calls.base.err_alloc = call->err_alloc;
        calls.base.err_on = 0;
    } else if (call->err != nullptr) {
        TOV_FREE(call->err);
    }
    call->err = nullptr;
    call->err_num = call->err_alloc = 0;
    mat_cop_marks *m = mat_cop_op_marks();
    // What is freed here is this call's own set; the outer call's array sits untouched in
    // call->marks until it is copied back.
    if (m->ignored != nullptr)
        TOV_FREE(m->ignored);
    *m = call->marks;
    calls.current = call->outer;
}

/* ------------------------------------------------------------------ */
/* error record                                                         */
/* ------------------------------------------------------------------ */

void mat_cop_err_reset(int on)
{
    mat_cop_call *c = mat_cop_current_call();
    // Only the count drops to zero; the buffer and err_alloc stay, so later entries reuse the
    // memory.
    c->err_num = 0;
    c->err_on = on ? 1 : 0;
}

void mat_cop_err_set_active(int on)
{
    mat_cop_current_call()->err_on = on ? 1 : 0;
}

int mat_cop_err_active(void)
{
    return mat_cop_current_call()->err_on;
}

static bool same_entry(const shape *a, const shape *b)
{
    if (a->type != b->type)
        return false;
    switch (a->type) {
    case MAT_SHAPE_POINT:
        return a->s.point.x == b->s.point.x && a->s.point.y == b->s.point.y;
    case MAT_SHAPE_SEG:
        // The bytewise compare takes the ends in order, so the same segment stored from pe to ps
        // is a separate entry.
        return memcmp(&a->s.seg, &b->s.seg, sizeof a->s.seg) == 0;
    default:
        return a->s.curve.ps.x == b->s.curve.ps.x && a->s.curve.ps.y == b->s.curve.ps.y &&
               a->s.curve.pe.x == b->s.curve.pe.x && a->s.curve.pe.y == b->s.curve.pe.y &&
               a->s.curve.pc.x == b->s.curve.pc.x && a->s.curve.pc.y == b->s.curve.pc.y;
    }
}

/* Adds an entry or ORs the reason into an equal one; the list grows to the
 * count plus `extra`. */
static int err_add(const shape *s, int reason, int extra)
{
    mat_cop_call *c = mat_cop_current_call();
    for (int i = 0; i < c->err_num; i++) {
        if (same_entry(&c->err[i].where, s)) {
            // Reasons are bits: an entry with reason 1 that is met again with reason 2 ends up
            // with 3, and the count does not change.
            c->err[i].reason |= reason;
            return 0;
        }
    }
    if (c->err_num >= c->err_alloc) {
        // With extra 100 an empty list gets room for 100 entries, and a list full at 100 grows to
        // 200.
        const int want = c->err_num + extra;
        mat_cop_err_entry *_new_buf =
            (mat_cop_err_entry *)TOV_REALLOC(c->err, (long long)want * (long long)sizeof(mat_cop_err_entry));
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        // Stored only after the check, so a refused growth leaves the old list, its count and its
        // capacity in place.
        c->err = _new_buf;
        c->err_alloc = want;
    }
    c->err[c->err_num].where = *s;
    c->err[c->err_num].reason = reason;
    c->err_num++;
    return 0;
}

int mat_cop_err_add_point(double x, double y, int reason)
{
    if (!mat_cop_err_active())
        return 0;
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_POINT;
    // Entries are compared after rounding, so points at 9.8 and 10.2 both become 10 and share one
    // entry.
    s.s.point = {mat_round(x), mat_round(y)};
    return err_add(&s, reason, 100);
}

int mat_cop_err_add_edge(const struct local_edge *edge, int reason)
{
    if (!mat_cop_err_active())
        return 0;
    shape s;
    // Clears the members not set below along with any padding, because same_entry compares
    // segments byte by byte and stray bytes would make equal ones differ.
    memset(&s, 0, sizeof s);
    if (edge->type == MAT_CONT_TYPE_SEG) {
        s.type = MAT_SHAPE_SEG;
        s.s.seg.ps = {mat_round(edge->curve.ps.x), mat_round(edge->curve.ps.y)};
        s.s.seg.pe = {mat_round(edge->curve.pe.x), mat_round(edge->curve.pe.y)};
    } else if (edge->type == MAT_CONT_TYPE_CURVE) {
        s.type = MAT_SHAPE_CURVE;
        s.s.curve.ps = {mat_round(edge->curve.ps.x), mat_round(edge->curve.ps.y)};
        s.s.curve.pe = {mat_round(edge->curve.pe.x), mat_round(edge->curve.pe.y)};
        s.s.curve.pc = {mat_round(edge->curve.pc.x), mat_round(edge->curve.pc.y)};
        MAT_CURVE_SET_CW(s.s.curve.flags, mat_cop_cw(edge));
    } else {
        // This condition is false for every type, so an edge that is neither a segment nor a curve
        // fails with ERR_ARG before anything is added.
        TOV_CHECK(edge->type != edge->type, "edge->type != edge->type", ERR_ARG);
    }
    return err_add(&s, reason, 101);
}

static double inch(int v)
{
    // The division is in floating point, so 5080000 units give 0.5.
    return v / 10160000.0;
}

void mat_cop_err_print(void)
{
    // Does not look at err_on, so the inactive record kept from a failed call can be printed too.
    const mat_cop_call *c = mat_cop_current_call();
    tov__log_write_severity(0, "\n ******** %d critical points: ********\n", c->err_num);
    for (int i = 0; i < c->err_num; i++) {
        const shape *s = &c->err[i].where;
        tov__log_write_severity(0, "%3d: %X\n", i, (unsigned)c->err[i].reason);
        if (s->type == MAT_SHAPE_POINT) {
            tov__log_write_severity(0, "POINT %10.6f - %10.6f\n", inch(s->s.point.x), inch(s->s.point.y));
        } else if (s->type == MAT_SHAPE_SEG) {
            tov__log_write_severity(0, "SEG: PS %10.6f - %10.6f\n", inch(s->s.seg.ps.x), inch(s->s.seg.ps.y));
            tov__log_write_severity(0, "     PE %10.6f - %10.6f\n", inch(s->s.seg.pe.x), inch(s->s.seg.pe.y));
        } else {
            tov__log_write_severity(0, "CURVE: PS %10.6f - %10.6f\n", inch(s->s.curve.ps.x), inch(s->s.curve.ps.y));
            tov__log_write_severity(0, "       PE %10.6f - %10.6f\n", inch(s->s.curve.pe.x), inch(s->s.curve.pe.y));
            tov__log_write_severity(0, "       PC %10.6f - %10.6f\n", inch(s->s.curve.pc.x), inch(s->s.curve.pc.y));
        }
    }
}

int mat_cop_err_flush(void)
{
    mat_cop_call *c = mat_cop_current_call();
    // An inactive record is neither printed nor emptied. An active one is emptied after printing,
    // so a second flush does not repeat its entries.
    if (c->err_on && c->err_num > 0) {
        mat_cop_err_print();
        c->err_num = 0;
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* busy flag                                                            */
/* ------------------------------------------------------------------ */

int mat_cop_engine_busy(void)
{
    return calls.busy;
}

void mat_cop_set_engine_busy(int on)
{
    // A flag and not a count: after two calls with on set, a single call with 0 clears it.
    calls.busy = on ? 1 : 0;
}
