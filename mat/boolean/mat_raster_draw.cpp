/*
 * mat_raster_draw.cpp -- drawing the raster's inputs into the rows of the
 * working slice, the radius-quantised circle cache, and the run maps of
 * symbols.
 *
 * Row j of the slice has its centre at y_start + j * res + res / 2; every
 * division truncates toward zero as C does, also for negative operands.
 * The common row rule for a shape covering y from bottom to top takes, for
 * an even res, exactly the rows whose centre c has bottom < c <= top.
 * Positions and run ends are computed in 64 bits and clipped before they
 * are narrowed.
 */
#include <math.h>
#include <string.h>

#include <algorithm>

#include "mat/boolean/mat_raster_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

#define ERR_ARG MAT_RASTER_ERR_ARG
#define ERR_MEM MAT_RASTER_ERR_MEM

/* A candidate edge of the contour scan, prepared once per slice. */
typedef struct scan_edge {
    // For an arc this is the height of its whole circle plus a margin, not of the arc itself, so
    // passing the range test only makes the edge worth solving.
    int64_t ylo, yhi;
    int is_arc;
    // Both kinds of edge fill these, because the scan compares its y with the integer ends to
    // detect a touched vertex.
    point ps, pe;  /* straight edge ends, or the arc's integer ends */
    // Set only when is_arc is nonzero; a straight edge leaves it zeroed.
    dcurve dc;     /* the arc after rounding */
    double r;      /* its radius */
} scan_edge;

/* Contour scan statics (per thread): candidates and crossings. */
static thread_local scan_edge *cand;
static thread_local int cand_alloc;
// Holds the result of the last crossings call only; the next scan y overwrites it from the start.
static thread_local int64_t *xs;
static thread_local int xs_alloc;
static thread_local rs_edge *tmp_edges; /* edge index of a temporary contour */
static thread_local int tmp_edges_alloc;

// Frees the buffers of the calling thread only, since they are thread local. Pointers and
// capacities are cleared together, so a later draw on this thread starts again from an empty
// buffer.
void mat_raster_draw_release(void)
{
    TOV_FREE_SOME(cand);
    cand = NULL;
    cand_alloc = 0;
    TOV_FREE_SOME(xs);
    xs = NULL;
    xs_alloc = 0;
    TOV_FREE_SOME(tmp_edges);
    tmp_edges = NULL;
    tmp_edges_alloc = 0;
}

// Makes room for at least need entries and leaves a large enough buffer alone. Growth triples the
// capacity and then slows to steps of a million, with a floor of 100: from 0 a need of 1 gives
// 100, and from 100 a need of 101 gives 300. *buf and *alloc change only after the check, so they
// always describe the same block. Capacities count entries, not bytes.
static int reserve(void **buf, int *alloc, long long need, size_t size, const char *text)
{
    if (need <= *alloc)
        return 0;
    long long n = std::max(need, std::min(2LL * *alloc, 1000000LL) + *alloc);
    n = std::max(n, 100LL);
    // Generous growth that no longer fits an int falls back to the exact need; if that does not
    // fit either, the call fails with ERR_MEM before anything is allocated.
    if (n > INT_MAX)
        n = need;
    void *nb = n > INT_MAX ? NULL : TOV_REALLOC(*buf, n * (long long)size);
    TOV_CHECK(TOV_PTR_OK(nb), text, ERR_MEM);
    *buf = nb;
    *alloc = (int)n;
    return 0;
}

/* ---- rows ------------------------------------------------------------------ */

static void row_range(const rs *r, int64_t bottom, int64_t top, int *first, int *end)
{
    const rs_working_slice *ws = &r->working_slice;
    const int64_t res = r->setup.resolution, h = res / 2;
    const int64_t ys = ws->y_start, ye = ws->y_end;
    // Adding h and dividing gives the first row whose centre lies above bottom. With ys 0, res 10,
    // bottom 5 and top 25, f is 10 / 10 = 1 and e is 30 / 10 = 3, so rows 1 and 2 with centres 15
    // and 25 are taken, while row 0 with its centre at 5 is not. With res 1, h is 0 and the rule
    // turns into bottom <= c < top.
    int64_t f = bottom <= ys ? 0 : (bottom - ys + h) / res;
    if (top > ye - h)
        top = ye;
    int64_t e = (top - ys + h) / res;
    if (e > ws->num_lines)
        e = ws->num_lines;
    // Both results are held within the slice, but first may still exceed end when the shape misses
    // it. Callers must loop while row < end and not subtract the two.
    if (f < 0)
        f = 0;
    *first = (int)std::min(f, (int64_t)ws->num_lines);
    *end = (int)std::max(e, (int64_t)0);
}

// Widened before the multiplication, so a high row number times a large pixel cannot overflow. It
// has to agree with the centres that row_range assumes.
static int64_t row_centre(const rs *r, int row)
{
    return (int64_t)r->working_slice.y_start + (int64_t)row * r->setup.resolution + r->setup.resolution / 2;
}

// Takes the lower left corner and the size in 64 bits, so callers can add a radius to a coordinate
// near the int limits. A height of 0 selects no row.
static int draw_rect(rs *r, int64_t x, int64_t y, int64_t w, int64_t h, int pol)
{
    int first, end;
    row_range(r, y, y + h, &first, &end);
    for (int row = first; row < end; row++)
        TOV_TRY(mat_raster_put_run(r, row, x, x + w, pol));
    return 0;
}

