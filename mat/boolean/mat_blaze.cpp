/*
 * mat_blaze.cpp -- the fast contourizer: operands painted into a
 * run-length raster, the pixel boundary traced row by row into a graph of
 * points and segments, staircases smoothed, loops turned into polygons,
 * simplified and nested into a contour.
 *
 * The boundary graph.  Each raster line (row centre y, h = pixel / 2)
 * gives, per run, two lower corners (start, y - h) and (end, y - h), taken
 * from the previous row's upper corners when one has the same x, two
 * middle points (start, y) and (end, y) marked `mid`, and two upper corners
 * (start, y + h), (end, y + h).  Each side of a run gets two vertical
 * segments.  The horizontal segments at y - h follow the places where the
 * previous row and this one differ.  A point that gets a fourth segment
 * (two pixels touching only at a corner) is split in two: pixels touching
 * along the rising diagonal are traced as one outline that passes the
 * corner twice, pixels touching along the falling diagonal keep separate
 * outlines.
 *
 * Partial tracing.  Every point belongs to a component of the graph (a
 * union-find over the points, joined by each new segment, with the highest
 * y of its points and a list of its segments).  Once a component's top lies
 * below the tracing limit no later row can reach it, so its loops are
 * closed: they are walked, smoothed and turned into polygons, which are
 * simplified at once.  A component that stays open, such as an outline
 * spanning the board, is not looked at again until it closes, and the
 * arrays are squeezed only once half their points are dead.
 *
 * The point and segment status words are packed by masks: a point keeps
 * `mid` in bit 0, removed in bit 1 and its segment count in bits 2-4; a
 * segment keeps its direction in bits 0-1, `del` in bit 2 and the number
 * of the loop that visited it in bits 3-31.
 */
#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_blaze_int.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_raster.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_build.h"
#include "mat/contour/mat_cont_npoly.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_assert.h"
#include "tov/tov_com.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

#define ERR_ARG MAT_BLAZE_ERR_ARG
#define ERR_MEM MAT_BLAZE_ERR_MEM
#define CANCEL MAT_BLAZE_CANCEL
#define NEW_BUF_TEXT "((unsigned int)(_new_buf) > 1000)"

namespace {

/* ---- records ------------------------------------------------------------ */

struct bpt {
    int32_t x, y;
    int32_t seg[4];
    uint32_t status;
    int32_t up; /* the parent point of its component, or -(component + 1) */
};
constexpr uint32_t PT_MID = 1u, PT_REMOVED = 2u;
inline int pt_nseg(const bpt &p) { return (int)((p.status >> 2) & 7u); }
inline void pt_set_nseg(bpt &p, int n) { p.status = (p.status & ~(7u << 2)) | ((uint32_t)n << 2); }
inline bool pt_mid(const bpt &p) { return (p.status & PT_MID) != 0; }

struct bseg {
    int32_t p[2];
    uint32_t status;
    int32_t next; /* the next segment of its component, -1 for the last */
};
constexpr uint32_t SEG_DIR_MASK = 3u, SEG_DEL = 4u;
constexpr uint32_t DIR_SLANT = 0, DIR_HORIZ = 1, DIR_VERT = 2;
constexpr uint32_t MAX_LOOP = (1u << 29) - 1;
inline uint32_t seg_loop(const bseg &s) { return s.status >> 3; }
inline void seg_set_loop(bseg &s, uint32_t n) { s.status = (s.status & 7u) | (n << 3); }
inline bool seg_del(const bseg &s) { return (s.status & SEG_DEL) != 0; }

/* Event of a row edge: bit 0 set at a run's end, bit 1 set for the current
 * row's lower edge. */
struct bevent {
    int64_t x;
    int32_t pt;
    uint32_t flags;
};
constexpr uint32_t EV_END = 1u, EV_CUR = 2u;

struct bloop {
    int32_t first_seg;
    int32_t count;
    int32_t num;
};

/* A connected part of the boundary graph: the highest y of its points and
 * its segments as a list.  Once its top lies below the partial-tracing
 * limit no row can reach it again, so its loops are closed. */
struct bcomp {
    int32_t top;
    int32_t head, tail; /* segments, -1 for none */
    int32_t size;       /* points; 0 for a free record */
};

template <class T> struct arr {
    T *a = nullptr;
    int num = 0;
    int alloc = 0;
};

template <class T> int reserve(arr<T> &v, long long need)
{
    if (need <= v.alloc)
        return 0;
    long long n = std::max(need, (long long)v.alloc + std::max(256LL, std::min(2LL * v.alloc, 1000000LL)));
    if (n > INT_MAX / (long long)sizeof(T))
        n = need;
    void *nb = n > INT_MAX / (long long)sizeof(T) ? nullptr : TOV_REALLOC(v.a, n * (long long)sizeof(T));
    TOV_CHECK(TOV_PTR_OK(nb), NEW_BUF_TEXT, ERR_MEM);
    v.a = (T *)nb;
    v.alloc = (int)n;
    return 0;
}

/* Gives back room beyond what is used (a failed shrink keeps the block). */
template <class T> void shrink(arr<T> &v)
{
    long long want = std::max(1024LL, 2LL * v.num);
    if (v.alloc <= want)
        return;
    void *nb = TOV_REALLOC(v.a, want * (long long)sizeof(T));
    if (TOV_PTR_OK(nb)) {
        v.a = (T *)nb;
        v.alloc = (int)want;
    }
}

template <class T> void release(arr<T> &v)
{
    TOV_FREE_SOME(v.a);
    v.a = nullptr;
    v.num = v.alloc = 0;
}

/* One open progress frame or step. */
struct prog_entry {
    const char *name; /* the frame (for a step: the frame it belongs to) */
    bool is_step;
};

const char *const FRAME_DRAW = "Fast contourize: draw";
const char *const FRAME_TRACE = "Fast contourize: trace";
const char *const FRAME_LINES = "Fast contourize: lines";
const char *const FRAME_SMOOTH = "Fast contourize: smooth";
const char *const FRAME_POLYS = "Fast contourize: polygons";
const char *const FRAME_CONT = "Fast contourize: contour";

struct blaze_data {
    setup_st setup;
    int rsd;
    int pixel;
    arr<bseg> seg;
    arr<bpt> pnt;
    int win_start, win_end;
    arr<bevent> prev_ev, cur_ev, next_ev;
    arr<bloop> reg_loops;
    arr<mat_cont_struc *> polygons;
    prog_entry prog[16];
    int depth;
    const char *title;
    mat_cont_struc *result;
    int num_removed;
    long long flush_total;
    uint32_t loop_counter;
    arr<raster_run> runs;
    arr<point> verts;
    arr<mat_cont_struc> edges;
    bool seg_ready; /* the graph arrays were set up by a raster line */
    arr<bcomp> comps;
    arr<int32_t> free_comps;
    arr<int32_t> ready_segs;
    long long traced;     /* polygons traced, kept or not */
    long long poly_bytes; /* held by the kept polygons */
    long long dead;     /* points removed since the last squeeze */
    mat_blaze_stats stats;
    long long moves, moves_ticked; /* window moves of the smoothing walks */
};

thread_local mat_blaze_stats last_stats;

/* The high-water mark of the bytes the run holds in its graph arrays and
 * its kept polygons. */
void note_peak(blaze_data *d)
{
    const long long bytes = (long long)d->pnt.alloc * (long long)sizeof(bpt) +
                            (long long)d->seg.alloc * (long long)sizeof(bseg) +
                            (long long)d->comps.alloc * (long long)sizeof(bcomp) +
                            ((long long)d->free_comps.alloc + d->ready_segs.alloc) * (long long)sizeof(int32_t) +
                            d->poly_bytes;
    d->stats.peak_bytes = std::max(d->stats.peak_bytes, bytes);
    d->stats.peak_poly_bytes = std::max(d->stats.peak_poly_bytes, d->poly_bytes);
}

/* Test hooks: the work units between partial tracings and the literal
 * readiness test (a walk of every loop not yet traced at every tracing). */
thread_local long long flush_units = 500000;
thread_local bool literal_ready = false;

/* The module's own setup: accuracy 2540. */
const cop_setup blaze_default = {0, 2147483647, 2147483647, nullptr, 1, {30, 30, 10000, 30}, 0, 0, 2540, 200, 0};

/* ---- progress ------------------------------------------------------------ */

int prog_frame_open(blaze_data *d, const char *name, int steps)
{
    TOV_CHECK(d->depth < 16, "data->depth < 16", ERR_ARG);
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_frame_open(name, std::max(steps, 1), __FILE__, __LINE__, &stop));
    d->prog[d->depth++] = {name, false};
    return stop ? CANCEL : 0;
}

