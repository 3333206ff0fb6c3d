/*
 * mat_pline_chain_stretch.cpp -- chaining loose edges: stretch joining.
 *
 * Every unused edge is described by its carrier (a line or a circle) and
 * the interval it covers along it; edges on one carrier form a group, and
 * within a group intervals that overlap or touch merge into the first edge
 * of their run.  Every unused edge is rebuilt from its stretch and written
 * back into the working sequence.
 */
#include <string.h>

#include <algorithm>

#include "mat/boolean/mat_vec.h"
#include "mat/path/mat_pline.h"
#include "mat/path/mat_pline_chain_int.h"
#include "mat/path/mat_pline_int.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_2d.h"
#include "tov/tov_mem.h"
#include "tov/tov_scratch.h"

// Turns the unused edges of an edge set into one-dimensional intervals, so that finding overlaps
// becomes a sort and one forward sweep. mat_pline_join_stretches drives the steps in a fixed
// order: build the stretches, find groups through a 2D index, sort, then sweep each group and
// write the results back. The used flags of the edge set carry the outcome between steps: a merged
// edge becomes used, while the edge that opens a run stays unused and takes the whole run's
// geometry. Both the edge set and the caller's shapes are changed in place. The two scratch lists
// are per thread and emptied at each use.
#define PL_TWO_PI 6.283185307179586
#define PL_KIND_LINE 1
#define PL_KIND_CIRCLE 2

// An edge as an interval on its carrier. Two edges drawn in opposite directions on one line get
// the same direction vector here, which makes their start values comparable.
typedef struct stretch {
    int kind;
    double px, py; /* line: foot from the origin, or (0,0); circle: centre */
    // kind tells which member is valid. For lines the zeroing at the start of
    // mat_pline_stretch_of_edge leaves through_origin at 0 unless it is set.
    union {
        unsigned char through_origin; /* line */
        double radius;                /* circle */
    } u;
    double start;  /* line: parameter along dir from the point; circle: angle 0..2pi */
    double length; /* line: >= 0; circle: counter-clockwise sweep */
    double dx, dy; /* line: unit direction */
    int edge;      /* position in the edge set */
    // The number refers to the position before sorting. After mat_pline_stretch_sort it is only a
    // label shared by the members.
    int group;     /* 0, then 1 + the group's first stretch */
} stretch;

typedef struct stretch_set {
    int num;
    int n_alloc;
    stretch *s;
    // Index over the rounded carrier points; its ids are positions in s, so it must not be queried
    // once s has been sorted. 0 while no index exists.
    int ind_id;
} stretch_set;

static thread_local tov_scratch_ind_list pl_brothers;
static thread_local tov_scratch_ind_list pl_stretch_hits;

// Builds the list on its first use in a thread and only empties it afterwards, so the storage is
// reused. Whatever an earlier call left in the list is gone after this.
static int pl_scratch(tov_scratch_ind_list *l)
{
    if (l->magic != TOV_SORT_IND_LIST_MAGIC)
        TOV_TRY(tov__sort_ind_list_construct(l, 100, 100));
    return tov__sort_ind_list_clear(l);
}

