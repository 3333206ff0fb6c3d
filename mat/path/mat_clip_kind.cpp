/*
 * mat_clip_kind.cpp -- clipping each shape kind: points, pads, polygons and
 * contours are classified whole; segments, arcs and strokes are cut where
 * the clipper's boundary crosses them.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/path/mat_clip.h"
#include "mat/path/mat_clip_int.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_int_cross.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_poly_edit.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

// Takes one shape at a time against the clipper contour and appends what becomes of it to a
// growing result array; mat_clip_dispatch picks the handler by shape type. Segments, arcs and
// strokes share one path: cut the centre line at the boundary crossings, judge each piece by its
// midpoint, rebuild stroke pieces, then drop the unwanted side with mat_clip_filter. Other kinds
// append one record without that filter. Relation 4 marks a record whose side is not settled here,
// and it passes the filter in every mode. Several handlers overwrite the record passed in, so it
// must be a working copy.
#define ERR_INT MAT_CLIP_ERR_INT

/* ---- per-thread work records of the stroke cutting --------------------------- */

namespace {

/* A crossing list and a point array, built at first use and kept for the
 * thread; both grow. */
struct clip_cut_work {
    ip list;
    point *pts = nullptr;
    int n_alloc = 0;
    // Set once the list is constructed. The list is held by value, so there is no null pointer to
    // tell whether it needs destructing.
    bool ready = false;

    // Runs when the thread ends. The two parts are tested separately because prepare may have
    // built the list and then failed on the points.
    ~clip_cut_work()
    {
        if (ready)
            mat__int_destruct(&list);
        if (pts != nullptr)
            tov__mem_free(pts, 0, __FILE__, __LINE__);
    }

    // Must come before any use of list or pts. Repeated calls cost two tests, and a call after a
    // failed allocation builds just the part that is still absent.
    int prepare()
    {
        if (!ready) {
            memset(&list, 0, sizeof list);
            TOV_TRY(mat__int_construct(&list, 10));
            ready = true;
        }
        if (pts == nullptr) {
            pts = (point *)tov__mem_calloc(100, (int)sizeof(point), 0, __FILE__, __LINE__);
            TOV_CHECK(TOV_PTR_OK(pts), "((unsigned int)(points) > 1000)", ERR_INT);
            n_alloc = 100;
        }
        return 0;
    }

    /* Empties the array and makes room for n points. */
    int reserve(int n)
    {
        // The old points need not survive, since the callers refill the array from index 0 after
        // this call.
        if (n <= n_alloc)
            return 0;
        // The sum is formed in 64 bits so that an n near INT_MAX cannot wrap before the check
        // below. The 100 spare points save a reallocation when the next cut is slightly longer: n
        // = 101 on the first array of 100 gives 201.
        const long long want = (long long)n + 100;
        TOV_CHECK(want <= INT_MAX / (int)sizeof(point), "((unsigned int)(points) > 1000)", ERR_INT);
        // Held apart from pts until it is checked, so that after a failure the old block is still
        // owned and the destructor can free it.
        point *grown = (point *)tov__mem_realloc(pts, (int)(want * (long long)sizeof(point)), 0, __FILE__, __LINE__);
        TOV_CHECK(TOV_PTR_OK(grown), "((unsigned int)(points) > 1000)", ERR_INT);
        pts = grown;
        n_alloc = (int)want;
        return 0;
    }
};

// Each cut overwrites the points of the one before it. That is allowed because the pieces have
// been copied into the result array by the time a cutting routine returns.
thread_local clip_cut_work seg_work;
thread_local clip_cut_work arc_work;

} // namespace

/* ---- shared helpers ---------------------------------------------------------- */

#define CLIPPER_TEXT MAT_CONT_TEST_TEXT("clipper")

