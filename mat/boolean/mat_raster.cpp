/*
 * mat_raster.cpp -- the run-length raster: handles, inputs, slices, the
 * merging of a line's runs in painting order, the intersection of two
 * lines, symbol tables and the debug dump.  How each input becomes runs is
 * in mat_raster_draw.cpp.
 */
#include "mat/boolean/mat_raster.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "mat/boolean/mat_raster_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_trans.h"
#include "port/port_dbgfile.h"
#include "tov/tov_assert.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_RASTER_ERR_ARG
#define ERR_MEM MAT_RASTER_ERR_MEM
// Both texts are only what the checks pass along for reporting. The test actually made on a handle
// is mat_raster_lookup, which also refuses a slot inside the range that has been closed.
#define HANDLE_TEXT "((rsd) >= 141090 && (rsd) < 141090 + rs_list_s_num)"
#define NEW_BUF_TEXT "((unsigned int)(_new_buf) > 1000)"

/* The raster list: one pointer per slot, the raster allocated while open.
 * Handles are process-wide, like the other handle tables. */
static rs **rs_list;
static int rs_list_s_num; /* slots ever used */
// Slots the list has room for; rs_list_s_num never exceeds it.
static int rs_list_alloc;

/* The debug dump, shared by the open rasters. */
static FILE *dump_fp;
// Polarity the dump reader is currently in. dump_input writes a P or N line only when an input
// differs from it, so it has to go back to 1 whenever a new dump starts with its own P line.
static int dump_polarity = 1;
// Nonzero while this thread is inside mat_raster_get_private. Being per thread, it does not stop
// an ordinary open on another thread from dumping.
static thread_local int opening_private;

/* Merge scratch, per thread. */
static thread_local raster_run *stat_out_runs;
// Capacities count elements, not bytes. The scratch buffers stay allocated from line to line and
// only grow, so a long read settles into no allocation at all.
static thread_local int out_runs_alloc;
static thread_local raster_run *stretch_runs;
static thread_local int stretch_alloc;
static thread_local raster_run *int_runs; /* result buffer of mat__raster_int_line */
static thread_local int int_runs_alloc;

/* ------------------------------------------------------------------ */

rs *mat_raster_lookup(int rsd)
{
    // The subtraction is done in 64 bits because a very negative handle would overflow an int.
    long long slot = (long long)rsd - MAT_RASTER_HANDLE_BASE;
    if (slot < 0 || slot >= rs_list_s_num)
        return NULL;
    rs *r = rs_list[slot];
    return (r != NULL && r->busy) ? r : NULL;
}

/* Makes *buf hold at least `need` elements of `size` bytes, growing to
 * max(need, alloc + add).  0, or -1 when the memory service refuses. */
static int grow_array(void **buf, int *alloc, long long need, size_t size, long long add)
{
    // On failure neither *buf nor *alloc is touched. Callers pass local copies and store them back
    // only after success, so their own pointer and capacity always agree. With alloc 100, need 101
    // and add 50 the array goes to 150 elements.
    if (need <= *alloc)
        return 0;
    long long n = std::max(need, (long long)*alloc + add);
    // Near the top of the int range the spare room is given up first; the call fails only when the
    // need itself does not fit an int.
    if (n > INT_MAX)
        n = need;
    if (n > INT_MAX)
        return -1;
    void *nb = TOV_REALLOC(*buf, (long long)n * (long long)size);
    if (!TOV_PTR_OK(nb))
        return -1;
    *buf = nb;
    *alloc = (int)n;
    return 0;
}

/* ---- debug dump ------------------------------------------------------ */

static FILE *dump_open(void)
{
    int open_failed = 0;
    FILE *fp = port_dbgfile_open("/tmp/mat_raster", 0, &open_failed);
    if (open_failed)
        tov__log_syserr("open", __FILE__, __LINE__);
    return fp;
}

static void dump_contour(const mat_cont_struc *c)
{
    fprintf(dump_fp, "C\n");
    int nrec = 0;
    if (mat__cont_get_nrec(c, &nrec) != 0)
        nrec = 0;
    // A contour that does not open with a polygon record is written from its third record on; the
    // first two hold no polygon or edge to dump.
    int first = MAT_REC_TYPE(&c[0]) == MAT_CONT_TYPE_POLY ? 0 : 2;
    for (int i = first; i < nrec; i++) {
        const mat_cont_struc *rec = &c[i];
        switch (MAT_REC_TYPE(rec)) {
        case MAT_CONT_TYPE_POLY: {
            // The start point of a polygon is read from the record two places after it, as a curve
            // or a segment according to that record's type. It stays 0,0 when the contour ends
            // before that.
            point s = {0, 0};
            if (i + 2 < nrec)
                s = MAT_REC_TYPE(&c[i + 2]) == MAT_CONT_TYPE_CURVE ? c[i + 2].e.curve.ps : c[i + 2].e.seg.ps;
            fprintf(dump_fp, "%c %d %d %d\n", MAT_POLY_GET_ISLAND(rec) ? 'i' : 'h', rec->e.poly.nedge, s.x, s.y);
            break;
        }
        case MAT_CONT_TYPE_SEG:
            fprintf(dump_fp, "e %d %d\n", rec->e.seg.pe.x, rec->e.seg.pe.y);
            break;
        case MAT_CONT_TYPE_CURVE:
            fprintf(dump_fp, "c %d %d %d %d %c\n", rec->e.curve.pe.x, rec->e.curve.pe.y, rec->e.curve.pc.x,
                    rec->e.curve.pc.y, MAT_CURVE_GET_CW(rec->e.curve.flags) ? 'c' : 'n');
            break;
        default:
            break;
        }
    }
    fprintf(dump_fp, "E\n");
}