/* ---- circle cache ---------------------------------------------------------- */

void mat_raster_free_circles(rs_circles *c)
{
    if (c->circles != NULL) {
        // A directly indexed slot with height 0 was never built and owns no table. The sparse list
        // needs no such test, because circle_entry removes an entry whose build fails.
        for (int i = 0; i < c->num_circles; i++)
            if (c->circles[i].height != 0)
                TOV_FREE_SOME(c->circles[i].w);
        TOV_FREE_SOME(c->circles);
    }
    if (c->sparse != NULL) {
        for (int i = 0; i < c->num_sparse; i++)
            TOV_FREE_SOME(c->sparse[i].c.w);
        TOV_FREE_SOME(c->sparse);
    }
    // Clearing the counts along with the pointers leaves an empty cache that can be filled again
    // or freed twice.
    memset(c, 0, sizeof *c);
}

// Builds the table of half chords for radius quantum q, from the bottom of the circle upwards. All
// radii of a quantum share one representative radius c: with tolerance 31, radius 100 falls in
// quantum 3 and is drawn as 93 + 15 = 108. The entry is written only at the end, so a failed build
// leaves it marked as unbuilt.
static int build_circle(const rs *r, int64_t q, rs_circle *e)
{
    const int64_t tol = r->setup.tolerance, res = r->setup.resolution;
    const int64_t c = q * tol + tol / 2, d = 2 * c;
    /* A quantum coarser than the pixel would give no table row per pixel
     * row (and a zero rows-per-step ratio): such tables use the pixel. */
    const int64_t step = (q > 99 || res >= d || tol > res) ? res : tol;
    int64_t height = (d + res / 2) / step;
    if (height < 1)
        height = 1;
    const int64_t rest = step * height - d;
    TOV_CHECK(height < INT_MAX / 2 && rest > INT_MIN && rest < INT_MAX && c <= INT_MAX,
              "((unsigned int)(circles->circles) > 1000)", ERR_MEM);
    // One slot more than height, for the extra row that is needed when height rows of size step
    // fall short of the diameter (rest below 0).
    int32_t *w = (int32_t *)TOV_CALLOC(height + 1, sizeof(int32_t));
    TOV_CHECK(TOV_PTR_OK(w), "((unsigned int)(circles->circles) > 1000)", ERR_MEM);
    const double dc = (double)c;
    auto half_chord = [&](int64_t k) -> int32_t {
        // Distance of the centre of table row k from the circle's centre; the half chord is then
        // the other leg of the right triangle. For c 108 and step 31, row 0 lies at 92.5 and has a
        // half chord of about 55.7.
        double dk = fabs(dc - (double)step / 2.0 - (double)k * (double)step);
        // Rows outside the circle have no chord. The test also keeps the acos argument below 1 and
        // avoids dividing by zero when the representative radius is 0.
        if (!(dk < dc))
            return 0;
        return (int32_t)mat_trunc(dc * sin(acos(dk / dc)));
    };
    // A single row gets the full radius. The chord formula could lose a circle smaller than the
    // pixel: with c 10 and step 100 the row centre lies 40 from the circle's centre, which would
    // give 0.
    if (height == 1)
        w[0] = (int32_t)c;
    else
        for (int64_t k = 0; k < height; k++)
            w[k] = half_chord(k);
    if (rest < 0)
        w[height] = half_chord(height);
    // Finds the last row with a nonzero chord, which draw_circle uses as its highest index. For c
    // 108, step 31 and pixel 100 the height is 266 / 31 = 8, but row 7 lies 124.5 from the centre
    // and is 0, so last is 6.
    int64_t last = rest < 0 ? height : height - 1;
    while (last > 0 && w[last] == 0)
        last--;
    e->last = (int32_t)last;
    e->height = (int32_t)height;
    e->rest = (int32_t)rest;
    e->step = (int32_t)step;
    e->w = w;
    return 0;
}

// Finds or builds the table for the quantum of rad. Small quanta index an array directly; larger
// ones sit in a list sorted by q, so that one huge radius does not force an array of that length.
// The pointer in *out is good only until the next call, which may reallocate the array or shift
// the list.
static int circle_entry(rs *r, int rad, rs_circle **out)
{
    rs_circles *cc = &r->circles;
    const int64_t q = (int64_t)rad / r->setup.tolerance;
    rs_circle *e;
    if (q < MAT_RASTER_DIRECT_CIRCLES) {
        if (q >= cc->num_circles) {
            int n = (int)q + 1;
            rs_circle *nb = (rs_circle *)TOV_REALLOC(cc->circles, (long long)n * (long long)sizeof(rs_circle));
            TOV_CHECK(TOV_PTR_OK(nb), "((unsigned int)(circles->circles) > 1000)", ERR_MEM);
            // The new slots must be zero, because height 0 is what marks a quantum as not built
            // yet.
            memset(nb + cc->num_circles, 0, (size_t)(n - cc->num_circles) * sizeof(rs_circle));
            cc->circles = nb;
            cc->num_circles = n;
        }
        e = &cc->circles[q];
    } else {
        int lo = 0, hi = cc->num_sparse;
        // Lower bound search: lo ends at the entry for q or at the place where it must be inserted
        // to keep the list sorted.
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (cc->sparse[mid].q < q)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == cc->num_sparse || cc->sparse[lo].q != q) {
            void *buf = cc->sparse;
            TOV_TRY(reserve(&buf, &cc->alloc_sparse, (long long)cc->num_sparse + 1, sizeof(rs_sparse_circle),
                            "((unsigned int)(circles->circles) > 1000)"));
            cc->sparse = (rs_sparse_circle *)buf;
            memmove(cc->sparse + lo + 1, cc->sparse + lo, (size_t)(cc->num_sparse - lo) * sizeof(rs_sparse_circle));
            memset(&cc->sparse[lo], 0, sizeof(rs_sparse_circle));
            cc->sparse[lo].q = (int32_t)q;
            cc->num_sparse++;
            int st = build_circle(r, q, &cc->sparse[lo].c);
            if (st != 0) {
                // Takes the half-made entry out again, so that a later lookup cannot find a
                // quantum without a table.
                memmove(cc->sparse + lo, cc->sparse + lo + 1,
                        (size_t)(cc->num_sparse - lo - 1) * sizeof(rs_sparse_circle));
                cc->num_sparse--;
                return st;
            }
        }
        *out = &cc->sparse[lo].c;
        return 0;
    }
    if (e->height == 0)
        TOV_TRY(build_circle(r, q, e));
    *out = e;
    return 0;
}

