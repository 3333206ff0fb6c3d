/*
 * mat_pat_copy.cpp -- pattern copies: a whole copy in every clear cell, and
 * the copies of the border cells tested shape by shape against the island
 * (inside kept, outside dropped, crossing dropped or kept for cutting).
 */
#include <math.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/plan/mat_pat.h"
#include "mat/plan/mat_pat_int.h"
#include "mat/query/mat_dist.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Builds the shapes that fill an island with a pattern, by two independent routes. Cells whose bit
// is clear in the bitmap get every shape of the pattern moved into place without any test. Trace
// entries along the border are grouped by position; each moved shape is then classed against the
// nearby edge or, failing that, against the whole contour. The outcome sends it to the fill array,
// to a cut array, or nowhere, while lines may be set aside unclassed for clipping. Cutting and
// clipping run once after all groups. The border tests read mat_pat_state, which must be set
// beforehand.
#define ERR_GEOM MAT_PAT_ERR_GEOM
#define ERR_CHECK MAT_PAT_ERR_CHECK

// Thread-local, so switching the mode on one thread leaves the distance tests running on other
// threads unchanged.
static thread_local int pat_reference_mode = 0;

void mat_pat_set_reference_mode(int on) { pat_reference_mode = on != 0; }

/* ---- shape arrays ------------------------------------------------------------ */

int mat_pat_sa_init(sa *sa, int n_alloc)
{
    TOV_CHECK_PTR(sa, ERR_CHECK);
    TOV_ASSERT(n_alloc > 0, ERR_CHECK);
    // The counters are zeroed before the allocation, so an array whose allocation failed still
    // reads as empty.
    sa->n = 0;
    sa->capacity = 0;
    sa->s = (shape *)TOV_MALLOC((long long)n_alloc * (long long)sizeof(shape));
    TOV_CHECK(TOV_PTR_OK(sa->s), "((unsigned int)(sa->s) > 1000)", ERR_CHECK);
    sa->capacity = n_alloc;
    return 0;
}

// Sets the capacity to exactly n_alloc, which may also shrink the array as long as the used shapes
// still fit. The fields change only after the reallocation has succeeded.
int mat_pat_sa_grow(sa *sa, int n_alloc)
{
    TOV_CHECK_PTR(sa, ERR_CHECK);
    TOV_ASSERT(n_alloc >= sa->n && n_alloc > 0, ERR_CHECK);
    shape *s = (shape *)TOV_REALLOC(sa->s, (long long)n_alloc * (long long)sizeof(shape));
    TOV_CHECK(TOV_PTR_OK(s), "((unsigned int)(sa->s) > 1000)", ERR_CHECK);
    sa->s = s;
    sa->capacity = n_alloc;
    return 0;
}

// Appends a plain struct copy. For a MAT_SHAPE_CONT shape only the contour pointer is copied, so
// the array becomes its owner and the caller must not free that contour as well.
int mat_pat_sa_add(int block_size, sa *sa, const shape *shape)
{
    TOV_ASSERT(block_size > 0, ERR_CHECK);
    TOV_CHECK_PTR(sa, ERR_CHECK);
    // Growth starts one slot early, so a spare slot remains after each add: with capacity 10, the
    // add at n = 9 already grows the array.
    if (sa->n >= sa->capacity - 1) {
        const long long grown = (long long)sa->capacity + block_size;
        TOV_CHECK(grown <= INT_MAX, "capacity <= INT_MAX", ERR_CHECK);
        TOV_TRY(mat_pat_sa_grow(sa, (int)grown));
    }
    sa->s[sa->n++] = *shape;
    return 0;
}