// Works out the carrier and the interval of one edge. A line is keyed by the foot of the
// perpendicular from the origin, which also fixes its direction; a circle is keyed by centre and
// radius.
static int mat_pline_stretch_of_edge(const mat_cont_struc *edge_p, stretch *st)
{
    TOV_CHECK_PTR(edge_p, PL_ERR);
    TOV_CHECK(TOV_PTR_OK(st), "((unsigned int)(stretch) > 1000)", PL_ERR);
    TOV_CHECK(pl_is_edge(edge_p),
              "( ((((mat_cont_struc *) (edge_p))->flags.type) == 3) || ((((mat_cont_struc *) (edge_p))->flags.type) "
              "== 4))",
              PL_ERR);
    memset(st, 0, sizeof *st);
    // Work on a copy: the edge may be turned below, and the caller's edge must keep its direction
    // until it is rebuilt.
    mat_cont_struc edge = *edge_p;
    if (MAT_REC_TYPE(&edge) == MAT_CONT_TYPE_CURVE) {
        if (MAT_CURVE_GET_CW(edge.e.curve.flags))
            mat_pline_turn_edge(&edge); /* counter-clockwise from here on */
        double w, ang, sweep;
        TOV_TRY(mat__trans_curve_representation(0, &edge.e.curve, &w, &ang, &sweep));
        st->kind = PL_KIND_CIRCLE;
        st->px = edge.e.curve.pc.x;
        st->py = edge.e.curve.pc.y;
        st->u.radius = w / 2;
        // Moves a negative angle up by one turn, so that starts on one circle can be compared:
        // -1.0 becomes about 5.283.
        st->start = ang < 0 ? ang + PL_TWO_PI : ang;
        st->length = sweep;
        return 0;
    }
    st->kind = PL_KIND_LINE;
    const point origin = {0, 0};
    dpt f;
    char inside;
    TOV_TRY(mat__vec_dproject_on_seg(&origin, &edge.e.seg, &f, &inside));
    // A foot within 1 of the origin in both x and y is too short to give a dependable direction,
    // so such lines take the other branch, with (0,0) as their point.
    if (fabs(f.x) > 1 || fabs(f.y) > 1) {
        st->px = f.x;
        st->py = f.y;
        const double len = hypot(f.x, f.y);
        TOV_CHECK(!(len < 0.000001 && len > -0.000001), "!( (len) < 0.000001 && (len) > -0.000001 )", PL_ERR);
        // The direction is the foot turned a quarter counter-clockwise: foot (30,40) has length 50
        // and gives (-0.8,0.6). The two near-axis cases give exact unit vectors, free of tiny
        // slanted parts.
        if (fabs(f.y) < 1e-6) {
            st->dx = 0;
            st->dy = f.x > 0 ? 1 : -1;
        } else if (fabs(f.x) < 1e-6) {
            st->dx = f.y > 0 ? -1 : 1;
            st->dy = 0;
        } else {
            st->dx = -f.y / len;
            st->dy = f.x / len;
        }
    } else {
        st->u.through_origin = 1;
        const double ex = (double)edge.e.seg.pe.x - edge.e.seg.ps.x, ey = (double)edge.e.seg.pe.y - edge.e.seg.ps.y;
        const double len = hypot(ex, ey);
        TOV_CHECK(!(len < 0.000001 && len > -0.000001), "!( (len) < 0.000001 && (len) > -0.000001 )", PL_ERR);
        // Without a usable foot the direction comes from the segment itself, forced to point up,
        // or to the right when horizontal. Both drawing directions of a line thus give one vector.
        if (ey == 0) {
            st->dx = 1;
            st->dy = 0;
        } else {
            const double sgn = ey < 0 ? -1.0 : 1.0;
            st->dx = sgn * ex / len;
            st->dy = sgn * ey / len;
        }
    }
    // Distances of both ends from the carrier point, measured along the direction. For (10,0) to
    // (4,0) the direction is (1,0), so s is 10 and e is 4; the swap below gives start 4 and length
    // 6.
    double s = (edge.e.seg.ps.x - st->px) * st->dx + (edge.e.seg.ps.y - st->py) * st->dy;
    double e = (edge.e.seg.pe.x - st->px) * st->dx + (edge.e.seg.pe.y - st->py) * st->dy;
    if (e < s) {
        // The edge is turned together with the swap so that its pe remains the far end, which the
        // check below compares with.
        mat_pline_turn_edge(&edge);
        std::swap(s, e);
    }
    st->start = s;
    st->length = e - s;
    TOV_CHECK(e - s >= 0, "de - ds >= 0", PL_ERR);
    // Recomputes the far end from the stretch. A line through the origin had its foot replaced by
    // (0,0), which shifts the point by that foot, at most 1 in x and in y, hence the tolerance of
    // 1.
    const double tx = st->px + st->dx * (st->start + st->length), ty = st->py + st->dy * (st->start + st->length);
    TOV_CHECK(tx >= edge.e.seg.pe.x - 1 && tx <= edge.e.seg.pe.x + 1 && ty >= edge.e.seg.pe.y - 1 &&
                  ty <= edge.e.seg.pe.y + 1,
              "( ((&pt_tmp)->x >= (&edge.e.seg.pe)->x - (1) ) && ((&pt_tmp)->x <= (&edge.e.seg.pe)->x + (1) ) && "
              "((&pt_tmp)->y >= (&edge.e.seg.pe)->y - (1) ) && ((&pt_tmp)->y <= (&edge.e.seg.pe)->y + (1) ) )",
              PL_ERR);
    return 0;
}