/* A circle takes the rows of the row rule for its own extent; each row is
 * served by the table row of its quantum that lies under the row centre,
 * counted from the bottom of the representative circle.  (Stepping a fixed
 * number of table rows per pixel row drifts when the pixel is no multiple
 * of the quantum -- 0.6 pixel at the top of a circle at pixel 254 and
 * quantum 31 -- and can drop a pixel row whose chord is wide.) */
static int draw_circle(rs *r, int64_t cx, int64_t cy, int rad, int pol)
{
    const rs_working_slice *ws = &r->working_slice;
    if (cy + rad <= ws->y_start || cy - rad >= ws->y_end)
        return 0;
    rs_circle *e;
    TOV_TRY(circle_entry(r, rad, &e));
    const int64_t tol = r->setup.tolerance;
    // Must be the same formula as in build_circle, because the table rows are counted from the
    // bottom of this circle and not from that of the real radius.
    const int64_t rep = ((int64_t)rad / tol) * tol + tol / 2; /* representative radius */
    const int64_t b_rep = cy - rep, step = e->step;
    const int64_t max_idx = e->last; /* rows past it are outside the representative circle */
    int first, end;
    row_range(r, cy - rad, cy + rad, &first, &end);
    for (int row = first; row < end; row++) {
        // For radius 100, tolerance 31, pixel 100 and cy 0, the row centre 50 gives d 158 and
        // index 5, and the row centre -50 gives d 58 and index 1; both have a half chord of 88.
        const int64_t d = row_centre(r, row) - b_rep;
        // The real radius can exceed the representative one, so a row may lie below or above the
        // table. Clamping gives it the nearest end row instead of an index out of bounds.
        const int64_t idx = std::clamp(d < 0 ? (int64_t)0 : d / step, (int64_t)0, max_idx);
        const int64_t w = e->w[idx];
        TOV_TRY(mat_raster_put_run(r, row, cx - w, cx + w, pol));
    }
    return 0;
}

/* ---- contours ---------------------------------------------------------------- */

static void edge_range(const mat_cont_struc *rec, int64_t *ylo, int64_t *yhi)
{
    if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_SEG) {
        *ylo = std::min(rec->e.seg.ps.y, rec->e.seg.pe.y);
        *yhi = std::max(rec->e.seg.ps.y, rec->e.seg.pe.y);
        return;
    }
    const mat_curve *c = &rec->e.curve;
    // The sum of the two offsets is never less than the distance from the centre, so it bounds the
    // radius without a square root: offsets 3 and 4 give 7 for a radius of 5. The smaller of the
    // two bounds is taken and widened by 2.
    int64_t m1 = llabs((int64_t)c->ps.x - c->pc.x) + llabs((int64_t)c->ps.y - c->pc.y);
    int64_t m2 = llabs((int64_t)c->pe.x - c->pc.x) + llabs((int64_t)c->pe.y - c->pc.y);
    int64_t m = std::min(m1, m2) + 2;
    *ylo = (int64_t)c->pc.y - m;
    *yhi = (int64_t)c->pc.y + m;
}

/* The edge records of a contour sorted by lowest y, with the largest
 * height, into *edges (grown in place). */
static int index_edges(const mat_cont_struc *cont, rs_edge **edges, int *alloc, int *num, int *max_height)
{
    int nrec = 0;
    TOV_TRY(mat__cont_get_nrec(cont, &nrec));
    int n = 0;
    // Counts the edge records first, so the array is sized once; records of other types are
    // skipped in both passes.
    for (int i = 0; i < nrec; i++) {
        int t = MAT_REC_TYPE(&cont[i]);
        if (t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE)
            n++;
    }
    void *buf = *edges;
    TOV_TRY(reserve(&buf, alloc, n, sizeof(rs_edge), "((unsigned int)(_new_buf) > 1000)"));
    *edges = (rs_edge *)buf;
    rs_edge *e = *edges;
    int k = 0;
    int64_t mh = 0;
    for (int i = 0; i < nrec; i++) {
        int t = MAT_REC_TYPE(&cont[i]);
        if (t != MAT_CONT_TYPE_SEG && t != MAT_CONT_TYPE_CURVE)
            continue;
        int64_t lo, hi;
        edge_range(&cont[i], &lo, &hi);
        lo = std::max(lo, (int64_t)INT_MIN);
        hi = std::min(hi, (int64_t)INT_MAX);
        // Keeps the record's index rather than its address, so the index is used together with the
        // same contour later on.
        e[k++] = {(int32_t)lo, (int32_t)hi, i};
        mh = std::max(mh, hi - lo);
    }
    // The order by lowest y lets draw_contour_edges search for its first candidate and stop early.
    // The record number breaks ties, so equal edges always come out in the same order.
    std::sort(e, e + k, [](const rs_edge &a, const rs_edge &b) {
        return a.ylo != b.ylo ? a.ylo < b.ylo : a.rec < b.rec;
    });
    *num = k;
    *max_height = (int)std::min(mh, (int64_t)INT_MAX);
    return 0;
}