static void dump_input(const raster_shape *in)
{
    // The polarity line has to precede the input, since the shape lines themselves carry no
    // polarity.
    int pol = in->polarity ? 1 : 0;
    if (pol != dump_polarity) {
        fprintf(dump_fp, "%c\n", pol ? 'P' : 'N');
        dump_polarity = pol;
    }
    if (in->kind != 1) {
        fprintf(dump_fp, "S %d %d %d\n", in->s.sym.sym, in->s.sym.x, in->s.sym.y);
        return;
    }
    const shape *s = &in->s.shape;
    switch (s->type) {
    case MAT_SHAPE_LINE:
        fprintf(dump_fp, "l %d %d %d %d %d %s\n", s->s.line.seg.ps.x, s->s.line.seg.ps.y, s->s.line.seg.pe.x,
                s->s.line.seg.pe.y, MAT_W_GET_R(s->s.line.w), MAT_W_GET_CAP(s->s.line.w) ? "s" : "r");
        break;
    case MAT_SHAPE_CIRCLE:
        fprintf(dump_fp, "c %d %d %d\n", s->s.circle.pc.x, s->s.circle.pc.y, s->s.circle.r);
        break;
    case MAT_SHAPE_SQUARE:
        fprintf(dump_fp, "s %d %d %d\n", s->s.square.pc.x, s->s.square.pc.y, s->s.square.r);
        break;
    case MAT_SHAPE_RECT:
        fprintf(dump_fp, "r %d %d %d %d\n", s->s.rect.pll.x, s->s.rect.pll.y, s->s.rect.w, s->s.rect.h);
        break;
    case MAT_SHAPE_ARC:
        fprintf(dump_fp, "a %d %d %d %d %d %d %d %s\n", s->s.arc.ps.x, s->s.arc.ps.y, s->s.arc.pe.x, s->s.arc.pe.y,
                s->s.arc.pc.x, s->s.arc.pc.y, MAT_W_GET_R(s->s.arc.w), MAT_CURVE_GET_CW(s->s.arc.flags) ? "c" : "n");
        break;
    case MAT_SHAPE_CONT:
        if (TOV_PTR_OK(s->s.cont))
            dump_contour(s->s.cont);
        break;
    default:
        break;
    }
}

static void dump_close(void)
{
    // Resetting the polarity along with the pointer keeps the next dump, which begins with P, in
    // step with dump_polarity.
    if (dump_fp != NULL)
        fclose(dump_fp);
    dump_fp = NULL;
    dump_polarity = 1;
}

/* ---- opening and closing ----------------------------------------------- */

static int raster_free(rs *r)
{
    // Also used on a raster whose opening failed half way. That works because the struct starts
    // zeroed: num_shapes is still 0, and the slices and the symbol table are walked only when
    // their pointers are set.
    int status = 0;
    mat_raster_free_circles(&r->circles);
    for (int i = 0; i < r->num_shapes; i++) {
        rs_shape *s = &r->shapes[i];
        if (s->shape.kind == 1 && s->shape.s.shape.type == MAT_SHAPE_CONT) {
            // Stored contours are the raster's own duplicates, made in mat__raster_shape, so they
            // are released here and the caller's are not affected.
            int st = mat__cont_free(s->shape.s.shape.s.cont);
            if (st != 0 && status == 0) {
                status_check(__FILE__, __LINE__);
                // The first failure is the one returned; the loop goes on so that the remaining
                // memory is still released.
                status = st;
            }
        }
        TOV_FREE_SOME(s->edges);
    }
    TOV_FREE_SOME(r->shapes);
    if (r->slices != NULL) {
        for (int i = 0; i < r->num_slices; i++)
            TOV_FREE_SOME(r->slices[i].shape_ind);
        TOV_FREE_SOME(r->slices);
    }
    TOV_FREE_SOME(r->working_slice.lines);
    TOV_FREE_SOME(r->working_slice.run_pool);
    TOV_FREE_SOME(r->out_line.runs);
    if (r->symbols.sym_map_hdr != NULL) {
        for (int i = 0; i < r->symbols.alloc_syms; i++) {
            sym_map *m = &r->symbols.sym_map_hdr[i].map;
            TOV_FREE_SOME(m->runs);
            TOV_FREE_SOME(m->line_ind);
        }
        TOV_FREE_SOME(r->symbols.sym_map_hdr);
    }
    return status;
}

// Must come after raster_free, because it frees the struct that holds all the other pointers. The
// slot becomes NULL and can be reused, while rs_list_s_num does not shrink.
static void release_slot(rs *r)
{
    long long slot = (long long)r->rsd - MAT_RASTER_HANDLE_BASE;
    if (slot >= 0 && slot < rs_list_s_num && rs_list[slot] == r)
        rs_list[slot] = NULL;
    TOV_FREE_SOME(r);
}

