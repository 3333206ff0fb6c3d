/*
 * mat_cont_valid.cpp -- the violation list of the contour validation.
 */
#include "mat/contour/mat_cont_valid.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_box.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_dipoly.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_2d.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

/* Makes room for one more item. */
static int grow_list(mat_cont_violation_list *list)
{
    // A list zeroed by its owner is a valid start. Capacity goes 0, 1, 3, 9, 27, each step twice
    // the old size but at least 1 and at most 1000000, and one slot beyond the new item is
    // normally kept free.
    if (list->num + 1 < list->n_alloc)
        return 0;
    long long step = 2LL * list->n_alloc;
    if (step < 1)
        step = 1;
    if (step > 1000000)
        step = 1000000;
    long long n_alloc = list->n_alloc + step;
    void *_new_buf = TOV_REALLOC(list->item, n_alloc * (long long)sizeof(mat_cont_violation));
    // The result is held apart from list->item until it is tested, so after a failure the list
    // still owns its old items and the caller can free them.
    TOV_CHECK(TOV_PTR_OK(_new_buf), "((unsigned int)(_new_buf) > 1000)", TOV_MEM_ERR_ARG);
    list->item = (mat_cont_violation *)_new_buf;
    list->n_alloc = (int)n_alloc;
    return 0;
}