int prog_close_top(blaze_data *d)
{
    prog_entry e = d->prog[--d->depth];
    unsigned char stop = 0;
    int st = e.is_step ? tov__com_progress_step_close(e.name, 0, __FILE__, __LINE__, &stop)
                       : tov__com_progress_frame_close(e.name, __FILE__, __LINE__, &stop);
    TOV_TRY(st);
    return stop ? CANCEL : 0;
}

int prog_step_open(blaze_data *d, const char *frame, int size)
{
    TOV_CHECK(d->depth < 16, "data->depth < 16", ERR_ARG);
    unsigned char stop = 0;
    TOV_TRY(tov__com_progress_step_open(frame, size, 0, __FILE__, __LINE__, &stop));
    d->prog[d->depth++] = {frame, true};
    return stop ? CANCEL : 0;
}

/* One finished step of `frame`. */
int prog_tick(blaze_data *d, const char *frame, int size)
{
    TOV_TRY(prog_step_open(d, frame, size));
    return prog_close_top(d);
}

/* Closes what was opened down to `depth`; the first stop or failure wins. */
int prog_close_to(blaze_data *d, int depth)
{
    int status = 0;
    while (d->depth > depth) {
        int st = prog_close_top(d);
        if (st != 0 && status == 0)
            status = st;
    }
    return status;
}

/* ---- graph building ------------------------------------------------------- */

int new_point(blaze_data *d, int64_t x, int64_t y, bool mid, int *idx)
{
    TOV_TRY(reserve(d->pnt, (long long)d->pnt.num + 1));
    d->stats.points_made++;
    int c;
    if (d->free_comps.num > 0) {
        c = d->free_comps.a[--d->free_comps.num];
    } else {
        TOV_TRY(reserve(d->comps, (long long)d->comps.num + 1));
        /* Room for every record on the free list, so a join never fails. */
        TOV_TRY(reserve(d->free_comps, d->comps.alloc));
        c = d->comps.num++;
    }
    bpt &p = d->pnt.a[d->pnt.num];
    p.x = mat_clamp(x);
    p.y = mat_clamp(y);
    p.seg[0] = p.seg[1] = p.seg[2] = p.seg[3] = -1;
    p.status = mid ? PT_MID : 0u;
    p.up = -(c + 1);
    d->comps.a[c] = {p.y, -1, -1, 1};
    *idx = d->pnt.num++;
    return 0;
}

/* The root point of pt's component (paths halved on the way). */
int comp_root(blaze_data *d, int pt)
{
    while (d->pnt.a[pt].up >= 0) {
        const int up = d->pnt.a[pt].up;
        if (d->pnt.a[up].up >= 0)
            d->pnt.a[pt].up = d->pnt.a[up].up;
        pt = up;
    }
    return pt;
}

inline int comp_of_root(const blaze_data *d, int root) { return -d->pnt.a[root].up - 1; }

/* Joins the components of points a and b; returns the component. */
int comp_join(blaze_data *d, int a, int b)
{
    int ra = comp_root(d, a), rb = comp_root(d, b);
    int ca = comp_of_root(d, ra);
    if (ra == rb)
        return ca;
    int cb = comp_of_root(d, rb);
    if (d->comps.a[ca].size < d->comps.a[cb].size) {
        std::swap(ra, rb);
        std::swap(ca, cb);
    }
    bcomp &A = d->comps.a[ca], &B = d->comps.a[cb];
    A.top = std::max(A.top, B.top);
    A.size += B.size;
    if (B.head >= 0) {
        if (A.tail >= 0)
            d->seg.a[A.tail].next = B.head;
        else
            A.head = B.head;
        A.tail = B.tail;
    }
    B = {0, -1, -1, 0};
    d->pnt.a[rb].up = ra;
    d->free_comps.a[d->free_comps.num++] = cb;
    return ca;
}

/* Where the other end of s lies as seen from point pt: 0 left, 1 right,
 * 2 down, 3 up. */
int seg_side(const blaze_data *d, int s, int pt)
{
    const bseg &g = d->seg.a[s];
    const bpt &p = d->pnt.a[pt];
    const bpt &o = d->pnt.a[g.p[0] == pt ? g.p[1] : g.p[0]];
    if (o.x < p.x)
        return 0;
    if (o.x > p.x)
        return 1;
    return o.y < p.y ? 2 : 3;
}

void seg_replace_point(blaze_data *d, int s, int from, int to)
{
    bseg &g = d->seg.a[s];
    if (g.p[0] == from)
        g.p[0] = to;
    else if (g.p[1] == from)
        g.p[1] = to;
}

/* Attaches segment s to point pt; a fourth segment splits the point.
 * upper: the completing segment is of kind "upper" (its left event belongs
 * to the current row). */