// Frees the contours the shapes own, then the array itself. A bad contour pointer is logged and
// skipped so that the rest is still released; the error is returned at the end.
int mat_pat_sa_free(sa *sa)
{
    TOV_CHECK_PTR(sa, ERR_CHECK);
    int st = 0;
    for (int i = 0; i < sa->n; i++) {
        if (sa->s[i].type != MAT_SHAPE_CONT)
            continue;
        if (!TOV_PTR_OK(sa->s[i].s.cont)) {
            tov__log_assert("((unsigned int)(sa->s[i].s.cont) > 1000)", __FILE__, __LINE__);
            st = ERR_CHECK;
            continue;
        }
        mat__cont_free(sa->s[i].s.cont);
    }
    TOV_FREE_SOME(sa->s);
    // Resetting the fields leaves an empty array, so a second call finds no contour to free twice.
    sa->s = NULL;
    sa->n = sa->capacity = 0;
    return st;
}

/* Room for `more` shapes after the used ones, growing by `block` beyond. */
static int pat_sa_room(sa *sa, int more, int block)
{
    // The strict comparison keeps one slot beyond the requested ones. After asking for one shape,
    // n < capacity - 1 holds, so the next mat_pat_sa_add does not grow the array itself. With n =
    // 9 and capacity 10, a request for 1 grows it to 11 + block.
    if ((long long)sa->n + more < sa->capacity)
        return 0;
    const long long grown = (long long)sa->capacity + more + block;
    TOV_CHECK(grown <= INT_MAX, "capacity <= INT_MAX", ERR_CHECK);
    TOV_TRY(mat_pat_sa_grow(sa, (int)grown));
    return 0;
}

/* ---- whole copies ---------------------------------------------------------------- */

int mat_pat_whole_copies(const pat *pat, const bmp *bitmap, shape **shape_p, int *count_p)
{
    TOV_CHECK(TOV_PTR_OK(pat) && pat->n_shapes > 0, "((unsigned int)(pat) > 1000)&&pat->n_shapes >0", ERR_CHECK);
    TOV_CHECK(TOV_PTR_OK(bitmap) && TOV_PTR_OK(bitmap->bmp) && bitmap->bmp_length > 0,
              "((unsigned int)(bitmap) > 1000) && ((unsigned int)(bitmap->bmp) > 1000)", ERR_CHECK);
    TOV_CHECK_PTR(shape_p, ERR_CHECK);
    TOV_CHECK_PTR(count_p, ERR_CHECK);
    long long open_bytes = 0;
    // Counts the bytes with at least one clear bit. Each can supply at most 8 cells, which bounds
    // the allocation: 3 shapes and 2 such bytes give 3 * 8 * 2 + 100 = 148 slots.
    for (int i = 0; i < bitmap->bmp_length; i++)
        open_bytes += bitmap->bmp[i] != 0xFF;
    const long long n_alloc = (long long)pat->n_shapes * 8 * open_bytes + 100;
    TOV_CHECK(n_alloc <= INT_MAX, "n_alloc <= INT_MAX", ERR_CHECK);
    shape *fill = (shape *)TOV_MALLOC(n_alloc * (long long)sizeof(shape));
    TOV_CHECK(TOV_PTR_OK(fill), "((unsigned int)(fill_shape) > 1000)", ERR_CHECK);
    int n = 0;
    const long long cells = (long long)bitmap->n_row * bitmap->n_cols;
    // The second condition stops the walk at the end of the bitmap data if the row and column
    // counts describe more cells than it holds.
    for (long long id = 0; id < cells && id / 8 < bitmap->bmp_length; id++) {
        // Cells are numbered row by row, lowest bit first: cell 10 is bit 2 of byte 1.
        if (bitmap->bmp[id / 8] & (1u << (id % 8)))
            continue;
        const int row = (int)(id / bitmap->n_cols), col = (int)(id % bitmap->n_cols);
        if (row < 1 || row > bitmap->n_row - 2 || col < 1 || col > bitmap->n_cols - 1)
            continue;
        // Row 1, column 1 lies on the origin, hence the -1. With org.x = 0 and dx = 50, column 3
        // lands at x = 100. The product is formed in long long so that the range check below sees
        // the true value.
        const long long x = (long long)(col - 1) * bitmap->dx + bitmap->org.x;
        const long long y = (long long)(row - 1) * bitmap->dy + bitmap->org.y;
        int st = 0;
        if (x > INT_MAX || y > INT_MAX || x < -INT_MAX || y < -INT_MAX) {
            tov__log_assert("abs(corner) < 0x7fffffff", __FILE__, __LINE__);
            st = ERR_CHECK;
        }
        for (int k = 0; st == 0 && k < pat->n_shapes; k++) {
            if (n >= n_alloc) {
                tov__log_assert("c_shape < n_alloc", __FILE__, __LINE__);
                st = ERR_CHECK;
                break;
            }
            // The offset is passed y first, then x. n advances only after a successful move, so
            // the cleanup below covers finished copies only.
            st = mat_pat_move_shape((int)y, (int)x, &pat->shapes[k], &fill[n]);
            if (st == 0)
                n++;
        }
        if (st != 0) {
            mat_pat_free_shapes(fill, n);
            return TOV_TRACED(ERR_CHECK);
        }
    }
    if (n == 0) {
        TOV_FREE(fill);
        *shape_p = NULL;
        *count_p = 0;
        return 0;
    }
    // Trims the array to the used size. If that fails, the larger block is returned instead, since
    // its contents are still complete.
    shape *fit = (shape *)TOV_REALLOC(fill, (long long)n * (long long)sizeof(shape));
    *shape_p = TOV_PTR_OK(fit) ? fit : fill;
    *count_p = n;
    return 0;
}