static int mat_pline_stretch_set_add(stretch_set *set, const stretch *st)
{
    if (set->num >= set->n_alloc) {
        // Grows by twice the present size, but by at least 100 and at most 1000000 entries: 0,
        // 100, 300, 900. The sum is formed in 64 bits, and a size beyond INT_MAX is reported as a
        // memory error.
        long long g = 2LL * set->n_alloc;
        g = g < 100 ? 100 : g > 1000000 ? 1000000 : g;
        const long long want = (long long)set->n_alloc + g;
        void *_new_buf = want > INT_MAX ? NULL : TOV_REALLOC(set->s, want * (long long)sizeof(stretch));
        TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", MAT_PLINE_ERR_MEM);
        set->s = (stretch *)_new_buf;
        set->n_alloc = (int)want;
    }
    set->s[set->num++] = *st;
    return 0;
}

// Works on a partly built set too: the array and the index are each released only if they exist.
// The set is zeroed afterwards, so a second call finds nothing to release.
static int mat_pline_stretch_set_free(stretch_set *set)
{
    if (set->n_alloc > 0)
        TOV_FREE_SOME(set->s);
    int st = 0;
    if (set->ind_id > 0)
        st = tov__2d_delete(set->ind_id);
    memset(set, 0, sizeof *set);
    return TOV_TRACED(st);
}

// Adds one stretch per unused edge, so the edge positions in the set are distinct.
static int mat_pline_stretch_set_build(const edge_set *in_set, stretch_set *set)
{
    for (int i = 0; i < in_set->num; i++) {
        if (in_set->used[i])
            continue;
        stretch st;
        TOV_TRY(mat_pline_stretch_of_edge(&in_set->edge[i], &st));
        st.edge = i;
        st.group = 0;
        TOV_TRY(mat_pline_stretch_set_add(set, &st));
    }
    return 0;
}

// Rounds the carrier point to whole units. Filling the index and querying it both go through here,
// so they agree on the position.
static point pl_stretch_point(const stretch *st) { return {mat_round(st->px), mat_round(st->py)}; }

// Lists the still ungrouped stretches on the same carrier as stretch num, which normally includes
// num itself. The index only narrows the candidates; the exact tests below decide.
static int mat_pline_stretch_brothers(stretch_set *set, int num, ind_list *brothers)
{
    TOV_CHECK(num >= 0 && num < set->num, "num >= 0 && num < stretch_set->num", PL_ERR);
    TOV_CHECK(TOV_PTR_OK(set), "((unsigned int)(stretch_set) > 1000)", PL_ERR);
    TOV_CHECK_PTR(brothers, PL_ERR);
    TOV_TRY(tov__sort_ind_list_clear(brothers));
    TOV_TRY(pl_scratch(&pl_stretch_hits));
    const stretch *a = &set->s[num];
    const point p = pl_stretch_point(a);
    const long long r = EXACT_COINCIDENCE;
    // Index cells are 65536 units wide (the shift by 16), so the query also returns points far
    // outside r that merely share a cell.
    TOV_TRY(tov__2d_find(set->ind_id, tov_2d_cell_clamp(((long long)p.x - r) >> 16),
                         tov_2d_cell_clamp(((long long)p.y - r) >> 16), tov_2d_cell_clamp(((long long)p.x + r) >> 16),
                         tov_2d_cell_clamp(((long long)p.y + r) >> 16), 1, &pl_stretch_hits));
    for (int h = 0; h < pl_stretch_hits.num; h++) {
        const int id = pl_stretch_hits.ind[h];
        TOV_CHECK(id >= 0 && id < set->num, "id >= 0 && id < stretch_set->num", PL_ERR);
        const stretch *b = &set->s[id];
        if (b->kind != a->kind || b->group != 0)
            continue;
        bool brother;
        if (a->kind == PL_KIND_CIRCLE) {
            // Besides equal centre and radius, two arcs may together cover at most one turn, with
            // 0.000001 to spare. The id == num case lets a full circle belong to its own group, as
            // twice its sweep would fail the limit.
            brother = fabs(a->u.radius - b->u.radius) <= EXACT_COINCIDENCE && fabs(a->px - b->px) <= EXACT_COINCIDENCE &&
                      fabs(a->py - b->py) <= EXACT_COINCIDENCE &&
                      (id == num || a->length + b->length <= 6.283186307179586);
        } else if (a->u.through_origin != b->u.through_origin) {
            brother = false;
        } else if (!a->u.through_origin) {
            brother = fabs(a->px - b->px) <= EXACT_COINCIDENCE && fabs(a->py - b->py) <= EXACT_COINCIDENCE;
        } else {
            // Lines through the origin all share the point (0,0), so only direction separates
            // them. The cross product of two unit vectors is the sine of the angle between them,
            // near 0 when parallel.
            brother = fabs(a->dx * b->dy - a->dy * b->dx) < 1e-6;
        }
        if (brother)
            TOV_TRY(tov__sort_ind_list_add(brothers, id));
    }
    return 0;
}