int attach(blaze_data *d, int pt, int s, bool upper)
{
    bpt *p = &d->pnt.a[pt];
    int n = pt_nseg(*p);
    TOV_CHECK(n < 4, "apt->status.nseg < 4", ERR_ARG);
    p->seg[n] = s;
    pt_set_nseg(*p, n + 1);
    if (n + 1 < 4)
        return 0;
    /* Crossing: keep two segments, move the other two to a new point. */
    int side = seg_side(d, s, pt);
    int split_mode = 0;
    if ((side == 1 && upper) || (side == 0 && !upper))
        split_mode = 1; /* keep {left, up} */
    else if ((side == 1 && !upper) || (side == 0 && upper))
        split_mode = 2; /* keep {left, down} */
    TOV_CHECK(split_mode != 0, "split_mode != 0", ERR_ARG);
    int segs[4], sides[4];
    for (int i = 0; i < 4; i++) {
        segs[i] = d->pnt.a[pt].seg[i];
        sides[i] = seg_side(d, segs[i], pt);
    }
    int np;
    TOV_TRY(new_point(d, d->pnt.a[pt].x, d->pnt.a[pt].y, pt_mid(d->pnt.a[pt]), &np));
    comp_join(d, pt, np);
    p = &d->pnt.a[pt];
    bpt *q = &d->pnt.a[np];
    int kp = 0, kq = 0;
    for (int i = 0; i < 4; i++) {
        bool keep = sides[i] == 0 || sides[i] == (split_mode == 1 ? 3 : 2);
        if (keep) {
            p->seg[kp++] = segs[i];
        } else {
            q->seg[kq++] = segs[i];
            seg_replace_point(d, segs[i], pt, np);
        }
    }
    TOV_CHECK(kp == 2 && kq == 2, "split_mode != 0", ERR_ARG);
    p->seg[2] = p->seg[3] = -1;
    pt_set_nseg(*p, 2);
    pt_set_nseg(*q, 2);
    return 0;
}

int new_seg(blaze_data *d, int a, int b, uint32_t dir, bool upper)
{
    TOV_TRY(reserve(d->seg, (long long)d->seg.num + 1));
    int s = d->seg.num++;
    d->seg.a[s].p[0] = a;
    d->seg.a[s].p[1] = b;
    d->seg.a[s].status = dir;
    d->seg.a[s].next = -1;
    bcomp &c = d->comps.a[comp_join(d, a, b)];
    if (c.tail >= 0)
        d->seg.a[c.tail].next = s;
    else
        c.head = s;
    c.tail = s;
    TOV_TRY(attach(d, a, s, upper));
    TOV_TRY(attach(d, b, s, upper));
    return 0;
}

/* Horizontal segments where the previous row's upper edge and the current
 * row's lower edge differ. */
int horizontal_segments(blaze_data *d)
{
    const bevent *pe = d->prev_ev.a, *ce = d->cur_ev.a;
    const int np = d->prev_ev.num, nc = d->cur_ev.num;
    int i = 0, j = 0, sum = 0;
    bool have_last = false;
    bevent last = {0, -1, 0};
    while (i < np || j < nc) {
        bevent e;
        if (j >= nc || (i < np && pe[i].x <= ce[j].x))
            e = pe[i++];
        else
            e = ce[j++];
        if (have_last && sum != 0 && last.pt != e.pt)
            TOV_TRY(new_seg(d, last.pt, e.pt, DIR_HORIZ, (last.flags & EV_CUR) != 0));
        bool end = (e.flags & EV_END) != 0;
        if (e.flags & EV_CUR)
            sum += end ? 1 : -1;
        else
            sum += end ? -1 : 1;
        last = e;
        have_last = true;
    }
    return 0;
}

int partial_trace(blaze_data *d, int64_t limit_y);

/* Adds one raster line to the graph. */
int add_line(blaze_data *d, const raster_line *line)
{
    const int64_t y = line->y, h = d->pixel / 2;
    /* 1. Runs closer than half a pixel are joined. */
    TOV_TRY(reserve(d->runs, (long long)line->num + 1));
    int nr = 0;
    for (int i = 0; i < line->num; i++) {
        if (nr > 0 && (int64_t)line->runs[i].start - d->runs.a[nr - 1].end < h)
            d->runs.a[nr - 1].end = line->runs[i].end;
        else
            d->runs.a[nr++] = line->runs[i];
    }
    /* 2. Partial tracing of the finished part. */
    d->flush_total += d->prev_ev.num + 4LL * nr;
    if (d->flush_total > flush_units) {
        TOV_TRY(partial_trace(d, y - 4LL * d->pixel));
        d->flush_total = 0;
    }
    TOV_TRY(reserve(d->pnt, (long long)d->pnt.num + 6LL * nr + 8));
    TOV_TRY(reserve(d->seg, (long long)d->seg.num + 4LL * nr + d->prev_ev.num + 8));
    TOV_TRY(reserve(d->cur_ev, 2LL * nr + 1));
    TOV_TRY(reserve(d->next_ev, 2LL * nr + 1));
    d->seg_ready = true;
    d->cur_ev.num = d->next_ev.num = 0;

    /* 3. Lower corners, from the previous row's upper corners where the x
     * agrees (forward cursor). */
    int cursor = d->win_start;
    const int base_lower = d->pnt.num;
    int *lower = nullptr; /* indexes kept in cur_ev */
    (void)lower;
    for (int i = 0; i < nr; i++) {
        for (int side = 0; side < 2; side++) {
            int64_t x = side ? d->runs.a[i].end : d->runs.a[i].start;
            while (cursor < d->win_end && d->pnt.a[cursor].x < x)
                cursor++;
            int pt;
            if (cursor < d->win_end && d->pnt.a[cursor].x == x)
                pt = cursor;
            else
                TOV_TRY(new_point(d, x, y - h, false, &pt));
            d->cur_ev.a[d->cur_ev.num++] = {x, pt, EV_CUR | (side ? EV_END : 0u)};
        }
    }
    (void)base_lower;
    /* 4. Middle points, 5. upper corners (contiguous: the next window). */
    const int base_mid = d->pnt.num;
    for (int i = 0; i < nr; i++)
        for (int side = 0; side < 2; side++) {
            int pt;
            TOV_TRY(new_point(d, side ? d->runs.a[i].end : d->runs.a[i].start, y, true, &pt));
        }
    const int base_up = d->pnt.num;
    for (int i = 0; i < nr; i++)
        for (int side = 0; side < 2; side++) {
            int pt;
            int64_t x = side ? d->runs.a[i].end : d->runs.a[i].start;
            TOV_TRY(new_point(d, x, y + h, false, &pt));
            d->next_ev.a[d->next_ev.num++] = {x, pt, side ? EV_END : 0u};
        }
    /* 6. Vertical segments. */
    for (int k = 0; k < 2 * nr; k++) {
        TOV_TRY(new_seg(d, d->cur_ev.a[k].pt, base_mid + k, DIR_VERT, false));
        TOV_TRY(new_seg(d, base_mid + k, base_up + k, DIR_VERT, false));
    }
    /* 7. Horizontal segments at the lower edge. */
    TOV_TRY(horizontal_segments(d));
    /* 9. This row's upper edge becomes the previous row. */
    std::swap(d->prev_ev, d->next_ev);
    d->next_ev.num = 0;
    d->win_start = base_up;
    d->win_end = d->pnt.num;
    /* Points made by splits after base_up are not upper corners; the window
     * only needs the upper corners, which come first and in x order. */
    d->win_end = base_up + 2 * nr;
    note_peak(d);
    d->stats.peak_pnt_alloc = std::max(d->stats.peak_pnt_alloc, (long long)d->pnt.alloc);
    d->stats.peak_seg_alloc = std::max(d->stats.peak_seg_alloc, (long long)d->seg.alloc);
    return 0;
}