// The count rises only when the item is filled, so a failed push leaves the list as it was.
int mat__cont_push_violation(mat_cont_violation_list *list, int kind, const point *p)
{
    TOV_CHECK_PTR(list, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(p, MAT_CONT_ERR_ARG);
    TOV_TRY(grow_list(list));
    mat_cont_violation *v = &list->item[list->num];
    // The mark is copied out whole to the caller later, so the parts of the shape that a point
    // does not use are zeroed.
    memset(v, 0, sizeof(*v));
    v->type = kind;
    v->mark.type = MAT_SHAPE_POINT;
    v->mark.s.point = *p;
    list->num++;
    return 0;
}

/* Appends {kind, RECT of the box}. */
static int mat_cont_push_box_violation(mat_cont_violation_list *list, int kind, int x_min, int y_min, int x_max,
                                       int y_max)
{
    TOV_CHECK_PTR(list, MAT_CONT_ERR_ARG);
    TOV_TRY(grow_list(list));
    mat_cont_violation *v = &list->item[list->num];
    memset(v, 0, sizeof(*v));
    v->type = kind;
    v->mark.type = MAT_SHAPE_RECT;
    v->mark.s.rect.pll.x = x_min;
    v->mark.s.rect.pll.y = y_min;
    // The sides are taken in 64 bits and clamped, as a box can be wider than an int holds: from
    // -2000000000 to 2000000000 is 4000000000.
    v->mark.s.rect.w = mat_clamp((long long)x_max - x_min);
    v->mark.s.rect.h = mat_clamp((long long)y_max - y_min);
    list->num++;
    return 0;
}

/* Coarse closed box of an edge record, widened by a few units so that a
 * pair the intersection routine could report a point for is never
 * skipped. */
static mat_int_box edge_box(const mat_cont_struc *edge)
{
    mat_int_box b = MAT_REC_TYPE(edge) == MAT_CONT_TYPE_SEG ? mat_int_seg_box(&edge->e.seg)
                                                             : mat_int_curve_box(&edge->e.curve);
    // Box coordinates are 64 bits wide, so the widening cannot wrap for an edge at the end of the
    // int range.
    b.x0 -= 4;
    b.y0 -= 4;
    b.x1 += 4;
    b.y1 += 4;
    return b;
}

static int is_edge(const mat_cont_struc *rec)
{
    int t = MAT_REC_TYPE(rec);
    return t == MAT_CONT_TYPE_SEG || t == MAT_CONT_TYPE_CURVE;
}

/* Polygon boxes in a 2-D index of 65,536-unit cells: the crossing search
 * and the probe tests visit only polygons whose boxes meet what they look
 * at.  A polygon whose box misses adds no crossing and no containment, so
 * the results are those of the full loops. */
struct box_index {
    // id is -1 while there is no index, because 0 counts as a valid id. hits belongs to the index
    // and is refilled by each search, so a result must be used up before the next one.
    int id;
    ind_list hits;
};

// The shift rounds down, so 70000 falls in cell 1 and -1 in cell -1. Boxes that share a cell need
// not meet, which is why the users of a search test the real boxes again.
static int box_cell(long long v) { return mat_clamp(v) >> 16; }

// Works on an index that was zeroed and given id -1 but never opened, and on one closed before:
// the id and the list's magic tell which parts exist. Cleanup paths depend on this.
static void box_index_close(box_index *bi)
{
    if (bi->id >= 0)
        tov__2d_delete(bi->id);
    bi->id = -1;
    if (bi->hits.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&bi->hits);
}

static int box_index_open(box_index *bi, int n)
{
    memset(bi, 0, sizeof(*bi));
    // Set before the first call that can fail, so that closing after a failure does not delete
    // index 0, which belongs to someone else.
    bi->id = -1;
    TOV_TRY(tov__sort_ind_list_construct(&bi->hits, 100, 100));
    int st = mat_cont_create_hole_index(n, &bi->id);
    if (st != 0) {
        bi->id = -1;
        // A failed open cleans up after itself and leaves a state that may be closed again, as the
        // callers do without asking whether the open succeeded.
        box_index_close(bi);
        return TOV_TRACED(st);
    }
    return 0;
}

// k is the caller's own number for the polygon and comes back in hits.ind: the run number in the
// crossing search, the position in the sorted list in the probe test.
static int box_index_add(box_index *bi, mat_int_box b, int k)
{
    TOV_TRY(tov__2d_update(bi->id, box_cell(b.x0), box_cell(b.y0), box_cell(b.x1), box_cell(b.y1), k));
    return 0;
}

/* The entries whose cells meet box b, ascending, in bi->hits. */
static int box_index_find(box_index *bi, mat_int_box b)
{
    TOV_TRY(tov__2d_find(bi->id, box_cell(b.x0), box_cell(b.y0), box_cell(b.x1), box_cell(b.y1), 1, &bi->hits));
    return 0;
}

/*
 * Crossing points between polygons: every edge against every edge of the
 * earlier polygons, in record order (the current edge outer, the earlier
 * edge inner).  Pairs whose boxes do not meet have no point and are
 * skipped; so are earlier polygons whose box misses the edge's box.
 */
static int mat_cont_poly_crossings(const mat_cont_struc *cont, int stop_first, point **points, int *numpt)
{
    TOV_CHECK(TOV_PTR_OK(cont) && TOV_PTR_OK(numpt), "((unsigned int)(cont) > 1000) && ((unsigned int)(numpt) > 1000)",
              MAT_CONT_ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont),
              "((((mat_cont_struc *) (cont))->flags.type) == 0 && (((mat_cont_struc *) ((cont)+1))->flags.type) == 2)",
              MAT_CONT_ERR_ARG);
    *numpt = 0;
    if (points != NULL && TOV_PTR_OK(points))
        *points = NULL;
    int nrec = cont[0].e.hdr.nrec;
    TOV_CHECK(nrec >= 2 && nrec <= cont[0].e.hdr.nalloc, "nrec >= 2 && nrec <= nalloc", MAT_CONT_ERR_ARG);

    /* Polygon runs: start record, first edge, end (exclusive) and box. */
    struct run {
        int first, end;
        mat_int_box box;
    };
    int nruns = 0;
    for (int r = 2; r < nrec; r++)
        if (MAT_REC_TYPE(&cont[r]) == MAT_CONT_TYPE_POLY)
            nruns++;
    // One polygon has nothing to cross; the outputs already say no points.
    if (nruns < 2)
        return 0;
    run *runs = (run *)TOV_MALLOC((long long)nruns * (long long)sizeof(run));
    TOV_CHECK(TOV_PTR_OK(runs), "((unsigned int)(runs) > 1000)", MAT_CONT_ERR_MEM);
    int k = -1;
    // The run's box is gathered from the widened edge boxes, not from the stored polygon box, so a
    // pair whose edge boxes meet is not lost by the coarser test on the run. Records that are no
    // edges are passed over.
    for (int r = 2; r < nrec; r++) {
        const mat_cont_struc *rec = &cont[r];
        if (MAT_REC_TYPE(rec) == MAT_CONT_TYPE_POLY) {
            k++;
            runs[k].first = r + 1;
            runs[k].end = r + 1;
            // An inside-out box lets the first edge set all four sides. A polygon without edges
            // keeps x0 above x1, and this is how the loops below recognise it.
            runs[k].box = mat_int_box{LLONG_MAX, LLONG_MAX, LLONG_MIN, LLONG_MIN};
        } else if (k >= 0 && is_edge(rec)) {
            mat_int_box b = edge_box(rec);
            mat_int_box &pb = runs[k].box;
            pb.x0 = b.x0 < pb.x0 ? b.x0 : pb.x0;
            pb.y0 = b.y0 < pb.y0 ? b.y0 : pb.y0;
            pb.x1 = b.x1 > pb.x1 ? b.x1 : pb.x1;
            pb.y1 = b.y1 > pb.y1 ? b.y1 : pb.y1;
            runs[k].end = r + 1;
        }
    }

    ip list;
    memset(&list, 0, sizeof(list));
    int st = mat__int_construct(&list, 2);
    if (st != 0) {
        TOV_FREE(runs);
        return TOV_TRACED(st);
    }
    box_index bi;
    // If this fails, st keeps the loops from running, and the common cleanup below closes the
    // index again without harm.
    st = box_index_open(&bi, nruns);
    for (int r = 0; r < nruns && st == 0; r++)
        if (runs[r].box.x0 <= runs[r].box.x1)
            st = box_index_add(&bi, runs[r].box, r);
    // Each polygon looks back at the earlier ones only, so a pair is met once: with three polygons
    // the pairs are 1-0, 2-0 and 2-1.
    for (int cur = 1; cur < nruns && st == 0; cur++) {
        if (runs[cur].box.x0 > runs[cur].box.x1)
            continue; /* no edges */
        // One search per polygon with its whole box; its edges then share the hits and are sorted
        // out by their own boxes.
        st = box_index_find(&bi, runs[cur].box);
        for (int e = runs[cur].first; e < runs[cur].end && st == 0; e++) {
            if (!is_edge(&cont[e]))
                continue;
            mat_int_box eb = edge_box(&cont[e]);
            for (int h = 0; h < bi.hits.num && st == 0; h++) {
                // The hits must be ascending for the break to be right. It drops the polygon
                // itself along with the later ones, which will meet this one on their own turn.
                const int j = bi.hits.ind[h];
                if (j >= cur)
                    break; /* ascending: the earlier polygons come first */
                if (!mat_int_boxes_meet(eb, runs[j].box))
                    continue;
                for (int f = runs[j].first; f < runs[j].end; f++) {
                    if (!is_edge(&cont[f]) || !mat_int_boxes_meet(eb, edge_box(&cont[f])))
                        continue;
                    // The same list goes into every call and is read out once after the walk, so
                    // it gathers the points of all pairs.
                    st = mat__int_edge2edge(&cont[e], &cont[f], &list, 1, 1);
                    if (st != 0) {
                        st = TOV_TRACED(st);
                        break;
                    }
                    if (stop_first == 1 && list.num > 0)
                        break;
                }
                // The break above leaves only the innermost loop and st is still 0, so the jump is
                // what ends the remaining loops.
                if (stop_first == 1 && list.num > 0)
                    goto walked;
            }
        }
    }
walked:
    // Normal end, early stop and failure all meet here, so index, runs and point list are released
    // on each path. The points are copied out before the list is destructed; on failure *numpt
    // stays 0.
    box_index_close(&bi);
    TOV_FREE(runs);
    if (st == 0 && list.num > 0 && points != NULL && TOV_PTR_OK(points)) {
        point *out = (point *)TOV_MALLOC((long long)list.num * (long long)sizeof(point));
        if (!TOV_PTR_OK(out)) {
            tov__log_assert("((unsigned int)(pts) > 1000)", __FILE__, __LINE__);
            st = MAT_CONT_ERR_MEM;
        } else {
            memcpy(out, list.pt, (size_t)list.num * sizeof(point));
            *points = out;
        }
    }
    if (st == 0)
        *numpt = list.num;
    mat__int_destruct(&list);
    return st;
}