// The handlers pass their edge index id as ind, which is why -1 (no index) is accepted. The magic
// number and a positive capacity show that the array came from mat_clip_sa_create.
static int check_handler(const clip_sa *s_arr, const mat_cont_struc *clipper, int ind, const clip_result *p, int type,
                         const char *type_text)
{
    TOV_CHECK(TOV_PTR_OK(s_arr) && s_arr->magic == SA_MAGIC && s_arr->n_alloc > 0,
              "((unsigned int)(s_arr) > 1000) && s_arr->magic == 123456789 && s_arr->n_alloc > 0", ERR_INT);
    TOV_CHECK(TOV_PTR_OK(clipper) && mat_cont_is_cont(clipper), CLIPPER_TEXT, ERR_INT);
    TOV_ASSERT(ind >= -1, ERR_INT);
    TOV_CHECK_PTR(p, ERR_INT);
    TOV_CHECK(p->shape.type == type, type_text, ERR_INT);
    return 0;
}

int mat_clip_point_relation(const mat_cont_struc *clipper, const point *p, int *relation_p)
{
    int in = 0;
    TOV_TRY(mat__query_point_in_cont(clipper, p, &in));
    *relation_p = in ? 1 : 2;
    return 0;
}

// Added in 64 bits, as two large coordinates of the same sign would overflow an int. The division
// truncates toward zero: 0 and 3 give 1, 0 and -3 give -1.
static int mid_int(int a, int b) { return (int)(((long long)a + b) / 2); }

// Compacts in place: w never passes i, so no record is overwritten before it has been read.
// Dropped records are not released, so the range may hold only kinds without a payload of their
// own, as the segment, arc and stroke pieces are.
void mat_clip_filter(clip_sa *arr, int first, int mode, int ind)
{
    const int keep = mode & 3;
    int w = first;
    for (int i = first; i < arr->num; i++) {
        if (arr->s[i].relation == keep || arr->s[i].relation == 4) {
            arr->s[w] = arr->s[i];
            arr->s[w].ind = ind;
            w++;
        }
    }
    // The tail still holds bitwise copies of records moved down or dropped; clearing it leaves no
    // stale data behind the new count.
    for (int i = w; i < arr->num; i++)
        memset(&arr->s[i], 0, sizeof arr->s[i]);
    arr->num = w;
}

/* ---- pieces of segments and arcs --------------------------------------------- */

int mat_clip_seg_pieces(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, const mat_seg *seg, int ind)
{
    clip_cut_work &w = seg_work;
    TOV_TRY(w.prepare());
    int inout = MAT_INT_INOUT_UNKNOWN;
    TOV_TRY(mat__int_seg2cont(seg, clipper, 0, MAT_INT_CROSS_KEEP_ONE | MAT_INT_CROSS_INOUT, indx_id, &w.list,
                              &inout));
    // The crossings plus both ends. Two crossings give four points and so three pieces.
    // Neighbouring points are paired, so the crossings have to be in order from ps to pe.
    const int n = w.list.num + 2;
    TOV_TRY(w.reserve(n));
    w.pts[0] = seg->ps;
    for (int k = 0; k < w.list.num; k++)
        w.pts[k + 1] = w.list.pt[k];
    w.pts[n - 1] = seg->pe;
    TOV_CHECK(n >= 2, "points->num >= 2", ERR_INT);
    for (int i = 0; i + 1 < n; i++) {
        const point p = w.pts[i], q = w.pts[i + 1];
        // A first piece spanning less than 10 in both axes is skipped: one from (0, 0) to (9, 9)
        // goes, one to (10, 0) stays. Later pieces are not tested for length.
        if (i == 0 && llabs((long long)q.x - p.x) < 10 && llabs((long long)q.y - p.y) < 10)
            continue;
        clip_result piece;
        memset(&piece, 0, sizeof piece);
        piece.ind = ind;
        piece.shape.type = MAT_SHAPE_SEG;
        piece.shape.s.seg.ps = p;
        piece.shape.s.seg.pe = q;
        // No listed crossing lies between p and q, so the side of the midpoint stands for the
        // whole piece.
        const point mid = {mid_int(p.x, q.x), mid_int(p.y, q.y)};
        TOV_TRY(mat_clip_point_relation(clipper, &mid, &piece.relation));
        TOV_TRY(mat_clip_sa_append(arr, &piece));
    }
    return 0;
}