/* Closes the tops after the last line. */
int close_tops(blaze_data *d)
{
    d->cur_ev.num = 0;
    TOV_TRY(reserve(d->seg, (long long)d->seg.num + d->prev_ev.num + 8));
    TOV_TRY(horizontal_segments(d));
    d->prev_ev.num = 0;
    d->win_start = d->win_end = d->pnt.num;
    return 0;
}

/* ---- walking loops ---------------------------------------------------------- */

int other_seg(const blaze_data *d, int pt, int s, int *out)
{
    const bpt &p = d->pnt.a[pt];
    TOV_CHECK(pt_nseg(p) == 2, "apt->status.nseg == 2", ERR_ARG);
    *out = p.seg[0] == s ? p.seg[1] : p.seg[0];
    TOV_CHECK(*out >= 0 && *out < d->seg.num && *out != s, "seg_ind >= 0 && seg_ind < data->segnum", ERR_ARG);
    return 0;
}

inline int other_end(const blaze_data *d, int s, int pt)
{
    const bseg &g = d->seg.a[s];
    return g.p[0] == pt ? g.p[1] : g.p[0];
}

/* A window of four consecutive points of a loop and the segments between
 * them. */
struct window {
    int p[4];
    int s[3]; /* s[i] joins p[i] and p[i + 1] */
};

/* The point after p[3] and the segment to it. */
int next_of(const blaze_data *d, int pt, int via, int *nseg, int *npt)
{
    TOV_TRY(other_seg(d, pt, via, nseg));
    *npt = other_end(d, *nseg, pt);
    return 0;
}

/* Removes p1: its two segments become one slanted segment p0-p2, and the
 * window is refilled from beyond p3. */
int remove_p1(blaze_data *d, window *w)
{
    const int p1 = w->p[1], s01 = w->s[0], s12 = w->s[1];
    bseg &keep = d->seg.a[s01];
    seg_replace_point(d, s01, p1, w->p[2]);
    keep.status = (keep.status & ~SEG_DIR_MASK) | DIR_SLANT;
    bpt &p2 = d->pnt.a[w->p[2]];
    for (int i = 0; i < 4; i++)
        if (p2.seg[i] == s12)
            p2.seg[i] = s01;
    d->seg.a[s12].status |= SEG_DEL;
    bpt &q = d->pnt.a[p1];
    q.status |= PT_REMOVED;
    d->dead++;
    pt_set_nseg(q, 0);
    q.seg[0] = q.seg[1] = q.seg[2] = q.seg[3] = -1;
    d->num_removed++;
    w->p[1] = w->p[2];
    w->p[2] = w->p[3];
    w->s[1] = w->s[2];
    int ns, np;
    TOV_TRY(next_of(d, w->p[2], w->s[1], &ns, &np));
    w->s[2] = ns;
    w->p[3] = np;
    return 0;
}

inline double dist_pts(const bpt &a, const bpt &b) { return hypot((double)a.x - b.x, (double)a.y - b.y); }

/* The smoothing rules at one window position; *removed tells whether the
 * window changed. */
int smooth_position(blaze_data *d, window *w, double *carried, bool *removed)
{
    *removed = false;
    bpt *P[4];
    for (int i = 0; i < 4; i++)
        P[i] = &d->pnt.a[w->p[i]];
    /* Never shrink a loop below four points. */
    int s4, p4;
    TOV_TRY(next_of(d, w->p[3], w->s[2], &s4, &p4));
    const bool room1 = w->p[3] != w->p[0];
    const bool room2 = room1 && p4 != w->p[0];
    if (pt_mid(*P[0]) && pt_mid(*P[2]) && room1) {
        if ((P[0]->x == P[1]->x && P[1]->x == P[2]->x) || (P[0]->y == P[1]->y && P[1]->y == P[2]->y)) {
            TOV_TRY(remove_p1(d, w));
            *removed = true;
            return 0;
        }
        bool between = P[1]->x >= std::min(P[0]->x, P[2]->x) && P[1]->x <= std::max(P[0]->x, P[2]->x) &&
                       P[1]->y >= std::min(P[0]->y, P[2]->y) && P[1]->y <= std::max(P[0]->y, P[2]->y);
        if (between) {
            double detour = dist_pts(*P[0], *P[1]) + dist_pts(*P[1], *P[2]) - dist_pts(*P[0], *P[2]) + *carried;
            if (detour < 2.0) {
                *carried = detour;
                TOV_TRY(remove_p1(d, w));
                *removed = true;
                return 0;
            }
            *carried = 2.0;
        }
        if (pt_mid(*P[1]) && pt_mid(*P[3]) && P[0]->x != P[2]->x && P[0]->y != P[2]->y) {
            const double dx = (double)P[2]->x - P[0]->x, dy = (double)P[2]->y - P[0]->y;
            const bool xdom = fabs(dx) >= fabs(dy);
            const double s = xdom ? dy / dx : dx / dy;
            auto along = [&](const bpt *p) { return xdom ? (double)p->x - P[0]->x : (double)p->y - P[0]->y; };
            auto dev = [&](const bpt *p) {
                return xdom ? (double)p->y - (P[0]->y + s * ((double)p->x - P[0]->x))
                            : (double)p->x - (P[0]->x + s * ((double)p->y - P[0]->y));
            };
            const double L = xdom ? dx : dy;
            const double a1 = along(P[1]), a3 = along(P[3]);
            const bool inside = L > 0 ? (a1 > 0 && a1 < L && a3 > L) : (a1 < 0 && a1 > L && a3 < L);
            if (inside) {
                const double t = trunc((0.4 * fabs(s) + 1.0) * d->pixel / 2.0);
                const double d1 = dev(P[1]), d3 = dev(P[3]);
                if (fabs(d1) < t && fabs(d3) < 5.0 * t && d1 * d3 >= 0.0) {
                    P[0]->status &= ~PT_MID;
                    TOV_TRY(remove_p1(d, w));
                    *removed = true;
                    return 0;
                }
            }
        }
        return 0;
    }
    if (pt_mid(*P[0]) && pt_mid(*P[3]) && !pt_mid(*P[1]) && !pt_mid(*P[2]) && P[0]->x == P[1]->x &&
        P[1]->y == P[2]->y && P[2]->x == P[3]->x && room2) {
        const long long mx = (long long)P[0]->x + P[3]->x - P[1]->x - P[2]->x;
        const long long my = (long long)P[0]->y + P[3]->y - P[1]->y - P[2]->y;
        if (llabs(mx) <= 4 && llabs(my) <= 4) {
            TOV_TRY(remove_p1(d, w));
            TOV_TRY(remove_p1(d, w));
            *removed = true;
            return 0;
        }
        if (P[0]->y != P[3]->y || !pt_mid(d->pnt.a[p4]))
            return 0;
        /* A one-row bump. */
        int sm, pm;
        TOV_TRY(next_of(d, w->p[0], w->s[0], &sm, &pm));
        const bpt &PM = d->pnt.a[pm], &P4 = d->pnt.a[p4];
        const double dy0 = (double)P[0]->y - PM.y, dy1 = (double)P[1]->y - P[0]->y, dy3 = (double)P[3]->y - P4.y;
        const double dx0 = (double)P[0]->x - PM.x, dx3 = (double)P[3]->x - P4.x;
        const double wd = (double)P[2]->x - P[1]->x;
        const bool same_sign = (dy0 > 0 && dy1 > 0 && dy3 > 0) || (dy0 < 0 && dy1 < 0 && dy3 < 0);
        bool remove_both = false;
        if (!same_sign) {
            remove_both = true;
        } else if (dx0 == 0 && dx3 == 0) {
            return 0;
        } else if ((dx0 >= 0 && wd > 10 && dx3 <= 0) || (dx0 <= 0 && wd < -10 && dx3 >= 0)) {
            const long long v = mat_round(wd / 10.0 + dy1 * dx0 / dy0);
            const long long u = mat_round(dy1 * dx3 / dy3 - wd / 10.0);
            const long long x1 = (long long)P[1]->x + v, x2 = (long long)P[2]->x + u;
            if (llabs(x1 - x2) + llabs(u) + llabs(v) == llabs((long long)wd)) {
                P[1]->x = mat_clamp(x1);
                P[2]->x = mat_clamp(x2);
                return 0;
            }
            TOV_CHECK(u != v, "-move_dx + move_cx", ERR_ARG);
            TOV_CHECK(v != 0, "move_cx", ERR_ARG);
            const long long I = mat_round(wd * (double)v / (double)(v - u));
            const long long Lm = mat_round(dy1 * (double)I / (double)v);
            if (llabs(I) < llabs((long long)wd) && llabs(Lm) < llabs((long long)dy1)) {
                P[2]->x = mat_clamp((long long)P[0]->x + I);
                P[2]->y = mat_clamp((long long)P[0]->y + Lm);
                TOV_TRY(remove_p1(d, w));
                *removed = true;
                return 0;
            }
            remove_both = true;
        } else {
            remove_both = true;
        }
        if (remove_both) {
            TOV_TRY(remove_p1(d, w));
            TOV_TRY(remove_p1(d, w));
            *removed = true;
        }
    }
    return 0;
}