/* Appends every point of the array as kind 1 (only the first with
 * stop_first) and frees the array. */
static int push_points(point *pts, int n, int stop_first, mat_cont_violation_list *list)
{
    // The array is taken over: it is freed here even when a push fails, so callers must not touch
    // it afterwards.
    int st = 0;
    for (int i = 0; i < n && st == 0; i++) {
        st = mat__cont_push_violation(list, MAT_CONT_VIOL_CROSSING, &pts[i]);
        if (stop_first)
            break;
    }
    if (pts != NULL)
        TOV_FREE(pts);
    return st != 0 ? TOV_TRACED(st) : 0;
}

static int mat_cont_push_crossings(const mat_cont_struc *cont, int stop_first, mat_cont_violation_list *list)
{
    point *pts = NULL;
    int n = 0;
    // The flag is reduced to 0 or 1 because the crossing search compares it with 1; a raw 2 would
    // make it walk all pairs.
    TOV_TRY(mat_cont_poly_crossings(cont, stop_first ? 1 : 0, &pts, &n));
    return push_points(pts, n, stop_first, list);
}

static int mat_cont_push_self_inter(const mat_cont_struc *poly, int stop_first, mat_cont_violation_list *list)
{
    point *pts = NULL;
    int n = 0;
    TOV_TRY(mat__poly_si(poly, stop_first != 0, &pts, &n));
    return push_points(pts, n, stop_first, list);
}