/* ---- relations ------------------------------------------------------------------------ */

void mat_pat_project(const mat_seg *seg, const point *p, point *foot, int *within_p)
{
    const double ddx = (double)seg->pe.x - seg->ps.x, ddy = (double)seg->pe.y - seg->ps.y;
    const double len = sqrt(ddx * ddx + ddy * ddy);
    // A segment shorter than 2 units has no dependable direction, so its start stands in for the
    // foot; this also avoids dividing by zero.
    if (len < 2.0) {
        *foot = seg->ps;
        *within_p = 1;
        return;
    }
    const double t = (((double)p->x - seg->ps.x) * ddx + ((double)p->y - seg->ps.y) * ddy) / len;
    foot->x = mat_round(seg->ps.x + ddx * t / len);
    foot->y = mat_round(seg->ps.y + ddy * t / len);
    *within_p = t >= 0.0 && t <= len;
}

// Cross product whose sign gives the side of the point and whose size is its distance from the
// line times the segment length. For (0,0) to (10,0) the point (5,3) gives -30, that is 3 units to
// the left. Positive values lie to the right of the direction of travel.
static double pat_side(const mat_seg *seg, double x, double y)
{
    const double ddx = (double)seg->pe.x - seg->ps.x, ddy = (double)seg->pe.y - seg->ps.y;
    return (x - seg->ps.x) * ddy - (y - seg->ps.y) * ddx;
}

static double pat_pdist(const point *a, const point *b)
{
    const double dx = (double)a->x - b->x, dy = (double)a->y - b->y;
    return sqrt(dx * dx + dy * dy);
}

/* The four corners of a SQUARE or RECT. */
static void pat_corners(const shape *s, point c[4])
{
    long long x0, y0, w, h;
    if (s->type == MAT_SHAPE_SQUARE) {
        x0 = (long long)s->s.square.pc.x - s->s.square.r;
        y0 = (long long)s->s.square.pc.y - s->s.square.r;
        w = h = 2LL * s->s.square.r;
    } else {
        x0 = s->s.rect.pll.x;
        y0 = s->s.rect.pll.y;
        w = s->s.rect.w;
        h = s->s.rect.h;
    }
    c[0] = {mat_clamp(x0), mat_clamp(y0)};
    c[1] = {mat_clamp(x0 + w), mat_clamp(y0)};
    c[2] = {mat_clamp(x0), mat_clamp(y0 + h)};
    c[3] = {mat_clamp(x0 + w), mat_clamp(y0 + h)};
}