/* Whether the loop through segment s is closed and lies wholly at or
 * below limit_y.  The segments visited are numbered `num`, so a loop that
 * is not ready is looked at once per partial tracing. */
int loop_ready(blaze_data *d, int s, uint32_t num, int64_t limit_y, bool *ready)
{
    *ready = false;
    d->stats.retraced++; /* taken back when the loop is ready */
    const int a = d->seg.a[s].p[0];
    if (d->pnt.a[a].y > limit_y || pt_nseg(d->pnt.a[a]) != 2)
        return 0;
    int cur = d->seg.a[s].p[1], via = s;
    seg_set_loop(d->seg.a[s], num);
    for (long long n = 0; n <= (long long)d->seg.num; n++) {
        const bpt &p = d->pnt.a[cur];
        if (p.y > limit_y || pt_nseg(p) != 2)
            return 0;
        const int next = p.seg[0] == via ? p.seg[1] : p.seg[0];
        TOV_CHECK(next >= 0 && next < d->seg.num, "seg_ind >= 0 && seg_ind < data->segnum", ERR_ARG);
        if (next == s) {
            *ready = true;
            return 0;
        }
        if (seg_loop(d->seg.a[next]) != 0)
            return 0; /* reaches a loop found not ready */
        seg_set_loop(d->seg.a[next], num);
        d->stats.retraced++;
        via = next;
        cur = other_end(d, next, cur);
    }
    return 0;
}

/* Walks one loop from segment `start_seg` under loop number `num`,
 * smoothing as it goes; *registered_seg gets the loop's current segment
 * once the walk went round. */
int walk_loop(blaze_data *d, int start_seg, uint32_t num, int *registered_seg)
{
    *registered_seg = -1;
    window w;
    w.s[0] = start_seg;
    w.p[0] = d->seg.a[start_seg].p[0];
    w.p[1] = d->seg.a[start_seg].p[1];
    TOV_TRY(next_of(d, w.p[1], w.s[0], &w.s[1], &w.p[2]));
    TOV_TRY(next_of(d, w.p[2], w.s[1], &w.s[2], &w.p[3]));
    int start = w.p[0];
    int countdown = -1;
    double carried = 0.0;
    const long long max_moves = 4LL * d->seg.num + 16;
    long long moves = 0;
    for (;;) {
        if (++moves > max_moves)
            return ERR_ARG; /* the walk bound: no record */
        bool removed = false;
        TOV_TRY(smooth_position(d, &w, &carried, &removed));
        if (removed) {
            if (d->pnt.a[start].status & PT_REMOVED)
                start = w.p[0];
            continue;
        }
        carried = 0.0;
        d->moves++;
        seg_set_loop(d->seg.a[w.s[0]], num);
        if (countdown == 0) {
            *registered_seg = w.s[0];
            return 0;
        }
        if (countdown > 0)
            countdown--;
        w.p[0] = w.p[1];
        w.p[1] = w.p[2];
        w.p[2] = w.p[3];
        w.s[0] = w.s[1];
        w.s[1] = w.s[2];
        TOV_TRY(next_of(d, w.p[2], w.s[1], &w.s[2], &w.p[3]));
        if (countdown < 0 && w.p[3] == start)
            countdown = 4;
    }
}

/* The segments of every component whose top lies at or below limit_y, in
 * index order, into ready_segs; those components are done with. */
int collect_ready(blaze_data *d, int64_t limit_y)
{
    d->ready_segs.num = 0;
    for (int c = 0; c < d->comps.num; c++) {
        bcomp &k = d->comps.a[c];
        if (k.size == 0 || k.top > limit_y)
            continue;
        for (int s = k.head; s >= 0; s = d->seg.a[s].next) {
            TOV_TRY(reserve(d->ready_segs, (long long)d->ready_segs.num + 1));
            d->ready_segs.a[d->ready_segs.num++] = s;
        }
        k = {0, -1, -1, 0};
        d->free_comps.a[d->free_comps.num++] = c;
    }
    std::sort(d->ready_segs.a, d->ready_segs.a + d->ready_segs.num);
    return 0;
}

/* Registers every loop not yet numbered (two smoothing walks each).  With
 * a limit, only loops wholly at or below it: those of the components that
 * no row can reach any more (or, in the literal mode, the loops that a
 * walk finds closed below the limit). */