/* Moves p by one unit into the polygon (a point on an edge counts as
 * inside); when no neighbour is inside, p stays and in is p's own test. */
static int mat_cont_nudge_inside(point *p, const mat_cont_struc *poly, int *in)
{
    // Left, right, down, up, and the first one inside wins. From the lower left corner (0, 0) of a
    // square the left neighbour is outside and the right one, (1, 0), lies on the bottom edge and
    // is taken, so the result can still be on the outline.
    static const int off[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        point q = {mat_clamp((long long)p->x + off[i][0]), mat_clamp((long long)p->y + off[i][1])};
        int q_in = 0;
        TOV_TRY(mat__query_point_in_cont_poly(poly, &q, &q_in));
        if (q_in) {
            *p = q;
            *in = 1;
            return 0;
        }
    }
    TOV_TRY(mat__query_point_in_cont_poly(poly, p, in));
    return 0;
}

/* A point just inside the polygon, found next to the ends of its first
 * edge. */
static int mat_cont_inner_probe(point *p, const mat_cont_struc *poly)
{
    TOV_CHECK(TOV_PTR_OK(poly) && TOV_PTR_OK(p), "((unsigned int)(poly) > 1000) && ((unsigned int)(p) > 1000)",
              MAT_CONT_ERR_ARG);
    TOV_CHECK(mat_cont_is_poly(poly), MAT_POLY_TEST_TEXT("poly"), MAT_CONT_ERR_ARG);
    mat_cont_struc *edge = NULL;
    // The start and end points are read through the segment view for arcs as well, since both edge
    // kinds open with them. The edge belongs to the polygon and is only read, which is what makes
    // the cast acceptable.
    TOV_TRY(mat__poly_get_edge((mat_cont_struc *)poly, 0, &edge));
    *p = edge->e.seg.ps;
    int in = 0;
    TOV_TRY(mat_cont_nudge_inside(p, poly, &in));
    // The second end is tried only when neither the first nor its neighbours are inside. If that
    // fails too, p stays at the end point and the status is still 0.
    if (!in) {
        *p = edge->e.seg.pe;
        TOV_TRY(mat_cont_nudge_inside(p, poly, &in));
    }
    return 0;
}