// Opens a raster in three stages: check the setup, claim a slot, then allocate the working arrays.
// Failures in the last stage go through the fail label, which undoes both the arrays and the slot;
// *rsd_p is written only on success.
int mat__raster_get(setup_st *setup_st, int *rsd_p)
{
    TOV_CHECK(TOV_PTR_OK(setup_st) && TOV_PTR_OK(rsd_p),
              "((unsigned int)(setup_st) > 1000) && ((unsigned int)(rsd_p) > 1000)", ERR_ARG);
    TOV_ASSERT(setup_st->tolerance > 0, ERR_ARG);
    TOV_ASSERT(setup_st->resolution >= 0, ERR_ARG);
    TOV_ASSERT(setup_st->lines_per_slice >= 0, ERR_ARG);
    TOV_ASSERT(setup_st->max_shapes >= -1, ERR_ARG);
    /* The uncovered parts are taken within [x_min, x_max]: there must be one. */
    TOV_ASSERT(setup_st->positive || setup_st->x_min <= setup_st->x_max, ERR_ARG);
    // The slice count below divides by the resolution, so zero is stopped here; it is answered
    // with the memory code rather than the argument code.
    TOV_CHECK(setup_st->resolution != 0, "setup_st->resolution != 0", ERR_MEM);

    // The lowest free slot is taken, so the handle number of a closed raster may come back for a
    // new one.
    int slot = -1;
    for (int i = 0; i < rs_list_s_num; i++)
        if (rs_list[i] == NULL) {
            slot = i;
            break;
        }
    if (slot < 0) {
        if (rs_list_s_num == rs_list_alloc) {
            void *buf = rs_list;
            int alloc = rs_list_alloc;
            TOV_CHECK(grow_array(&buf, &alloc, (long long)alloc + 5, sizeof(rs *), 5) == 0, NEW_BUF_TEXT, ERR_MEM);
            rs_list = (rs **)buf;
            rs_list_alloc = alloc;
        }
        // rs_list_s_num is raised only once the struct exists. A failed allocation therefore
        // leaves no counted slot without a defined pointer.
        slot = rs_list_s_num;
    }
    rs *r = (rs *)TOV_CALLOC(1, sizeof(rs));
    TOV_CHECK(TOV_PTR_OK(r), NEW_BUF_TEXT, ERR_MEM);
    r->rsd = MAT_RASTER_HANDLE_BASE + slot;
    // The setup is copied, so defaults can be filled in without changing the caller's struct.
    r->setup = *setup_st;
    if (r->setup.lines_per_slice == 0)
        r->setup.lines_per_slice = 256;
    // -1 means that inputs are still being collected. The first mat__raster_get_line moves it to
    // 0, and from then on mat__raster_shape refuses new inputs.
    r->cur_line = -1;
    r->busy = 1;
    if (slot == rs_list_s_num)
        rs_list_s_num++;
    rs_list[slot] = r;

    int status = ERR_MEM;
    const int res = r->setup.resolution;
    const int lps = r->setup.lines_per_slice;
    double span = (double)r->setup.y_max - (double)r->setup.y_min;
    // Slices cover the y range in bands of lps rows. For y from 0 to 1000, resolution 2 and 256
    // rows per slice, a band is 512 high, 1000 / 512 is 1.95, and two slices result.
    double nsl = ceil(span / ((double)res * (double)lps));
    // Declared without a value ahead of the gotos, because C++ does not allow a jump past an
    // initialised declaration.
    int per_slice;
    r->circles.circles = (rs_circle *)TOV_CALLOC(300, sizeof(rs_circle));
    if (!TOV_PTR_OK(r->circles.circles)) {
        tov__log_assert("((unsigned int)(circles->circles) > 1000)", __FILE__, __LINE__);
        goto fail;
    }
    r->circles.num_circles = 300;
    // max_shapes is a first size, not a limit: mat__raster_shape grows the array when it is full.
    // With 0 nothing is allocated until the first input arrives.
    r->alloc_shapes = r->setup.max_shapes == -1 ? 1000 : r->setup.max_shapes;
    if (r->alloc_shapes > 0) {
        r->shapes = (rs_shape *)TOV_MALLOC((long long)r->alloc_shapes * (long long)sizeof(rs_shape));
        if (!TOV_PTR_OK(r->shapes)) {
            tov__log_assert("((unsigned int)(rs->shapes) > 1000)", __FILE__, __LINE__);
            goto fail;
        }
    }
    // An empty or reversed y range gives zero or less; one slice is kept so that the divisions and
    // arrays below have something to work on.
    if (!(nsl >= 1.0))
        nsl = 1.0;
    // Tested while still a double, so that the conversion to int is in range and the slice array's
    // byte size fits an int as well.
    if (nsl > (double)(INT_MAX / (int)sizeof(slice))) {
        tov__log_assert("((unsigned int)(rs->slices) > 1000)", __FILE__, __LINE__);
        goto fail;
    }
    r->num_slices = (int)nsl;
    r->slices = (slice *)TOV_CALLOC(r->num_slices, sizeof(slice));
    if (!TOV_PTR_OK(r->slices)) {
        r->num_slices = 0;
        tov__log_assert("((unsigned int)(rs->slices) > 1000)", __FILE__, __LINE__);
        goto fail;
    }
    r->working_slice.num_lines = lps;
    r->working_slice.lines = (line_head *)TOV_MALLOC((long long)lps * (long long)sizeof(line_head));
    if (!TOV_PTR_OK(r->working_slice.lines)) {
        tov__log_assert("((unsigned int)(rs->working_slice.lines) > 1000)", __FILE__, __LINE__);
        goto fail;
    }
    // A first guess at the runs of one row, capped in total. With 1000 shapes and 2 slices it is
    // 600 per row, 256 rows would make 153600, and the cap brings that to 100000.
    // mat_raster_put_run enlarges the pool when the guess is too low.
    per_slice = r->alloc_shapes / r->num_slices + 100;
    r->working_slice.pool_alloc = (int)std::min((long long)lps * per_slice, 100000LL);
    r->working_slice.run_pool =
        (pool_run *)TOV_MALLOC((long long)r->working_slice.pool_alloc * (long long)sizeof(pool_run));
    if (!TOV_PTR_OK(r->working_slice.run_pool)) {
        tov__log_assert("((unsigned int)(rs->working_slice.run_pool) > 1000)", __FILE__, __LINE__);
        goto fail;
    }
    // The first debugged raster opens the file and later ones join it. r->dumps remembers that
    // this raster takes part, since dump_fp alone says only that some raster does.
    if (!opening_private && tov__log_print_debug("mat_raster")) {
        if (dump_fp == NULL) {
            dump_fp = dump_open();
            if (dump_fp != NULL) {
                fprintf(dump_fp, "P\n");
                dump_polarity = 1;
            }
        }
        r->dumps = dump_fp != NULL;
    }
    *rsd_p = r->rsd;
    return 0;

fail:
    // raster_free reads r, and release_slot frees it, so the order matters.
    raster_free(r);
    release_slot(r);
    return status;
}

int mat_raster_get_private(setup_st *setup_st, int *rsd_p)
{
    // A counter brackets the call so that mat__raster_get can tell a private open apart without an
    // extra parameter. It is lowered on failure too, because the status is held until afterwards.
    opening_private++;
    int st = mat__raster_get(setup_st, rsd_p);
    opening_private--;
    return st;
}

// Frees everything even when releasing a contour fails, and the handle is gone in either case. The
// line returned by mat__raster_get_line lives in the raster, so it must not be used after this.
int mat__raster_close(int rsd)
{
    rs *r = mat_raster_lookup(rsd);
    TOV_CHECK(r != NULL, HANDLE_TEXT, ERR_ARG);
    int status = raster_free(r);
    release_slot(r);
    return status;
}

/* ---- inputs ------------------------------------------------------------- */

/* Slot polarity of a symbol instance, or -1 for an undefined symbol. */
static int instance_polarity(const rs *r, const raster_shape *in)
{
    int sym = in->s.sym.sym;
    // Without a symbol table alloc_syms is 0, so the range test also keeps the NULL table from
    // being read.
    if (sym < 0 || sym >= r->symbols.alloc_syms || !r->symbols.sym_map_hdr[sym].map.valid)
        return -1;
    int p = r->symbols.sym_map_hdr[sym].map.polarity;
    // Polarity 2 is not changed by the instance. Otherwise a negative instance flips the symbol: a
    // symbol of polarity 1 placed negatively counts as 0.
    if (p == 2)
        return 2;
    return in->polarity ? p : 1 - p;
}