/* Crossings of the scan y with the candidates, into xs; *reject when the
 * scan y meets an end point. */
static int crossings(int nc, int64_t y, int *nx, bool *reject)
{
    int n = 0;
    *reject = false;
    for (int i = 0; i < nc; i++) {
        const scan_edge *e = &cand[i];
        if (y < e->ylo || y > e->yhi)
            continue;
        // A vertex belongs to two edges and could be counted twice or not at all, which would
        // upset the pairing of crossings. The scan y is therefore reported as unusable and the
        // caller tries another.
        if (y == e->ps.y || y == e->pe.y) {
            *reject = true;
            if (!e->is_arc)
                continue;
        }
        void *buf = xs;
        // Two slots are reserved because an arc can add two crossings in one pass.
        TOV_TRY(reserve(&buf, &xs_alloc, (long long)n + 2, sizeof(int64_t), "((unsigned int)(_new_buf) > 1000)"));
        xs = (int64_t *)buf;
        if (!e->is_arc) {
            if (e->ps.y == e->pe.y)
                continue;
            if (e->ps.x == e->pe.x) {
                xs[n++] = e->ps.x;
            } else {
                /* x1 + (y - y1) (x2 - x1) / (y2 - y1), truncated toward zero
                 * from the exact rational value. */
                __int128 den = (__int128)e->pe.y - e->ps.y;
                // The start x is put over the common denominator so that truncation happens once.
                // From (-1, 0) to (0, 3) at y 1 the value is -2 / 3, which gives 0; truncating
                // only the offset would give -1. The product of two coordinate differences can
                // exceed 64 bits.
                __int128 num = (__int128)e->ps.x * den + ((__int128)y - e->ps.y) * ((__int128)e->pe.x - e->ps.x);
                if (den < 0) {
                    den = -den;
                    num = -num;
                }
                xs[n++] = (int64_t)(num / den);
            }
            continue;
        }
        double dy = (double)y - e->dc.pc.y;
        double disc = e->r * e->r - dy * dy;
        // The scan line misses the circle; written this way the test also rejects a NaN.
        if (!(disc >= 0.0))
            continue;
        double s = sqrt(disc);
        // A scan line that only touches the circle encloses nothing, so it adds no crossings and
        // leaves the count even.
        if (2.0 * s < 1e-6)
            continue;
        for (int side = 0; side < 2; side++) {
            dpt p = {e->dc.pc.x + (side ? s : -s), (double)y};
            int code = 0;
            // The two x values belong to the full circle, so each one is counted only if it lies
            // on the arc itself.
            TOV_TRY(mat__query_dpt_in_dcurve(&p, &e->dc, &code));
            if (code != 0)
                xs[n++] = (int64_t)trunc(p.x);
        }
    }
    *nx = n;
    return 0;
}