static int mat_cont_is_small_poly(const mat_cont_struc *poly, char *is_small_p, int size, int small_type)
{
    TOV_CHECK(TOV_PTR_OK(poly) && mat_cont_is_poly(poly), MAT_POLY_TEST_TEXT("poly"), MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(is_small_p, MAT_CONT_ERR_ARG);
    *is_small_p = 0;
    // A size of 0 or less turns the test off.
    if (size <= 0)
        return 0;
    const limits *box = &poly[1].e.lim.limits;
    long long w = (long long)box->x_max - box->x_min;
    long long h = (long long)box->y_max - box->y_min;
    // Type 0 wants one side within size, type 1 both, type 2 the area within size squared. With
    // size 100 a rectangle of 80 by 500 is small for type 0 only: 500 exceeds 100 and 40000
    // exceeds 10000. Any other type finds nothing small.
    if (small_type == 0) {
        *is_small_p = (char)(w <= size || h <= size);
    } else if (small_type == 1) {
        *is_small_p = (char)(w <= size && h <= size);
    } else if (small_type == 2) {
        double area = 0.0;
        // The sign of the area is dropped below, so islands and holes are measured alike.
        TOV_TRY(mat__poly_calc_area(poly, &area));
        *is_small_p = (char)(fabs(area) <= (double)size * (double)size);
    }
    return 0;
}

/* The contour's polygons by box, for the even-odd probe test. */
struct probe_index {
    box_index bi;
    // Borrowed from the caller, which must keep the list until the last probe. The index holds
    // positions in this list, so the two have to be built from the same order.
    const mat_cont_poly_entry *polys;
};

/* Whether p lies inside an odd number of the contour's polygons (what
 * mat__query_point_in_cont tells), asking only polygons whose box holds p. */
static int point_in_cont_indexed(const mat_cont_struc *cont, probe_index *probe, const point *p, int *in)
{
    // The point is searched as a box of no extent, which yields the polygons in its cell; the
    // stored box, borders included, then decides who is asked.
    const mat_int_box pb = {p->x, p->y, p->x, p->y};
    TOV_TRY(box_index_find(&probe->bi, pb));
    int inside = 0;
    for (int h = 0; h < probe->bi.hits.num; h++) {
        const mat_cont_struc *poly = cont + probe->polys[probe->bi.hits.ind[h]].nr;
        const limits *l = &poly[1].e.lim.limits;
        if (p->x < l->x_min || p->x > l->x_max || p->y < l->y_min || p->y > l->y_max)
            continue;
        int one = 0;
        TOV_TRY(mat__query_point_in_cont_poly(poly, p, &one));
        // Only the parity counts. A point in a hole of an island is inside two polygons, so it is
        // outside the contour; inside an island that lies in this hole it is in three and so
        // inside.
        inside += one;
    }
    *in = inside & 1;
    return 0;
}

/* The per-polygon steps; *stop set when stop_first has its finding. */
static int check_poly(const mat_cont_struc *cont, probe_index *probe, const mat_cont_struc *poly, int is_island,
                      int npoly,
                      int stop_first, int small_size, int small_type, int narrow_tol, int short_len,
                      mat_cont_violation_list *list, int *stop)
{
    // With stop_first the list is empty on entry, as the caller's loop ensures, so any item found
    // after a step comes from this polygon.
    TOV_TRY(mat_cont_push_self_inter(poly, stop_first, list));
    if (stop_first && list->num > 0) {
        *stop = 1;
        return 0;
    }
    if (narrow_tol > 0) {
        // The fourth argument is an integer quotient: a tolerance of 250 passes 2, and one below
        // 100 passes 0.
        TOV_TRY(mat__poly_narrow_edge_marks(poly, stop_first, narrow_tol, narrow_tol / 100, list));
        if (stop_first && list->num > 0) {
            *stop = 1;
            return 0;
        }
    }
    if (short_len > 0) {
        TOV_TRY(mat__poly_short_edge_marks(poly, stop_first, short_len, list));
        if (stop_first && list->num > 0) {
            *stop = 1;
            return 0;
        }
    }
    const limits *box = &poly[1].e.lim.limits;
    if (npoly > 1) {
        point p = {0, 0};
        int in = 0;
        // The probe lies in the polygon itself, which therefore adds one to the count. A sound
        // island sees an odd count; a sound hole sees an even one, itself and the island around
        // it. A hole lying outside every island counts 1 and is marked.
        TOV_TRY(mat_cont_inner_probe(&p, poly));
        TOV_TRY(point_in_cont_indexed(cont, probe, &p, &in));
        if (is_island && !in)
            TOV_TRY(mat_cont_push_box_violation(list, MAT_CONT_VIOL_ISLAND_OUTSIDE, box->x_min, box->y_min,
                                                box->x_max, box->y_max));
        else if (!is_island && in)
            TOV_TRY(mat_cont_push_box_violation(list, MAT_CONT_VIOL_HOLE_INSIDE, box->x_min, box->y_min,
                                                box->x_max, box->y_max));
    } else if (!is_island) {
        // A lone polygon needs no probe: a hole with no island around it is wrong by itself.
        TOV_TRY(mat_cont_push_box_violation(list, MAT_CONT_VIOL_HOLE_INSIDE, box->x_min, box->y_min, box->x_max,
                                            box->y_max));
    }
    // This step and the containment step do not set *stop; the caller's loop ends on the non-empty
    // list instead. One polygon can thus add a mark from both, even with stop_first.
    if (small_size > 0) {
        char is_small = 0;
        TOV_TRY(mat_cont_is_small_poly(poly, &is_small, small_size, small_type));
        if (is_small)
            TOV_TRY(mat_cont_push_box_violation(list, MAT_CONT_VIOL_SMALL, box->x_min, box->y_min, box->x_max,
                                                box->y_max));
    }
    return 0;
}

int mat__cont_validate_control(const mat_cont_struc *cont, int stop_first, int small_size, int small_type,
                               int narrow_tol, int short_len, int unused, int *num_violations,
                               int **violation_type, shape **violation_mark)
{
    (void)unused;
    TOV_CHECK_PTR(cont, MAT_CONT_ERR_ARG);
    TOV_CHECK(mat_cont_is_cont(cont) || mat_cont_is_poly(cont), MAT_CONT_OR_POLY_TEXT("cont"), MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(num_violations, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(violation_type, MAT_CONT_ERR_ARG);
    TOV_CHECK_PTR(violation_mark, MAT_CONT_ERR_ARG);
    *num_violations = 0;

    mat_cont_poly_entry *polys = NULL;
    int npoly = 0;
    // A bare polygon is accepted here too and gives a list of one, so everything after works from
    // the list and not from the kind of cont.
    TOV_TRY(mat__cont_get_sorted_poly(cont, &polys, &npoly));
    mat_cont_violation_list list;
    memset(&list, 0, sizeof(list));
    int st = 0;
    // The crossing search accepts only a contour with a header; a bare polygon never reaches it
    // because its count is 1.
    if (npoly > 1) {
        st = mat_cont_push_crossings(cont, stop_first, &list);
        if (st != 0)
            st = TOV_TRACED(st);
    }
    probe_index probe;
    memset(&probe, 0, sizeof(probe));
    // Set even when the index is not opened, because the close after the loop runs in every case
    // and would take 0 for a real id.
    probe.bi.id = -1;
    probe.polys = polys;
    if (st == 0 && npoly > 1) {
        st = box_index_open(&probe.bi, npoly);
        for (int i = 0; i < npoly && st == 0; i++) {
            // A polygon's box is the record right after its own, hence nr + 1. The key is the
            // position i, which point_in_cont_indexed uses to look the polygon up again.
            const limits *l = &cont[polys[i].nr + 1].e.lim.limits;
            st = box_index_add(&probe.bi, mat_int_box{l->x_min, l->y_min, l->x_max, l->y_max}, i);
        }
        if (st != 0)
            st = TOV_TRACED(st);
    }
    int stop = 0;
    // A crossing found earlier already ends the work with stop_first, before any polygon is
    // checked by itself.
    for (int i = 0; i < npoly && st == 0 && !stop && (!stop_first || list.num == 0); i++) {
        const mat_cont_struc *poly = cont + polys[i].nr;
        st = check_poly(cont, &probe, poly, polys[i].is_island, npoly, stop_first, small_size, small_type, narrow_tol,
                        short_len, &list, &stop);
        if (st != 0)
            st = TOV_TRACED(st);
    }
    // Index and polygon list are released before the status is looked at, so the failure return
    // has only the items left to free.
    box_index_close(&probe.bi);
    if (polys != NULL)
        TOV_FREE(polys);
    if (st != 0) {
        if (list.item != NULL)
            TOV_FREE(list.item);
        return st;
    }

    int n = list.num;
    int *v_t = NULL;
    shape *v_m = NULL;
    // Without violations nothing is allocated, and the caller receives a count of 0 with two null
    // arrays.
    if (n > 0) {
        v_t = (int *)TOV_MALLOC((long long)n * (long long)sizeof(int));
        if (!TOV_PTR_OK(v_t)) {
            tov__log_assert("((unsigned int)(v_t) > 1000)", __FILE__, __LINE__);
            st = MAT_CONT_ERR_MEM;
        } else {
            v_m = (shape *)TOV_MALLOC((long long)n * (long long)sizeof(shape));
            if (!TOV_PTR_OK(v_m)) {
                tov__log_assert("((unsigned int)(v_m) > 1000)", __FILE__, __LINE__);
                // The two arrays are handed over as a pair, so the first is given back when the
                // second cannot be had.
                TOV_FREE(v_t);
                st = MAT_CONT_ERR_MEM;
            }
        }
        if (st == 0) {
            for (int i = 0; i < n; i++) {
                v_t[i] = list.item[i].type;
                v_m[i] = list.item[i].mark;
            }
        }
    }
    // The items have been copied, so the list goes on both paths. The array pointers of the caller
    // are written only after the last test; on failure they are untouched and the count is 0.
    if (list.item != NULL)
        TOV_FREE(list.item);
    if (st != 0)
        return st;
    *num_violations = n;
    *violation_type = v_t;
    *violation_mark = v_m;
    return 0;
}