static int too_small(const setup_st *su, const shape *s, int *small)
{
    // Inputs under about half the size that adjust_shape widens to are dropped rather than
    // widened. At resolution 10 a circle of radius 1 is dropped (10 / 4 is 2), while radius 2 is
    // kept and later raised to 5. A rectangle needs both sides to be at least 5.
    const int res = su->resolution;
    *small = 0;
    switch (s->type) {
    case MAT_SHAPE_LINE:
        *small = MAT_W_GET_R(s->s.line.w) < res / 4;
        break;
    case MAT_SHAPE_ARC:
        *small = MAT_W_GET_R(s->s.arc.w) < res / 4;
        break;
    case MAT_SHAPE_CIRCLE:
        *small = s->s.circle.r < res / 4;
        break;
    case MAT_SHAPE_SQUARE:
        *small = s->s.square.r < res / 4;
        break;
    case MAT_SHAPE_RECT:
        *small = s->s.rect.w < res / 2 || s->s.rect.h < res / 2;
        break;
    case MAT_SHAPE_CONT: {
        int nrec = 0;
        TOV_TRY(mat__cont_get_nrec(s->s.cont, &nrec));
        *small = MAT_REC_TYPE(&s->s.cont[0]) == MAT_CONT_TYPE_HDR && nrec <= 2;
        break;
    }
    default:
        break;
    }
    return 0;
}

/* The widening of thin strokes and the straightening of nearly axial
 * ones, on the stored copy. */
static void adjust_shape(const setup_st *su, shape *s)
{
    const int res = su->resolution;
    switch (s->type) {
    case MAT_SHAPE_LINE: {
        mat_seg *g = &s->s.line.seg;
        // Differences are taken in 64 bits, since two int coordinates can lie further apart than
        // an int holds.
        long long dx = (long long)g->pe.x - g->ps.x, dy = (long long)g->pe.y - g->ps.y;
        // A line leaning by less than one resolution step becomes exactly vertical at the mean of
        // its ends: x 100 and 106 at resolution 10 both become 103. The same is then done for y,
        // so a line short in both directions shrinks to a point with its width.
        if (dx != 0 && (dx < 0 ? -dx : dx) < res)
            g->ps.x = g->pe.x = mat_trunc(((double)g->ps.x + (double)g->pe.x) * 0.5);
        if (dy != 0 && (dy < 0 ? -dy : dy) < res)
            g->ps.y = g->pe.y = mat_trunc(((double)g->ps.y + (double)g->pe.y) * 0.5);
        // The width word also carries the cap, which is read back and packed again so that
        // widening does not alter the line's ends.
        if (MAT_W_GET_R(s->s.line.w) < res / 2)
            s->s.line.w = MAT_W_MAKE(res / 2, MAT_W_GET_CAP(s->s.line.w));
        break;
    }
    case MAT_SHAPE_ARC:
        if (MAT_W_GET_R(s->s.arc.w) < res / 2)
            s->s.arc.w = MAT_W_MAKE(res / 2, MAT_W_GET_CAP(s->s.arc.w));
        break;
    case MAT_SHAPE_CIRCLE:
        s->s.circle.r = std::max(s->s.circle.r, res / 2);
        break;
    case MAT_SHAPE_SQUARE:
        s->s.square.r = std::max(s->s.square.r, res / 2);
        break;
    case MAT_SHAPE_RECT:
        // Only the sizes grow; pll stays where it is, so the rectangle extends away from that
        // corner.
        s->s.rect.w = std::max(s->s.rect.w, res);
        s->s.rect.h = std::max(s->s.rect.h, res);
        break;
    default:
        break;
    }
}

static int slice_add(slice *sl, int ind)
{
    void *buf = sl->shape_ind;
    int alloc = sl->alloc;
    // Grows by half the current count, and by at least 100, so that adding many inputs to one
    // slice does not reallocate each time.
    if (grow_array(&buf, &alloc, (long long)sl->num + 1, sizeof(int32_t), std::max(sl->num / 2, 100)) != 0) {
        tov__log_assert("((unsigned int)(slice->shape_ind) > 1000)", __FILE__, __LINE__);
        return ERR_MEM;
    }
    sl->shape_ind = (int32_t *)buf;
    sl->alloc = alloc;
    sl->shape_ind[sl->num++] = ind;
    return 0;
}