// Fills the contour by scan lines for the rows of the current slice. It first copies the edges
// near the slice into cand, rounding the arcs once, and then intersects each row with that short
// list. The edges must be the sorted index of this same contour.
static int draw_contour_edges(rs *r, const mat_cont_struc *cont, const rs_edge *edges, int nedges, int max_height,
                              int pol)
{
    const rs_working_slice *ws = &r->working_slice;
    const int64_t res = r->setup.resolution;
    const int64_t ys = ws->y_start, ye = ws->y_end;
    limits lim;
    TOV_TRY(mat__cont_get_cont_limits(cont, &lim));
    int first, end;
    row_range(r, lim.y_min, lim.y_max, &first, &end);
    if (lim.y_max > ye)
        end = (int)std::min((int64_t)end, (ye - ys) / res);
    if (first >= end)
        return 0;

    /* Candidates of the slice. */
    const int64_t lo = ys - res, hi = ye + res;
    int start = 0, top = nedges;
    {
        // No edge is taller than max_height, so one that starts below this key ends below lo. With
        // lo 200 and max_height 50, edges starting below 150 can be passed over.
        int64_t key = lo - max_height;
        int a = 0, b = nedges;
        while (a < b) {
            int mid = a + (b - a) / 2;
            if (edges[mid].ylo < key)
                a = mid + 1;
            else
                b = mid;
        }
        start = a;
    }
    int nc = 0;
    for (int k = start; k < top && edges[k].ylo <= hi; k++) {
        if (edges[k].yhi < lo)
            continue;
        void *buf = cand;
        TOV_TRY(reserve(&buf, &cand_alloc, (long long)nc + 1, sizeof(scan_edge), "((unsigned int)(_new_buf) > 1000)"));
        // Stored back before the entry's address is taken, because reserve may have moved the
        // array.
        cand = (scan_edge *)buf;
        const mat_cont_struc *rec = &cont[edges[k].rec];
        scan_edge *c = &cand[nc];
        memset(c, 0, sizeof *c);
        c->ylo = edges[k].ylo;
        c->yhi = edges[k].yhi;
        if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_SEG) {
            c->ps = rec->e.seg.ps;
            c->pe = rec->e.seg.pe;
        } else {
            c->is_arc = 1;
            c->ps = rec->e.curve.ps;
            c->pe = rec->e.curve.pe;
            c->dc.ps = {(double)c->ps.x, (double)c->ps.y};
            c->dc.pe = {(double)c->pe.x, (double)c->pe.y};
            c->dc.pc = {(double)rec->e.curve.pc.x, (double)rec->e.curve.pc.y};
            c->dc.flags = MAT_CURVE_GET_CW(rec->e.curve.flags);
            TOV_TRY(mat__trans_dcurve_round(&c->dc, &c->r));
        }
        nc++;
    }

    for (int row = first; row < end; row++) {
        const int64_t c = row_centre(r, row);
        int n = 0;
        bool reject = true;
        for (int t = 0; t < 20; t++) {
            // Tries the row centre, then 1 to 10 units above it, then 1 to 9 below, until no end
            // point is touched and the count is even; try 12 uses c - 2. The run is still put in
            // the same row. If no try succeeds, the crossings of the last one are used.
            int64_t y = t == 0 ? c : (t <= 10 ? c + t : c - (t - 10));
            TOV_TRY(crossings(nc, y, &n, &reject));
            if (!reject && n % 2 == 0)
                break;
        }
        // An odd count is logged and not treated as an error: the crossing found last is dropped
        // and the row is drawn from the others.
        if (n % 2 != 0) {
            tov__log_assert("(ip.num % 2) == 0", __FILE__, __LINE__);
            n--;
        }
        // Sorted crossings alternate between entering and leaving the area, so 10, 20, 30, 40 give
        // the runs 10 to 20 and 30 to 40 and leave the gap between them untouched.
        std::sort(xs, xs + n);
        for (int i = 0; i + 1 < n; i += 2) {
            TOV_CHECK(xs[i] <= xs[i + 1], "run->r.start <= run->r.end", ERR_ARG);
            TOV_TRY(mat_raster_put_run(r, row, xs[i], xs[i + 1], pol));
        }
    }
    return 0;
}

/* A contour made for one drawing (a stroke's outline), then freed. */
static int draw_temp_contour(rs *r, mat_cont_struc *cont, int pol)
{
    // This function owns cont from here on and frees it whether or not drawing succeeds. A drawing
    // error takes precedence over one from the free.
    int num = 0, mh = 0;
    int st = index_edges(cont, &tmp_edges, &tmp_edges_alloc, &num, &mh);
    if (st == 0)
        st = draw_contour_edges(r, cont, tmp_edges, num, mh, pol);
    int fst = mat__cont_free(cont);
    if (st != 0) {
        status_check(__FILE__, __LINE__);
        return st;
    }
    return TOV_TRACED(fst);
}

static int draw_contour_input(rs *r, rs_shape *in, int pol)
{
    const mat_cont_struc *cont = in->shape.s.shape.s.cont;
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)),
              "((unsigned int)(cont) > 1000) && " MAT_CONT_OR_POLY_TEXT("cont"), ERR_ARG);
    // The sorted index is built when the contour is first drawn and stays with the input, so later
    // slices reuse it. Its capacity is not kept because the array never grows again.
    if (in->edges == NULL) {
        int alloc = 0;
        TOV_TRY(index_edges(cont, &in->edges, &alloc, &in->num_edges, &in->max_height));
    }
    return draw_contour_edges(r, cont, in->edges, in->num_edges, in->max_height, pol);
}

/* ---- lines --------------------------------------------------------------------- */