// The sum of the two end vectors points to the middle of the chord; it is scaled to the radius,
// taken from the end point. With centre (0, 0), start (100, 0) and end (0, 100), the halved sum is
// (50, 50), and the counter-clockwise midpoint comes out as (70, 70) after truncation.
void mat_clip_arc_mid(const mat_curve *c, point *mid)
{
    const double ax = (double)c->ps.x - c->pc.x, ay = (double)c->ps.y - c->pc.y;
    const double bx = (double)c->pe.x - c->pc.x, by = (double)c->pe.y - c->pc.y;
    const double mx = trunc((ax + bx) / 2.0), my = trunc((ay + by) / 2.0);
    const double l = sqrt(mx * mx + my * my), r = sqrt(bx * bx + by * by);
    const int cw = MAT_CURVE_GET_CW(c->flags);
    double vx, vy;
    // When the ends lie almost opposite each other the halved sum nearly vanishes and gives no
    // usable direction, hence the separate quarter-turn case.
    if (l >= 10.0) {
        vx = mx * r / l;
        vy = my * r / l;
        const double cross = ax * by - ay * bx;
        // A positive cross product means that the end is less than half a turn counter-clockwise
        // from the start. If the arc runs the other way round it covers more than half a turn, and
        // its middle is on the far side of the centre: the clockwise arc from (100, 0) to (0, 100)
        // gives (-70, -70).
        if ((cross < 0 && !cw) || (cross > 0 && cw)) {
            vx = -vx;
            vy = -vy;
        }
    } else if (cw) { /* a half circle: the start turned a quarter turn */
        vx = ay;
        vy = -ax;
    } else {
        // Start (100, 0) and end (-100, 0) about the origin give (0, 100) here, and (0, -100) in
        // the clockwise case.
        vx = -ay;
        vy = ax;
    }
    mid->x = mat_round(trunc((double)c->pc.x + vx));
    mid->y = mat_round(trunc((double)c->pc.y + vy));
}

int mat_clip_curve_pieces(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, const mat_curve *curve, int ind)
{
    clip_cut_work &w = arc_work;
    TOV_TRY(w.prepare());
    int inout = MAT_INT_INOUT_UNKNOWN;
    TOV_TRY(mat__int_cont2curve(clipper, curve, 0, MAT_INT_CROSS_KEEP_ONE | MAT_INT_CROSS_INOUT, indx_id, &w.list,
                                &inout));
    const int n = w.list.num + 2;
    TOV_TRY(w.reserve(n));
    w.pts[0] = curve->ps;
    for (int k = 0; k < w.list.num; k++)
        w.pts[k + 1] = w.list.pt[k];
    w.pts[n - 1] = curve->pe;
    TOV_CHECK(n >= 2, "points->num >= 2", ERR_INT);
    for (int i = 0; i + 1 < n; i++) {
        const point p = w.pts[i], q = w.pts[i + 1];
        // Unlike for a segment, an uncut arc (n == 2) is kept however close its ends are, because
        // an arc with neighbouring ends can still run almost all the way round.
        if (i == 0 && n > 2 && llabs((long long)q.x - p.x) < 10 && llabs((long long)q.y - p.y) < 10)
            continue;
        clip_result piece;
        memset(&piece, 0, sizeof piece);
        piece.ind = ind;
        piece.shape.type = MAT_SHAPE_CURVE;
        piece.shape.s.curve.ps = p;
        piece.shape.s.curve.pe = q;
        piece.shape.s.curve.pc = curve->pc;
        // Only the direction bit goes over to the piece; mat_clip_arc_mid reads it to choose the
        // right side of the centre.
        piece.shape.s.curve.flags = curve->flags & MAT_CURVE_CW_BIT;
        /* Each piece by its own midpoint: a tangency kept as one crossing
         * would put an alternation after the first piece out of step. */
        point mid;
        mat_clip_arc_mid(&piece.shape.s.curve, &mid);
        TOV_TRY(mat_clip_point_relation(clipper, &mid, &piece.relation));
        TOV_TRY(mat_clip_sa_append(arr, &piece));
    }
    return 0;
}

/* ---- strokes ----------------------------------------------------------------- */

static int trunc_int(double v) { return mat_round(trunc(v)); }