// Stores an input and lists it in every slice its box meets. num_shapes is raised as the last
// step, so after any earlier failure the half-filled entry is not counted, raster_free does not
// visit it, and the next input overwrites it.
int mat__raster_shape(int rsd, raster_shape *shape_p)
{
    rs *r = mat_raster_lookup(rsd);
    TOV_CHECK(r != NULL && TOV_PTR_OK(shape_p), HANDLE_TEXT " && ((unsigned int)(shape_p) > 1000)", ERR_ARG);
    // Reading sorts the slices and begins to draw them, so an input added later could be missing
    // from rows already returned.
    TOV_CHECK(r->cur_line == -1, "rs->cur_line == -1", ERR_ARG);
    if (r->num_shapes == r->alloc_shapes) {
        // The step grows with the array but is bounded below. A full array of 1000 takes the
        // largest of 2000, 500 and 2000, and becomes 3000.
        long long add = std::max({2000LL, (long long)r->num_shapes / 2,
                                  std::min(2LL * r->alloc_shapes, 1000000LL)});
        void *buf = r->shapes;
        int alloc = r->alloc_shapes;
        TOV_CHECK(grow_array(&buf, &alloc, (long long)r->num_shapes + 1, sizeof(rs_shape), add) == 0,
                  "((unsigned int)(rs->shapes) > 1000)", ERR_MEM);
        r->shapes = (rs_shape *)buf;
        r->alloc_shapes = alloc;
    }
    const setup_st *su = &r->setup;
    int polarity;
    limits lim;
    if (shape_p->kind == 1) {
        int small = 0;
        // A shape that is too small is not an error: the call returns 0 and nothing is stored, so
        // it opens no group either.
        TOV_TRY(too_small(su, &shape_p->s.shape, &small));
        if (small)
            return 0;
        // Reduced to 0 or 1 because it is compared with last_polarity below, where two different
        // nonzero values would otherwise start a new group.
        polarity = shape_p->polarity ? 1 : 0;
        TOV_TRY(mat__trans_shape_limits(&shape_p->s.shape, &lim));
    } else {
        polarity = instance_polarity(r, shape_p);
        TOV_CHECK(polarity >= 0,
                  "shape_p->s.sym.sym < rs->symbols.alloc_syms && "
                  "rs->symbols.sym_map_hdr[shape_p->s.sym.sym].map.valid",
                  ERR_ARG);
        const sym_map *m = &r->symbols.sym_map_hdr[shape_p->s.sym.sym].map;
        const int x = shape_p->s.sym.x, y = shape_p->s.sym.y;
        // A symbol without runs has no box of its own to shift, so the instance is given the
        // single point where it is placed.
        if (m->num_runs == 0) {
            lim = {x, y, x, y};
        } else {
            // The shift is added in 64 bits and then clamped, so an instance near the edge of the
            // coordinate range does not wrap to the other side.
            lim = {mat_clamp((long long)m->limits.x_min + x), mat_clamp((long long)m->limits.y_min + y),
                   mat_clamp((long long)m->limits.x_max + x), mat_clamp((long long)m->limits.y_max + y)};
        }
    }

    rs_shape *dst = &r->shapes[r->num_shapes];
    // The array comes from malloc or realloc, so the entry must be cleared: raster_free passes its
    // edges pointer on, even if the input was never drawn.
    memset(dst, 0, sizeof *dst);
    dst->shape = *shape_p;
    dst->limits = lim;
    if (shape_p->kind == 1) {
        adjust_shape(su, &dst->shape.s.shape);
        if (dst->shape.s.shape.type == MAT_SHAPE_CONT) {
            mat_cont_struc *copy = NULL;
            // The raster needs its own contour, because inputs are drawn only when lines are read.
            // Until the copy is stored, the entry still points at the caller's contour, which is
            // harmless as the entry is not yet counted.
            TOV_TRY(mat__cont_dup_fn(shape_p->s.shape.s.cont, &copy, __FILE__, __LINE__));
            dst->shape.s.shape.s.cont = copy;
        }
    }

    /* Slices of the input's rows. */
    const int ind = r->num_shapes;
    double h = (double)su->lines_per_slice * (double)su->resolution;
    // The slices are first up to but not including last. With bands 512 high from 0, a box from
    // 500 to 1100 gives trunc(0.98) = 0 and ceil(2.15) = 3, so slices 0, 1 and 2. Doubles avoid
    // overflow in the differences, and the clamps below bring boxes outside the range back to
    // valid indices.
    double f = trunc(((double)lim.y_min - (double)su->y_min) / h);
    double l = trunc(ceil(((double)lim.y_max - (double)su->y_min) / h));
    int first = f < 0 ? 0 : (f > r->num_slices ? r->num_slices : (int)f);
    int last = l > r->num_slices ? r->num_slices : (l < 0 ? 0 : (int)l);
    for (int s = first; s < last; s++) {
        int st = slice_add(&r->slices[s], ind);
        if (st != 0) {
            // The new index was the last one appended to each of these slices, so lowering the
            // count is enough to remove it.
            for (int u = first; u < s; u++)
                r->slices[u].num--;
            if (shape_p->kind == 1 && dst->shape.s.shape.type == MAT_SHAPE_CONT)
                mat__cont_free(dst->shape.s.shape.s.cont);
            return st;
        }
    }

    // Neighbouring inputs of equal polarity share a group, and the groups keep the painting order:
    // polarities 1, 1, 0, 0, 1 get groups 0, 0, 1, 1, 2. sort_slices may reorder within a group,
    // so an input of polarity 2 always gets one to itself.
    if (r->num_shapes == 0) {
        r->num_groups = 0;
        r->last_polarity = polarity;
    } else if (polarity != r->last_polarity || polarity == 2) {
        r->num_groups++;
        r->last_polarity = polarity;
    }
    dst->group_num = r->num_groups;
    r->num_shapes++;
    return 0;
}

// Defines a symbol for instances placed later. mat__raster_shape refuses an instance whose symbol
// is not yet valid, so the definition has to come first.
int mat__raster_add_special(int rsd, raster_sym *sym_shape)
{
    rs *r = mat_raster_lookup(rsd);
    TOV_CHECK(r != NULL && TOV_PTR_OK(sym_shape), HANDLE_TEXT " && ((unsigned int)(sym_shape) > 1000)", ERR_ARG);
    TOV_CHECK(sym_shape->sym >= 0 && sym_shape->sym <= MAT_RASTER_MAX_SYM,
              "sym_shape->sym >= 0 && sym_shape->sym <= 0xFFFFF", ERR_ARG);
    TOV_CHECK(sym_shape->num >= 0 && (sym_shape->num == 0 || TOV_PTR_OK(sym_shape->shapes)),
              "sym_shape->num >= 0 && ((unsigned int)(sym_shape->shapes) > 1000)", ERR_ARG);
    rs_symbols *syms = &r->symbols;
    // The table is made on first use. Zeroed entries matter, as valid is what tells a defined
    // symbol from an unused number.
    if (syms->sym_map_hdr == NULL) {
        syms->sym_map_hdr = (rs_sym_map_hdr *)TOV_CALLOC(50, sizeof(rs_sym_map_hdr));
        TOV_CHECK(TOV_PTR_OK(syms->sym_map_hdr), "((unsigned int)(rs->symbols.sym_map_hdr) > 1000)", ERR_MEM);
        syms->alloc_syms = 50;
    }
    const int sym = sym_shape->sym;
    if (sym >= syms->alloc_syms) {
        // Symbol numbers may leave gaps, so the table reaches at least the requested one: from 50
        // entries, number 200 takes it to 201.
        int n = std::max(syms->alloc_syms + 10, sym + 1);
        sym_map_hdr *nb = (rs_sym_map_hdr *)TOV_REALLOC(syms->sym_map_hdr, (long long)n * (long long)sizeof(rs_sym_map_hdr));
        TOV_CHECK(TOV_PTR_OK(nb), "((unsigned int)(rs->symbols.sym_map_hdr) > 1000)", ERR_MEM);
        // The added part is not zeroed by the reallocation. Without this, the valid test below and
        // the frees in raster_free would read undefined memory.
        memset(nb + syms->alloc_syms, 0, (size_t)(n - syms->alloc_syms) * sizeof(rs_sym_map_hdr));
        syms->sym_map_hdr = nb;
        syms->alloc_syms = n;
    }
    // Taken only after the table may have moved.
    sym_map *map = &syms->sym_map_hdr[sym].map;
    // A symbol cannot be redefined, which keeps the runs and limits that earlier instances were
    // measured with.
    TOV_CHECK(!map->valid, "!map->valid", ERR_ARG);
    /* The definition is written only while the dump is collecting this
     * raster's inputs (private rasters never dump). */
    if (dump_fp != NULL && r->dumps && r->cur_line == -1) {
        fprintf(dump_fp, "I %d\n", sym);
        for (int i = 0; i < sym_shape->num; i++)
            dump_input(&sym_shape->shapes[i]);
        fprintf(dump_fp, "Q\n");
    }
    TOV_TRY(mat_raster_build_symbol(r, sym_shape, map));
    return 0;
}