/* Group, kind, start, length, then the edge position: within one group the
 * radii lie within twice the coincidence of each other, which the order
 * counts as equal, so the radius never decides. */
static bool pl_stretch_less(const stretch &a, const stretch &b)
{
    if (a.group != b.group)
        return a.group < b.group;
    if (a.kind != b.kind)
        return a.kind < b.kind;
    // Ascending start inside a group is what the merge depends on: it refuses a stretch that
    // starts before its run.
    if (a.start != b.start)
        return a.start < b.start;
    if (a.length != b.length)
        return a.length < b.length;
    // Edge positions are distinct, so no two stretches tie and the order is fully determined.
    return a.edge < b.edge;
}

static int mat_pline_stretch_sort(stretch_set *set)
{
    TOV_CHECK(TOV_PTR_OK(set), "((unsigned int)(stretch_set) > 1000)", PL_ERR);
    TOV_CHECK(TOV_PTR_OK(set->s), "((unsigned int)(stretch_set->s) > 1000)", PL_ERR);
    std::stable_sort(set->s, set->s + set->num, pl_stretch_less);
    return 0;
}

static int mat_pline_stretch_group(stretch_set *set)
{
    const int n = set->num;
    // An empty set must leave here, since its array is still NULL and the sort would reject it.
    if (n == 0)
        return 0;
    const int quanta[4] = {n + 200, n + 200, n + 100, n + 100};
    TOV_TRY(tov__2d_create(NULL, 0, quanta, &set->ind_id));
    for (int i = 0; i < n; i++) {
        const point p = pl_stretch_point(&set->s[i]);
        TOV_TRY(mat_pline_index_add_point(&p, EXACT_COINCIDENCE, set->ind_id, i));
    }
    TOV_TRY(tov__2d_sort(set->ind_id, 1));
    TOV_TRY(pl_scratch(&pl_brothers));
    // The first ungrouped stretch seeds a group and collects its brothers. Members are compared
    // with the seed only, not with each other.
    for (int i = 0; i < n; i++) {
        if (set->s[i].group != 0)
            continue;
        TOV_TRY(mat_pline_stretch_brothers(set, i, &pl_brothers));
        for (int b = 0; b < pl_brothers.num; b++)
            set->s[pl_brothers.ind[b]].group = i + 1;
        // Marks the seed itself even if the query did not list it, so no stretch enters the sort
        // with group 0.
        set->s[i].group = i + 1;
    }
    // Sorting comes last because the index and the brothers list both refer to positions before
    // the sort.
    return mat_pline_stretch_sort(set);
}

// The reverse of mat_pline_stretch_of_edge. The result runs along the carrier's direction, so a
// line may come back with its ends exchanged compared with the original edge.
static int mat_pline_stretch_to_edge(mat_cont_struc *edge, const stretch *st)
{
    TOV_CHECK(TOV_PTR_OK(st), "((unsigned int)(stretch) > 1000)", PL_ERR);
    TOV_CHECK_PTR(edge, PL_ERR);
    memset(edge, 0, sizeof *edge);
    if (st->kind == PL_KIND_LINE) {
        MAT_REC_SET_TYPE(edge, MAT_CONT_TYPE_SEG);
        edge->e.seg.ps = {mat_round(st->px + st->dx * st->start), mat_round(st->py + st->dy * st->start)};
        edge->e.seg.pe = {mat_round(st->px + st->dx * (st->start + st->length)),
                          mat_round(st->py + st->dy * (st->start + st->length))};
        return 0;
    }
    TOV_CHECK(st->kind == PL_KIND_CIRCLE, "1 != 1", PL_ERR);
    MAT_REC_SET_TYPE(edge, MAT_CONT_TYPE_CURVE);
    edge->e.curve.pc = pl_stretch_point(st);
    /* a run of a full turn or more is a full circle: rebuilt from a longer
     * sweep it would come back short */
    const bool full = st->length >= PL_TWO_PI;
    double w = 2 * st->u.radius, ang = st->start, sweep = full ? PL_TWO_PI : st->length;
    TOV_TRY(mat__trans_curve_representation(1, &edge->e.curve, &w, &ang, &sweep));
    // Copies the start over the end so that the circle closes exactly, whatever rounding the
    // conversion applied.
    if (full)
        edge->e.curve.pe = edge->e.curve.ps;
    return 0;
}