// Classes a shape against one straight edge, taking the right side of its direction as inside. The
// answer counts only where the shape projects onto the edge itself; beyond the ends a neighbouring
// edge may decide, so the result is PAT_REL_UNDECIDED and the caller must test further.
int mat_pat_seg_rel(const mat_seg *seg, const shape *shape, int *rel_p)
{
    const double len = pat_pdist(&seg->ps, &seg->pe);
    if (len < 2.0) {
        *rel_p = PAT_REL_UNDECIDED;
        return 0;
    }
    point foot;
    int within = 0;
    switch (shape->type) {
    case MAT_SHAPE_LINE: {
        const int r = MAT_W_GET_R(shape->s.line.w);
        // The reach of the line beyond its end points: the radius in general, but r * sqrt(2) for
        // a square cap, whose corners lie that far from the end point. With r = 10 this is about
        // 14.14.
        const double h = MAT_W_GET_CAP(shape->s.line.w) == MAT_CAP_SQUARE ? r * M_SQRT2 : (double)r;
        point f0, f1;
        int w0 = 0, w1 = 0;
        mat_pat_project(seg, &shape->s.line.seg.ps, &f0, &w0);
        mat_pat_project(seg, &shape->s.line.seg.pe, &f1, &w1);
        if (!w0 || !w1) {
            *rel_p = PAT_REL_UNDECIDED;
            return 0;
        }
        const double s0 = pat_side(seg, shape->s.line.seg.ps.x, shape->s.line.seg.ps.y);
        const double s1 = pat_side(seg, shape->s.line.seg.pe.x, shape->s.line.seg.pe.y);
        // Both ends must lie strictly on the same side and at least h from the edge. As the centre
        // line is straight, nothing between the ends comes closer than the nearer end.
        if (((s0 > 0 && s1 > 0) || (s0 < 0 && s1 < 0)) && pat_pdist(&shape->s.line.seg.ps, &f0) >= h &&
            pat_pdist(&shape->s.line.seg.pe, &f1) >= h)
            *rel_p = (s0 < 0 && s1 < 0) ? PAT_REL_OUTSIDE : PAT_REL_INSIDE;
        else
            *rel_p = PAT_REL_CROSS;
        return 0;
    }
    case MAT_SHAPE_CIRCLE: {
        const point *c = &shape->s.circle.pc;
        const int r = shape->s.circle.r;
        mat_pat_project(seg, c, &foot, &within);
        // The foot must also be at least r from both ends of the edge, so that the circle cannot
        // reach round an end to the next edge.
        if (!within || pat_pdist(&foot, &seg->ps) < r || pat_pdist(&foot, &seg->pe) < r) {
            *rel_p = PAT_REL_UNDECIDED;
            return 0;
        }
        TOV_ASSERT(len > 0, ERR_CHECK);
        // Dividing by the length turns the cross product into a signed distance. With r = 10, a
        // distance of 12 is inside, -12 outside, and exactly 10 still counts as crossing.
        const double sd = pat_side(seg, c->x, c->y) / len;
        *rel_p = fabs(sd) <= r ? PAT_REL_CROSS : (sd > 0 ? PAT_REL_INSIDE : PAT_REL_OUTSIDE);
        return 0;
    }
    case MAT_SHAPE_SQUARE:
    case MAT_SHAPE_RECT: {
        point c[4];
        pat_corners(shape, c);
        int neg = 0, pos = 0;
        for (int k = 0; k < 4; k++) {
            mat_pat_project(seg, &c[k], &foot, &within);
            if (!within) {
                *rel_p = PAT_REL_UNDECIDED;
                return 0;
            }
            // A corner exactly on the edge gives 0 and counts for neither side, so a rectangle
            // touching the edge is classed as crossing.
            const double s = pat_side(seg, c[k].x, c[k].y);
            neg += s < 0;
            pos += s > 0;
        }
        *rel_p = neg == 4 ? PAT_REL_OUTSIDE : (pos == 4 ? PAT_REL_INSIDE : PAT_REL_CROSS);
        return 0;
    }
    default:
        TOV_CHECK(0, "0", ERR_CHECK);
    }
    return ERR_CHECK;
}