/* ---- the working slice ------------------------------------------------- */

int mat_raster_put_run(rs *r, int row, int64_t x1, int64_t x2, int polarity)
{
    rs_working_slice *ws = &r->working_slice;
    TOV_CHECK(row >= 0 && row < ws->num_lines, "row >= 0 && row < rs->working_slice.num_lines", ERR_ARG);
    // Clipping here means that merge_line gets only runs inside [x_min, x_max]. It also makes the
    // conversion to 32 bits below exact, since the 64-bit ends now lie between two int limits.
    if (x1 < r->setup.x_min)
        x1 = r->setup.x_min;
    if (x2 > r->setup.x_max)
        x2 = r->setup.x_max;
    // Empty runs are dropped after clipping, so every run in the pool has start < end.
    if (x1 >= x2)
        return 0;
    if (ws->pool_num == ws->pool_alloc) {
        TOV_CHECK(ws->pool_num < MAT_RASTER_MAX_POOL, "rs->working_slice.pool_num < 0x7FFFFFFE", ERR_MEM);
        void *buf = ws->run_pool;
        int alloc = ws->pool_alloc;
        // The growth stops at the largest index the pool may use, because indices share a packed
        // word with the polarity.
        long long need = std::min((long long)ws->pool_num + 1000, (long long)MAT_RASTER_MAX_POOL);
        TOV_CHECK(grow_array(&buf, &alloc, need, sizeof(pool_run), 1000) == 0,
                  "((unsigned int)(rs->working_slice.run_pool) > 1000)", ERR_MEM);
        ws->run_pool = (pool_run *)buf;
        ws->pool_alloc = alloc;
    }
    // Runs are linked by index and not by pointer, since growing the pool may move it.
    int idx = ws->pool_num++;
    pool_run *p = &ws->run_pool[idx];
    p->r.start = (int32_t)x1;
    p->r.end = (int32_t)x2;
    mat_pool_set(p, polarity, MAT_RASTER_NO_NEXT);
    line_head *lh = &ws->lines[row];
    // Runs are appended at the tail, so a row's list is in painting order, which merge_line
    // depends on. Link and polarity are set together, so relinking the old tail has to pass its
    // own polarity back in.
    if (lh->first < 0)
        lh->first = idx;
    else
        mat_pool_set(&ws->run_pool[lh->last], mat_pool_pol(&ws->run_pool[lh->last]), (uint32_t)idx);
    lh->last = idx;
    lh->num++;
    return 0;
}

// Fills the working slice with the runs of the next band. The previous band is forgotten by
// resetting the pool count and the row heads, and its memory is reused.
static int draw_slice(rs *r)
{
    rs_working_slice *ws = &r->working_slice;
    const setup_st *su = &r->setup;
    ws->pool_num = 0;
    for (int i = 0; i < ws->num_lines; i++)
        ws->lines[i] = {-1, -1, 0};
    ws->first_line = r->cur_line;
    long long ys = (long long)su->y_min + (long long)r->cur_line * su->resolution;
    // The last band is cut at y_max: with resolution 2, 256 rows and y from 0 to 1000, the second
    // band runs from 512 to 1000.
    long long ye = std::min(ys + (long long)su->lines_per_slice * su->resolution, (long long)su->y_max);
    ws->y_start = mat_clamp(ys);
    ws->y_end = mat_clamp(ye);
    const slice *sl = &r->slices[r->cur_slice];
    // cur_slice now counts the slices started, which is how mat__raster_get_line knows when the
    // next one is due.
    r->cur_slice++;
    for (int i = 0; i < sl->num; i++)
        TOV_TRY(mat_raster_draw_input(r, sl->shape_ind[i]));
    return 0;
}

/* ---- merging one line ---------------------------------------------------- */

static int out_reserve(long long need)
{
    // The buffer may move, so pointers into stat_out_runs must be fetched again after each call.
    // The runs already in it are kept, and unite and subtract rely on that.
    void *buf = stat_out_runs;
    int alloc = out_runs_alloc;
    TOV_CHECK(grow_array(&buf, &alloc, need, sizeof(raster_run), 64) == 0, "((unsigned int)(stat_out_runs) > 1000)",
              ERR_MEM);
    stat_out_runs = (raster_run *)buf;
    out_runs_alloc = alloc;
    return 0;
}

/* Sorts a stretch by start and unites its overlapping and touching runs;
 * returns the number of runs left. */
static int normalise_stretch(raster_run *s, int n)
{
    // Inputs are drawn from left to right within a group, so a stretch is often already in order
    // and the sort can be skipped.
    bool sorted = true;
    for (int i = 1; i < n && sorted; i++)
        sorted = s[i - 1].start <= s[i].start;
    if (!sorted)
        std::sort(s, s + n, [](const raster_run &a, const raster_run &b) {
            return a.start != b.start ? a.start < b.start : a.end < b.end;
        });
    int m = 0;
    for (int i = 0; i < n; i++) {
        // The test is <= so that touching runs join: [0,5), [5,9), [12,14) becomes [0,9), [12,14).
        // Compacting in place works because m never gets ahead of i.
        if (m > 0 && s[i].start <= s[m - 1].end) {
            if (s[i].end > s[m - 1].end)
                s[m - 1].end = s[i].end;
        } else {
            s[m++] = s[i];
        }
    }
    return m;
}