// Lets the cut see the stroke's ends, which reach r beyond the centre line. mat_clip_stroke_piece
// takes the same r off again at the outer ends: (0, 0)-(100, 0) with r = 10 is cut as (-10,
// 0)-(110, 0) and, if uncut, returns to 0 and 100.
void mat_clip_extend_seg(const mat_seg *seg, int r, mat_seg *out)
{
    const double dx = (double)seg->pe.x - seg->ps.x, dy = (double)seg->pe.y - seg->ps.y;
    const double len = sqrt(dx * dx + dy * dy);
    // A zero length gives a zero direction, so the segment stays unchanged and nothing is divided
    // by zero.
    const double ux = len > 0 ? dx / len : 0, uy = len > 0 ? dy / len : 0;
    const int ox = trunc_int(r * ux), oy = trunc_int(r * uy);
    out->ps.x = mat_round((double)seg->ps.x - ox);
    out->ps.y = mat_round((double)seg->ps.y - oy);
    out->pe.x = mat_round((double)seg->pe.x + ox);
    out->pe.y = mat_round((double)seg->pe.y + oy);
}

// Turns a cut centre piece back into a stroke that fits between its ends. Pieces shorter than the
// stroke's width 2r need a substitute or are dropped; longer ones have both ends drawn back. When
// *keep is 0 the piece is left unmodified.
void mat_clip_stroke_piece(clip_result *piece, int r, int cap, int is_first, int is_last, int *keep)
{
    const point p = piece->shape.s.seg.ps, q = piece->shape.s.seg.pe;
    const long long dx = (long long)q.x - p.x, dy = (long long)q.y - p.y;
    const double exact = sqrt((double)dx * dx + (double)dy * dy);
    const double len = exact + 0.5;
    const point m = {mid_int(p.x, q.x), mid_int(p.y, q.y)};
    mat_line line;
    *keep = 1;
    if (2.0 * r > len) {
        if (cap && len > 2) {
            // The substitute runs across the piece, with the piece's length as its width. For r =
            // 20 and a piece (0, 0)-(0, 10), h is 5 and the line goes from (-15, 5) to (15, 5), so
            // with its half-width it spans -20 to 20. As len is below 2r, h cannot exceed r and
            // the ends do not swap.
            const long long h = (long long)trunc(len) / 2;
            line.w = MAT_W_MAKE(h, 1);
            if (llabs(dx) < llabs(dy)) {
                line.seg.ps = {mat_round((double)m.x - r + h), m.y};
                line.seg.pe = {mat_round((double)m.x + r - h), m.y};
            } else {
                line.seg.ps = {m.x, mat_round((double)m.y - r + h)};
                line.seg.pe = {m.x, mat_round((double)m.y + r - h)};
            }
        } else if (!cap && !is_first && !is_last) {
            // A short middle piece becomes a zero-length line of full radius. It reaches past the
            // cuts on both sides, so neither side fits and relation 4 leaves the decision open.
            line.w = MAT_W_MAKE(r, 0);
            line.seg.ps = m;
            line.seg.pe = m;
            piece->relation = 4;
        } else {
            *keep = 0;
            return;
        }
    } else {
        // At a cut the end draws back by r along the longer axis, not along the piece, so a
        // slanted stroke keeps further from the boundary. For r = 10 on a 45 degree piece this is
        // (10, 10), while an outer end moves by (7, 7). Dividing by the larger extent keeps the
        // other component within r.
        double ex, ey;
        if (llabs(dy) > llabs(dx)) {
            ey = dy > 0 ? r : -r;
            ex = (double)dx / (double)dy * ey;
        } else {
            ex = dx > 0 ? r : -r;
            ey = dx != 0 ? (double)dy / (double)dx * ex : 0.0;
        }
        // Drawing back both ends would make them pass each other. A piece of (14, 14) with r = 10
        // gets past the length test (20.3 against 20) but stops here, since 14 is less than 20.
        if ((double)llabs(dx) < 2.0 * fabs(ex) || (double)llabs(dy) < 2.0 * fabs(ey)) {
            *keep = 0;
            return;
        }
        const double ux = exact > 0 ? (double)dx / exact : 0, uy = exact > 0 ? (double)dy / exact : 0;
        const int rux = trunc_int(r * ux), ruy = trunc_int(r * uy);
        const int etx = trunc_int(ex), ety = trunc_int(ey);
        line.w = MAT_W_MAKE(r, cap);
        line.seg.ps.x = mat_round((double)p.x + (is_first ? rux : etx));
        line.seg.ps.y = mat_round((double)p.y + (is_first ? ruy : ety));
        line.seg.pe.x = mat_round((double)q.x - (is_last ? rux : etx));
        line.seg.pe.y = mat_round((double)q.y - (is_last ? ruy : ety));
    }
    piece->shape.type = MAT_SHAPE_LINE;
    piece->shape.s.line = line;
}