// Classes a shape by its distance from the arc's centre, measured against the full circle. For a
// clockwise arc the island lies within the circle, otherwise outside it, so the two outcomes swap
// with the direction.
int mat_pat_arc_rel(const shape *shape, const mat_curve *arc, int *rel_p)
{
    const double R = pat_pdist(&arc->ps, &arc->pc);
    const int cw = MAT_CURVE_GET_CW(arc->flags);
    const int bound = mat_pat_state.pat_w > mat_pat_state.pat_h ? mat_pat_state.pat_w : mat_pat_state.pat_h;
    *rel_p = PAT_REL_UNDECIDED;
    // Only arcs with a radius above the larger pattern dimension are decided here; the others stay
    // PAT_REL_UNDECIDED and go to the full distance test.
    if (!(R > bound))
        return 0;
    const int outside = cw ? PAT_REL_OUTSIDE : PAT_REL_INSIDE; /* outside the circle */
    const int inside = cw ? PAT_REL_INSIDE : PAT_REL_OUTSIDE;  /* inside the circle */
    switch (shape->type) {
    case MAT_SHAPE_CIRCLE: {
        const double d = pat_pdist(&shape->s.circle.pc, &arc->pc);
        const int r = shape->s.circle.r;
        *rel_p = d > R + r ? outside : (d < R - r ? inside : PAT_REL_CROSS);
        return 0;
    }
    case MAT_SHAPE_SQUARE:
    case MAT_SHAPE_RECT: {
        point c[4];
        pat_corners(shape, c);
        int in = 0;
        for (int k = 0; k < 4; k++)
            in += pat_pdist(&c[k], &arc->pc) <= R;
        *rel_p = in == 4 ? inside : (in == 0 ? outside : PAT_REL_CROSS);
        return 0;
    }
    case MAT_SHAPE_LINE: {
        const double h = MAT_W_GET_R(shape->s.line.w);
        const mat_seg *ls = &shape->s.line.seg;
        // Distances of the two ends from the circle, negative within it. A product of zero or less
        // means that the ends lie on different sides or that one is on the circle itself.
        const double d0 = pat_pdist(&ls->ps, &arc->pc) - R, d1 = pat_pdist(&ls->pe, &arc->pc) - R;
        if (d0 * d1 <= 0 || fabs(d0) < h || fabs(d1) < h) {
            *rel_p = PAT_REL_CROSS;
        } else if (d0 < -h && d1 < -h) {
            *rel_p = inside;
        } else {
            // Both ends can be clear of the circle while the middle passes through it, so the
            // point of the line nearest the centre is checked too. With R = 100, h = 5 and both
            // ends 130 from the centre, a foot at 104 is still a crossing. Ends within the circle
            // need no such check, because a disc is convex.
            point foot;
            int within = 0;
            mat_pat_project(ls, &arc->pc, &foot, &within);
            *rel_p = within && pat_pdist(&foot, &arc->pc) <= R + h ? PAT_REL_CROSS : outside;
        }
        return 0;
    }
    default:
        TOV_CHECK(0, "0", ERR_CHECK);
    }
    return ERR_CHECK;
}

// Picks the test by the record type of the edge. Both tests may succeed with PAT_REL_UNDECIDED, so
// a zero return alone does not mean that a relation was found.
int mat_pat_edge_rel(int *rel_p, const mat_cont_struc *edge, const shape *shape)
{
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG)
        return TOV_TRACED(mat_pat_seg_rel(&edge->e.seg, shape, rel_p));
    if (MAT_REC_TYPE(edge) == MAT_CONT_TYPE_CURVE)
        return TOV_TRACED(mat_pat_arc_rel(shape, &edge->e.curve, rel_p));
    TOV_CHECK(0, "1==0", ERR_GEOM);
}

/* The boundary edge of a trace entry, or null. */
static const mat_cont_struc *pat_entry_edge(const trace_buff *e)
{
    if (!TOV_PTR_OK(e->poly) || e->edge < 0 || e->edge >= e->poly->e.poly.nedge)
        return NULL;
    // The edge records start at index 2 of the contour, so edge 0 is poly[2].
    return &e->poly[2 + e->edge];
}