/* First output run whose end is >= x (touching counts) among out[0..n). */
static int first_reaching(const raster_run *out, int n, int32_t x)
{
    // A binary search on the ends is valid because the output is sorted and disjoint, so its ends
    // increase as its starts do. With ends 5, 9, 20 and x = 9 the result is 1; it is n when every
    // run ends before x.
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (out[mid].end < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

/* Output := output united with the sorted disjoint stretch. */
static int unite(int *num, const raster_run *s, int k)
{
    int n = *num;
    TOV_TRY(out_reserve((long long)n + k + 2));
    raster_run *out = stat_out_runs;
    // A few runs going into a long line are inserted one by one, each with a search and one move.
    // Otherwise a full pass is cheaper. Two new runs are inserted when the line has 17 runs, and
    // merged when it has 16.
    if (k * 8 < n) {
        for (int i = 0; i < k; i++) {
            int a = first_reaching(out, n, s[i].start);
            int b = a;
            int32_t st = s[i].start, en = s[i].end;
            // Collects every output run the new one meets. Adding [3,7) to [0,4), [6,8), [20,30)
            // gives a = 0 and b = 2; the first two become [0,8) and the tail moves down by one.
            // When exactly one run is met, it is simply overwritten.
            while (b < n && out[b].start <= en) {
                st = std::min(st, out[b].start);
                en = std::max(en, out[b].end);
                b++;
            }
            /* Runs a..b-1 become one run. */
            if (b == a) {
                memmove(out + a + 1, out + a, (size_t)(n - a) * sizeof(raster_run));
                n++;
            } else if (b > a + 1) {
                memmove(out + a + 1, out + b, (size_t)(n - b) * sizeof(raster_run));
                n -= b - a - 1;
            }
            out[a] = {st, en};
        }
        *num = n;
        return 0;
    }
    /* Linear merge of a copy of the output with the stretch. */
    int total = n + k;
    // The merge writes at most n + k runs from the front, so a copy placed at that offset is not
    // overwritten while it is still being read.
    TOV_TRY(out_reserve((long long)2 * total + 2));
    out = stat_out_runs;
    raster_run *src = out + total; /* copy of the old output */
    memcpy(src, out, (size_t)n * sizeof(raster_run));
    int i = 0, j = 0, m = 0;
    while (i < n || j < k) {
        raster_run next;
        // Taking the smaller start each time feeds the union below in sorted order, so only the
        // last run written can overlap the next one.
        if (j >= k || (i < n && src[i].start <= s[j].start))
            next = src[i++];
        else
            next = s[j++];
        if (m > 0 && next.start <= out[m - 1].end) {
            if (next.end > out[m - 1].end)
                out[m - 1].end = next.end;
        } else {
            out[m++] = next;
        }
    }
    *num = m;
    return 0;
}

/* Output := output minus the sorted disjoint stretch. */
static int subtract(int *num, const raster_run *s, int k)
{
    int n = *num;
    if (n == 0)
        return 0;
    // Each removed run can split at most one output run in two, so the result has at most n + k
    // runs and stays clear of the copy behind it.
    TOV_TRY(out_reserve((long long)2 * n + 2 * (long long)k + 2));
    raster_run *out = stat_out_runs;
    raster_run *src = out + n + k + 1;
    memcpy(src, out, (size_t)n * sizeof(raster_run));
    int m = 0, j = 0;
    for (int i = 0; i < n; i++) {
        int32_t st = src[i].start, en = src[i].end;
        // Stretch runs that end before this output run cannot touch later ones either, so j never
        // goes back.
        while (j < k && s[j].end <= st)
            j++;
        // A second index is used because one stretch run may cut several output runs, so j must
        // still point at it for the next one.
        int jj = j;
        while (jj < k && s[jj].start < en) {
            // Keeps the piece left of the cut, then moves st past it. [0,10) minus [2,4) and
            // [8,12) writes [0,2), then [4,8), and setting st to en marks that nothing remains on
            // the right.
            if (s[jj].start > st)
                out[m++] = {st, s[jj].start};
            if (s[jj].end >= en) {
                st = en;
                break;
            }
            st = std::max(st, s[jj].end);
            jj++;
        }
        if (st < en)
            out[m++] = {st, en};
    }
    *num = m;
    return 0;
}

static int stretch_reserve(int need)
{
    void *buf = stretch_runs;
    int alloc = stretch_alloc;
    TOV_CHECK(grow_array(&buf, &alloc, need, sizeof(raster_run), 1000) == 0, "((unsigned int)(added_runs) > 1000)",
              ERR_MEM);
    stretch_runs = (raster_run *)buf;
    stretch_alloc = alloc;
    return 0;
}

// Builds one row by applying its runs in painting order, with consecutive runs of one polarity
// handled as a single stretch. Positive [0,10), negative [3,5), positive [4,6) gives [0,3),
// [4,10): the last run fills part of the hole cut before it.
static int merge_line(rs *r, int row)
{
    const rs_working_slice *ws = &r->working_slice;
    const line_head *lh = &ws->lines[row];
    TOV_TRY(out_reserve((long long)lh->num + 2));
    // Room for the whole row is reserved once, so the loop below can collect any stretch without
    // checking the capacity.
    TOV_TRY(stretch_reserve(lh->num + 1));
    int n = 0;
    int idx = lh->first;
    while (idx >= 0) {
        int pol = mat_pool_pol(&ws->run_pool[idx]);
        int k = 0;
        while (idx >= 0 && mat_pool_pol(&ws->run_pool[idx]) == pol) {
            stretch_runs[k++] = ws->run_pool[idx].r;
            uint32_t nx = mat_pool_next(&ws->run_pool[idx]);
            idx = nx == MAT_RASTER_NO_NEXT ? -1 : (int)nx;
        }
        k = normalise_stretch(stretch_runs, k);
        if (pol)
            TOV_TRY(unite(&n, stretch_runs, k));
        else
            TOV_TRY(subtract(&n, stretch_runs, k));
    }
    raster_line *out = &r->out_line;
    const setup_st *su = &r->setup;
    int count = n;
    if (!su->positive) {
        /* Complement within [x_min, x_max]. */
        TOV_TRY(out_reserve(2LL * n + 2));
        raster_run *o = stat_out_runs;
        // n runs leave at most n + 1 gaps, so the gaps are written behind the runs, within the 2n
        // + 2 reserved.
        raster_run *c = o + n + 1;
        int m = 0;
        int32_t x = su->x_min;
        for (int i = 0; i < n; i++) {
            // Each gap runs from the end of the previous run to the start of this one, and empty
            // ones are skipped. Within [0,100] the runs [10,20), [50,100) leave [0,10) and
            // [20,50).
            if (o[i].start > x)
                c[m++] = {x, o[i].start};
            x = o[i].end;
        }
        if (x < su->x_max)
            c[m++] = {x, su->x_max};
        // Reached only when x_min equals x_max, which the open allows; the uncovered row is then
        // one run of zero width.
        if (n == 0 && m == 0)
            c[m++] = {su->x_min, su->x_max};
        memmove(o, c, (size_t)m * sizeof(raster_run));
        count = m;
    }
    // The result is copied into the raster's own buffer, since the scratch is shared by all
    // rasters read on this thread and the next merge overwrites it.
    if (count + 1 > out->alloc) {
        void *buf = out->runs;
        int alloc = out->alloc;
        TOV_CHECK(grow_array(&buf, &alloc, (long long)count + 1, sizeof(raster_run), 0) == 0,
                  "((unsigned int)(out_line->runs) > 1000)", ERR_MEM);
        out->runs = (raster_run *)buf;
        out->alloc = alloc;
    }
    if (count > 0)
        memcpy(out->runs, stat_out_runs, (size_t)count * sizeof(raster_run));
    out->num = count;
    return 0;
}

/* ---- reading lines -------------------------------------------------------- */

static void sort_slices(rs *r)
{
    // The address can be kept for the sort because no input is added once reading has begun. Group
    // order preserves the painting order. Within a group the polarity is the same, so ordering by
    // left edge cannot change the result and saves sorting later. The index settles ties, which
    // makes the order repeatable.
    const rs_shape *sh = r->shapes;
    for (int s = 0; s < r->num_slices; s++) {
        slice *sl = &r->slices[s];
        std::sort(sl->shape_ind, sl->shape_ind + sl->num, [sh](int a, int b) {
            if (sh[a].group_num != sh[b].group_num)
                return sh[a].group_num < sh[b].group_num;
            if (sh[a].limits.x_min != sh[b].limits.x_min)
                return sh[a].limits.x_min < sh[b].limits.x_min;
            return a < b;
        });
    }
}

// Returns the rows one after another, drawing a slice only when its first row is asked for. The
// line belongs to the raster and is overwritten by the next call. At the end the call still
// returns 0, with *line_p set to NULL.
int mat__raster_get_line(int rsd, raster_line **line_p)
{
    rs *r = mat_raster_lookup(rsd);
    TOV_CHECK(r != NULL, HANDLE_TEXT, ERR_ARG);
    TOV_CHECK_PTR(line_p, ERR_ARG);
    const setup_st *su = &r->setup;
    if (r->cur_line == -1) {
        sort_slices(r);
        r->cur_line = 0;
        r->cur_slice = 0;
        // The inputs are dumped all at once at the first read, in the order they were given and as
        // stored after adjustment. The file is then closed for every raster sharing it.
        if (dump_fp != NULL && r->dumps) {
            for (int i = 0; i < r->num_shapes; i++)
                dump_input(&r->shapes[i].shape);
            dump_close();
        }
    }
    const int lps = su->lines_per_slice;
    const int want_slice = r->cur_line / lps;
    // With 256 rows per slice, row 256 wants slice 1 while one slice has been drawn, so the next
    // is drawn now. Rows are read strictly in order, so it is never more than one ahead.
    if (want_slice >= r->cur_slice) {
        if (r->cur_slice >= r->num_slices) {
            *line_p = NULL;
            return 0;
        }
        TOV_TRY(draw_slice(r));
    }
    long long yl = (long long)su->y_min + (long long)r->cur_line * su->resolution;
    // The last slice usually has rows beyond the range. With y from 0 to 1000 and resolution 2,
    // row 500 at y 1000 is still returned and row 501 ends the reading.
    if (yl > su->y_max) {
        *line_p = NULL;
        return 0;
    }
    // The merge takes the row's position within the working slice. If it fails, cur_line is not
    // advanced, so the next call tries the same row again.
    TOV_TRY(merge_line(r, r->cur_line - r->working_slice.first_line));
    // The reported y is the middle of the row: row 3 at resolution 10 from y_min 0 gives 35.
    r->out_line.y = mat_clamp(yl + su->resolution / 2);
    r->cur_line++;
    *line_p = &r->out_line;
    return 0;
}

/* ---- intersecting two lines ------------------------------------------------ */

int mat__raster_int_line(raster_line *line1_p, raster_line *line2_p, raster_line *int_line_p)
{
    // Walks both lines once, side by side, so the runs of each must be sorted and disjoint, as
    // merge_line leaves them.
    TOV_CHECK(TOV_PTR_OK(line1_p) && TOV_PTR_OK(line2_p) && TOV_PTR_OK(int_line_p),
              "((unsigned int)(line1_p) > 1000) && ((unsigned int)(line2_p) > 1000) && "
              "((unsigned int)(int_line_p) > 1000)",
              ERR_ARG);
    TOV_CHECK((line1_p->num == 0 || TOV_PTR_OK(line1_p->runs)) && (line2_p->num == 0 || TOV_PTR_OK(line2_p->runs)) &&
                  line1_p->num >= 0 && line2_p->num >= 0,
              "line1_p->num >= 0 && line2_p->num >= 0", ERR_ARG);
    // The result is cleared without freeing what it held, so a line still owning runs must be
    // released by the caller first. It also leaves a valid empty line when nothing overlaps.
    memset(int_line_p, 0, sizeof *int_line_p);
    int num = 0;
    int j = 0;
    const raster_run *a = line1_p->runs, *b = line2_p->runs;
    for (int i = 0; i < line1_p->num && j < line2_p->num; i++) {
        while (j < line2_p->num) {
            // Runs that only touch do not intersect: one ending at 10 and one starting at 10 share
            // nothing.
            if (b[j].end <= a[i].start) {
                j++;
                continue;
            }
            if (b[j].start >= a[i].end)
                break;
            int32_t cs = std::max(a[i].start, b[j].start), ce = std::min(a[i].end, b[j].end);
            // Holds for runs with start < end. A zero-width run lying inside a run of the other
            // line is refused here.
            TOV_CHECK(cs < ce, "cs < ce", ERR_ARG);
            if (num == int_runs_alloc) {
                void *buf = int_runs;
                int alloc = int_runs_alloc;
                TOV_CHECK(grow_array(&buf, &alloc, (long long)num + 1, sizeof(raster_run), 1056) == 0, NEW_BUF_TEXT,
                          ERR_MEM);
                int_runs = (raster_run *)buf;
                int_runs_alloc = alloc;
            }
            int_runs[num++] = {cs, ce};
            // When b[j] reaches past a[i] it is kept for the next run of a. With a = [0,10),
            // [12,20) and b = [5,15), the same b gives [5,10) and then [12,15).
            if (b[j].end > a[i].end)
                break;
            j++;
        }
    }
    if (num > 0) {
        // The caller gets a block of exactly the needed size, separate from the per-thread buffer,
        // so later calls do not change it and the caller has to free it.
        int_line_p->runs = (raster_run *)TOV_MALLOC((long long)num * (long long)sizeof(raster_run));
        TOV_CHECK(TOV_PTR_OK(int_line_p->runs), "((unsigned int)(int_line_p->runs) > 1000)", ERR_ARG);
        memcpy(int_line_p->runs, int_runs, (size_t)num * sizeof(raster_run));
        int_line_p->num = num;
        int_line_p->alloc = num;
    }
    return 0;
}