// Tries to absorb one stretch into the run from start to *end. With a run 0..10, a stretch 4..7 is
// absorbed without moving the end, 10..15 extends it to 15, and 16..20 is then left alone as a
// gap.
static int mat_pline_stretch_merge(int stretch_id, edge_set *edge_set, const stretch_set *set, double start,
                                   double *end, int flag, ind_list *doubles)
{
    TOV_CHECK(stretch_id >= 0 && stretch_id < set->num, "stretch_id >= 0 && stretch_id < stretch_set->num", PL_ERR);
    const stretch *k = &set->s[stretch_id];
    const int id = k->edge;
    TOV_CHECK(id >= 0 && id < edge_set->num, "id >= 0 && id < edge_set->num", PL_ERR);
    if (edge_set->used[id])
        return 0;
    TOV_CHECK(start <= k->start, "cur_start >= start", PL_ERR);
    // Strictly less, so a stretch that starts exactly at the end still joins. A stretch behind a
    // gap stays unused and later opens or joins another run.
    if (*end < k->start)
        return 0; /* a gap */
    edge_set->used[id] = 1;
    edge_set->overlapped[id] = 1;
    if (flag)
        TOV_TRY(tov__sort_ind_list_add(doubles, id));
    // The end only ever grows; a stretch lying wholly inside the run must not shorten it.
    if (k->start + k->length > *end)
        *end = k->start + k->length;
    return 0;
}

/* Writes a rebuilt edge back into its shape. */
static int pl_write_back(shape *s, const mat_cont_struc *t_edge)
{
    const bool is_seg = MAT_REC_TYPE(t_edge) == MAT_CONT_TYPE_SEG;
    switch (s->type) {
    case MAT_SHAPE_SEG:
        TOV_CHECK(is_seg, "(((mat_cont_struc *) (&t_edge))->flags.type) == 3", PL_ERR);
        s->s.seg = t_edge->e.seg;
        return 0;
    case MAT_SHAPE_LINE:
        TOV_CHECK(is_seg, "(((mat_cont_struc *) (&t_edge))->flags.type) == 3", PL_ERR);
        // Only the segment is replaced, so the line keeps its width w.
        s->s.line.seg = t_edge->e.seg;
        return 0;
    case MAT_SHAPE_CURVE:
        if (is_seg) { /* flattened when the edge set was built */
            s->type = MAT_SHAPE_SEG;
            memset(&s->s, 0, sizeof s->s);
            s->s.seg = t_edge->e.seg;
        } else {
            s->s.curve = t_edge->e.curve;
        }
        return 0;
    case MAT_SHAPE_ARC:
        if (is_seg) {
            // The width is saved before the shape data is cleared, then handed to the line that
            // replaces the arc.
            const uint32_t w = s->s.arc.w;
            s->type = MAT_SHAPE_LINE;
            memset(&s->s, 0, sizeof s->s);
            s->s.line.seg = t_edge->e.seg;
            s->s.line.w = w;
        } else {
            // Copied field by field so that the arc's own w survives.
            s->s.arc.ps = t_edge->e.curve.ps;
            s->s.arc.pe = t_edge->e.curve.pe;
            s->s.arc.pc = t_edge->e.curve.pc;
            s->s.arc.flags = t_edge->e.curve.flags;
        }
        return 0;
    default:
        TOV_CHECK(false, "1 != 1", PL_ERR);
    }
}