// Tests the cell as a rectangle with sides a and b at the entry's position. An undecided relation
// also yields 0, which merely denies mat_pat_shape_rel its shortcut and sends the cell's shapes to
// the full test.
int mat_pat_cell_crosses_edge(const trace_buff *entry, int *crosses_p, int a, int b)
{
    TOV_CHECK_PTR(entry, ERR_CHECK);
    TOV_CHECK_PTR(crosses_p, ERR_CHECK);
    const mat_cont_struc *edge = pat_entry_edge(entry);
    TOV_CHECK(edge != NULL, "edge>=0 && edge<poly->e.poly.nedge", ERR_CHECK);
    shape cell;
    memset(&cell, 0, sizeof cell);
    cell.type = MAT_SHAPE_RECT;
    cell.s.rect = {{entry->x, entry->y}, a, b};
    int rel = PAT_REL_UNDECIDED;
    TOV_TRY(mat_pat_edge_rel(&rel, edge, &cell));
    *crosses_p = rel == PAT_REL_CROSS;
    return 0;
}

// Tries the cheap test against a single edge first and falls back to the distance against the
// whole contour. A successful return always carries inside, outside or crossing, never
// PAT_REL_UNDECIDED.
int mat_pat_shape_rel(const shape *shape, const mat_cont_struc *cont, int crosses, const trace_buff *group, int size,
                      int *rel_p)
{
    TOV_CHECK_PTR(shape, ERR_CHECK);
    TOV_CHECK_PTR(group, ERR_CHECK);
    TOV_ASSERT(size > 0, ERR_CHECK);
    TOV_CHECK_PTR(rel_p, ERR_CHECK);
    *rel_p = PAT_REL_UNDECIDED;
    // One edge can speak for the whole island only if the cell has a single trace entry and that
    // edge crosses the cell. Contour shapes are kept out because the edge tests reject their type
    // with an error.
    if (!mat_pat_state.large && shape->type != MAT_SHAPE_CONT && size == 1 && crosses) {
        const mat_cont_struc *edge = pat_entry_edge(group);
        if (edge) {
            int rel = PAT_REL_UNDECIDED;
            TOV_TRY(mat_pat_edge_rel(&rel, edge, shape));
            if (rel != PAT_REL_UNDECIDED) {
                *rel_p = rel;
                return 0;
            }
        }
    }
    struct shape island;
    memset(&island, 0, sizeof island);
    island.type = MAT_SHAPE_CONT;
    island.s.cont = (mat_cont_struc *)cont;
    /* Only touching, crossing and inclusion matter: the contour searches may
     * stop at a bound of one unit (the reference mode measures fully). */
    mat_dist d;
    memset(&d, 0, sizeof d);
    d.dist = 1;
    TOV_TRY(mat__dist(shape, &island, &d, pat_reference_mode ? DIST_MODE_FULL : DIST_MODE_FULL_BOUND));
    // An island lying wholly within the shape counts as crossing too, since the shape then reaches
    // beyond the island on its outside.
    if (d.intersect || d.inclusion == MAT_DIST_INC_2_IN_1)
        *rel_p = PAT_REL_CROSS;
    else if (d.inclusion == MAT_DIST_INC_1_IN_2)
        *rel_p = PAT_REL_INSIDE;
    else
        *rel_p = PAT_REL_OUTSIDE;
    return 0;
}

/* ---- border cells ----------------------------------------------------------------------- */

int mat_pat_place_shape(const trace_buff *group, const shape *shape, const mat_cont_struc *cont, int size,
                        int cut_border, int crosses, sa *cut, struct shape *slot, int *pos_p)
{
    TOV_TRY(mat_pat_move_shape(group->y, group->x, shape, slot));
    int rel = PAT_REL_UNDECIDED;
    int st = mat_pat_shape_rel(slot, cont, crosses, group, size, &rel);
    if (st == 0 && rel == PAT_REL_CROSS && cut_border) {
        st = mat_pat_sa_add(1000, cut, slot); /* the cut array takes the moved contour over */
        // Returns early so that the cleanup below does not free a contour the cut array now owns.
        // If the add failed, control falls through and the contour is freed.
        if (st == 0) {
            *pos_p = rel;
            return 0;
        }
    }
    if (st == 0 && rel != PAT_REL_INSIDE && rel != PAT_REL_OUTSIDE && rel != PAT_REL_CROSS) {
        tov__log_assert("0", __FILE__, __LINE__);
        st = ERR_CHECK;
    }
    if ((st != 0 || rel != PAT_REL_INSIDE) && slot->type == MAT_SHAPE_CONT)
        mat__cont_free(slot->s.cont); /* the slot is reused: its moved contour goes */
    TOV_TRY(st);
    *pos_p = rel;
    return 0;
}