int register_loops(blaze_data *d, int64_t limit_y, bool progress)
{
    d->moves_ticked = d->moves;
    const bool by_comp = limit_y != INT64_MAX && !literal_ready;
    if (by_comp)
        TOV_TRY(collect_ready(d, limit_y));
    const int count = by_comp ? d->ready_segs.num : d->seg.num;
    for (int k = 0; k < count; k++) {
        const int s = by_comp ? d->ready_segs.a[k] : k;
        const bseg &g = d->seg.a[s];
        if (seg_del(g) || seg_loop(g) != 0)
            continue;
        TOV_CHECK(d->loop_counter < MAX_LOOP, "loop_num < 0x1FFFFFFF", ERR_ARG);
        uint32_t num = ++d->loop_counter;
        if (limit_y != INT64_MAX && !by_comp) {
            bool ready = false;
            const long long before = d->stats.retraced;
            TOV_TRY(loop_ready(d, s, num, limit_y, &ready));
            if (!ready)
                continue;
            d->stats.retraced = before;
        }
        int reg = -1;
        TOV_TRY(walk_loop(d, s, num, &reg));
        TOV_CHECK(reg >= 0, "reg_seg >= 0", ERR_ARG);
        int reg2 = -1;
        TOV_TRY(walk_loop(d, reg, num, &reg2));
        if (reg2 >= 0)
            reg = reg2;
        TOV_TRY(reserve(d->reg_loops, (long long)d->reg_loops.num + 1));
        d->reg_loops.a[d->reg_loops.num++] = {reg, 0, (int32_t)num};
        /* A progress step every 100 moves of the window. */
        while (progress && d->moves - d->moves_ticked >= 100) {
            d->moves_ticked += 100;
            TOV_TRY(prog_tick(d, FRAME_SMOOTH, 100));
        }
    }
    return 0;
}

/* Simplifies a traced polygon at the tolerance max(2540, 3 pixels) and
 * tells whether it is kept: more than a pixel wide and high.  A result
 * that is no polygon must be invisible at the pixel. */
int simplify_polygon(blaze_data *d, mat_cont_struc **pp, bool *keep)
{
    *keep = false;
    const int tol = std::max(2540, 3 * d->pixel);
    TOV_TRY(mat__poly_simplify_and_smoothen(pp, tol, tol, 214748364, 1));
    if (mat_cont_is_poly(*pp)) {
        const limits &l = (*pp)[1].e.lim.limits;
        *keep = (long long)l.x_max - l.x_min > d->pixel && (long long)l.y_max - l.y_min > d->pixel;
        return 0;
    }
    unsigned char ok_p = 0;
    TOV_TRY(mat__poly_invisible(*pp, d->pixel, &ok_p));
    TOV_CHECK(ok_p, "ok_p", ERR_ARG);
    return 0;
}

/* Turns one registered loop into a clockwise polygon, simplified, appended
 * to the polygon list when it is kept. */
int loop_to_polygon(blaze_data *d, const bloop *lp)
{
    d->verts.num = 0;
    const int first = lp->first_seg;
    int s = first;
    int a = d->seg.a[s].p[0], cur = d->seg.a[s].p[1];
    TOV_TRY(reserve(d->verts, 16));
    d->verts.a[d->verts.num++] = {d->pnt.a[a].x, d->pnt.a[a].y};
    const long long emergency_max_iter = (long long)d->seg.num + 2;
    long long emergency_count = 0;
    d->seg.a[s].status |= SEG_DEL;
    d->pnt.a[a].status |= PT_REMOVED;
    d->dead++;
    while (cur != a) {
        TOV_CHECK(++emergency_count < emergency_max_iter, "emergency_count < emergency_max_iter", ERR_ARG);
        TOV_TRY(reserve(d->verts, (long long)d->verts.num + 1));
        d->verts.a[d->verts.num++] = {d->pnt.a[cur].x, d->pnt.a[cur].y};
        int ns;
        TOV_TRY(other_seg(d, cur, s, &ns));
        d->pnt.a[cur].status |= PT_REMOVED;
        d->dead++;
        s = ns;
        d->seg.a[s].status |= SEG_DEL;
        cur = other_end(d, s, cur);
    }
    /* Points at the same place as the next are not vertices. */
    int n = 0;
    for (int i = 0; i < d->verts.num; i++) {
        point p = d->verts.a[i];
        point q = d->verts.a[(i + 1) % d->verts.num];
        if (p.x == q.x && p.y == q.y)
            continue;
        d->verts.a[n++] = p;
    }
    /* Vertices on a straight line between their neighbours carry no shape;
     * the polygon starts at its lowest, then leftmost vertex, a corner, so
     * that no straight run of edges passes through its start (the
     * simplification never removes the start vertex). */
    int m = 0;
    for (int i = 0; i < n; i++) {
        const point a = d->verts.a[(i + n - 1) % n], p = d->verts.a[i], b = d->verts.a[(i + 1) % n];
        const long long cross = ((long long)p.x - a.x) * ((long long)b.y - p.y) - ((long long)p.y - a.y) * ((long long)b.x - p.x);
        const long long dot = ((long long)p.x - a.x) * ((long long)b.x - p.x) + ((long long)p.y - a.y) * ((long long)b.y - p.y);
        if (cross == 0 && dot > 0 && n - (i - m) > 3)
            continue;
        d->verts.a[m++] = p;
    }
    n = m;
    if (n < 3)
        return 0;
    int lowest = 0;
    for (int i = 1; i < n; i++) {
        const point p = d->verts.a[i], q = d->verts.a[lowest];
        if (p.y < q.y || (p.y == q.y && p.x < q.x))
            lowest = i;
    }
    std::rotate(d->verts.a, d->verts.a + lowest, d->verts.a + n);
    TOV_TRY(reserve(d->edges, n));
    for (int i = 0; i < n; i++) {
        mat_cont_struc &e = d->edges.a[i];
        memset(&e, 0, sizeof e);
        MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
        e.e.seg.ps = d->verts.a[i];
        e.e.seg.pe = d->verts.a[(i + 1) % n];
    }
    mat_cont_struc *poly = nullptr;
    TOV_TRY(mat_cont_poly_of_edges(d->edges.a, n, &poly));
    d->traced++;
    if (!MAT_POLY_GET_ISLAND(poly)) {
        int st = mat__poly_change_dir(poly);
        if (st != 0) {
            mat__poly_free(poly);
            return TOV_TRACED(st);
        }
    }
    /* Simplified and filtered at once, so that only outlines of the result
     * are held while the rows are traced. */
    bool keep = false;
    int st = simplify_polygon(d, &poly, &keep);
    if (st == 0 && keep)
        st = reserve(d->polygons, (long long)d->polygons.num + 1);
    if (st != 0 || !keep) {
        mat__poly_free(poly);
        return TOV_TRACED(st);
    }
    d->polygons.a[d->polygons.num++] = poly;
    int nrec = 0;
    if (mat__cont_get_nrec(poly, &nrec) == 0)
        d->poly_bytes += (long long)nrec * (long long)sizeof(mat_cont_struc);
    note_peak(d);
    return 0;
}

int build_polygons(blaze_data *d, bool progress)
{
    for (int i = 0; i < d->reg_loops.num; i++) {
        TOV_TRY(loop_to_polygon(d, &d->reg_loops.a[i]));
        if (progress)
            TOV_TRY(prog_tick(d, FRAME_POLYS, 1));
    }
    d->reg_loops.num = 0;
    return 0;
}