static int draw_band(rs *r, const mat_line *ln, int rad, int pol)
{
    // Draws the slanted body of a round-ended stroke. The end circles must be drawn as well, since
    // near the ends the runs reach only to the end point's own x and the circles fill what
    // remains. Neither dx nor dy may be 0, as each is used as a divisor; draw_line handles those
    // cases itself.
    const rs_working_slice *ws = &r->working_slice;
    const double res = r->setup.resolution;
    point lo = ln->seg.ps, hi = ln->seg.pe;
    if (lo.y > hi.y)
        std::swap(lo, hi);
    const double dx = (double)hi.x - lo.x, dy = (double)hi.y - lo.y;
    const double k = dx / dy;
    const double th = atan(fabs(dy / dx));
    // W is the band's width along x and rc the height of its corners above or below an end point.
    // For dx 30, dy 40 and radius 10, k is 0.75, sin is 0.8 and cos 0.6, so W is 25 and rc is 6.
    const double W = fabs(k) >= 100.0 ? 2.0 * rad * fabs(k) : 2.0 * rad / sin(th);
    const double rc = rad * cos(th);
    const int64_t c0 = (int64_t)trunc(lo.y - rc), c1 = (int64_t)trunc(lo.y + rc);
    const int64_t c2 = (int64_t)trunc(hi.y - rc), c3 = (int64_t)trunc(hi.y + rc);
    if (c3 <= ws->y_start || c0 >= ws->y_end)
        return 0;
    const int64_t xmin_lim = (int64_t)std::min(lo.x, hi.x) - rad, xmax_lim = (int64_t)std::max(lo.x, hi.x) + rad;
    // True when the band shifts sideways by more than 0.9 of its width per row, so that the runs
    // of adjacent rows may fail to meet.
    const bool flat = 0.9 * W < fabs(k * res);
    const int64_t lower_top = std::min(c1, c2), upper_bottom = std::max(c1, c2);
    int first, end;
    row_range(r, c0, c3, &first, &end);
    bool have_prev = false;
    int64_t ps = 0, pe = 0;
    for (int row = first; row < end; row++) {
        const int64_t c = row_centre(r, row);
        const double xc = lo.x + k * ((double)c - lo.y);
        int64_t left = (int64_t)trunc(xc - W / 2.0), right = (int64_t)trunc(xc + W / 2.0);
        // Keeps the slanted sides inside the stroke's own box, which they would leave if extended
        // past the ends.
        left = std::clamp(left, xmin_lim, xmax_lim);
        right = std::clamp(right, xmin_lim, xmax_lim);
        const bool in_lower = c <= lower_top, in_upper = c > upper_bottom;
        const bool in_both = !in_lower && !in_upper && c1 > c2; /* short stroke: both end stretches */
        int64_t s, e;
        if (in_lower) {
            s = k >= 0 ? lo.x : left;
            e = k >= 0 ? right : lo.x;
        } else if (in_upper) {
            s = k >= 0 ? left : hi.x;
            e = k >= 0 ? hi.x : right;
            if (e < s)
                s = e = hi.x;
        } else if (in_both) {
            s = k >= 0 ? std::max((int64_t)lo.x, left) : std::max((int64_t)hi.x, left);
            e = k >= 0 ? std::min((int64_t)hi.x, right) : std::min((int64_t)lo.x, right);
        } else {
            s = left;
            e = right;
        }
        // Pulls the run back over the previous one by 100 units so the stroke stays connected.
        // With k 4, radius 50 and pixel 254 the band is about 412 wide but moves 1016 per row;
        // after a run 0 to 412, one starting at 1016 is made to start at 312.
        if (flat && have_prev && s < e && (s >= pe || e <= ps)) {
            if (k > 0)
                s = pe - 100;
            else
                e = ps + 100;
        }
        if (s < e) {
            TOV_TRY(mat_raster_put_run(r, row, s, e, pol));
            have_prev = true;
            ps = s;
            pe = e;
        } else {
            have_prev = false;
        }
    }
    return 0;
}

static int draw_line(rs *r, const mat_line *ln, int pol)
{
    const int rad = MAT_W_GET_R(ln->w);
    const point a = ln->seg.ps, b = ln->seg.pe;
    const int64_t dx = (int64_t)b.x - a.x, dy = (int64_t)b.y - a.y;
    // A square cap reaches rad beyond each end. Along an axis that makes the stroke a plain
    // rectangle, and a stroke of zero length a square; a slanted one needs its outline.
    if (MAT_W_GET_CAP(ln->w) == MAT_CAP_SQUARE) {
        if (dx != 0 && dy != 0) {
            mat_cont_struc *cont = NULL;
            TOV_TRY(mat__cont_line(ln, &cont));
            return draw_temp_contour(r, cont, pol);
        }
        if (dy == 0)
            return draw_rect(r, (int64_t)std::min(a.x, b.x) - rad, (int64_t)a.y - rad, llabs(dx) + 2LL * rad,
                             2LL * rad, pol);
        return draw_rect(r, (int64_t)a.x - rad, (int64_t)std::min(a.y, b.y) - rad, 2LL * rad, llabs(dy) + 2LL * rad,
                         pol);
    }
    if (dx != 0 && dy != 0) {
        double ang = atan(fabs((double)dy / (double)dx));
        // The limits are about 4.5 and 85.5 degrees. A round-ended stroke closer to an axis than
        // that is drawn from its outline and not as a band, whose width along x grows as the
        // stroke flattens.
        if (ang < 0.07853981633974483 || ang > 1.4922565104551517) {
            mat_cont_struc *cont = NULL;
            TOV_TRY(mat__cont_line(ln, &cont));
            return draw_temp_contour(r, cont, pol);
        }
    }
    TOV_TRY(draw_circle(r, a.x, a.y, rad, pol));
    TOV_TRY(draw_circle(r, b.x, b.y, rad, pol));
    // Also takes the zero-length stroke, where the run is empty and the two circles alone make the
    // dot.
    if (dy == 0) {
        int first, end;
        row_range(r, (int64_t)a.y - rad, (int64_t)a.y + rad, &first, &end);
        for (int row = first; row < end; row++)
            TOV_TRY(mat_raster_put_run(r, row, std::min(a.x, b.x), std::max(a.x, b.x), pol));
        return 0;
    }
    if (dx == 0) {
        int first, end;
        // The body covers only the height between the end points; the circles supply the rest.
        row_range(r, std::min(a.y, b.y), std::max(a.y, b.y), &first, &end);
        for (int row = first; row < end; row++)
            TOV_TRY(mat_raster_put_run(r, row, (int64_t)a.x - rad, (int64_t)a.x + rad, pol));
        return 0;
    }
    return draw_band(r, ln, rad, pol);
}

/* ---- symbols ------------------------------------------------------------------------ */