int mat_clip_line_pieces(clip_sa *arr, int first, uint32_t w)
{
    TOV_CHECK(TOV_PTR_OK(arr) && arr->magic == SA_MAGIC && arr->n_alloc > 0,
              "((unsigned int)(lines_p) > 1000) && lines_p->magic == 123456789", ERR_INT);
    const int r = MAT_W_GET_R(w), cap = MAT_W_GET_CAP(w);
    // Counted before anything is dropped, so that first and last mean the ends of the cut stroke;
    // losing a piece does not turn its neighbour into an outer one.
    const int m = arr->num - first;
    int out = first;
    for (int k = 0; k < m; k++) {
        clip_result piece = arr->s[first + k];
        int keep = 0;
        mat_clip_stroke_piece(&piece, r, cap, k == 0, k == m - 1, &keep);
        if (keep)
            arr->s[out++] = piece;
    }
    for (int i = out; i < arr->num; i++)
        memset(&arr->s[i], 0, sizeof arr->s[i]);
    arr->num = out;
    return 0;
}

/* ---- handlers ---------------------------------------------------------------- */

int mat_clip_point(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *p)
{
    (void)mode;
    TOV_TRY(check_handler(arr, clipper, indx_id, p, MAT_SHAPE_POINT, "p->shape.type == 1"));
    // The point is appended whatever its side, so one outside comes back with relation 2 in every
    // mode.
    TOV_TRY(mat_clip_point_relation(clipper, &p->shape.s.point, &p->relation));
    TOV_TRY(mat_clip_sa_append(arr, p));
    return 0;
}

int mat_clip_seg(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *p)
{
    TOV_TRY(check_handler(arr, clipper, indx_id, p, MAT_SHAPE_SEG, "p->shape.type == 2"));
    // Marks where this shape's pieces begin, so that the filter leaves the results of earlier
    // shapes alone.
    const int first = arr->num;
    TOV_TRY(mat_clip_seg_pieces(arr, clipper, indx_id, &p->shape.s.seg, p->ind));
    mat_clip_filter(arr, first, mode, p->ind);
    return 0;
}

int mat_clip_curve(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *p)
{
    TOV_TRY(check_handler(arr, clipper, indx_id, p, MAT_SHAPE_CURVE, "p->shape.type == 4"));
    const int first = arr->num;
    TOV_TRY(mat_clip_curve_pieces(arr, clipper, indx_id, &p->shape.s.curve, p->ind));
    mat_clip_filter(arr, first, mode, p->ind);
    return 0;
}

int mat_clip_line(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *p)
{
    TOV_TRY(check_handler(arr, clipper, indx_id, p, MAT_SHAPE_LINE, "p->shape.type == 8"));
    const mat_line *line = &p->shape.s.line;
    // Such a line is practically a dot and has no dependable direction to lengthen or cut along,
    // so it goes on whole with relation 4.
    if (llabs((long long)line->seg.ps.x - line->seg.pe.x) <= 1 && llabs((long long)line->seg.ps.y - line->seg.pe.y) <= 1) {
        p->relation = 4;
        TOV_TRY(mat_clip_sa_append(arr, p));
        return 0;
    }
    mat_seg ext;
    mat_clip_extend_seg(&line->seg, MAT_W_GET_R(line->w), &ext);
    const int first = arr->num;
    TOV_TRY(mat_clip_seg_pieces(arr, clipper, indx_id, &ext, p->ind));
    TOV_TRY(mat_clip_line_pieces(arr, first, line->w));
    // The filter has to come last: mat_clip_line_pieces needs all the pieces to tell outer ends
    // from cuts, and it may change a relation to 4.
    mat_clip_filter(arr, first, mode, p->ind);
    return 0;
}