/* Squeezes removed points and deleted segments out of the arrays and
 * clears every loop number. */
int squeeze(blaze_data *d)
{
    int *pmap = (int *)TOV_MALLOC((long long)std::max(d->pnt.num, 1) * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(pmap), NEW_BUF_TEXT, ERR_MEM);
    int *smap = (int *)TOV_MALLOC((long long)std::max(d->seg.num, 1) * (long long)sizeof(int));
    if (!TOV_PTR_OK(smap)) {
        TOV_FREE_SOME(pmap);
        TOV_CHECK(0, NEW_BUF_TEXT, ERR_MEM);
    }
    int np = 0;
    for (int i = 0; i < d->pnt.num; i++)
        pmap[i] = (d->pnt.a[i].status & PT_REMOVED) ? -1 : np++;
    int ns = 0;
    for (int i = 0; i < d->seg.num; i++)
        smap[i] = seg_del(d->seg.a[i]) ? -1 : ns++;
    /* Component lists keep their live segments only. */
    for (int c = 0; c < d->comps.num; c++) {
        bcomp &k = d->comps.a[c];
        if (k.size == 0)
            continue;
        int head = -1, tail = -1;
        for (int s = k.head; s >= 0;) {
            const int next = d->seg.a[s].next;
            if (smap[s] >= 0) {
                if (tail >= 0)
                    d->seg.a[tail].next = s;
                else
                    head = s;
                tail = s;
            }
            s = next;
        }
        if (tail >= 0)
            d->seg.a[tail].next = -1;
        k.head = head >= 0 ? smap[head] : -1;
        k.tail = tail >= 0 ? smap[tail] : -1;
    }
    for (int i = 0; i < d->pnt.num; i++) {
        if (pmap[i] < 0)
            continue;
        bpt p = d->pnt.a[i];
        for (int k = 0; k < 4; k++)
            p.seg[k] = p.seg[k] >= 0 ? smap[p.seg[k]] : -1;
        if (p.up >= 0)
            p.up = pmap[p.up];
        d->pnt.a[pmap[i]] = p;
    }
    for (int i = 0; i < d->seg.num; i++) {
        if (smap[i] < 0)
            continue;
        bseg g = d->seg.a[i];
        g.p[0] = pmap[g.p[0]];
        g.p[1] = pmap[g.p[1]];
        g.next = g.next >= 0 ? smap[g.next] : -1;
        seg_set_loop(g, 0);
        d->seg.a[smap[i]] = g;
    }
    for (int i = 0; i < d->prev_ev.num; i++)
        d->prev_ev.a[i].pt = pmap[d->prev_ev.a[i].pt];
    int ws = d->win_start < d->pnt.num ? pmap[d->win_start] : np;
    int we = ws + (d->win_end - d->win_start);
    const bool ok = ws >= 0 && we <= np;
    d->win_start = ok ? ws : np;
    d->win_end = ok ? we : np;
    d->pnt.num = np;
    d->seg.num = ns;
    d->dead = 0;
    d->stats.squeezes++;
    TOV_FREE_SOME(pmap);
    TOV_FREE_SOME(smap);
    TOV_CHECK(ok, "win_start >= 0 && win_end <= data->pntnum", ERR_ARG);
    shrink(d->pnt);
    shrink(d->seg);
    return 0;
}

int partial_trace(blaze_data *d, int64_t limit_y)
{
    d->stats.partial_traces++;
    TOV_TRY(tov__com_progress_freeze(1, __FILE__, __LINE__));
    int st = register_loops(d, limit_y, false);
    if (st == 0)
        st = build_polygons(d, false);
    /* The literal walk leaves loop numbers that only a squeeze clears;
     * otherwise the arrays are squeezed once half their points are dead,
     * so the rows still open are not copied at every tracing. */
    if (st == 0 && (literal_ready || 2 * d->dead >= d->pnt.num))
        st = squeeze(d);
    tov__com_progress_freeze(0, __FILE__, __LINE__);
    return TOV_TRACED(st);
}

/* ---- the stages ------------------------------------------------------------------ */

int pixel_of(int accuracy) { return accuracy >= 1016 ? (accuracy / 16) * 4 : 254; }

/* Every raster line costs time, and its runs and boundary points are as
 * many as the operands' edges crossing it: the lines are what grows with
 * the extent.  A box taller than MAT_BLAZE_MAX_ROWS lines at the asked
 * pixel gets the least even pixel that fits it, with a WARNING record. */
void bound_rows(blaze_data *d, const limits &box)
{
    const long long height = (long long)box.y_max - box.y_min;
    if (height <= 0 || height / d->pixel <= MAT_BLAZE_MAX_ROWS)
        return;
    long long coarse = (height + MAT_BLAZE_MAX_ROWS - 1) / MAT_BLAZE_MAX_ROWS;
    coarse += coarse & 1;
    tov__log_write("WARNING",
                   tov__nls_nlst(TOV_MSG("GENERAL", "Fast contourize: pixel %d coarsened to %d to keep the raster "
                                                    "within %d rows\n")),
                   d->pixel, (int)coarse, MAT_BLAZE_MAX_ROWS);
    d->pixel = (int)coarse;
}

int blaze_draw(blaze_data *d, cont_op *ops, int num, int accuracy)
{
    const int top = d->depth;
    TOV_TRY(prog_step_open(d, d->title, 30));
    TOV_TRY(prog_frame_open(d, FRAME_DRAW, num));
    d->pixel = pixel_of(accuracy);
    for (int i = 0; i < num; i++) {
        const cont_op *op = &ops[i];
        if ((op->op != MAT_COP_OP_UNION && op->op != MAT_COP_OP_DIFF) || op->shape.type < MAT_SHAPE_LINE ||
            op->shape.type > MAT_SHAPE_CONT || (op->shape.type & (op->shape.type - 1)) != 0)
            return ERR_ARG; /* unsupported operand: no record */
    }
    limits box = MAT_LIMITS_EMPTY_INIT;
    for (int i = 0; i < num; i++) {
        limits lim;
        TOV_TRY(mat__trans_shape_limits(&ops[i].shape, &lim));
        TOV_TRY(mat__trans_expand_limits(&lim, &box));
    }
    bound_rows(d, box);
    memset(&d->setup, 0, sizeof d->setup);
    d->setup.x_min = box.x_min;
    d->setup.y_min = box.y_min;
    d->setup.x_max = box.x_max;
    d->setup.y_max = box.y_max;
    d->setup.resolution = d->pixel;
    d->setup.tolerance = d->pixel / 8;
    d->setup.lines_per_slice = 0;
    d->setup.max_shapes = -1;
    d->setup.positive = 1;
    int rsd = -1;
    TOV_TRY(mat__raster_get(&d->setup, &rsd));
    d->rsd = rsd;
    const int every = std::max(1, num / 10);
    for (int i = 0; i < num; i++) {
        const cont_op *op = &ops[i];
        raster_shape in;
        memset(&in, 0, sizeof in);
        in.kind = 1;
        in.polarity = op->op == MAT_COP_OP_UNION ? 1 : 0;
        in.s.shape = op->shape;
        TOV_TRY(mat__raster_shape(d->rsd, &in));
        if ((i + 1) % every == 0)
            TOV_TRY(prog_tick(d, FRAME_DRAW, every));
    }
    return prog_close_to(d, top);
}