static int draw_instance(rs *r, const raster_shape *in)
{
    const raster_sym_inst *symbol = &in->s.sym;
    TOV_CHECK(symbol->sym >= 0 && symbol->sym < r->symbols.alloc_syms, "symbol->sym < rs->symbols.alloc_syms",
              ERR_ARG);
    const sym_map *map = &r->symbols.sym_map_hdr[symbol->sym].map;
    TOV_CHECK(map->valid, "map->valid", ERR_ARG);
    if (map->num_runs == 0)
        return 0;
    const rs_working_slice *ws = &r->working_slice;
    // An instance is placed on whole rows and its map is not recomputed for its exact y, while x
    // stays exact. With pixel 100, a map bottom 250 above the slice start goes to row 2.
    int64_t i0 = ((int64_t)map->limits.y_min + symbol->y - ws->y_start) / r->setup.resolution;
    int pos = 0;
    // Every map line opens with a marker that advances row, so counting starts one row early.
    int64_t row = i0 - 1;
    if (i0 < 0) {
        if (-i0 >= map->num_lines)
            return 0;
        pos = map->line_ind[-i0];
        TOV_CHECK(pos > 0 && pos < map->num_runs, "runs > map->runs && runs <= end_runs", ERR_ARG);
        row = -1;
    }
    const int ipol = in->polarity ? 1 : 0;
    for (int k = pos; k < map->num_runs; k++) {
        const sym_run *e = &map->runs[k];
        if (e->start == MAT_RASTER_MARKER) {
            row++;
            // Map lines are stored in ascending order, so nothing after this one can fall inside
            // the slice.
            if (row >= ws->num_lines)
                break;
            continue;
        }
        if (row < 0)
            continue;
        // Bit 0 says whether the symbol sets or clears this run. A negative instance reverses
        // both: its setting runs clear the raster and its clearing runs set it.
        int pol = (int)(e->word & 1u) == ipol ? 1 : 0;
        TOV_TRY(mat_raster_put_run(r, (int)row, (int64_t)e->start + symbol->x, (int64_t)e->end + symbol->x, pol));
    }
    return 0;
}

int mat_raster_draw_input(rs *r, int ind)
{
    rs_shape *in = &r->shapes[ind];
    const int pol = in->shape.polarity ? 1 : 0;
    if (in->shape.kind == 0)
        return draw_instance(r, &in->shape);
    if (in->shape.kind != 1)
        return 0;
    shape *s = &in->shape.s.shape;
    switch (s->type) {
    case MAT_SHAPE_RECT:
        return draw_rect(r, s->s.rect.pll.x, s->s.rect.pll.y, s->s.rect.w, s->s.rect.h, pol);
    case MAT_SHAPE_SQUARE:
        return draw_rect(r, (int64_t)s->s.square.pc.x - s->s.square.r, (int64_t)s->s.square.pc.y - s->s.square.r,
                         2LL * s->s.square.r, 2LL * s->s.square.r, pol);
    case MAT_SHAPE_CIRCLE:
        return draw_circle(r, s->s.circle.pc.x, s->s.circle.pc.y, s->s.circle.r, pol);
    case MAT_SHAPE_LINE:
        return draw_line(r, &s->s.line, pol);
    case MAT_SHAPE_ARC: {
        mat_cont_struc *cont = NULL;
        // The outline is made anew each time the arc is drawn, unlike a contour input, whose edge
        // index is kept.
        TOV_TRY(mat__cont_arc(&s->s.arc, &cont));
        return draw_temp_contour(r, cont, pol);
    }
    case MAT_SHAPE_CONT:
        return draw_contour_input(r, in, pol);
    default:
        TOV_CHECK(0, "shape->shape.s.shape.type & 0", ERR_ARG);
    }
}

/* ---- building a symbol map ------------------------------------------------------------ */

typedef struct sym_build {
    sym_run *runs;
    int num, alloc;
    // Position in runs of each line's marker, which lets draw_instance enter the map in the
    // middle.
    int32_t *line_ind;
    int nlines, lines_alloc;
} sym_build;