int mat_clip_pad(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *p)
{
    TOV_CHECK_PTR(p, ERR_INT);
    const int type = p->shape.type;
    // Any type other than square or rectangle is checked against 16, so a kind that is not a pad
    // fails here.
    TOV_TRY(check_handler(arr, clipper, indx_id, p, type == MAT_SHAPE_SQUARE ? 32 : type == MAT_SHAPE_RECT ? 64 : 16,
                          type == MAT_SHAPE_SQUARE ? "p->shape.type == 32"
                          : type == MAT_SHAPE_RECT ? "p->shape.type == 64"
                                                   : "p->shape.type == 16"));
    if (mode & 16) {
        int meets = 0;
        TOV_TRY(mat_clip_meets(&p->shape, clipper, &meets));
        if (meets) {
            p->relation = 4;
            TOV_TRY(mat_clip_sa_append(arr, p));
            return 0;
        }
    }
    point centre;
    if (type == MAT_SHAPE_RECT) {
        const mat_rect *r = &p->shape.s.rect;
        centre.x = mat_round((double)r->pll.x + r->w / 2);
        centre.y = mat_round((double)r->pll.y + r->h / 2);
    } else {
        centre = type == MAT_SHAPE_SQUARE ? p->shape.s.square.pc : p->shape.s.circle.pc;
    }
    TOV_TRY(mat_clip_point_relation(clipper, &centre, &p->relation));
    TOV_TRY(mat_clip_sa_append(arr, p));
    return 0;
}

int mat_clip_arc(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *p)
{
    TOV_TRY(check_handler(arr, clipper, indx_id, p, MAT_SHAPE_ARC, "p->shape.type == 128"));
    const mat_arc arc = p->shape.s.arc;
    mat_curve centre;
    centre.ps = arc.ps;
    centre.pe = arc.pe;
    centre.pc = arc.pc;
    centre.flags = arc.flags;
    const int first = arr->num;
    // The centre arc is cut as it stands. Unlike a line it is not lengthened first, and its pieces
    // are not drawn back, so they end right at the crossings.
    TOV_TRY(mat_clip_curve_pieces(arr, clipper, indx_id, &centre, p->ind));
    for (int i = first; i < arr->num; i++) {
        const mat_curve c = arr->s[i].shape.s.curve;
        shape *s = &arr->s[i].shape;
        s->type = MAT_SHAPE_ARC;
        s->s.arc.ps = c.ps;
        s->s.arc.pe = c.pe;
        s->s.arc.pc = c.pc;
        s->s.arc.flags = c.flags;
        s->s.arc.w = arc.w;
    }
    mat_clip_filter(arr, first, mode, p->ind);
    return 0;
}

/* Classifies a CONT result that owns its contour and appends it; the
 * contour is freed when that fails. */
static int classify_owned_cont(clip_sa *arr, const mat_cont_struc *clipper, clip_result *p)
{
    mat_cont_struc *own = p->shape.s.cont;
    int meets = 0;
    int st = mat_clip_meets(&p->shape, clipper, &meets);
    if (st == 0 && meets) {
        // The boundary may run through the area, so one point cannot settle its side.
        p->relation = 4;
    } else if (st == 0) {
        // An area that does not meet the clipper has one relation throughout, so the first corner
        // of the first listed polygon decides. With no polygon in the list, the relation p came
        // with is kept.
        mat_cont_poly_entry *list = NULL;
        int num = 0;
        st = mat__cont_get_sorted_poly(own, &list, &num);
        if (st == 0 && num > 0) {
            mat_cont_struc *poly = NULL, *edge = NULL;
            st = mat__cont_get_poly(own, list[0].nr, &poly);
            if (st == 0)
                st = mat__poly_get_edge(poly, 0, &edge);
            if (st == 0) {
                const point start = edge->e.seg.ps;
                st = mat_clip_point_relation(clipper, &start, &p->relation);
            }
        }
        if (list != NULL)
            TOV_FREE(list);
    }
    if (st == 0)
        st = mat_clip_sa_append(arr, p);
    if (st != 0) {
        // On success the array's record owns the contour. After a failure p still holds the freed
        // pointer, so the caller must not use or free it.
        mat__cont_free(own);
        return TOV_TRACED(st);
    }
    return 0;
}