// Sweeps the sorted stretches. The first unused one opens a run, the rest of its group is offered
// to that run, and the result is stored under the opening edge. For 0..10, 8..14 and 20..25 in one
// group, the first becomes 0..14 and the third opens its own run.
static int mat_pline_stretch_apply(stretch_set *set, shape *s_arr, edge_set *edge_set, int flag, ind_list *doubles,
                                   ind_list *changed)
{
    for (int k = 0; k < set->num; k++) {
        const int p = set->s[k].edge;
        TOV_CHECK(p >= 0 && p < edge_set->num, "i_id >= 0 && i_id < edge_set->num", PL_ERR);
        // Already absorbed by an earlier run of the same group.
        if (edge_set->used[p])
            continue;
        stretch run = set->s[k];
        double end = run.start + run.length;
        if (k + 1 < set->num && set->s[k + 1].group == run.group)
            for (int m = k + 1; m < set->num && set->s[m].group == run.group; m++)
                TOV_TRY(mat_pline_stretch_merge(m, edge_set, set, run.start, &end, flag, doubles));
        run.length = end - run.start;
        mat_cont_struc t_edge;
        TOV_TRY(mat_pline_stretch_to_edge(&t_edge, &run));
        TOV_CHECK(!edge_set->used[p], "!edge_set->used[i_id]", PL_ERR);
        edge_set->edge[p] = t_edge;
        const int orig_id = edge_set->orig_id[p];
        TOV_CHECK(orig_id >= 0 && TOV_PTR_OK(&s_arr[orig_id]), "((unsigned int)(&s_arr[orig_id]) > 1000)", PL_ERR);
        TOV_TRY(pl_write_back(&s_arr[orig_id], &t_edge));
        // Runs that absorbed nothing are listed as well, since their edge was rebuilt and rounded
        // too.
        TOV_TRY(tov__sort_ind_list_add(changed, p));
    }
    return 0;
}

// Absorbed edges are reported in doubles_p only when flag is set, rebuilt ones in changed_p;
// either pointer may be NULL. The lists are filled only after every step succeeded, but a failure
// during the sweep can leave edges and shapes already changed.
int mat_pline_join_stretches(edge_set *in_set, shape *s_arr, int flag, ind_list *doubles_p, ind_list *changed_p)
{
    TOV_CHECK_PTR(in_set, PL_ERR);
    TOV_CHECK_PTR(s_arr, PL_ERR);
    stretch_set set;
    memset(&set, 0, sizeof set);
    ind_list doubles, changed;
    // Zeroed first so that the magic tests at the end can tell a constructed list from one never
    // reached.
    memset(&doubles, 0, sizeof doubles);
    memset(&changed, 0, sizeof changed);
    int st = tov__sort_ind_list_construct(&doubles, 0, 1000);
    if (st == 0)
        st = tov__sort_ind_list_construct(&changed, 0, 1000);
    if (st == 0)
        st = mat_pline_stretch_set_build(in_set, &set);
    if (st == 0)
        st = mat_pline_stretch_group(&set);
    if (st == 0)
        st = mat_pline_stretch_apply(&set, s_arr, in_set, flag, &doubles, &changed);
    if (st == 0 && doubles_p != NULL && flag) {
        if (!TOV_PTR_OK(doubles_p)) {
            tov__log_assert("((unsigned int)(doubles_p) > 1000)", __FILE__, __LINE__);
            st = PL_ERR;
        }
        for (int i = 0; st == 0 && i < doubles.num; i++) {
            const int id = doubles.ind[i];
            // An absorbed edge must be marked used, while a changed edge, checked further down,
            // must still be unused.
            if (!(id >= 0 && id < in_set->num && in_set->used[id])) {
                tov__log_assert("id >= 0 && id < in_set->num && in_set->used[id]", __FILE__, __LINE__);
                st = PL_ERR;
            } else {
                st = TOV_TRACED(tov__sort_ind_list_add(doubles_p, id));
            }
        }
    }
    if (st == 0 && changed_p != NULL) {
        if (!TOV_PTR_OK(changed_p)) {
            tov__log_assert("((unsigned int)(changed_p) > 1000)", __FILE__, __LINE__);
            st = PL_ERR;
        }
        for (int i = 0; st == 0 && i < changed.num; i++) {
            const int id = changed.ind[i];
            if (!(id >= 0 && id < in_set->num && !(in_set->used[id]))) {
                tov__log_assert("id >= 0 && id < in_set->num && !(in_set->used[id])", __FILE__, __LINE__);
                st = PL_ERR;
            } else {
                st = TOV_TRACED(tov__sort_ind_list_add(changed_p, id));
            }
        }
    }
    // Reached on success and failure alike. The result of the release is not looked at, so st
    // keeps the outcome of the joining itself.
    mat_pline_stretch_set_free(&set);
    if (doubles.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&doubles);
    if (changed.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&changed);
    return TOV_TRACED(st);
}