static int sym_append(sym_build *b, int32_t start, int32_t end, uint32_t word)
{
    if (b->num == b->alloc) {
        long long add = std::max({1LL, 100LL, std::min(2LL * b->alloc, 1000000LL)});
        long long n = (long long)b->alloc + add;
        TOV_CHECK(n <= INT_MAX / (long long)sizeof(sym_run), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        sym_run *nb = (sym_run *)TOV_REALLOC(b->runs, n * (long long)sizeof(sym_run));
        TOV_CHECK(TOV_PTR_OK(nb), "((unsigned int)(_new_buf) > 1000)", ERR_MEM);
        b->runs = nb;
        b->alloc = (int)n;
    }
    b->runs[b->num++] = {start, end, word};
    return 0;
}

static int sym_new_line(sym_build *b)
{
    if (b->nlines == b->lines_alloc) {
        void *buf = b->line_ind;
        TOV_TRY(reserve(&buf, &b->lines_alloc, (long long)b->nlines + 1, sizeof(int32_t),
                        "((unsigned int)(_new_buf) > 1000)"));
        b->line_ind = (int32_t *)buf;
    }
    // Recorded before the marker is appended, so it points at the marker itself. A line without
    // runs gets its marker too, or the lines after it would land on the wrong rows.
    b->line_ind[b->nlines++] = b->num;
    return sym_append(b, MAT_RASTER_MARKER, 0, 0);
}

/* Reads both private rasters in step into the map under construction. */
static int sym_read(int pos_rsd, int neg_rsd, sym_build *b, bool *any_run)
{
    *any_run = false;
    for (;;) {
        raster_line *pl = NULL, *nl = NULL;
        TOV_TRY(mat__raster_get_line(pos_rsd, &pl));
        if (neg_rsd >= 0)
            TOV_TRY(mat__raster_get_line(neg_rsd, &nl));
        // Both rasters were opened over the same box and pixel, so they must run out on the same
        // call.
        if (pl == NULL) {
            TOV_CHECK(neg_rsd < 0 || nl == NULL, "!neg_exists || neg_line == ((void *)0)", ERR_MEM);
            return 0;
        }
        TOV_TRY(sym_new_line(b));
        int i = 0, j = 0;
        const int pn = pl->num, nn = nl != NULL ? nl->num : 0;
        while (i < pn || j < nn) {
            // Merges the two sorted lists by start. Positive runs 0 to 10 and 30 to 40 with a
            // negative run 10 to 30 come out in x order with the words 1, 0, 1; on equal starts
            // the positive run goes first.
            if (j < nn && (i >= pn || nl->runs[j].start < pl->runs[i].start)) {
                TOV_TRY(sym_append(b, nl->runs[j].start, nl->runs[j].end, 0u));
                j++;
            } else {
                TOV_TRY(sym_append(b, pl->runs[i].start, pl->runs[i].end, 1u));
                i++;
            }
            *any_run = true;
        }
    }
}

static int sym_fill(int rsd, const raster_sym *def, bool invert)
{
    for (int i = 0; i < def->num; i++) {
        // Works on a copy, so flipping the polarity does not alter the caller's definition.
        raster_shape in = def->shapes[i];
        if (invert)
            in.polarity = in.polarity ? 0 : 1;
        TOV_TRY(mat__raster_shape(rsd, &in));
    }
    return 0;
}

int mat_raster_build_symbol(rs *r, const raster_sym *def, sym_map *map)
{
    // Turns a definition into runs that can be replayed at each instance. One raster gives only
    // what ends up set, but an instance must also clear what its negative shapes cover. A second
    // raster with all polarities flipped therefore yields the areas where a negative shape came
    // last.
    TOV_CHECK(!map->valid, "!map->valid", ERR_ARG);
    const int res = r->setup.resolution;
    const limits lim = def->limits;
    bool has_pos = false, has_neg = false;
    for (int i = 0; i < def->num; i++) {
        if (def->shapes[i].polarity)
            has_pos = true;
        else
            has_neg = true;
    }
    // A symbol narrower or lower than one pixel becomes a valid map without runs, so its instances
    // are accepted and draw nothing.
    if ((int64_t)lim.x_max - lim.x_min < res || (int64_t)lim.y_max - lim.y_min < res) {
        memset(map, 0, sizeof *map);
        map->valid = 1;
        map->polarity = 1;
        return 0;
    }
    setup_st su;
    memset(&su, 0, sizeof su);
    su.x_min = lim.x_min;
    su.y_min = lim.y_min;
    su.x_max = lim.x_max;
    su.y_max = lim.y_max;
    su.resolution = res;
    su.tolerance = r->setup.tolerance;
    su.positive = 1;
    su.max_shapes = def->num;
    // Enough lines to hold the whole symbol in one slice: a height of 1000 at pixel 100 gives 12.
    su.lines_per_slice = mat_clamp(((int64_t)lim.y_max - lim.y_min) / res + 2);
    int pos_rsd = -1, neg_rsd = -1;
    sym_build b;
    memset(&b, 0, sizeof b);
    bool any_run = false;
    int st = mat_raster_get_private(&su, &pos_rsd);
    if (st != 0) {
        pos_rsd = -1;
        goto done;
    }
    st = sym_fill(pos_rsd, def, false);
    if (st == 0 && has_neg) {
        st = mat_raster_get_private(&su, &neg_rsd);
        if (st != 0)
            neg_rsd = -1;
        else
            st = sym_fill(neg_rsd, def, true);
    }
    if (st == 0)
        st = sym_read(pos_rsd, neg_rsd, &b, &any_run);
done:
    // Both success and failure pass through here, and a handle of -1 means there is nothing to
    // close. The first error is kept, and a failed close counts only if all went well before.
    if (pos_rsd >= 0) {
        int cst = mat__raster_close(pos_rsd);
        if (st == 0)
            st = cst;
    }
    if (neg_rsd >= 0) {
        int cst = mat__raster_close(neg_rsd);
        if (st == 0)
            st = cst;
    }
    // Until this point the map is untouched, so a failed build leaves it invalid and frees the
    // arrays here. On success with runs, the map takes over both arrays.
    if (st != 0 || !any_run) {
        TOV_FREE_SOME(b.runs);
        TOV_FREE_SOME(b.line_ind);
        if (st != 0) {
            status_check(__FILE__, __LINE__);
            return st;
        }
        memset(map, 0, sizeof *map);
    } else {
        map->limits = lim;
        map->runs = b.runs;
        map->num_runs = b.num;
        map->line_ind = b.line_ind;
        map->num_lines = b.nlines;
    }
    map->valid = 1;
    // 2 stands for mixed polarities, 0 for negative shapes only, and 1 for positive shapes only or
    // no shapes at all.
    map->polarity = (has_pos && has_neg) ? 2 : (has_neg ? 0 : 1);
    return 0;
}