// Places one copy of the pattern at the first entry of the group; the group size only tells
// whether the single-edge shortcut may be used. On an error the shapes already counted stay in the
// arrays for the caller to free.
int mat_pat_border_cell(const pat *pat, const mat_cont_struc *cont, const trace_buff *group, int size,
                        int keep_partial, int cut_border, int a, int b, sa *cut, sa *fill, sa *lines)
{
    TOV_CHECK(TOV_PTR_OK(pat) && pat->n_shapes > 0, "((unsigned int)(pat) > 1000)&&pat->n_shapes >0", ERR_CHECK);
    TOV_CHECK(TOV_PTR_OK(group) && size > 0, "((unsigned int)(trace_buffer) > 1000) &&n_trace >0", ERR_CHECK);
    if (!mat_pat_state.large)
        TOV_CHECK(TOV_PTR_OK(group->poly) && mat_cont_is_poly(group->poly), MAT_POLY_TEST_TEXT("poly"),
                  ERR_CHECK);
    TOV_CHECK_PTR(fill, ERR_CHECK);
    TOV_CHECK_PTR(lines, ERR_CHECK);
    // In large mode the edge is not consulted at all; the value 1 has no effect there, as
    // mat_pat_shape_rel skips its shortcut.
    int crosses = 1;
    if (!mat_pat_state.large)
        TOV_TRY(mat_pat_cell_crosses_edge(group, &crosses, a, b));
    const int before = fill->n;
    int n_lines = 0;
    for (int k = 0; k < pat->n_shapes; k++) {
        const shape *s = &pat->shapes[k];
        // Room must exist before the placing, because the shape is built directly in
        // fill->s[fill->n], past the counted shapes.
        int st = pat_sa_room(fill, 1, pat->n_shapes + 100);
        if (st == 0 && cut_border)
            st = pat_sa_room(cut, 1, pat->n_shapes + 100);
        // With partial shapes kept and no cutting, lines skip the relation test and are collected,
        // so that all cells' lines are clipped against the island in one go.
        if (st == 0 && !cut_border && keep_partial && s->type == MAT_SHAPE_LINE) {
            shape moved;
            st = mat_pat_move_shape(group->y, group->x, s, &moved);
            if (st == 0)
                st = mat_pat_sa_add(1000, lines, &moved);
            if (st == 0) {
                n_lines++;
                continue;
            }
        }
        int rel = PAT_REL_UNDECIDED;
        if (st == 0)
            st = mat_pat_place_shape(group, s, cont, size, cut_border, crosses, cut, &fill->s[fill->n], &rel);
        if (st != 0) {
            return TOV_TRACED(st);
        }
        // Counting the slot is what keeps the shape. Without the increment the next shape
        // overwrites it.
        if (rel == PAT_REL_INSIDE)
            fill->n++;
    }
    // Without keep_partial, the shapes a cell adds to fill are all or nothing: if 4 of 5 shapes
    // were inside, those 4 are released and fill returns to its earlier length.
    if (!keep_partial && 2 * n_lines + (fill->n - before) < pat->n_shapes) {
        for (int i = before; i < fill->n; i++)
            if (fill->s[i].type == MAT_SHAPE_CONT)
                mat__cont_free(fill->s[i].s.cont);
        fill->n = before;
    }
    return 0;
}