int blaze_trace(blaze_data *d)
{
    const int top = d->depth;
    TOV_TRY(prog_step_open(d, d->title, 30));
    TOV_TRY(prog_frame_open(d, FRAME_TRACE, 100));
    /* Lines. */
    const int inner = d->depth;
    TOV_TRY(prog_step_open(d, FRAME_TRACE, 40));
    long long nlines = ((long long)d->setup.y_max - d->setup.y_min) / d->pixel;
    TOV_TRY(prog_frame_open(d, FRAME_LINES, (int)std::clamp(nlines, 1LL, (long long)INT_MAX)));
    int count = 0;
    for (;;) {
        raster_line *line = nullptr;
        TOV_TRY(mat__raster_get_line(d->rsd, &line));
        if (line == nullptr)
            break;
        TOV_TRY(add_line(d, line));
        if (++count % 100 == 0)
            TOV_TRY(prog_tick(d, FRAME_LINES, 100));
    }
    TOV_CHECK(d->seg_ready, "((unsigned int)(data->seg) > 1000)", ERR_ARG);
    TOV_TRY(close_tops(d));
    TOV_TRY(mat__raster_close(d->rsd));
    d->rsd = -1;
    TOV_TRY(prog_close_to(d, inner));
    /* Smoothing and registration. */
    TOV_TRY(prog_step_open(d, FRAME_TRACE, 40));
    TOV_TRY(prog_frame_open(d, FRAME_SMOOTH, d->seg.num));
    TOV_TRY(register_loops(d, INT64_MAX, true));
    TOV_TRY(prog_close_to(d, inner));
    /* Polygons. */
    TOV_TRY(prog_step_open(d, FRAME_TRACE, 20));
    TOV_TRY(prog_frame_open(d, FRAME_POLYS, d->reg_loops.num));
    TOV_TRY(build_polygons(d, true));
    release(d->pnt);
    release(d->seg);
    return prog_close_to(d, top);
}

int blaze_make_cont(blaze_data *d)
{
    const int top = d->depth;
    TOV_TRY(prog_step_open(d, d->title, 30));
    /* The polygons were simplified and filtered as they were traced; a
     * step for each traced one. */
    TOV_TRY(prog_frame_open(d, FRAME_CONT, (int)std::min(d->traced + 1, (long long)INT_MAX)));
    const int tol = std::max(2540, 3 * d->pixel);
    for (long long i = 0; i < d->traced; i++)
        TOV_TRY(prog_tick(d, FRAME_CONT, 1));
    const int kept = d->polygons.num;
    mat_cont_struc *res = nullptr;
    if (kept > 0)
        TOV_TRY(mat__cont_create_from_npoly(d->polygons.a, kept, 2 * tol, &res));
    else
        TOV_TRY(mat__cont_create_fn(2, &res, __FILE__, __LINE__));
    d->result = res;
    return prog_close_to(d, top);
}

/* Frees the run; closes the raster and every progress frame.  Returns the
 * status of the closing (a stop answered while closing is 277003). */
int blaze_free(blaze_data *d)
{
    last_stats = d->stats;
    int status = 0;
    if (d->rsd >= 0) {
        int st = mat__raster_close(d->rsd);
        if (st != 0)
            status = TOV_TRACED(st);
        d->rsd = -1;
    }
    release(d->seg);
    release(d->pnt);
    release(d->prev_ev);
    release(d->cur_ev);
    release(d->next_ev);
    release(d->reg_loops);
    for (int i = 0; i < d->polygons.num; i++)
        mat__poly_free(d->polygons.a[i]);
    release(d->polygons);
    release(d->runs);
    release(d->verts);
    release(d->edges);
    release(d->comps);
    release(d->free_comps);
    release(d->ready_segs);
    int st = prog_close_to(d, 0);
    if (st != 0 && status == 0)
        status = st;
    return status;
}

} // namespace

void mat_blaze_get_stats(mat_blaze_stats *stats) { *stats = last_stats; }

void mat_blaze_test_tracing(long long units, int literal)
{
    flush_units = units > 0 ? units : 500000;
    literal_ready = literal != 0;
}

int mat__blaze_do(cont_op *cont_op, int num, mat_cont_struc **res_cont_p, cop_setup *cop_setup)
{
    TOV_CHECK_PTR(res_cont_p, ERR_ARG);
    TOV_CHECK(num >= 0 && (num == 0 || TOV_PTR_OK(cont_op)), "num >= 0 && ((unsigned int)(cont_op) > 1000)",
              ERR_ARG);
    mat_cop_set_running(cont_op, num);
    const int accuracy = cop_setup != nullptr ? cop_setup->simplify_tol : blaze_default.simplify_tol;
    blaze_data data{};
    data.rsd = -1;
    data.title = tov__nls_nlst(TOV_MSG("GENERAL", "Fast contourize"));
    int st = prog_frame_open(&data, data.title, 100);
    if (st == 0)
        st = blaze_draw(&data, cont_op, num, accuracy);
    if (st == 0)
        st = blaze_trace(&data);
    if (st == 0)
        st = blaze_make_cont(&data);
    int fst = blaze_free(&data);
    if (st != 0) {
        if (TOV_PTR_OK(data.result))
            mat__cont_free(data.result);
        status_check(__FILE__, __LINE__);
        return st;
    }
    if (fst != 0) {
        /* A stop seen while closing: no result. */
        mat__cont_free(data.result);
        return fst;
    }
    *res_cont_p = data.result;
    return 0;
}

int mat__blaze_clean(mat_cont_struc **cont, int accuracy)
{
    TOV_CHECK(TOV_PTR_OK(cont) && TOV_PTR_OK(*cont) && (mat_cont_is_cont(*cont) || mat_cont_is_poly(*cont)),
              "((unsigned int)(cont) > 1000) && (((((mat_cont_struc *) (*cont))->flags.type) == 0 && "
              "(((mat_cont_struc *) ((*cont)+1))->flags.type) == 2) || ( ((((mat_cont_struc *) "
              "(*cont))->flags.type) == 1 && (((mat_cont_struc *) ((*cont)+1))->flags.type) == 2 ) && "
              "(((mat_cont_struc *) (*cont))->e.poly.flags.is_checked)))",
              ERR_ARG);
    cop_setup su = blaze_default;
    su.simplify_tol = accuracy;
    cont_op op;
    memset(&op, 0, sizeof op);
    op.shape.type = MAT_SHAPE_CONT;
    op.shape.s.cont = *cont;
    op.op = MAT_COP_OP_UNION;
    mat_cont_struc *res = nullptr;
    TOV_TRY(mat__blaze_do(&op, 1, &res, &su));
    int st = mat__cont_free(*cont);
    *cont = res;
    return TOV_TRACED(st);
}