int mat_clip_cont(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *p)
{
    (void)mode;
    TOV_TRY(check_handler(arr, clipper, indx_id, p, MAT_SHAPE_CONT, "p->shape.type == 512"));
    mat_cont_struc *dup = NULL;
    // The result must own its contour, and the input belongs to the caller, so a copy is
    // classified and stored.
    TOV_TRY(mat__cont_dup(p->shape.s.cont, &dup));
    p->shape.s.cont = dup;
    TOV_TRY(classify_owned_cont(arr, clipper, p));
    return 0;
}

int mat_clip_poly(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *p)
{
    (void)mode;
    TOV_TRY(check_handler(arr, clipper, indx_id, p, MAT_SHAPE_POLY, "p->shape.type == 256"));
    TOV_CHECK(TOV_PTR_OK(p->shape.s.poly.p), "((unsigned int)(sp->s.poly.p) > 1000)", ERR_INT);
    mat_cont_struc *poly = NULL, *inner = NULL;
    TOV_TRY(mat__cont_create_simple(p->shape.s.poly.p, p->shape.s.poly.num_p, false, &poly));
    // From here on exactly one contour may survive: the offset one if there is any, otherwise the
    // polygon itself, and inner owns it either way.
    int st = mat__poly_shrink(poly, -10, &inner);
    if (st != 0) {
        mat__cont_free(poly);
        return TOV_TRACED(st);
    }
    if (inner == NULL) { /* nothing left inside: the polygon itself */
        inner = poly;
    } else {
        mat__cont_free(poly);
        if (MAT_REC_TYPE(&inner[0]) == MAT_CONT_TYPE_POLY) {
            st = mat__poly_close(inner);
            if (st != 0) {
                mat__cont_free(inner);
                return TOV_TRACED(st);
            }
        }
    }
    // The result changes kind: a POLY input comes back as a CONT and no longer refers to the
    // caller's point list.
    p->shape.type = MAT_SHAPE_CONT;
    p->shape.s.cont = inner;
    // No release is needed on failure, as classify_owned_cont has already freed the contour.
    TOV_TRY(classify_owned_cont(arr, clipper, p));
    return 0;
}

int mat_clip_dispatch(clip_sa *arr, const mat_cont_struc *clipper, int indx_id, int mode, clip_result *p)
{
    TOV_CHECK_PTR(p, ERR_INT);
    switch (p->shape.type) {
    case MAT_SHAPE_POINT:
        TOV_TRY(mat_clip_point(arr, clipper, indx_id, mode, p));
        break;
    case MAT_SHAPE_SEG:
        TOV_TRY(mat_clip_seg(arr, clipper, indx_id, mode, p));
        break;
    case MAT_SHAPE_CURVE:
        TOV_TRY(mat_clip_curve(arr, clipper, indx_id, mode, p));
        break;
    case MAT_SHAPE_LINE:
        TOV_TRY(mat_clip_line(arr, clipper, indx_id, mode, p));
        break;
    case MAT_SHAPE_CIRCLE:
    case MAT_SHAPE_SQUARE:
    case MAT_SHAPE_RECT:
        TOV_TRY(mat_clip_pad(arr, clipper, indx_id, mode, p));
        break;
    case MAT_SHAPE_ARC:
        TOV_TRY(mat_clip_arc(arr, clipper, indx_id, mode, p));
        break;
    case MAT_SHAPE_POLY:
        TOV_TRY(mat_clip_poly(arr, clipper, indx_id, mode, p));
        break;
    case MAT_SHAPE_CONT:
        TOV_TRY(mat_clip_cont(arr, clipper, indx_id, mode, p));
        break;
    default: /* an unsupported kind gives no result */
        // This is logged but returns 0, so one unknown shape does not end the clipping of the
        // others.
        tov__log_assert("0 ==1", __FILE__, __LINE__);
        break;
    }
    return 0;
}