// Runs the border route from trace entries to finished shapes. On success the caller owns the
// array in out; no entries or no surviving shapes give null and 0 without an error.
int mat_pat_border_copies(const mat_cont_struc *cont, const pat *pat, const pat_const *pc, const trace_buff *entries,
                          int n, int a, int b, shape **out, int *out_count)
{
    TOV_CHECK(TOV_PTR_OK(cont) && (mat_cont_is_cont(cont) || mat_cont_is_poly(cont)), MAT_CONT_OR_POLY_TEXT("cont"),
              ERR_CHECK);
    TOV_CHECK(TOV_PTR_OK(pat) && pat->n_shapes > 0, "((unsigned int)(pat) > 1000)&&pat->n_shapes >0", ERR_CHECK);
    TOV_CHECK(TOV_PTR_OK(entries) && n >= 0, "((unsigned int)(trace_buffer) > 1000) &&n_trace >=0", ERR_CHECK);
    TOV_CHECK_PTR(pc, ERR_CHECK);
    TOV_CHECK_PTR(out, ERR_CHECK);
    TOV_CHECK_PTR(out_count, ERR_CHECK);
    *out = NULL;
    *out_count = 0;
    if (n == 0)
        return 0;
    // Only a starting size, as the arrays grow on demand: 40 entries and 5 shapes give (200 + 100)
    // / 4 = 75 slots.
    const long long room = ((long long)n * pat->n_shapes + 100) / 4;
    TOV_CHECK(room > 0 && room <= INT_MAX, "n_alloc>0", ERR_CHECK);
    sa fill, cut, lines;
    // All three are zeroed before the first allocation, because the cleanup below also runs when a
    // later array was never set up.
    memset(&fill, 0, sizeof fill);
    memset(&cut, 0, sizeof cut);
    memset(&lines, 0, sizeof lines);
    int st = mat_pat_sa_init(&fill, (int)room);
    if (st == 0)
        st = mat_pat_sa_init(&cut, (int)room);
    if (st == 0)
        st = mat_pat_sa_init(&lines, (int)room);
    for (int i = 0; st == 0 && i < n;) {
        // Entries are compared with the first of the group, not with the previous one: x values
        // 100, 101, 102, 103 at equal y form a group of three and a new one at 103. Only
        // neighbours in the list are joined, so entries of one cell must arrive next to each
        // other.
        int j = i + 1;
        while (j < n && llabs((long long)entries[j].x - entries[i].x) <= 2 &&
               llabs((long long)entries[j].y - entries[i].y) <= 2)
            j++;
        st = mat_pat_border_cell(pat, cont, &entries[i], j - i, pc->keep_partial, pc->cut_border, a, b, &cut, &fill,
                                 &lines);
        i = j;
    }
    // fill is passed by address along with its count and capacity, so that the array can be
    // replaced while the pieces are added.
    if (st == 0 && pc->cut_border && cut.n > 0)
        st = mat_pat_cut_shapes(cont, &fill.s, fill.n, fill.capacity, cut.s, cut.n, &fill.n, &fill.capacity);
    if (st == 0 && lines.n > 0)
        st = mat_pat_clip_lines(&lines, cont, &fill);
    // Freed on success as well as on failure. This releases the contours in cut, so fill must not
    // share any of those pointers by now.
    mat_pat_sa_free(&cut);
    mat_pat_sa_free(&lines);
    if (st != 0) {
        mat_pat_sa_free(&fill);
        // Callers see a single error code: an ERR_GEOM raised for an unknown edge type also leaves
        // here as ERR_CHECK.
        return st == ERR_CHECK ? TOV_TRACED(st) : TOV_TRACED(ERR_CHECK);
    }
    if (fill.n == 0) {
        mat_pat_sa_free(&fill);
        return 0;
    }
    // Ownership passes to the caller with the trimmed block, so fill is not freed after this.
    // Unlike in mat_pat_whole_copies, a failed trim is an error here and releases all the shapes.
    shape *fit = (shape *)TOV_REALLOC(fill.s, (long long)fill.n * (long long)sizeof(shape));
    if (!TOV_PTR_OK(fit)) {
        mat_pat_sa_free(&fill);
        TOV_CHECK(0, "((unsigned int)(fill_shapes.s) > 1000)", ERR_CHECK);
    }
    *out = fit;
    *out_count = fill.n;
    return 0;
}
