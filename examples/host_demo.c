/*
 * host_demo.c -- a host program that shows the library's main jobs on the
 * sample board in data/: it unites a copper layer, cuts the ground pour
 * clear of it, validates the result, orders the drill path, places the
 * board on a panel, finds repeated pad rows, draws a barcode of the
 * board's name, closes loose chains of the outline's edges and chains
 * the outline drawn as loose strokes, turns a rout path into the profile
 * it cuts, decomposes the union into simple pieces, clips the layer to a
 * window, registers the drill holes as a machine sees them, looks for
 * slivers in the copper and fills the largest pad with concentric rings of
 * strokes.  Each step prints one line (status, counts, areas, seconds) and
 * writes an SVG picture.
 *
 * Usage: host_demo [data folder [picture folder]]   (defaults: data, demo)
 *
 * The long steps show the library's console progress display; the host
 * also forwards the progress frames to the terminal.  With
 * CORELUMETH_DEMO_CANCEL=1 the host's progress callback stops the
 * clearance union (the enlarge) partway: the run ends with the engine's
 * cancel status.  The union of step 1 reports only through the console
 * display, which has no stop.
 *
 * Only public headers; linked like any host.
 */
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "demo_svg.h"
#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_edit.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/mat_types.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/fill/mat_decompose.h"
#include "mat/path/mat_clip.h"
#include "mat/path/mat_pline.h"
#include "mat/path/mat_sliver.h"
#include "mat/path/mat_util.h"
#include "mat/plan/mat_bar.h"
#include "mat/plan/mat_pat.h"
#include "mat/plan/mat_place.h"
#include "mat/plan/mat_plcm.h"
#include "mat/plan/mat_sort.h"
#include "mat/plan/mat_tsp.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

/* Kernel units in a millimetre. Being a double, it lets products such as 2.5 * MM be formed before
   the cast to int, and makes a division by it give fractional millimetres. */
#define MM 400000.0
#define CLEARANCE 80000 /* 0.2 mm */
#define PITCH 508000    /* 1.27 mm, the pad rows of the parts */
#define BOARD_NAME "CLM-DEMO-53"
/* The best tour length in the TSPLIB file's own coordinates with each leg rounded to a whole
   number. step_drill has to measure its tour by the same rule, or the percentage it prints means
   nothing. */
#define PCB442_OPTIMUM 50778

/* Folder that picture_path puts before each picture name; main replaces it with the second
   argument before any step runs. */
static const char *out_dir = "demo";
/* Starts at 1 and is only ever cleared, by step_status or by wrote, so one failing step or picture
   decides the final line and the exit code however the later steps end. */
static int all_ok = 1;
static int violations = 0; /* what the validation found */

/* ---- the sample layer ---- */

enum { F_ROUND, F_RECT, F_TRACK, F_ARC, F_POUR, F_HOLE };

/* One record for all six kinds; kind decides which fields hold something. The reader zeroes the
   record first, so fields that a kind does not use are 0 and pts is null except for tracks. */
typedef struct feature {
    int kind;
    int x, y, d;      /* centre; diameter of pads and holes */
    int w, h, rot;    /* rectangle; track and arc width in w */
    int r, a0, sweep; /* arc radius, start and sweep in degrees */
    int x1, y1;       /* the pour's other corner */
    int npts;
    /* Allocated by read_layer and owned by the feature; main frees it for each feature before it
       frees the array. */
    point *pts;       /* track points */
} feature;

/* The layer as read. read_layer fills f and n only; main sets box from the outline's limits, and
   this must happen before a step that draws or clips to the board runs. */
typedef struct board {
    feature *f;
    int n;
    limits box; /* of the outline */
} board;

/* The monotonic clock does not jump when the system time is set, so differences between two
   readings are usable as durations. A single reading has no meaning as a time of day. */
static double now_seconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

/* Grows or, with a null block, allocates count * size bytes, and ends the program when that fails;
   callers therefore use the result without a check. New space is uninitialised. The block belongs
   to the C heap and is released with free, not with the library's tov__mem_free. */
static void *grow(void *block, size_t count, size_t size)
{
    void *p = realloc(block, count * size);
    if (p == NULL) {
        fprintf(stderr, "out of memory\n");
        exit(1);
    }
    return p;
}

/* Reads the layer's text records (C, R, T, A, P, H); 0 on success. */
static int read_layer(const char *path, board *b)
{
    /* The file is read record by record: a tag, then as many numbers as that kind needs. The loop
       ends at the end of the file or at the first record that does not parse, and the second case
       makes the whole read fail. */
    FILE *fp = fopen(path, "r");
    if (fp == NULL)
        return -1;
    char tag[4];
    int cap = 0, ok = 1;
    b->f = NULL;
    b->n = 0;
    /* Three characters and the terminator just fill tag. Only the first character picks the kind
       of the record. */
    while (ok && fscanf(fp, "%3s", tag) == 1) {
        feature f;
        /* Zeroing makes pts null for kinds without points, so the free on the failure path below
           is valid for any kind. */
        memset(&f, 0, sizeof f);
        switch (tag[0]) {
        case 'C':
            f.kind = F_ROUND;
            ok = fscanf(fp, "%d %d %d", &f.x, &f.y, &f.d) == 3;
            break;
        case 'R':
            f.kind = F_RECT;
            ok = fscanf(fp, "%d %d %d %d %d", &f.x, &f.y, &f.w, &f.h, &f.rot) == 5;
            break;
        case 'T':
            f.kind = F_TRACK;
            /* The count is checked before memory is asked for: 0, negative numbers and 100000 or
               more are rejected, so the size passed to grow stays small. */
            ok = fscanf(fp, "%d %d", &f.w, &f.npts) == 2 && f.npts >= 1 && f.npts < 100000;
            if (ok) {
                f.pts = grow(NULL, (size_t)f.npts, sizeof(point));
                for (int i = 0; ok && i < f.npts; i++)
                    ok = fscanf(fp, "%d %d", &f.pts[i].x, &f.pts[i].y) == 2;
            }
            break;
        case 'A':
            f.kind = F_ARC;
            ok = fscanf(fp, "%d %d %d %d %d %d", &f.w, &f.x, &f.y, &f.r, &f.a0, &f.sweep) == 6;
            break;
        case 'P':
            f.kind = F_POUR;
            ok = fscanf(fp, "%d %d %d %d", &f.x, &f.y, &f.x1, &f.y1) == 4;
            break;
        case 'H':
            f.kind = F_HOLE;
            ok = fscanf(fp, "%d %d %d", &f.x, &f.y, &f.d) == 3;
            break;
        default:
            ok = 0;
        }
        /* This record is not in the array yet, so its points would be lost if they were not freed
           here. Features stored earlier stay in b. */
        if (!ok) {
            free(f.pts);
            break;
        }
        if (b->n == cap) {
            cap = cap ? 2 * cap : 1024;
            b->f = grow(b->f, (size_t)cap, sizeof(feature));
        }
        /* The structure copy hands the ownership of pts to the array; f is zeroed again at the
           next record. */
        b->f[b->n++] = f;
    }
    fclose(fp);
    return ok ? 0 : -1;
}

/* True for the four kinds that carry copper of their own. The pour and its clearance holes are
   left out, because step 2 builds the pour from them separately. */
static int is_copper(const feature *f)
{
    return f->kind == F_ROUND || f->kind == F_RECT || f->kind == F_TRACK || f->kind == F_ARC;
}

/* Turns centre, radius and angles into the two end points that the kernel's arcs use. Each
   coordinate is rounded to a whole unit, so the ends may lie a fraction of a unit off the circle.
   With r = 100, a0 = 0 and sweep = 90 the ends are (100, 0) and (0, 100) from the centre; a
   negative sweep puts the end on the clockwise side. */
static void arc_ends(const feature *f, point *ps, point *pe)
{
    const double a = f->a0 * M_PI / 180.0, e = (f->a0 + f->sweep) * M_PI / 180.0;
    ps->x = f->x + (int)llround(f->r * cos(a));
    ps->y = f->y + (int)llround(f->r * sin(a));
    pe->x = f->x + (int)llround(f->r * cos(e));
    pe->y = f->y + (int)llround(f->r * sin(e));
}

/* The corners of a rectangular pad, clockwise (turned when rot is 45). */
static void rect_corners(const feature *f, point out[4])
{
    /* Half sizes stay doubles so that an odd width is not cut before the turn; rounding happens
       once, on the final corner. A 4 x 2 pad that is not turned gives (-2,-1), (-2,1), (2,1),
       (2,-1) about its centre. */
    const double hw = f->w / 2.0, hh = f->h / 2.0;
    /* Any rot other than 0 is taken as 45 degrees, whose sine and cosine are both the root of one
       half. */
    const double c = f->rot ? sqrt(0.5) : 1.0, s = f->rot ? sqrt(0.5) : 0.0;
    const double xs[4] = {-hw, -hw, hw, hw}, ys[4] = {-hh, hh, hh, -hh};
    for (int i = 0; i < 4; i++) {
        out[i].x = f->x + (int)llround(xs[i] * c - ys[i] * s);
        out[i].y = f->y + (int)llround(xs[i] * s + ys[i] * c);
    }
}

/* A closed polygon through the points; null on failure. */
static mat_cont_struc *polygon_of(const point *p, int n)
{
    /* Returns a polygon block that the caller owns. A failure after the creation frees the part
       already built, so null never leaves a block behind. */
    mat_cont_struc *poly = NULL;
    if (mat__poly_create(n + 4, &poly) != 0)
        return NULL;
    /* Each record carries its own point as both start and end. Nothing here sets an edge's end to
       the next point, so the joints are left to the add and close calls, and the points must come
       in order round the polygon. */
    for (int i = 0; i < n; i++) {
        mat_cont_struc r;
        memset(&r, 0, sizeof r);
        MAT_REC_SET_TYPE(&r, MAT_CONT_TYPE_SEG);
        r.e.seg.ps = p[i];
        r.e.seg.pe = p[i];
        /* The polygon is passed by address, so poly has to be read again after each call rather
           than kept in a second variable. */
        if (mat__poly_add_edges(&poly, &r, 1) != 0) {
            mat__poly_free(poly);
            return NULL;
        }
    }
    if (mat__poly_close(poly) != 0) {
        mat__poly_free(poly);
        return NULL;
    }
    return poly;
}

/* The copper features as union operands (a track gives one round-ended
 * LINE per segment, a turned pad a polygon whose block the caller frees
 * through mat__cop_free).  Returns the count. */
static int copper_operands(const board *b, cont_op **ops_p)
{
    /* Walks the features once and appends operands to a growing array, which the caller releases
       with free_operands. Pads and arcs give one operand, a track one per segment. */
    int cap = 2 * b->n + 16, n = 0;
    cont_op *ops = grow(NULL, (size_t)cap, sizeof(cont_op));
    for (int i = 0; i < b->n; i++) {
        const feature *f = &b->f[i];
        if (!is_copper(f))
            continue;
        /* An upper bound: a track of npts points has npts - 1 segments. Room is made before the
           switch, so the cases can append without a check. A 5-point track asks for 5 places and
           uses 4. */
        int need = f->kind == F_TRACK ? f->npts : 1;
        if (n + need > cap) {
            cap = 2 * (n + need);
            ops = grow(ops, (size_t)cap, sizeof(cont_op));
        }
        cont_op c;
        memset(&c, 0, sizeof c);
        c.op = MAT_COP_OP_UNION;
        switch (f->kind) {
        case F_ROUND:
            c.shape.type = MAT_SHAPE_CIRCLE;
            c.shape.s.circle.pc.x = f->x;
            c.shape.s.circle.pc.y = f->y;
            c.shape.s.circle.r = f->d / 2;
            ops[n++] = c;
            break;
        case F_RECT:
            /* An upright pad fits the kernel's rectangle, given by its lower left corner and size.
               A turned one has no such form and becomes a polygon of four edges, the one operand
               kind that owns a block. */
            if (f->rot == 0) {
                c.shape.type = MAT_SHAPE_RECT;
                c.shape.s.rect.pll.x = f->x - f->w / 2;
                c.shape.s.rect.pll.y = f->y - f->h / 2;
                c.shape.s.rect.w = f->w;
                c.shape.s.rect.h = f->h;
            } else {
                point corners[4];
                rect_corners(f, corners);
                c.shape.type = MAT_SHAPE_CONT;
                c.shape.s.cont = polygon_of(corners, 4);
                if (c.shape.s.cont == NULL)
                    break;
            }
            ops[n++] = c;
            break;
        case F_TRACK:
            /* A track of a single point has no segment and adds no operand. Neighbouring segments
               share a point, and their round caps fill the corner there. */
            for (int k = 0; k + 1 < f->npts; k++) {
                c.shape.type = MAT_SHAPE_LINE;
                c.shape.s.line.seg.ps = f->pts[k];
                c.shape.s.line.seg.pe = f->pts[k + 1];
                /* The packed width holds half the stroke's width together with the cap style,
                   hence f->w / 2 here and the doubling wherever a stroke is drawn. */
                c.shape.s.line.w = MAT_W_MAKE(f->w / 2, MAT_CAP_ROUND);
                ops[n++] = c;
            }
            break;
        case F_ARC:
            c.shape.type = MAT_SHAPE_ARC;
            arc_ends(f, &c.shape.s.arc.ps, &c.shape.s.arc.pe);
            c.shape.s.arc.pc.x = f->x;
            c.shape.s.arc.pc.y = f->y;
            /* The two ends alone fit two arcs of the same circle; the sign of the sweep tells
               which of them is meant. */
            c.shape.s.arc.flags = f->sweep < 0 ? MAT_CURVE_CW_BIT : 0;
            c.shape.s.arc.w = MAT_W_MAKE(f->w / 2, MAT_CAP_ROUND);
            ops[n++] = c;
            break;
        }
    }
    *ops_p = ops;
    return n;
}

/* The turned pads' polygons, then the array. */
static void free_operands(cont_op *ops, int n)
{
    /* Circles, rectangles, lines and arcs hold their data inside the operand, so only contour
       operands have a block to free. That must happen before the array that holds the pointers
       goes. */
    for (int i = 0; i < n; i++)
        if (ops[i].shape.type == MAT_SHAPE_CONT)
            mat__cont_free(ops[i].shape.s.cont);
    free(ops);
}

/* ---- output helpers ---- */

static void picture_path(char *buf, size_t size, const char *name)
{
    /* The result is cut to size - 1 characters and always terminated. Callers reuse one path
       buffer, so a name is valid only until the next call. */
    snprintf(buf, size, "%s/%s", out_dir, name);
}

/* Reports one output file. st is the result of opening or closing it, so a picture that could not
   be written clears all_ok even though its step succeeded. */
static void wrote(const char *path, int st)
{
    if (st != 0) {
        printf("        cannot write %s\n", path);
        all_ok = 0;
    } else {
        printf("        -> %s\n", path);
    }
}

static void step_status(int st)
{
    if (st != 0)
        all_ok = 0;
}

/* Gives islands, holes and the area in mm2. The kernel's area may carry a sign, which fabs drops;
   dividing by MM twice turns square units into square millimetres, 1.6e11 units to one. */
static void counts_of(const mat_cont_struc *c, int *islands, int *holes, double *area_mm2)
{
    int edges = 0;
    double a = 0;
    *islands = *holes = 0;
    mat__cont_holes_isls(c, holes, islands, &edges);
    mat__cont_calc_area(c, &a);
    *area_mm2 = fabs(a) / (MM * MM);
}

/* Fill colour of copper and line colour of background drawings, shared by the pictures. */
static const char *copper = "#d08a3c", *faint = "#5a6470";

/* The copper features drawn as they are given (pads, tracks, arcs). */
static void draw_features(svg *s, const board *b, const char *colour, double line_mm)
{
    /* Draws thin outlines and centre lines, not the copper at its real width, so that a filled
       contour below stays visible. The pour and the holes fall through to default and are not
       drawn. */
    for (int i = 0; i < b->n; i++) {
        const feature *f = &b->f[i];
        switch (f->kind) {
        case F_ROUND: {
            point c = {f->x, f->y};
            svg_circle(s, c, f->d / 2, "none", colour, line_mm);
            break;
        }
        case F_RECT: {
            point corners[4];
            rect_corners(f, corners);
            svg_polyline(s, corners, 4, 1, colour, line_mm);
            break;
        }
        /* The stroke functions take a width in units, while the circle and polyline take
           millimetres, so line_mm is converted here and for arcs: 0.03 mm becomes 12000 units. */
        case F_TRACK:
            for (int k = 0; k + 1 < f->npts; k++)
                svg_stroke_seg(s, f->pts[k], f->pts[k + 1], (int)(line_mm * MM), colour);
            break;
        case F_ARC: {
            point ps, pe, pc = {f->x, f->y};
            arc_ends(f, &ps, &pe);
            svg_stroke_arc(s, ps, pe, pc, f->sweep < 0, (int)(line_mm * MM), colour);
            break;
        }
        default:
            break;
        }
    }
}

/* ---- the board outline ---- */

/* Reads the "seg" / "arc" lines of the outline into a closed polygon. */
static mat_cont_struc *read_outline(const char *path)
{
    FILE *fp = fopen(path, "r");
    if (fp == NULL)
        return NULL;
    /* At most 64 edges are read; a line that matches neither form is skipped without an error. The
       edges must stand in the file in order round the board, since they are handed on as read. */
    shape shapes[64];
    int n = 0, cw;
    char line[256];
    while (n < 64 && fgets(line, sizeof line, fp) != NULL) {
        shape *s = &shapes[n];
        memset(s, 0, sizeof *s);
        if (sscanf(line, "seg %d %d %d %d", &s->s.seg.ps.x, &s->s.seg.ps.y, &s->s.seg.pe.x, &s->s.seg.pe.y) == 4) {
            s->type = MAT_SHAPE_SEG;
            n++;
        } else if (sscanf(line, "arc %d %d %d %d %d %d %d", &s->s.curve.ps.x, &s->s.curve.ps.y, &s->s.curve.pe.x,
                          &s->s.curve.pe.y, &s->s.curve.pc.x, &s->s.curve.pc.y, &cw) == 7) {
            s->type = MAT_SHAPE_CURVE;
            MAT_CURVE_SET_CW(s->s.curve.flags, cw);
            n++;
        }
    }
    fclose(fp);
    mat_cont_struc *poly = NULL;
    if (n == 0 || mat__poly_create(n + 2, &poly) != 0)
        return NULL;
    /* The shapes are added in one call and then closed. The test stops at the first failure, and
       either failure frees the polygon, so the caller gets a closed outline or null. */
    if (mat__poly_add_mat_shapes(&poly, shapes, n) != 0 || mat__poly_close(poly) != 0) {
        mat__poly_free(poly);
        return NULL;
    }
    return poly;
}

/* The outline's vertices with each arc as chords of 15 degrees at most. */
static point *outline_points(const mat_cont_struc *poly, int *n_p)
{
    /* Builds a plain point list for the placement in step 5, which takes vertices and no arcs. The
       caller frees the list. */
    int cap = 16, n = 0;
    point *p = grow(NULL, (size_t)cap, sizeof(point));
    for (int k = 0; k < poly->e.poly.nedge; k++) {
        const mat_cont_struc *e = &poly[k + 2];
        /* Room for one whole edge is made before it is worked on. A full turn at 15 degrees takes
           24 chords, that is 23 inner points and the start, which stays below the 32 reserved. */
        if (n + 32 > cap) {
            cap = 2 * (n + 32);
            p = grow(p, (size_t)cap, sizeof(point));
        }
        /* Each edge adds its start only; its end is the start of the next edge, and the last edge
           ends at the first point of the list. */
        p[n++] = e->e.seg.ps;
        if (MAT_REC_TYPE(e) != MAT_CONT_TYPE_CURVE)
            continue;
        const point ps = e->e.curve.ps, pe = e->e.curve.pe, pc = e->e.curve.pc;
        const double r = hypot((double)ps.x - pc.x, (double)ps.y - pc.y);
        const double a0 = atan2((double)ps.y - pc.y, (double)ps.x - pc.x);
        /* The difference of two atan2 results can have the wrong sign for the arc's direction.
           Full turns are added or taken off until it is negative for a clockwise arc and positive
           otherwise; ends that coincide give a full circle. */
        double sweep = atan2((double)pe.y - pc.y, (double)pe.x - pc.x) - a0;
        if (MAT_CURVE_GET_CW(e->e.curve.flags))
            while (sweep >= 0)
                sweep -= 2 * M_PI;
        else
            while (sweep <= 0)
                sweep += 2 * M_PI;
        /* A quarter turn, 90 degrees, gives 6 chords and so 5 inner points. Rounding up keeps each
           chord at 15 degrees or less. */
        const int chords = (int)ceil(fabs(sweep) / (M_PI / 12));
        /* Starts at 1 and stops before chords, because the arc's start is already stored and its
           end belongs to the next edge. */
        for (int i = 1; i < chords; i++) {
            const double t = a0 + sweep * i / chords;
            p[n].x = pc.x + (int)llround(r * cos(t));
            p[n].y = pc.y + (int)llround(r * sin(t));
            n++;
        }
    }
    *n_p = n;
    return p;
}

/* ---- progress ---- */

static int cancel_requested = 0;
/* 1 while an unfinished progress line stands on the terminal. It tells the callback whether there
   is something to wipe and whether the line must be printed again. */
static int progress_line_open = 0;

/* The host's progress callback: the frames are forwarded to the terminal
 * as one overwritten line; with the cancel switch the clearance union (the
 * first step that reports through frames) is stopped at its first report
 * past a fifth of the work. */
static void host_progress(const char *frame_name, int user_value, unsigned char finished, double value,
                          double total, const char *title, unsigned char title_flag, unsigned char display_flag,
                          unsigned char f1_flag, unsigned char *stop)
{
    (void)user_value;
    (void)title;
    (void)title_flag;
    (void)display_flag;
    (void)f1_flag;
    /* The end of a job, or a report without a usable total, wipes the line with blanks and
       returns. This also keeps the division by total below from meeting zero. */
    if (finished || total <= 0) {
        if (progress_line_open)
            fprintf(stderr, "\r%-60s\r", "");
        progress_line_open = 0;
        return;
    }
    /* one line per whole percent */
    static int last_percent = -1;
    const int percent = (int)(100.0 * value / total);
    /* Frames can come far more often than the percentage changes, so output is limited to changes.
       After a wiped line the same percentage has to be printed again, hence the second test. */
    if (percent != last_percent || !progress_line_open) {
        fprintf(stderr, "\r  %-24.24s %3d %%", frame_name, percent);
        last_percent = percent;
        progress_line_open = 1;
    }
    if (cancel_requested && stop != NULL && value >= total / 5) {
        *stop = 1;
        /* The message begins and ends with a line break, which leaves the progress line standing
           above it. Marking the line closed keeps the next report from wiping text that is no
           longer on that row. */
        fprintf(stderr, "\n  (the host asks for a stop at %.1f %%)\n", 100.0 * value / total);
        progress_line_open = 0;
    }
}

/* ---- the steps ---- */

/* Step 1: the union of the copper features. */
static int step_union(const board *b, mat_cont_struc **uni_p)
{
    /* The operands live only for the call: they are built before the clock starts and freed after
       it stops, so the time printed is the union's alone. On success the caller owns *uni_p, which
       the later steps read and main frees. */
    cont_op *ops = NULL;
    const int n = copper_operands(b, &ops);
    const double t0 = now_seconds();
    int st = mat__cop_do(ops, n, uni_p, NULL);
    const double secs = now_seconds() - t0;
    free_operands(ops, n);
    int isl = 0, holes = 0;
    double area = 0;
    if (st == 0)
        counts_of(*uni_p, &isl, &holes, &area);
    printf("step 1  union of the layer       status %d  %d operands -> %d islands, %d holes, %.4f mm2  %.2f s\n", st,
           n, isl, holes, area, secs);
    step_status(st);
    /* Without a union there is nothing to draw. The returned status also keeps main from starting
       the clearance step. */
    if (st != 0)
        return st;

    char path[1024];
    picture_path(path, sizeof path, "1_layer_union.svg");
    svg s;
    /* w holds the result of opening and then, if that worked, the result of closing, so wrote sees
       the first failure of either. The other steps write their pictures in the same way. */
    int w = svg_open(&s, path, b->box, 1200, "the layer and its union");
    if (w == 0) {
        /* The union is filled first and the given features are drawn over it in thin dark lines,
           which shows where the merged outline departs from the single pads and tracks. */
        svg_contour(&s, *uni_p, copper, "none", 0);
        draw_features(&s, b, "#202830", 0.03);
        w = svg_close(&s);
    }
    wrote(path, w);
    return 0;
}

/* The pour: its rectangle less its clearance holes, in the indexed form
 * (one island with a hole index) that the local difference works on. */
static int make_pour(const board *b, mat_cont_struc **pour_p)
{
    int n = 0;
    /* One place per feature is enough, since the pour and each hole give one operand. The extra
       place keeps the request above zero for an empty layer. */
    cont_op *ops = grow(NULL, (size_t)b->n + 1, sizeof(cont_op));
    for (int i = 0; i < b->n; i++) {
        const feature *f = &b->f[i];
        cont_op c;
        memset(&c, 0, sizeof c);
        if (f->kind == F_POUR) {
            c.op = MAT_COP_OP_UNION;
            c.shape.type = MAT_SHAPE_RECT;
            c.shape.s.rect.pll.x = f->x;
            c.shape.s.rect.pll.y = f->y;
            c.shape.s.rect.w = f->x1 - f->x;
            c.shape.s.rect.h = f->y1 - f->y;
            /* the pour comes first: it starts the result */
            memmove(ops + 1, ops, (size_t)n * sizeof *ops);
            /* The holes are subtracted from what comes before them, so the rectangle has to stand
               first wherever it is in the file. Features in the order H, P, H become P, H, H, and
               the holes keep their order. */
            ops[0] = c;
            n++;
        } else if (f->kind == F_HOLE) {
            c.op = MAT_COP_OP_DIFF;
            c.shape.type = MAT_SHAPE_CIRCLE;
            c.shape.s.circle.pc.x = f->x;
            c.shape.s.circle.pc.y = f->y;
            c.shape.s.circle.r = f->d / 2;
            ops[n++] = c;
        }
    }
    int st = mat__cop_do(ops, n, pour_p, NULL);
    free(ops);
    /* Only a successful difference is converted. *pour_p is passed by address and may be replaced,
       so the caller must use the value it holds after the return. */
    if (st == 0)
        st = mat__cont_make_inh(pour_p);
    return st;
}

/* Sort key of one clearance island: its number in the clearance contour and its area without sign. */
typedef struct island_area {
    int index;
    double area;
} island_area;

/* Ascending area, then index: a strict order. */
static int by_area(const void *a, const void *b)
{
    const island_area *x = a, *y = b;
    /* The areas are compared, not subtracted: a difference of doubles cut to int would call areas
       less than one unit apart equal. */
    if (x->area != y->area)
        return x->area < y->area ? -1 : 1;
    /* Equal areas fall back to the index. qsort does not promise to keep equal elements in order,
       so without this the order of the cuts could differ between platforms. */
    return (x->index > y->index) - (x->index < y->index);
}

/* Step 2: the clearance union (the union enlarged by 0.2 mm), and the pour
 * less every clearance island, one boolean call each, offered to the local
 * difference. */
static int step_clearance(const board *b, const mat_cont_struc *uni, mat_cont_struc **pour_p)
{
    /* Runs in three stages: the clearance contour is made from a copy of the union, its islands
       are sorted by area, and then each island is subtracted from the pour in turn. st carries the
       first failure past the remaining stages, and the clean-up and the report below run in either
       case. */
    const double t0 = now_seconds();
    mat_cont_struc *clr = NULL, *pour = NULL;
    char ok = 0;
    /* The enlarging works on the contour it is given, so it gets a copy; uni must stay as it is
       for the picture here and for the later steps. */
    int cuts = 0, local_cuts = 0, st = mat__cont_dup(uni, &clr);
    if (st == 0)
        st = mat__cont_enlarge(&clr, CLEARANCE, &ok);
    if (st == 0)
        st = mat__cont_make_inh(&clr);
    if (st == 0)
        st = make_pour(b, &pour);
    /* Whether the pour was in the indexed form before the cut about to be made. The loop below
       compares it with the state after the cut. */
    char indexed = 0;
    if (st == 0)
        mat__cont_is_ind_inh(pour, &indexed);
    int nisl = 0;
    if (st == 0)
        st = mat__cont_get_nislands(clr, &nisl);
    /* smallest islands first: each is a local cut of the indexed pour; a
     * cut that the local difference declines (an island spanning the
     * board) runs the full engine, and the pour leaves the indexed form */
    island_area *order = grow(NULL, (size_t)(nisl > 0 ? nisl : 1), sizeof(island_area));
    /* First pass over the islands, for their areas only. Each extracted island is freed at once,
       so no more than one is held at a time; the second pass extracts it again by its index. */
    for (int i = 0; st == 0 && i < nisl; i++) {
        mat_cont_struc *isl = NULL;
        st = mat__cont_get_island(clr, i, &isl);
        order[i].index = i;
        order[i].area = 0;
        if (st == 0)
            mat__cont_calc_area(isl, &order[i].area);
        order[i].area = fabs(order[i].area);
        mat__cont_free(isl);
    }
    if (st == 0)
        qsort(order, (size_t)nisl, sizeof *order, by_area);
    /* The defaults are filled in first, then the one option this step is about is switched on. The
       same setup serves all the cuts. */
    cop_setup setup;
    mat__cop_default_setup(&setup);
    setup.local_diff = 1;
    /* One cut per round: the current pour is the first operand and the island the second. The
       result becomes the pour of the next round, so the cuts build on each other and a failure
       ends the loop. */
    for (int k = 0; st == 0 && k < nisl; k++) {
        mat_cont_struc *isl = NULL;
        st = mat__cont_get_island(clr, order[k].index, &isl);
        if (st != 0)
            break;
        /* Built anew each round, because both pointers change: the pour may have moved and the
           island is a new block. */
        cont_op ops[2];
        memset(ops, 0, sizeof ops);
        ops[0].shape.type = MAT_SHAPE_CONT;
        ops[0].shape.s.cont = pour;
        ops[0].op = MAT_COP_OP_UNION;
        ops[1].shape.type = MAT_SHAPE_CONT;
        ops[1].shape.s.cont = isl;
        ops[1].op = MAT_COP_OP_DIFF;
        mat_cont_struc *res = NULL;
        st = mat__cop_do(ops, 2, &res, &setup);
        /* the in-place result is the operand's own contour (its block may
         * have moved); any other result replaces it */
        if (st == 0) {
            /* A local cut gives back the operand's own contour, and freeing it would destroy the
               result. The comparison uses the pointer in ops, not pour, because the call may have
               replaced it there. */
            if (res != ops[0].shape.s.cont)
                mat__cont_free(ops[0].shape.s.cont);
            pour = res;
            cuts++;
            char still = 0;
            mat__cont_is_ind_inh(pour, &still);
            /* A cut counts as local only if the pour was indexed before it and still is
               afterwards. If the form is lost in cut 7 of 10 and does not come back, 6 cuts count
               as local and 4 as full. */
            local_cuts += indexed && still;
            indexed = still;
        } else {
            /* On failure the first operand is still owned here, possibly at a new address, so pour
               is taken back from ops for the caller to free. */
            pour = ops[0].shape.s.cont;
        }
        mat__cont_free(ops[1].shape.s.cont);
    }
    free(order);
    const double secs = now_seconds() - t0;
    int c_isl = 0, c_holes = 0, p_isl = 0, p_holes = 0;
    double c_area = 0, p_area = 0;
    /* Either contour can be null after an early failure; the counts then stay at 0 and the line is
       still printed with its status. */
    if (clr != NULL)
        counts_of(clr, &c_isl, &c_holes, &c_area);
    if (pour != NULL)
        counts_of(pour, &p_isl, &p_holes, &p_area);
    printf("step 2  clearance 0.20 mm        status %d  clearance union %d islands, %d holes, %.4f mm2; "
           "pour %d islands, %d holes, %.4f mm2 (%d cuts: %d by the local difference on the indexed pour, %d by the "
           "full engine)  %.2f s\n",
           st, c_isl, c_holes, c_area, p_isl, p_holes, p_area, cuts, local_cuts, cuts - local_cuts, secs);
    step_status(st);
    if (st == 0) {
        /* the whole board, and a 24 x 18 mm corner of it in detail */
        const limits detail = {(int)(4 * MM), (int)(6 * MM), (int)(28 * MM), (int)(24 * MM)};
        const char *names[2] = {"2_clearance.svg", "2_clearance_detail.svg"};
        /* Two pictures from the same contours: the whole board, then only the detail box, where
           the clearance line is drawn half as wide because the scale is larger. */
        for (int k = 0; k < 2; k++) {
            char path[1024];
            picture_path(path, sizeof path, names[k]);
            svg s;
            int w = svg_open(&s, path, k == 0 ? b->box : detail, 1200,
                             "the pour cut clear of the copper by 0.2 mm");
            if (w == 0) {
                /* Painted from the back to the front: the pour, the copper in its gaps, and the
                   clearance outline in red, which should run along the edge of the pour. */
                svg_contour(&s, pour, "#2f7d4f", "none", 0);
                svg_contour(&s, uni, copper, "none", 0);
                svg_contour(&s, clr, "none", "#ff5050", k == 0 ? 0.04 : 0.02);
                w = svg_close(&s);
            }
            wrote(path, w);
        }
    }
    /* The clearance contour ends here, while the pour goes to the caller whatever the status, so
       main frees it even after a failure or a cancelled run. */
    mat__cont_free(clr);
    *pour_p = pour;
    return st;
}

/* Step 3: the pour must validate without a violation. */
static int step_validate(const mat_cont_struc *pour)
{
    const double t0 = now_seconds();
    /* The check returns n findings in two parallel arrays: types[i] is the kind and marks[i] the
       place of finding i. Only the first is printed. */
    int n = 0, *types = NULL;
    shape *marks = NULL;
    int st = mat__cont_validate_control(pour, 0, 0, 0, 0, 0, 0, &n, &types, &marks);
    const double secs = now_seconds() - t0;
    char first[96] = "";
    if (n > 0)
        snprintf(first, sizeof first, " (the first: kind %d at (%.4f, %.4f) mm)", types[0], marks[0].s.point.x / MM,
                 marks[0].s.point.y / MM);
    printf("step 3  validation of the pour   status %d  %d violations%s  %.2f s\n", st, n, first, secs);
    /* Findings do not make the step fail: st only tells whether the check ran. The count is kept
       for the last line of the program and leaves the exit code alone. */
    violations = n;
    /* The arrays come from the library's memory manager, so they go back through tov__mem_free and
       not free. With no findings there is nothing to release. */
    if (n > 0) {
        tov__mem_free(types, 1, __FILE__, __LINE__);
        tov__mem_free(marks, 1, __FILE__, __LINE__);
    }
    step_status(st);
    return st;
}

/* Orders n points into a path and fills r with the indices in visiting order. On success the
   caller releases r->rout with tov__mem_free. n must be above 0; both callers test this first. */
static int drill_path(const point *p, int n, rout *r)
{
    tsp_points *pts = grow(NULL, (size_t)n, sizeof(tsp_points));
    /* grow does not clear memory, so the fields other than the point are set to zero before the
       points are filled in. */
    memset(pts, 0, (size_t)n * sizeof *pts);
    for (int i = 0; i < n; i++)
        pts[i].p = p[i];
    space sp;
    memset(&sp, 0, sizeof sp);
    sp.euclid = 1;
    sp.v_max_x = sp.v_max_y = 1000;
    /* Everything not named below is zero. The start and end points are set to INT_MAX in both
       coordinates, so no position on the board is given for either. */
    constr c;
    memset(&c, 0, sizeof c);
    c.start_pnt.x = c.start_pnt.y = c.end_pnt.x = c.end_pnt.y = INT_MAX;
    c.tol = 2540;
    memset(r, 0, sizeof *r);
    int st = mat__tsp(&sp, pts, n, &c, -1, 0, r);
    free(pts);
    return st;
}

/* Reads the NODE_COORD_SECTION of a TSPLIB file (coordinates kept). */
static int read_tsplib(const char *path, double **xy_p)
{
    /* Returns the number of points and leaves *xy_p alone when the file cannot be opened, so the
       caller has to start it at null. The array holds x and y in turn and is freed by the caller. */
    FILE *fp = fopen(path, "r");
    if (fp == NULL)
        return 0;
    char line[256];
    int in_nodes = 0, n = 0, cap = 0;
    double *xy = NULL;
    while (fgets(line, sizeof line, fp) != NULL) {
        /* Lines before this heading are passed over, even if they would parse as three numbers.
           After it, a line that does not parse, such as the closing EOF, is skipped as well. */
        if (strncmp(line, "NODE_COORD_SECTION", 18) == 0) {
            in_nodes = 1;
            continue;
        }
        int id;
        double x, y;
        if (!in_nodes || sscanf(line, "%d %lf %lf", &id, &x, &y) != 3)
            continue;
        /* cap counts points, and each takes two doubles, hence cap * 2. The number in the file's
           first column is not kept: a point is known by its position from 0 on, which is how the
           tour's indices are used. */
        if (n == cap) {
            cap = cap ? 2 * cap : 512;
            xy = grow(xy, (size_t)cap * 2, sizeof(double));
        }
        xy[2 * n] = x;
        xy[2 * n + 1] = y;
        n++;
    }
    fclose(fp);
    *xy_p = xy;
    return n;
}

/* Step 4: the drill path of the board's holes, and of pcb442 against its
 * published optimum. */
static int step_drill(const board *b, const char *data_dir)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/demo_board_drill.txt", data_dir);
    FILE *fp = fopen(path, "r");
    int n = 0, cap = 0;
    point *holes = NULL;
    int *diam = NULL;
    if (fp != NULL) {
        int x, y, d;
        while (fscanf(fp, "%d %d %d", &x, &y, &d) == 3) {
            /* holes and diam are grown together and share one index, so diam[i] is the diameter of
               holes[i]. */
            if (n == cap) {
                cap = cap ? 2 * cap : 1024;
                holes = grow(holes, (size_t)cap, sizeof(point));
                diam = grow(diam, (size_t)cap, sizeof(int));
            }
            holes[n].x = x;
            holes[n].y = y;
            diam[n++] = d;
        }
        fclose(fp);
    }
    const double t0 = now_seconds();
    rout r;
    /* Without a drill file, or with an empty one, the board part fails with -1 and the optimiser
       is not called with zero points. */
    int st = n > 0 ? drill_path(holes, n, &r) : -1;
    double len = 0;
    /* st is tested before r.num because r is filled only if drill_path ran. The same test guards
       the uses of r below. */
    for (int i = 0; st == 0 && i < r.num; i++) {
        /* The modulo closes the path: with 3 holes the legs are 0-1, 1-2 and 2-0. r.rout holds
           positions in the holes array. */
        const point a = holes[r.rout[i]], c = holes[r.rout[(i + 1) % r.num]];
        len += hypot((double)c.x - a.x, (double)c.y - a.y) / MM;
    }
    /* pcb442 in its own coordinates, scaled to units as a host would */
    snprintf(path, sizeof path, "%s/tsplib/pcb442.tsp", data_dir);
    double *xy = NULL;
    const int m = read_tsplib(path, &xy);
    long tour = 0;
    rout r2;
    memset(&r2, 0, sizeof r2);
    int st2 = -1;
    if (m > 0) {
        point *p = grow(NULL, (size_t)m, sizeof(point));
        for (int i = 0; i < m; i++) {
            /* One step in the file becomes 10160 units, which is 0.0254 mm. The optimiser needs
               whole units; the file's own coordinates are kept in xy to measure the result. */
            p[i].x = (int)lround(xy[2 * i] * 10160.0);
            p[i].y = (int)lround(xy[2 * i + 1] * 10160.0);
        }
        st2 = drill_path(p, m, &r2);
        for (int i = 0; st2 == 0 && i < r2.num; i++) {
            const int a = r2.rout[i], c = r2.rout[(i + 1) % r2.num];
            const double dx = xy[2 * a] - xy[2 * c], dy = xy[2 * a + 1] - xy[2 * c + 1];
            /* Each leg is rounded to the nearest whole number before it is added, as the published
               length requires: legs of 3.6 and 3.6 add 8, not 7. */
            tour += (long)(sqrt(dx * dx + dy * dy) + 0.5);
        }
        free(p);
    }
    const double secs = now_seconds() - t0;
    /* The board's failure comes first, then that of pcb442. st2 starts at -1, so an unreadable
       pcb442 file makes the step fail as well. */
    const int status = st != 0 ? st : st2;
    /* The excess compares the tour with the optimum: 51286 against 50778 prints +1.00 %. With no
       tour at all it prints -100 %. */
    printf("step 4  drill paths              status %d  board: %d holes, closed path %.1f mm; pcb442: %d holes, "
           "tour %ld (%+.2f %% over the optimum %d)  %.2f s\n",
           status, n, len, m, tour, 100.0 * ((double)tour / PCB442_OPTIMUM - 1), PCB442_OPTIMUM, secs);
    step_status(status);

    if (st == 0) {
        picture_path(path, sizeof path, "4_drill_order.txt");
        FILE *order = fopen(path, "w");
        if (order != NULL) {
            /* One hole index a line, counted from 0 in the order of the drill file, so the list
               can be matched with that file's lines. */
            for (int i = 0; i < r.num; i++)
                fprintf(order, "%d\n", r.rout[i]);
            wrote(path, fclose(order) != 0);
        } else {
            wrote(path, -1);
        }
        picture_path(path, sizeof path, "4_drill_path.svg");
        svg s;
        int w = svg_open(&s, path, b->box, 1200, "the drill path over the holes");
        if (w == 0) {
            point *tour_pts = grow(NULL, (size_t)r.num + 1, sizeof(point));
            for (int i = 0; i < r.num; i++)
                tour_pts[i] = holes[r.rout[i]];
            /* Drawn as a closed polygon, so the leg from the last hole back to the first appears
               as it was counted in the length. The holes are painted afterwards and lie on top of
               the path. */
            svg_polyline(&s, tour_pts, r.num, 1, "#40c0ff", 0.12);
            for (int i = 0; i < n; i++)
                svg_circle(&s, holes[i], diam[i] / 2, "#f0f0f0", "none", 0);
            free(tour_pts);
            w = svg_close(&s);
        }
        wrote(path, w);
        tov__mem_free(r.rout, 1, __FILE__, __LINE__);
    }
    if (st2 == 0) {
        /* Starts inside out, so the first point sets all four sides and no special case is needed. */
        limits box = {INT_MAX, INT_MAX, -INT_MAX, -INT_MAX};
        point *tour_pts = grow(NULL, (size_t)r2.num, sizeof(point));
        for (int i = 0; i < r2.num; i++) {
            const int k = r2.rout[i];
            /* The same scaling as above, done again in tour order; the tour points are then ready
               to draw and the box fits them exactly. */
            tour_pts[i].x = (int)lround(xy[2 * k] * 10160.0);
            tour_pts[i].y = (int)lround(xy[2 * k + 1] * 10160.0);
            box.x_min = tour_pts[i].x < box.x_min ? tour_pts[i].x : box.x_min;
            box.y_min = tour_pts[i].y < box.y_min ? tour_pts[i].y : box.y_min;
            box.x_max = tour_pts[i].x > box.x_max ? tour_pts[i].x : box.x_max;
            box.y_max = tour_pts[i].y > box.y_max ? tour_pts[i].y : box.y_max;
        }
        picture_path(path, sizeof path, "4_drill_pcb442.svg");
        svg s;
        int w = svg_open(&s, path, box, 1200, "pcb442: the drill path");
        if (w == 0) {
            svg_polyline(&s, tour_pts, r2.num, 1, "#40c0ff", 0.25);
            for (int i = 0; i < r2.num; i++)
                svg_circle(&s, tour_pts[i], 150000, "#f0f0f0", "none", 0);
            w = svg_close(&s);
        }
        wrote(path, w);
        free(tour_pts);
        tov__mem_free(r2.rout, 1, __FILE__, __LINE__);
    }
    free(xy);
    free(holes);
    free(diam);
    return status;
}

/* Appends the copies a step-and-repeat list places (origin, quarter turns). */
typedef struct copy {
    point o;
    /* Quarter turns summed over all nesting levels and not reduced, so it may be 4 or more;
       readers take it modulo 4. */
    int rot;
} copy;

/* Turns a point about the origin by rot quarter turns. One turn takes (1, 0) to (0, -1), which is
   clockwise with y up. */
static point turn(point p, int rot)
{
    point q = p;
    /* In C the remainder of a negative number is negative, so 4 is added and the remainder taken
       again: -1 gives 3. */
    switch (((rot % 4) + 4) % 4) {
    case 1: q.x = p.y; q.y = -p.x; break;
    case 2: q.x = -p.x; q.y = -p.y; break;
    case 3: q.x = -p.y; q.y = p.x; break;
    default: break;
    }
    return q;
}

/* Flattens the nested placement into single boards. n is the number found so far and the return
   value is the new total, so calls can be chained. The total goes on counting past max while
   nothing is stored there, so a reader of out has to stop at max too. */
static int expand(const sr *list, int num, const pack *packs, int num_pack, point o, int rot, copy *out, int n,
                  int max, int depth)
{
    /* The depth limit of 8 ends the recursion even if packs refer to each other in a circle. */
    for (int k = 0; k < num && depth < 8; k++) {
        const sr *e = &list[k];
        for (int i = 0; i < e->nx; i++)
            for (int j = 0; j < e->ny; j++) {
                point step = {e->x + i * e->dx, e->y + j * e->dy};
                /* The step inside a list is given in that list's own frame, so it is turned with
                   the frame before the frame's origin is added. A step of (10, 0) in a frame
                   turned once lands at (0, -10) from its origin. */
                point t = turn(step, rot);
                point at = {o.x + t.x, o.y + t.y};
                /* A negative sr_num means the board itself; from 0 on it is an index into packs,
                   whose own list is expanded at this place. An index beyond the packs places
                   nothing. */
                if (e->sr_num < 0) {
                    if (n < max) {
                        out[n].o = at;
                        out[n].rot = rot + e->rotation;
                    }
                    n++;
                } else if (e->sr_num < num_pack) {
                    const pack *p = &packs[e->sr_num];
                    /* The pack's list is worked out with this position as origin and with both
                       turns added, so its copies come out directly in panel coordinates. */
                    n = expand(p->sr, p->num_sr, packs, num_pack, at, rot + e->rotation, out, n, max, depth + 1);
                }
            }
    }
    return n;
}

/* Step 5: as many copies of the board as fit on a 300 x 200 mm panel. */
static int step_panel(const mat_cont_struc *outline, const mat_cont_struc *uni)
{
    int np = 0;
    /* The placement works on vertices, so the outline's arcs are passed as chords. pl only points
       at this array, which therefore stays allocated until the end of the step. */
    point *pts = outline_points(outline, &np);
    poly pl = {pts, np};
    border bd;
    memset(&bd, 0, sizeof bd);
    bd.border.w = (int)(300 * MM);
    bd.border.h = (int)(200 * MM);
    place_constraints pc;
    memset(&pc, 0, sizeof pc);
    pc.poly_dist_x = pc.poly_dist_y = (int)(2.5 * MM);
    pc.border_dist = (int)(10 * MM);
    pc.angle = 0;
    pc.lay = 1;
    pc.stand = 1;
    pack *packs = NULL;
    sr *srs = NULL;
    int npack = 0, nsr = 0;
    double util = 0;
    const double t0 = now_seconds();
    int st = mat__place(&pl, &bd, &pc, &packs, &npack, &srs, &nsr, &util);
    const double secs = now_seconds() - t0;
    copy copies[512];
    point origin = {0, 0};
    /* The list is flattened only after a successful placement; otherwise the count is 0 and copies
       is never read. The start is the panel's origin without a turn. */
    const int ncopies = st == 0 ? expand(srs, nsr, packs, npack, origin, 0, copies, 0, 512, 0) : 0;
    /* The second record of the outline holds its limits, from which the size of the board is
       printed. util is a fraction and is shown as a percentage. */
    printf("step 5  panel 300 x 200 mm       status %d  %d copies of the %.2f x %.2f mm board, utilisation %.1f %%  "
           "%.2f s\n",
           st, ncopies, (outline[1].e.lim.limits.x_max - outline[1].e.lim.limits.x_min) / MM,
           (outline[1].e.lim.limits.y_max - outline[1].e.lim.limits.y_min) / MM, 100.0 * util, secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "5_panel.svg");
        svg s;
        limits box = {0, 0, bd.border.w, bd.border.h};
        int w = svg_open(&s, path, box, 1200, "the board placed on a 300 x 200 mm panel");
        if (w == 0) {
            point ll = {0, 0};
            svg_rect(&s, ll, bd.border.w, bd.border.h, "#2a3440", "#a0a0a0", 0.4);
            /* one board (outline and copper), used at every copy */
            fprintf(s.fp, "<defs><g id=\"board\">\n");
            /* The board is written once inside the definition and only referred to afterwards,
               which keeps the file small: the copper's path would otherwise be repeated for each
               copy. */
            svg_contour(&s, outline, "#2f7d4f", "#e0e0e0", 0.3);
            svg_contour(&s, uni, copper, "none", 0);
            fprintf(s.fp, "</g></defs>\n");
            /* Bounded by both the count and the array, since the count can exceed 512. turn goes
               clockwise, but inside the y-up group a positive SVG angle goes counter-clockwise, so
               one quarter turn is written as rotate(-90). */
            for (int i = 0; i < ncopies && i < 512; i++)
                fprintf(s.fp, "<use xlink:href=\"#board\" transform=\"translate(%.4f %.4f) rotate(%d)\"/>\n",
                        copies[i].o.x / MM, copies[i].o.y / MM, -90 * (copies[i].rot % 4));
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    /* Each pack owns its list, so the lists go before the array of packs. These blocks come from
       the library and go back to its manager, unlike pts, which came from grow. */
    for (int i = 0; i < npack; i++)
        if (packs[i].sr != NULL)
            tov__mem_free(packs[i].sr, 1, __FILE__, __LINE__);
    if (packs != NULL)
        tov__mem_free(packs, 1, __FILE__, __LINE__);
    if (srs != NULL)
        tov__mem_free(srs, 1, __FILE__, __LINE__);
    free(pts);
    return st;
}

/* Step 6: families of repeated pad rows.  Every copper feature is filed (a
 * rectangular pad as a square-ended LINE along its long side); the first
 * row of each kind (pad size, count, direction at the 1.27 mm pitch) is a
 * reference group, and the search finds where its pads recur. */
typedef struct row_kind {
    /* What makes two rows the same kind: pad size, number of pads and direction. Only one row of
       each kind becomes a reference; the others are left for the search to find. */
    int w, h, count, along_x;
} row_kind;

static int step_families(const board *b)
{
    /* One group number per feature: k + 1 for the pads of reference row k, INT_MAX for everything
       that is in no reference row. */
    int *attr = grow(NULL, (size_t)b->n, sizeof(int));
    for (int i = 0; i < b->n; i++)
        attr[i] = INT_MAX;
    row_kind kinds[256];
    int nkinds = 0;
    /* rows: runs of rectangular pads, in record order, one pitch apart */
    int start = -1, prev = -1, count = 0, along_x = 0;
    /* Runs one step past the last feature with f null. That step cannot extend a row, so it files
       a row still open at the end of the layer. */
    for (int i = 0; i <= b->n; i++) {
        const feature *f = i < b->n ? &b->f[i] : NULL;
        /* prev is left alone here, so the next rectangular pad is compared with the last pad and
           not with the track or via between them. */
        if (f != NULL && f->kind != F_RECT)
            continue; /* fan-out tracks and vias sit between a row's pads */
        int extends = 0;
        if (f != NULL && prev >= 0 && f->rot == 0 && b->f[prev].rot == 0 && f->w == b->f[prev].w &&
            f->h == b->f[prev].h) {
            const int dx = f->x - b->f[prev].x, dy = f->y - b->f[prev].y;
            const int ax = dx == PITCH && dy == 0, ay = dy == PITCH && dx == 0;
            /* The second pad of a row may lie one pitch away in x or in y and fixes the direction;
               from the third on, the direction has to stay the same. Pads at x = 0, 508000 and
               1016000 with equal y form one row of three, and a pad above the last would start a
               new one. */
            extends = (ax || ay) && (count == 1 || ax == along_x);
            if (extends && count == 1)
                along_x = ax;
        }
        if (extends) {
            count++;
        } else {
            /* Rows of fewer than 4 pads are dropped. The row that just ended runs from start to
               prev; the current pad is not part of it. */
            if (start >= 0 && count >= 4) {
                const feature *s0 = &b->f[start];
                int k = 0;
                /* Looks for a known row of the same kind. Only if none is found, and the table of
                   256 has room, does this row become a reference. */
                while (k < nkinds && !(kinds[k].w == s0->w && kinds[k].h == s0->h && kinds[k].count == count &&
                                       kinds[k].along_x == along_x))
                    k++;
                if (k == nkinds && nkinds < 256) {
                    kinds[nkinds].w = s0->w;
                    kinds[nkinds].h = s0->h;
                    kinds[nkinds].count = count;
                    kinds[nkinds].along_x = along_x;
                    nkinds++;
                    /* Between start and prev there may be tracks and vias, which keep INT_MAX;
                       only the pads get the group number. */
                    for (int j = start; j <= prev; j++)
                        if (b->f[j].kind == F_RECT)
                            attr[j] = k + 1;
                }
            }
            /* The pad that did not extend the row begins the next one, so no pad is lost between
               two rows. */
            start = i;
            count = 1;
        }
        prev = i;
    }

    const double t0 = now_seconds();
    /* The handle starts at -1 so that the clean-up can tell whether there is one to free. */
    int sortd = -1, st = mat__sort_init(&sortd);
    /* keys: feature index * 64 + segment */
    for (int i = 0; st == 0 && i < b->n; i++) {
        const feature *f = &b->f[i];
        sort_shape ss;
        memset(&ss, 0, sizeof ss);
        /* Each feature has 64 keys of its own, so a key returned by the search gives the feature
           as key / 64. Segment 5 of feature 3 has key 197, and 197 / 64 is 3. */
        ss.key = i * 64;
        ss.attr = attr[i];
        switch (f->kind) {
        case F_ROUND:
            ss.shape.type = MAT_SHAPE_CIRCLE;
            ss.shape.s.circle.pc.x = f->x;
            ss.shape.s.circle.pc.y = f->y;
            ss.shape.s.circle.r = f->d / 2;
            st = mat__sort_shape(sortd, 0, &ss);
            break;
        case F_RECT: {
            /* half is half the short side and len the distance from the centre to each end. A
               square cap adds half beyond the end, so a 4 x 2 pad becomes a line from -1 to 1 that
               covers -2 to 2. A square pad gives a line of length 0. */
            const int half = (f->w < f->h ? f->w : f->h) / 2, len = (f->w < f->h ? f->h : f->w) / 2 - half;
            const int ax = f->w >= f->h;
            /* Turned pads are not filed; this form lies along x or y only. */
            if (f->rot != 0)
                break;
            ss.shape.type = MAT_SHAPE_LINE;
            ss.shape.s.line.seg.ps.x = f->x - (ax ? len : 0);
            ss.shape.s.line.seg.ps.y = f->y - (ax ? 0 : len);
            ss.shape.s.line.seg.pe.x = f->x + (ax ? len : 0);
            ss.shape.s.line.seg.pe.y = f->y + (ax ? 0 : len);
            ss.shape.s.line.w = MAT_W_MAKE(half, MAT_CAP_SQUARE);
            st = mat__sort_shape(sortd, 0, &ss);
            break;
        }
        case F_TRACK:
            /* The limit keeps the segment number below 64, so a long track cannot run into the
               keys of the next feature. Segments beyond that are not filed. */
            for (int k = 0; st == 0 && k + 1 < f->npts && k < 63; k++) {
                ss.key = i * 64 + k;
                ss.shape.type = MAT_SHAPE_LINE;
                ss.shape.s.line.seg.ps = f->pts[k];
                ss.shape.s.line.seg.pe = f->pts[k + 1];
                ss.shape.s.line.w = MAT_W_MAKE(f->w / 2, MAT_CAP_ROUND);
                st = mat__sort_shape(sortd, 0, &ss);
            }
            break;
        case F_ARC:
            ss.shape.type = MAT_SHAPE_ARC;
            arc_ends(f, &ss.shape.s.arc.ps, &ss.shape.s.arc.pe);
            ss.shape.s.arc.pc.x = f->x;
            ss.shape.s.arc.pc.y = f->y;
            ss.shape.s.arc.flags = f->sweep < 0 ? MAT_CURVE_CW_BIT : 0;
            ss.shape.s.arc.w = MAT_W_MAKE(f->w / 2, MAT_CAP_ROUND);
            st = mat__sort_shape(sortd, 0, &ss);
            break;
        default:
            break;
        }
    }
    fam *fams = NULL;
    int nfam = 0;
    if (st == 0)
        st = mat__sort_process(sortd, 0, 10, 0, &fams, &nfam, 0);
    /* The families returned above are used after this point, so they are released separately by
       mat__sort_res_free at the end. */
    if (sortd >= 0)
        mat__sort_free(sortd);
    const double secs = now_seconds() - t0;
    char sizes[512] = "";
    int found = 0, occurrences = 0;
    for (int k = 0; st == 0 && k < nfam; k++) {
        /* A family without groups is a reference row that was found nowhere else. It is neither
           counted nor drawn. */
        if (fams[k].num_groups == 0)
            continue;
        found++;
        occurrences += fams[k].num_groups;
        size_t len = strlen(sizes);
        /* The reference itself is one place more than the groups found: a row of 8 pads that
           recurs 3 times is listed as 8x4. When fewer than 32 bytes are left the entry is dropped
           from the text, but it stays in the counts. */
        if (len < sizeof sizes - 32)
            snprintf(sizes + len, sizeof sizes - len, "%s%dx%d", found > 1 ? " " : "", fams[k].num_shapes,
                     fams[k].num_groups + 1);
    }
    printf("step 6  families of pad rows     status %d  %d reference rows, %d families recur (%d more places); "
           "pads x places: %s  %.2f s\n",
           st, nkinds, found, occurrences, sizes, secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "6_families.svg");
        svg s;
        int w = svg_open(&s, path, b->box, 1200, "families of repeated pad rows");
        if (w == 0) {
            static const char *colours[] = {"#ff6060", "#60c0ff", "#ffd040", "#70e070", "#e080ff", "#ff9a40"};
            draw_features(&s, b, faint, 0.05);
            int c = 0;
            for (int k = 0; k < nfam; k++) {
                if (fams[k].num_groups == 0)
                    continue;
                const char *colour = colours[c++ % 6];
                /* Outlines the reference row. This relies on family k belonging to group number k
                   + 1, the numbering set up in attr. */
                for (int i = 0; i < b->n; i++)
                    if (attr[i] == k + 1) {
                        point corners[4];
                        rect_corners(&b->f[i], corners);
                        svg_polyline(&s, corners, 4, 1, colour, 0.12);
                    }
                for (int g = 0; g < fams[k].num_groups; g++)
                    for (int j = 0; j < fams[k].groups[g].num_keys; j++) {
                        /* Back from the key to the feature. The index is checked against the
                           layer, and only rectangles are drawn, before b->f is read. */
                        const int fi = fams[k].groups[g].keys[j] / 64;
                        if (fi < 0 || fi >= b->n || b->f[fi].kind != F_RECT)
                            continue;
                        point corners[4];
                        rect_corners(&b->f[fi], corners);
                        /* The recurring pads are filled, to tell them from the outlined reference.
                           svg_polyline writes no fill, so the polygon is written here directly. */
                        fprintf(s.fp, "<polygon fill=\"%s\" points=\"", colour);
                        for (int q = 0; q < 4; q++)
                            fprintf(s.fp, "%s%.4f,%.4f", q ? " " : "", corners[q].x / MM, corners[q].y / MM);
                        fprintf(s.fp, "\"/>\n");
                    }
            }
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    mat__sort_res_free(&fams, &nfam);
    free(attr);
    return st;
}

/* Step 7: a Code 39 barcode of the board's name. */
static int step_barcode(void)
{
    barc bc;
    memset(&bc, 0, sizeof bc);
    bc.code_id = 1;
    bc.height = (int)(8 * MM);
    bc.width_mode = 3;
    bc.width_value = 101600; /* a narrow module of 0.254 mm */
    bc.ratio = 3;
    bc.check = 1;
    int nbars = 0;
    shape *bars = NULL, bb;
    char human[100] = "";
    const double t0 = now_seconds();
    int st = mat__bar_create(BOARD_NAME, &bc, &nbars, &bars, human, &bb);
    const double secs = now_seconds() - t0;
    /* bb is set only by a successful call, so its size is printed as 0 otherwise. */
    printf("step 7  Code 39 barcode          status %d  \"%s\" as %d bars, %.2f x %.2f mm  %.2f s\n", st, human, nbars,
           st == 0 ? bb.s.rect.w / MM : 0.0, st == 0 ? bb.s.rect.h / MM : 0.0, secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "7_barcode.svg");
        svg s;
        /* The view reaches 3 mm below the bars to make room for the text line, whose baseline is
           at -2.5 mm. */
        limits box = {0, (int)(-3 * MM), bb.s.rect.w, bb.s.rect.h};
        int w = svg_open(&s, path, box, 900, "a Code 39 barcode of the board's name");
        if (w == 0) {
            /* A white ground comes first: the picture's background is dark and would hide black
               bars. */
            svg_rect(&s, bb.s.rect.pll, bb.s.rect.w, bb.s.rect.h, "#ffffff", "none", 0);
            for (int i = 0; i < nbars; i++)
                svg_rect(&s, bars[i].s.rect.pll, bars[i].s.rect.w, bars[i].s.rect.h, "#000000", "none", 0);
            point at = {(int)(4 * MM), (int)(-2.5 * MM)};
            svg_text(&s, at, 2.0, human);
            w = svg_close(&s);
        }
        wrote(path, w);
        tov__mem_free(bars, 1, __FILE__, __LINE__);
    }
    return st;
}

/* ---- step 8: closing loose outline chains ---- */

/* One chain of the outline's edges whose first edge starts `gap` units past
 * the last point, as loose outline edges reach a CAM host.  The arrays come
 * from the library's memory manager, which frees them with the set. */
static int outline_chain(const mat_cont_struc *outline, int gap, pline *pl)
{
    int n = 0;
    mat__poly_get_nedges(outline, &n);
    memset(pl, 0, sizeof *pl);
    pl->link1 = pl->link2 = -1;
    /* One record and one id more than the n edges. The spare id is set to -1, and the larger size
       is noted in n_alloc and id_alloc below. */
    mat_cont_struc *edge = (mat_cont_struc *)tov__mem_malloc((n + 1) * (int)sizeof(mat_cont_struc), 1, __FILE__, __LINE__);
    int *ids = (int *)tov__mem_malloc((n + 1) * (int)sizeof(int), 1, __FILE__, __LINE__);
    if (edge == NULL || ids == NULL) {
        if (edge != NULL)
            tov__mem_free(edge, 1, __FILE__, __LINE__);
        if (ids != NULL)
            tov__mem_free(ids, 1, __FILE__, __LINE__);
        return 1;
    }
    /* The edges follow the two leading records of the outline. They are copied, so the gap made
       below does not reach the outline, which other steps still use. */
    memcpy(edge, outline + 2, (size_t)n * sizeof(mat_cont_struc));
    for (int i = 0; i <= n; i++)
        ids[i] = i < n ? i : -1;
    /* the first edge starts gap units along y from where the last ends */
    edge[0].e.seg.ps.y += gap;
    /* The chain takes ownership only here, after both allocations succeeded; on the failure path
       it holds no pointer to the arrays freed there. */
    pl->edge = edge;
    pl->ids = ids;
    pl->n_alloc = pl->id_alloc = n + 1;
    pl->num = pl->id_num = n;
    return 0;
}

static void draw_chain(svg *s, const pline *pl, double dx, const char *colour)
{
    for (int i = 0; i < pl->num; i++) {
        const mat_cont_struc *e = &pl->edge[i];
        point ps = e->e.seg.ps, pe = e->e.seg.pe;
        /* ps and pe are copies, so the shift moves the drawing and leaves the chain as it is. The
           arc's centre is shifted by the same amount below. */
        ps.x += (int)dx;
        pe.x += (int)dx;
        const int added = pl->ids[i] < 0; /* an added closing edge: red and wider */
        const char *c = added ? "#e74c3c" : colour;
        /* Widths in units: 1.5 mm for an added edge and 0.3 mm for the rest. */
        const int width = added ? 600000 : 120000;
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
            point pc = e->e.curve.pc;
            pc.x += (int)dx;
            svg_stroke_arc(s, ps, pe, pc, MAT_CURVE_GET_CW(e->e.curve.flags), width, c);
        } else {
            svg_stroke_seg(s, ps, pe, width, c);
        }
    }
}

static int step_chains(const mat_cont_struc *outline)
{
    plines set = {NULL, 0, 0};
    /* Taken from the library's manager, because mat__pline_free_set releases this array together
       with the chains. */
    set.pline = (pline *)tov__mem_malloc(2 * (int)sizeof(pline), 1, __FILE__, __LINE__);
    if (set.pline == NULL)
        return 1;
    set.n_alloc = 2;
    const int gaps[2] = {30, 2000000}; /* 30 units, and 5 mm */
    /* num rises only after a chain is complete, so the set never counts one whose arrays were not
       built. A failure leaves num below 2, which becomes the step's status. */
    while (set.num < 2 && outline_chain(outline, gaps[set.num], &set.pline[set.num]) == 0)
        set.num++;
    const double t0 = now_seconds();
    int st = set.num == 2 ? 0 : 1;
    int closed_near = 0, closed_far = 0;
    if (st == 0)
        st = mat__pline_close_set(&set, 0, 0); /* tolerance 0 stands for 40 units */
    if (st == 0) {
        /* Both flags are read between the two calls: the second call works on the same set and
           would hide what the tolerance alone had closed. */
        closed_near = set.pline[0].closed;
        closed_far = set.pline[1].closed;
        st = mat__pline_close_set_by_mode(&set, 1, 40); /* an added edge where the gap is wider */
    }
    const double secs = now_seconds() - t0;
    printf("step 8  closing outline chains   status %d  30-unit gap %s, 5 mm gap %s then %s by an added edge "
           "(%d edges)  %.2f s\n",
           st, closed_near ? "closed" : "left open", closed_far ? "closed" : "left open",
           st == 0 && set.pline[1].closed ? "closed" : "left open", st == 0 ? set.pline[1].num : 0, secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "8_closed_chains.svg");
        limits box = outline[1].e.lim.limits;
        /* The second chain is drawn 1.1 board widths to the right and the box is widened by the
           same amount. A board 100 mm wide puts it at 110 mm in a view of 210 mm. */
        const double shift = (box.x_max - box.x_min) * 1.1;
        box.x_max += (int)shift;
        svg s;
        int w = svg_open(&s, path, box, 900, "two loose outline chains closed: by moving an end, and by an edge");
        if (w == 0) {
            draw_chain(&s, &set.pline[0], 0, copper);
            draw_chain(&s, &set.pline[1], shift, copper);
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    mat__pline_free_set(&set);
    return st;
}

/* ---- step 9: chaining loose strokes ---- */

/* The outline's edges as loose strokes, the way a rout layer reaches a CAM
 * host: out of order, some drawn backwards, one drawn twice; chained back
 * into one closed outline. */
static int step_strokes(const mat_cont_struc *outline)
{
    int n = 0;
    if (mat__poly_get_nedges(outline, &n) != 0 || n < 2)
        return 1;
    shape *strokes = (shape *)tov__mem_malloc((n + 1) * (int)sizeof(shape), 1, __FILE__, __LINE__);
    if (strokes == NULL)
        return 1;
    memset(strokes, 0, (size_t)(n + 1) * sizeof(shape));
    /* With 8 edges the stride is 3 and the order 0, 3, 6, 1, 4, 7, 2, 5. With 9 it is 5, and with
       15, divisible by both, it is 1 and the order stays as it was. A stride sharing a factor with
       n would repeat some edges and leave others out. */
    const int stride = n % 3 != 0 ? 3 : n % 5 != 0 ? 5 : 1; /* a stride prime to n visits every edge */
    for (int i = 0; i < n; i++) {
        const mat_cont_struc *e = &outline[2 + (i * stride) % n];
        shape *s = &strokes[i];
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE) {
            s->type = MAT_SHAPE_CURVE;
            s->s.curve = e->e.curve;
        } else {
            s->type = MAT_SHAPE_SEG;
            s->s.seg = e->e.seg;
        }
        if (i % 3 == 1) { /* drawn backwards */
            /* The swap goes through seg for arcs too, which relies on seg and curve keeping their
               end points in the same place. */
            point t = s->s.seg.ps;
            s->s.seg.ps = s->s.seg.pe;
            s->s.seg.pe = t;
            /* An arc run from its end to its start needs the opposite direction, or it would
               become the other part of the circle. */
            if (s->type == MAT_SHAPE_CURVE)
                s->s.curve.flags ^= MAT_CURVE_CW_BIT;
        }
    }
    strokes[n] = strokes[0]; /* drawn twice, away from its neighbours in the list */

    plines set;
    ind_list dupl;
    memset(&set, 0, sizeof set);
    memset(&dupl, 0, sizeof dupl);
    const double t0 = now_seconds();
    /* Sorts the n + 1 strokes into chains and puts the numbers of doubled strokes in dupl. The
       closing call after it then works on the chains in set. */
    int st = mat__pline_edges2plines(strokes, NULL, n + 1, 40, &set, &dupl);
    if (st == 0)
        st = mat__pline_close_set(&set, 0, 0);
    const double secs = now_seconds() - t0;
    printf("step 9  chaining loose strokes   status %d  %d strokes -> %d chain(s), the first of %d edges, %s; "
           "%d stroke(s) set aside as doubles  %.2f s\n",
           st, n + 1, set.num, set.num > 0 ? set.pline[0].num : 0,
           set.num > 0 && set.pline[0].closed ? "closed" : "open", st == 0 ? dupl.num : 0, secs);
    step_status(st);
    if (st == 0 && set.num > 0) {
        char path[1024];
        picture_path(path, sizeof path, "9_chained_strokes.svg");
        svg s;
        int w = svg_open(&s, path, outline[1].e.lim.limits, 900, "loose outline strokes chained into one closed outline");
        if (w == 0) {
            for (int c = 0; c < set.num; c++)
                draw_chain(&s, &set.pline[c], 0, copper);
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    /* The list was zeroed before the call, so the magic number is there only if the library built
       it; only then is there something to destroy. */
    if (dupl.magic == TOV_SORT_IND_LIST_MAGIC)
        tov__sort_ind_list_destruct(&dupl);
    mat__pline_free_set(&set);
    tov__mem_free(strokes, 1, __FILE__, __LINE__);
    return st;
}

/* ---- step 10: rout path to profile, swept area ---- */

/* The board outline milled by a 2 mm cutter that leaves one 3 mm bridge:
 * the profile the rout path cuts; and the area a 1 mm square tool sweeps
 * along a 20 mm slot. */
static int step_rout(const mat_cont_struc *outline)
{
    int n = 0;
    /* The strokes lie in a fixed array of 512, so a larger outline is refused before anything is
       written. */
    if (mat__poly_get_nedges(outline, &n) != 0 || n < 2 || n > 512)
        return 1;
    shape strokes[512];
    for (int i = 0; i < n; i++) {
        shape edge;
        /* Each outline edge becomes a plain shape and then a stroke 2 mm wide, the path of the
           cutter. A straight edge gives a LINE and an arc an ARC, the two kinds drawn below. */
        mat__cont_edge2shape(outline + 2 + i, &edge);
        mat__util_thick_edge(&edge, &strokes[i], (int)(2 * MM), 0);
    }
    /* the first stroke starts 3 mm further on: a bridge */
    strokes[0].s.line.seg.ps.y += (int)(3 * MM);
    double board_area = 0, prof_area = 0, swept_area = 0;
    mat__poly_calc_area(outline, &board_area);
    mat_cont_struc *prof = NULL, *tool = NULL, *swept = NULL;
    const double t0 = now_seconds();
    /* Each later stage runs only if the one before succeeded, and prof, tool and swept start at
       null, so the areas and the clean-up below deal with whatever was reached. */
    int st = mat__util_rout2prf(strokes, n, (int)(5 * MM), &prof);
    if (st == 0)
        mat__cont_calc_area(prof, &prof_area);
    /* The slot is a segment from the origin to 20 mm along x; the other coordinates stay at the
       zero set here. */
    shape slot, square;
    memset(&slot, 0, sizeof slot);
    slot.type = MAT_SHAPE_SEG;
    slot.s.seg.pe.x = (int)(20 * MM);
    memset(&square, 0, sizeof square);
    square.type = MAT_SHAPE_SQUARE;
    /* r is half the side, so 0.5 mm gives a 1 mm square. Driven along 20 mm it covers half a side
       more at each end, 21 x 1 mm, which is the exact area named in the line below. */
    square.s.square.r = (int)(0.5 * MM);
    if (st == 0)
        st = mat__cont_shape(&square, &tool);
    if (st == 0)
        st = mat__util_drive(tool, &slot, &swept);
    if (st == 0)
        mat__cont_calc_area(swept, &swept_area);
    const double secs = now_seconds() - t0;
    printf("step 10 rout path to profile     status %d  2 mm cutter, 3 mm bridge: profile %.3f mm2 (board %.3f mm2); "
           "1 mm tool along 20 mm sweeps %.3f mm2 (exact 21)  %.2f s\n",
           st, fabs(prof_area) / (MM * MM), fabs(board_area) / (MM * MM), fabs(swept_area) / (MM * MM), secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "10_rout_profile.svg");
        svg s;
        limits box = outline[1].e.lim.limits;
        /* The strokes reach past the outline by half the cutter's width, so the view is widened by
           3 mm on each side. */
        const int m = (int)(3 * MM);
        box.x_min -= m, box.y_min -= m, box.x_max += m, box.y_max += m;
        int w = svg_open(&s, path, box, 900, "the profile a 2 mm cutter cuts along the outline, with a bridge");
        if (w == 0) {
            svg_contour(&s, prof, "#2e4a62", copper, 0.1);
            for (int i = 0; i < n; i++) {
                const shape *t = &strokes[i];
                if (t->type == MAT_SHAPE_LINE)
                    svg_stroke_seg(&s, t->s.line.seg.ps, t->s.line.seg.pe, (int)(2 * MM), "rgba(200,200,200,0.35)");
                else if (t->type == MAT_SHAPE_ARC)
                    svg_stroke_arc(&s, t->s.arc.ps, t->s.arc.pe, t->s.arc.pc, MAT_CURVE_GET_CW(t->s.arc.flags),
                                   (int)(2 * MM), "rgba(200,200,200,0.35)");
            }
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    mat__cont_free(prof);
    mat__cont_free(swept);
    mat__cont_free(tool);
    return st;
}

/* ---- step 11: decomposition into simple pieces ---- */

/* The layer's union cut into y-monotone pieces of
 * at most 8 edges without holes, as a plotter's polygon fill takes them. */
static int step_decompose(const mat_cont_struc *cont)
{
    /* Zeroed before the call, so that num is 0 and the list can be released at the end after a
       failure as well. */
    poly_list list;
    memset(&list, 0, sizeof list);
    const double t0 = now_seconds();
    const int st = mat__decompose_convex(cont, 8, 3, &list);
    const double secs = now_seconds() - t0;
    double area = 0, pieces_area = 0;
    mat__cont_calc_area(cont, &area);
    int most = 0;
    /* Sums the pieces without their sign. Pieces that neither overlap nor leave gaps add up to the
       area of the union, which is why the printed line shows both. */
    for (int i = 0; st == 0 && i < list.num; i++) {
        double a = 0;
        mat__poly_calc_area(list.polys[i], &a);
        pieces_area += fabs(a);
        /* The first record of a piece is its POLY record, which holds the number of edges; the
           largest is printed beside the limit of 8 asked for. */
        if (list.polys[i][0].e.poly.nedge > most)
            most = list.polys[i][0].e.poly.nedge;
    }
    printf("step 11 decomposition of the union status %d  %d pieces of at most %d edges, %.4f mm2 (union %.4f mm2)  %.2f s\n",
           st, list.num, most, pieces_area / (MM * MM), fabs(area) / (MM * MM), secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "11_union_pieces.svg");
        svg s;
        limits box;
        mat__cont_get_cont_limits(cont, &box);
        int w = svg_open(&s, path, box, 900, "the union cut into simple pieces without holes");
        if (w == 0) {
            for (int i = 0; i < list.num; i++) {
                char fill[32];
                /* Steps of 47 degrees give consecutive pieces clearly different hues. 47 and 360
                   have no common factor, so a hue repeats only after 360 pieces. */
                snprintf(fill, sizeof fill, "hsl(%d,55%%,55%%)", (i * 47) % 360);
                svg_contour(&s, list.polys[i], fill, "#101418", 0.02);
            }
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    mat__poly_list_free(&list, 1);
    return st;
}

/* ---- step 12: clipping the layer to a window ---- */

/* One clipped shape as the SVG shows it: strokes at their width, pads and
 * area parts filled. */
static void draw_shape(svg *s, const shape *sh, const char *colour)
{
    /* Kinds not listed are not drawn. The stored stroke width is half the real one, so it is
       doubled for lines and arcs. */
    switch (sh->type) {
    case MAT_SHAPE_LINE:
        svg_stroke_seg(s, sh->s.line.seg.ps, sh->s.line.seg.pe, 2 * MAT_W_GET_R(sh->s.line.w), colour);
        break;
    case MAT_SHAPE_ARC:
        svg_stroke_arc(s, sh->s.arc.ps, sh->s.arc.pe, sh->s.arc.pc, MAT_CURVE_GET_CW(sh->s.arc.flags),
                       2 * MAT_W_GET_R(sh->s.arc.w), colour);
        break;
    case MAT_SHAPE_CIRCLE:
        svg_circle(s, sh->s.circle.pc, sh->s.circle.r, colour, "none", 0);
        break;
    case MAT_SHAPE_RECT:
        svg_rect(s, sh->s.rect.pll, sh->s.rect.w, sh->s.rect.h, colour, "none", 0);
        break;
    case MAT_SHAPE_CONT:
        svg_contour(s, sh->s.cont, colour, "none", 0);
        break;
    default:
        break;
    }
}

/* The layer's pads and tracks clipped to a 30 x 30 mm window in the board's
 * middle: strokes crossing the window's edge are cut there, pads are kept
 * or dropped by their centre. */
static int step_clip(const board *b)
{
    cont_op *ops = NULL;
    const int n = copper_operands(b, &ops);
    /* A plain copy of each operand's shape. Contour pointers are shared with ops, so this array is
       freed without touching them and free_operands releases the polygons once. The operands must
       outlive the last drawing. */
    shape *shapes = grow(NULL, (size_t)(n > 0 ? n : 1), sizeof(shape));
    for (int i = 0; i < n; i++)
        shapes[i] = ops[i].shape;
    /* The window is 15 mm to each side of the middle of the outline's box, 30 mm in all. */
    const int mx = (b->box.x_min + b->box.x_max) / 2, my = (b->box.y_min + b->box.y_max) / 2;
    const int half = (int)(15 * MM);
    shape window;
    memset(&window, 0, sizeof window);
    window.type = MAT_SHAPE_RECT;
    window.s.rect.pll.x = mx - half;
    window.s.rect.pll.y = my - half;
    window.s.rect.w = window.s.rect.h = 2 * half;
    clip_result *res = NULL;
    int nres = 0;
    const double t0 = now_seconds();
    const int st = mat__clip(shapes, n, &window, 0, 1, &res, &nres);
    const double secs = now_seconds() - t0;
    /* every pad comes back with its relation; strokes only as their inside
     * pieces */
    int pieces = 0, pads_in = 0, pads_out = 0;
    for (int i = 0; st == 0 && i < nres; i++) {
        /* Lines and arcs in the result are pieces of strokes; anything else is a pad, which is
           counted as inside only if its relation is 1. */
        const int t = res[i].shape.type;
        if (t == MAT_SHAPE_LINE || t == MAT_SHAPE_ARC)
            pieces++;
        else if (res[i].relation == 1)
            pads_in++;
        else
            pads_out++;
    }
    printf("step 12 clipping to a window     status %d  %d shapes against a 30 x 30 mm window: %d stroke pieces and "
           "%d pads inside, %d pads outside  %.2f s\n",
           st, n, pieces, pads_in, pads_out, secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "12_clipped_window.svg");
        svg s;
        const int m = (int)(2 * MM);
        limits box = {window.s.rect.pll.x - m, window.s.rect.pll.y - m, window.s.rect.pll.x + 2 * half + m,
                      window.s.rect.pll.y + 2 * half + m};
        int w = svg_open(&s, path, box, 900, "the layer's shapes clipped to a window");
        if (w == 0) {
            /* The whole layer is drawn faintly first, from the shapes before clipping; the parts
               that were kept are then painted over it in copper. */
            for (int i = 0; i < n; i++)
                draw_shape(&s, &shapes[i], "rgba(120,130,140,0.35)");
            for (int i = 0; i < nres; i++)
                if (res[i].relation == 1)
                    draw_shape(&s, &res[i].shape, copper);
            svg_rect(&s, window.s.rect.pll, window.s.rect.w, window.s.rect.h, "none", "#e0e0e0", 0.1);
            w = svg_close(&s);
        }
        wrote(path, w);
        /* What the results own is released first, then the array itself. Both come from the
           library. */
        mat__clip_free(nres, res);
        tov__mem_free(res, 1, __FILE__, __LINE__);
    }
    free(shapes);
    free_operands(ops, n);
    return st;
}

/* ---- step 13: registration of the drill holes ---- */

static point *read_points(const char *path, int *n_p)
{
    /* Returns null and leaves *n_p alone when the file cannot be opened, so the caller starts the
       count at 0. The diameter is read to keep in step with the file and then dropped. */
    FILE *fp = fopen(path, "r");
    int n = 0, cap = 0, x, y, d;
    point *p = NULL;
    if (fp == NULL)
        return NULL;
    while (fscanf(fp, "%d %d %d", &x, &y, &d) == 3) {
        if (n == cap) {
            cap = cap ? 2 * cap : 1024;
            p = grow(p, (size_t)cap, sizeof(point));
        }
        p[n].x = x;
        p[n].y = y;
        n++;
    }
    fclose(fp);
    *n_p = n;
    return p;
}

/* The board's drill holes as a drilling machine would report them after
 * the board was loaded turned by a quarter and shifted, with every
 * twentieth hole missing: registration finds the transform that lays them
 * back onto the drill file. */
static int step_register(const char *data_dir)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/demo_board_drill.txt", data_dir);
    int n = 0;
    point *ref = read_points(path, &n);
    /* With fewer than 20 holes the rule below would drop none, and the test would not show a
       partial match. free accepts the null of an unreadable file. */
    if (ref == NULL || n < 20) {
        free(ref);
        return 1;
    }
    point *seen = grow(NULL, (size_t)n, sizeof(point));
    int m = 0;
    /* Copies the holes in order but leaves out numbers 19, 39 and so on: 45 holes become 43. m
       therefore runs behind i, and the same index no longer means the same hole in seen and ref. */
    for (int i = 0; i < n; i++) {
        if (i % 20 == 19)
            continue;
        /* a quarter turn about the origin, then 12.5 mm right and 3 mm up */
        seen[m].x = ref[i].y + (int)(12.5 * MM);
        /* A point (x, y) goes to (y, -x), a clockwise quarter turn, before the shift. The
           transform that is found has to undo both. */
        seen[m].y = -ref[i].x + (int)(3 * MM);
        m++;
    }
    plcm_reg_set ref_set, reg_set;
    memset(&ref_set, 0, sizeof ref_set);
    memset(&reg_set, 0, sizeof reg_set);
    /* The sets only point at the two arrays, which are freed at the end of this step after the
       last use. */
    ref_set.set.p = ref;
    ref_set.set.num_p = n;
    reg_set.set.p = seen;
    reg_set.set.num_p = m;
    trans tr;
    memset(&tr, 0, sizeof tr);
    char match = 0;
    const double t0 = now_seconds();
    const int st = mat__plcm_reg(&ref_set, &reg_set, 90, 400, &tr, &match);
    const double secs = now_seconds() - t0;
    int landed = 0;
    /* Checks the result independently of the match flag: each seen hole is carried through the
       transform and looked up in the drill file. A right transform lands all m of them. */
    for (int i = 0; st == 0 && match && i < m; i++) {
        point q = seen[i];
        mat__trans_local2world_p(&q, &tr);
        /* A hole counts once, at the first reference within 400 units, 0.001 mm, in both x and y.
           The transform works in place, so it is given the copy q. */
        for (int k = 0; k < n; k++)
            if (abs(q.x - ref[k].x) <= 400 && abs(q.y - ref[k].y) <= 400) {
                landed++;
                break;
            }
    }
    printf("step 13 registration of drills   status %d  %d of %d holes seen, %s: %d quarter turn(s)%s, offset "
           "(%.3f, %.3f) mm, %d land on the drill file  %.2f s\n",
           st, m, n, match ? "matched" : "no match", tr.angle, tr.mirror ? " mirrored" : "", tr.off_x / MM,
           tr.off_y / MM, landed, secs);
    /* A call that succeeds without a match still counts as a failed step. */
    step_status(st == 0 && match ? 0 : 1);
    if (st == 0 && match) {
        picture_path(path, sizeof path, "13_registration.svg");
        svg s;
        /* Starts inside out so that the first hole sets all four sides; 2 mm of room is added
           afterwards. */
        limits box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int i = 0; i < n; i++) {
            box.x_min = ref[i].x < box.x_min ? ref[i].x : box.x_min;
            box.y_min = ref[i].y < box.y_min ? ref[i].y : box.y_min;
            box.x_max = ref[i].x > box.x_max ? ref[i].x : box.x_max;
            box.y_max = ref[i].y > box.y_max ? ref[i].y : box.y_max;
        }
        const int pad = (int)(2 * MM);
        box.x_min -= pad, box.y_min -= pad, box.x_max += pad, box.y_max += pad;
        int w = svg_open(&s, path, box, 900, "drill holes seen by the machine laid back onto the drill file");
        if (w == 0) {
            /* Holes of the drill file are rings of 0.35 mm radius and the carried-over ones discs
               of 0.2 mm, so a match shows as a disc centred in its ring and a hole that was not
               seen as an empty ring. */
            for (int i = 0; i < n; i++)
                svg_circle(&s, ref[i], (int)(0.35 * MM), "none", faint, 0.08);
            for (int i = 0; i < m; i++) {
                point q = seen[i];
                mat__trans_local2world_p(&q, &tr);
                svg_circle(&s, q, (int)(0.2 * MM), copper, "none", 0);
            }
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    free(ref);
    free(seen);
    return st;
}

/* ---- step 14: slivers ---- */

/* Slivers and narrow notches of the united copper: gaps below 0.15 mm
 * confirmed by their region (red) and the candidates left for review
 * (orange). */
static int step_slivers(const mat_cont_struc *uni)
{
    mat_cont_struc *layer = NULL; /* the detection reorders its input in place */
    int st = mat__cont_dup(uni, &layer);
    if (st != 0)
        return st;
    /* Distances are in units and zero stands in all fields not set here. The main one is the
       search distance of 0.15 mm, below which a gap is looked at. */
    sliver_param p;
    memset(&p, 0, sizeof p);
    p.mode = 0;
    p.search_dist = (int)(0.15 * MM);
    p.min_perim_dist = (int)(0.25 * MM);
    p.size = (int)(0.5 * MM);
    p.dist2sliver_min = 1.0;
    sliver_list slivers, report;
    const double t0 = now_seconds();
    st = mat__sliver(&layer, 1, &p, &slivers, &report);
    const double secs = now_seconds() - t0;
    printf("step 14 slivers of the copper    status %d  %d sliver(s), %d candidate(s) to review  %.2f s\n", st,
           st == 0 ? slivers.num : 0, st == 0 ? report.num : 0, secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "14_slivers.svg");
        svg s;
        int w = svg_open(&s, path, uni[1].e.lim.limits, 900, "gaps narrower than 0.15 mm in the united copper");
        if (w == 0) {
            svg_contour(&s, uni, "none", faint, 0.05);
            /* The candidates are drawn first, so a confirmed sliver at the same place is painted
               over them in red. */
            for (int i = 0; i < report.num; i++)
                svg_stroke_seg(&s, report.arr[i].s.seg.ps, report.arr[i].s.seg.pe, (int)(0.3 * MM), "#e0a000");
            for (int i = 0; i < slivers.num; i++)
                svg_stroke_seg(&s, slivers.arr[i].s.seg.ps, slivers.arr[i].s.seg.pe, (int)(0.3 * MM), "#d02020");
            w = svg_close(&s);
        }
        wrote(path, w);
        /* Both lists carry two arrays each, arr and gap, from the library's manager. They are
           released only after a successful call, which is what fills the lists. */
        tov__mem_free(slivers.arr, 1, __FILE__, __LINE__);
        tov__mem_free(slivers.gap, 1, __FILE__, __LINE__);
        tov__mem_free(report.arr, 1, __FILE__, __LINE__);
        tov__mem_free(report.gap, 1, __FILE__, __LINE__);
    }
    mat__cont_free(layer);
    return st;
}

/* ---- step 15: concentric fill ---- */

/* Fills the largest pad with rings of round strokes: the smallest aperture
 * a fortieth of the pad, the largest eight times that. */
static int step_fill(const board *b)
{
    const feature *pad = NULL;
    double best = 0;
    for (int i = 0; i < b->n; i++) {
        const feature *f = &b->f[i];
        /* The area decides which pad is largest: pi d2 / 4 for round pads and w times h for
           rectangles. The casts come first, since the product of two sizes in units would not fit
           an int. Oblong pads are stored as tracks and count as 0. */
        const double a = f->kind == F_ROUND ? M_PI * (double)f->d * f->d / 4
                         : f->kind == F_RECT ? (double)f->w * f->h
                                             : 0;
        /* Strictly greater, so the first of several equal pads is kept and a feature with area 0
           is never chosen. */
        if (a > best) {
            best = a;
            pad = f;
        }
    }
    if (pad == NULL) {
        printf("step 15 concentric fill: the layer has no pad\n");
        step_status(1);
        return 1;
    }
    mat_cont_struc *cont = NULL;
    int side = 0;
    /* Both branches leave the pad's contour in cont and its narrow dimension in side, the diameter
       or the shorter side, from which the apertures are derived. */
    if (pad->kind == F_ROUND) {
        shape c;
        memset(&c, 0, sizeof c);
        c.type = MAT_SHAPE_CIRCLE;
        c.s.circle.pc.x = pad->x;
        c.s.circle.pc.y = pad->y;
        c.s.circle.r = pad->d / 2;
        if (mat__cont_shape(&c, &cont) != 0)
            cont = NULL;
        side = pad->d;
    } else {
        point corners[4];
        rect_corners(pad, corners);
        cont = polygon_of(corners, 4);
        side = pad->w < pad->h ? pad->w : pad->h;
    }
    fill_lines fl;
    int st = mat__fill_construct(&fl, 0);
    if (st != 0 || cont == NULL) {
        printf("step 15 concentric fill: no pad contour (status %d)\n", st);
        mat__cont_free(cont);
        step_status(st != 0 ? st : 1);
        return st != 0 ? st : 1;
    }
    fill_setup fs;
    memset(&fs, 0, sizeof fs);
    /* A pad 2 mm across has side = 800000, which gives a smallest aperture of 20000 units (0.05
       mm) and a largest of 160000 (0.4 mm). The floor of 100 units keeps a tiny pad from asking
       for an aperture of 0. */
    fs.min_round = side / 40 > 100 ? side / 40 : 100;
    fs.max_round = 8 * fs.min_round;
    const double t0 = now_seconds();
    st = mat__util_fill(cont, &fl, &fs);
    const double secs = now_seconds() - t0;
    printf("step 15 concentric fill of the largest pad (%.2f mm) status %d  %d line and %d arc strokes, "
           "apertures %.3f .. %.3f mm  %.4f s\n",
           side / MM, st, fl.num, fl.num_arcs, fs.min_round / MM, fs.max_round / MM, secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "15_pad_fill.svg");
        svg s;
        limits box;
        mat__cont_get_cont_limits(cont, &box);
        int w = svg_open(&s, path, box, 900, "the largest pad filled with concentric rings of round strokes");
        if (w == 0) {
            svg_contour(&s, cont, "none", "#e0e0e0", 0.02);
            /* Two shades alternate, every four lines and every other arc, so that neighbouring
               rings can be told apart. */
            for (int i = 0; i < fl.num; i++)
                svg_stroke_seg(&s, fl.lines[i].seg.ps, fl.lines[i].seg.pe, 2 * MAT_W_GET_R(fl.lines[i].w),
                               i % 8 < 4 ? copper : "#b06a2c");
            for (int i = 0; i < fl.num_arcs; i++)
                svg_stroke_arc(&s, fl.arcs[i].ps, fl.arcs[i].pe, fl.arcs[i].pc, MAT_CURVE_GET_CW(fl.arcs[i].flags),
                               2 * MAT_W_GET_R(fl.arcs[i].w), i % 2 ? copper : "#b06a2c");
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    mat__fill_destruct(&fl);
    mat__cont_free(cont);
    return st;
}

/* ---- step 16: chains to contours ---- */

/* Chain c of `pieces` cut from the closed ring of n edges, its first point
 * moved `gap` units along y away from where the chain before it ends. */
static int ring_piece(const mat_cont_struc *ring, int n, int pieces, int c, int gap, pline *pl)
{
    /* Whole-number bounds that meet exactly: 8 edges in 3 pieces give 0-2, 2-5 and 5-8. No edge is
       left out or taken twice, and the lengths differ by one at most. */
    const int from = c * n / pieces, to = (c + 1) * n / pieces;
    memset(pl, 0, sizeof *pl);
    pl->link1 = pl->link2 = -1;
    pl->edge = (mat_cont_struc *)tov__mem_malloc((to - from) * (int)sizeof(mat_cont_struc), 1, __FILE__, __LINE__);
    pl->ids = (int *)tov__mem_malloc((to - from) * (int)sizeof(int), 1, __FILE__, __LINE__);
    if (pl->edge == NULL || pl->ids == NULL)
        return 1;
    for (int i = from; i < to; i++) {
        /* Records are copied, so the gap made below leaves the ring as it was. The id is the
           edge's place in the ring. */
        pl->edge[i - from] = ring[i];
        pl->ids[i - from] = i;
    }
    /* Only the start of the piece moves; the end of the piece before it stays, and that makes the
       gap. */
    pl->edge[0].e.seg.ps.y += gap;
    pl->n_alloc = pl->id_alloc = pl->num = pl->id_num = to - from;
    return 0;
}

/* The board outline and a cut-out in its middle drawn as loose chains, the
 * way a drawing reaches a host: the outline in three chains and the cut-out
 * in two, each stopping 30 units short of the next.  The chains are
 * joined, turned into polygons and nested into one contour with a hole;
 * the same edges as loose shapes give that contour through the outline of
 * loose shapes. */
static int step_contours(const mat_cont_struc *outline)
{
    int n = 0;
    /* With at least 3 edges, each of the three outline chains gets one or more; an empty chain
       would have no first edge to shift. */
    if (mat__poly_get_nedges(outline, &n) != 0 || n < 3)
        return 1;
    const limits box = outline[1].e.lim.limits;
    /* The sum is formed in long long, because two coordinates near the limit of int would overflow
       before the halving. */
    const int cx = (int)(((long long)box.x_min + box.x_max) / 2), cy = (int)(((long long)box.y_min + box.y_max) / 2);
    /* A sixth of the board's size on each side of the middle, so the cut-out is a third of the
       board wide and high: 30 mm on a board of 90 mm. */
    const int hw = (box.x_max - box.x_min) / 6, hh = (box.y_max - box.y_min) / 6;
    const point cut[4] = {{cx - hw, cy - hh}, {cx - hw, cy + hh}, {cx + hw, cy + hh}, {cx + hw, cy - hh}};
    mat_cont_struc hole[4];
    memset(hole, 0, sizeof hole);
    /* Each edge ends where the next begins, and the modulo leads the fourth back to the first, so
       the ring is closed before it is cut into chains. */
    for (int i = 0; i < 4; i++) {
        MAT_REC_SET_TYPE(&hole[i], MAT_CONT_TYPE_SEG);
        hole[i].e.seg.ps = cut[i];
        hole[i].e.seg.pe = cut[(i + 1) % 4];
    }
    plines set = {NULL, 0, 0};
    set.pline = (pline *)tov__mem_calloc(6, (int)sizeof(pline), 1, __FILE__, __LINE__);
    if (set.pline == NULL)
        return 1;
    set.n_alloc = 6;
    int st = 0;
    /* num also rises for a piece that failed, since the step expression runs before the condition
       is tested. A half-built chain is thus inside the set and released with it. */
    for (int c = 0; c < 3 && st == 0; c++, set.num++)
        st = ring_piece(outline + 2, n, 3, c, 30, &set.pline[set.num]);
    for (int c = 0; c < 2 && st == 0; c++, set.num++)
        st = ring_piece(hole, 4, 2, c, 30, &set.pline[set.num]);
    const int chains = set.num;

    const double t0 = now_seconds();
    mat_cont_struc **polys = NULL, **conts = NULL;
    int *ids = NULL, n_polys = 0, n_conts = 0, holes = 0;
    /* Chains are joined to closed ones, these become polygons, and the polygons are nested into
       contours. Each call takes what the one before produced, so the order is fixed and a failure
       skips the rest. */
    if (st == 0)
        st = mat__pline_join_set(&set, 0, 100, 0, 0);
    if (st == 0)
        st = mat__pline_plines2polys(&set, 0, 0, &polys, &ids, &n_polys);
    if (st == 0)
        st = mat__pline_sort_polys(polys, n_polys, 0, &conts, &n_conts, NULL);
    if (st == 0 && n_conts > 0)
        st = mat__cont_holes_isls(conts[0], &holes, NULL, NULL);

    /* the same edges as loose shapes, the cut-out first */
    shape *loose = (shape *)tov__mem_calloc(n + 5, (int)sizeof(shape), 1, __FILE__, __LINE__);
    shape out;
    memset(&out, 0, sizeof out);
    /* Stays -1 when the loose shapes gave no contour, which sets that case apart in the printed
       line from a contour with 0 holes. */
    int out_holes = -1;
    if (st == 0 && loose == NULL)
        st = 1;
    if (st == 0) {
        /* The cut-out takes places 0 to 3 and the outline follows from 4. The outer edge thus
           comes second, and the nesting cannot rest on the order of the input. */
        for (int i = 0; i < 4; i++) {
            loose[i].type = MAT_SHAPE_SEG;
            loose[i].s.seg = hole[i].e.seg;
        }
        for (int i = 0; i < n; i++) {
            const mat_cont_struc *e = &outline[2 + i];
            loose[4 + i].type = MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE ? MAT_SHAPE_CURVE : MAT_SHAPE_SEG;
            if (loose[4 + i].type == MAT_SHAPE_CURVE)
                loose[4 + i].s.curve = e->e.curve;
            else
                loose[4 + i].s.seg = e->e.seg;
        }
        st = mat__util_shapes_to_outline(loose, n + 4, 100, 0, 1, 0, &out);
        if (st == 0 && out.type == MAT_SHAPE_CONT)
            st = mat__cont_holes_isls(out.s.cont, &out_holes, NULL, NULL);
    }
    const double secs = now_seconds() - t0;
    printf("step 16 chains to contours       status %d  %d chains -> %d polygon(s) -> %d contour(s) with %d hole(s); "
           "loose shapes -> %s with %d hole(s)  %.2f s\n",
           st, chains, n_polys, n_conts, holes, out.type == MAT_SHAPE_CONT ? "a contour" : "no contour", out_holes,
           secs);
    step_status(st);
    if (st == 0 && n_conts > 0) {
        char path[1024];
        picture_path(path, sizeof path, "16_chains_to_contour.svg");
        svg s;
        int w = svg_open(&s, path, box, 900, "loose outline and cut-out chains joined and nested into a contour with a hole");
        if (w == 0) {
            svg_contour(&s, conts[0], copper, "#202020", 0.1);
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    /* out was zeroed at the start, so its type says contour only if the call made one, and then
       the block belongs to this step. */
    if (out.type == MAT_SHAPE_CONT)
        mat__cont_free(out.s.cont);
    if (loose != NULL)
        tov__mem_free(loose, 1, __FILE__, __LINE__);
    /* The contours and polygons are freed one by one before the arrays that point to them. The
       counts start at 0, so after an early failure the loops do nothing. */
    for (int k = 0; k < n_conts; k++)
        mat__cont_free(conts[k]);
    for (int k = 0; k < n_polys; k++)
        mat__poly_free(polys[k]);
    if (conts != NULL)
        tov__mem_free(conts, 1, __FILE__, __LINE__);
    if (polys != NULL)
        tov__mem_free(polys, 1, __FILE__, __LINE__);
    if (ids != NULL)
        tov__mem_free(ids, 1, __FILE__, __LINE__);
    mat__pline_free_set(&set);
    return st;
}

/* ---- step 17: fill of the ground pour ---- */

/* Fills the whole pour (the plane less its clearances) with round and
 * square aperture strokes for a photoplotter, island by island, with the
 * inch template; the picture shows a 20 x 20 mm window of it. */
static int in_box(const point *p, const limits *b)
{
    /* The border counts as inside on all four sides. */
    return p->x >= b->x_min && p->x <= b->x_max && p->y >= b->y_min && p->y <= b->y_max;
}

static int step_pour_fill(const mat_cont_struc *pour)
{
    limits box;
    mat__cont_get_cont_limits(pour, &box);
    /* The middle of the pour's box, summed in long long to keep the addition from overflowing. The
       window reaches 10 mm from it on each side. */
    const int cx = (int)(((long long)box.x_min + box.x_max) / 2), cy = (int)(((long long)box.y_min + box.y_max) / 2);
    const int half = (int)(10 * MM);
    cont_op ops[2];
    memset(ops, 0, sizeof ops);
    ops[0].shape.type = MAT_SHAPE_CONT;
    /* The operand's field is not const, so the cast is needed; the pour still belongs to the
       caller and is filled whole further down. */
    ops[0].shape.s.cont = (mat_cont_struc *)pour;
    ops[0].op = MAT_COP_OP_UNION;
    ops[1].shape.type = MAT_SHAPE_RECT;
    ops[1].shape.s.rect.pll.x = cx - half;
    ops[1].shape.s.rect.pll.y = cy - half;
    ops[1].shape.s.rect.w = 2 * half;
    ops[1].shape.s.rect.h = 2 * half;
    ops[1].op = MAT_COP_OP_INTERSECT;
    mat_cont_struc *window = NULL;
    /* The window serves the picture alone. It is cut before the clock starts, so its time is not
       in the printed seconds. */
    int st = mat__cop_do(ops, 2, &window, NULL);
    fill_lines fl;
    if (st == 0)
        st = mat__fill_construct(&fl, 0);
    if (st != 0) {
        printf("step 17 fill of the pour: no window (status %d)\n", st);
        mat__cont_free(window);
        step_status(st);
        return st;
    }
    int polys = 0;
    mat__cont_count_poly(pour, &polys);
    const double t0 = now_seconds();
    /* Works on the whole pour, not on the window, so the stroke counts are those of the full board
       side. */
    st = mat__fill_contour(pour, &fl, NULL);
    const double secs = now_seconds() - t0;
    int squares = 0;
    /* Adds up the cap values, which counts the square strokes as long as round is 0 and square is
       1. The colour choice below rests on the same values. */
    for (int i = 0; i < fl.num; i++)
        squares += MAT_W_GET_CAP(fl.lines[i].w);
    printf("step 17 fill of the whole pour status %d  %d polygons: %d line strokes (%d square) and %d arc strokes  "
           "%.2f s\n",
           st, polys, fl.num, squares, fl.num_arcs, secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "17_pour_fill.svg");
        svg s;
        limits wb;
        mat__cont_get_cont_limits(window, &wb);
        int w = svg_open(&s, path, wb, 900, "a 20 x 20 mm window of the filled ground pour");
        if (w == 0) {
            svg_contour(&s, window, "#5a6470", "#5a6470", 0.01);
            /* A stroke is drawn if at least one of its ends lies in the window's box. This keeps
               the picture small while the fill itself may have far more strokes. */
            for (int i = 0; i < fl.num; i++)
                if (in_box(&fl.lines[i].seg.ps, &wb) || in_box(&fl.lines[i].seg.pe, &wb))
                    svg_stroke_seg(&s, fl.lines[i].seg.ps, fl.lines[i].seg.pe, 2 * MAT_W_GET_R(fl.lines[i].w),
                                   MAT_W_GET_CAP(fl.lines[i].w) ? "#b06a2c" : copper);
            for (int i = 0; i < fl.num_arcs; i++)
                if (in_box(&fl.arcs[i].ps, &wb) || in_box(&fl.arcs[i].pe, &wb))
                    svg_stroke_arc(&s, fl.arcs[i].ps, fl.arcs[i].pe, fl.arcs[i].pc,
                                   MAT_CURVE_GET_CW(fl.arcs[i].flags), 2 * MAT_W_GET_R(fl.arcs[i].w), copper);
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    mat__fill_destruct(&fl);
    mat__cont_free(window);
    return st;
}

/* ---- step 18: decomposition with grown pieces ---- */

/* The union cut along the holes' extreme vertices into pieces without
 * holes, each grown by 0.05 mm into its neighbours within the union, so
 * that a plotter imaging them one by one leaves no hairline between
 * neighbours. */
static int step_decompose_grown(const mat_cont_struc *cont)
{
    /* The value is 0.1 mm, and the printed growth is half of it, 0.05 mm. */
    const int a = (int)(MM / 10);
    poly_list list;
    memset(&list, 0, sizeof list);
    const double t0 = now_seconds();
    const int st = mat__decompose_controlled(cont, a, 0, 1, 800, &list);
    const double secs = now_seconds() - t0;
    double area = 0, pieces_area = 0;
    mat__cont_calc_area(cont, &area);
    /* Here the sum comes out larger than the union, because grown pieces overlap and the shared
       strips count more than once. */
    for (int i = 0; st == 0 && i < list.num; i++) {
        double pa = 0;
        mat__poly_calc_area(list.polys[i], &pa);
        pieces_area += fabs(pa);
    }
    printf("step 18 grown decomposition of the union status %d  %d pieces grown by %.2f mm, %.4f mm2 with overlaps "
           "(union %.4f mm2)  %.2f s\n",
           st, list.num, a / (2 * MM), pieces_area / (MM * MM), fabs(area) / (MM * MM), secs);
    step_status(st);
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "18_union_grown_pieces.svg");
        svg s;
        limits box;
        mat__cont_get_cont_limits(cont, &box);
        int w = svg_open(&s, path, box, 900, "the union cut into pieces grown into their neighbours");
        if (w == 0) {
            for (int i = 0; i < list.num; i++) {
                char fill[32];
                /* The same hues as in step 11 but partly transparent, so the overlaps show as
                   darker or mixed strips. */
                snprintf(fill, sizeof fill, "hsla(%d,55%%,55%%,0.6)", (i * 47) % 360);
                svg_contour(&s, list.polys[i], fill, "#101418", 0.02);
            }
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    mat__poly_list_free(&list, 1);
    return st;
}

/* ---- step 19: pattern fill of the pour ---- */

/* The ground pour covered with a pattern of 0.6 mm dots joined by 0.2 mm
 * strokes at 1.1 mm pitch, 0.25 mm clear of its outline and of the
 * clearance holes: whole copies where a copy fits, the shapes of the border
 * copies kept one by one and those crossing the border cut to it, and
 * 0.2 mm frame strips along the outline and around the holes. */
static int step_pattern(const mat_cont_struc *pour)
{
    const int r = (int)(0.3 * MM);
    shape shapes[2];
    memset(shapes, 0, sizeof shapes);
    /* One copy of the pattern starts at the origin: the dot has its centre at (r, r) and so fills
       0 to 0.6 mm in both directions. */
    shapes[0].type = MAT_SHAPE_CIRCLE;
    shapes[0].s.circle.pc.x = r;
    shapes[0].s.circle.pc.y = r;
    shapes[0].s.circle.r = r;
    shapes[1].type = MAT_SHAPE_LINE;
    /* The stroke runs from the dot's right edge at 0.6 mm to the pitch at 1.1 mm, where the dot of
       the next copy begins, so copies side by side are joined into rows. */
    shapes[1].s.line.seg.ps.x = 2 * r;
    shapes[1].s.line.seg.ps.y = r;
    shapes[1].s.line.seg.pe.x = (int)(1.1 * MM);
    shapes[1].s.line.seg.pe.y = r;
    shapes[1].s.line.w = MAT_W_MAKE((int)(0.1 * MM), MAT_CAP_ROUND);
    pat p = {shapes, 2, (int)(1.1 * MM), (int)(1.1 * MM)};
    pat_const pc;
    memset(&pc, 0, sizeof pc);
    /* The margin is 0.25 mm and 1000 units, that is 0.0025 mm, on top, the same along the outline
       and around the holes. */
    pc.cont_margin = pc.island_margin = 1000 + (int)(0.25 * MM);
    pc.cont_frame = pc.island_frame = (int)(0.2 * MM);
    pc.keep_partial = 1;
    pc.cut_border = 1;
    shape *fill = NULL, *border = NULL;
    int nf = 0, nb = 0;
    const double t0 = now_seconds();
    int st = mat__pat(pour, &p, &pc, &fill, &nf, &border, &nb, NULL);
    const double secs = now_seconds() - t0;
    int dots = 0, strokes = 0, pieces = 0;
    /* Each comparison adds 0 or 1. Whole dots and strokes keep their kind, while shapes cut at the
       border come back as contours. */
    for (int i = 0; st == 0 && i < nf; i++) {
        dots += fill[i].type == MAT_SHAPE_CIRCLE;
        strokes += fill[i].type == MAT_SHAPE_LINE;
        pieces += fill[i].type == MAT_SHAPE_CONT;
    }
    printf("step 19 pattern fill of the pour status %d  whole pour: %d dots, %d strokes and %d cut pieces, "
           "%d frame strip pieces  %.2f s\n",
           st, dots, strokes, pieces, nb, secs);
    /* A call that succeeds but places nothing counts as a failure with status 1; otherwise the
       library's own status is passed on. */
    step_status(st == 0 && nf > 0 ? 0 : (st != 0 ? st : 1));
    if (st == 0) {
        char path[1024];
        picture_path(path, sizeof path, "19_pattern_fill.svg");
        svg s;
        limits box;
        mat__cont_get_cont_limits(pour, &box);
        int w = svg_open(&s, path, box, 900, "the pour covered with a pattern, with frame strips");
        if (w == 0) {
            /* The pour lies at the back, then the frame strips, then the pattern, so the pattern
               stays visible where the two meet. */
            svg_contour(&s, pour, "rgba(120,130,140,0.25)", "#e0e0e0", 0.02);
            for (int i = 0; i < nb; i++)
                draw_shape(&s, &border[i], "#b06a2c");
            for (int i = 0; i < nf; i++)
                draw_shape(&s, &fill[i], copper);
            w = svg_close(&s);
        }
        wrote(path, w);
    }
    /* Only contour shapes own a block, and it must go before the array. Both counts are 0 if the
       call never filled them, so the loops also hold after a failure. */
    for (int i = 0; i < nf; i++)
        if (fill[i].type == MAT_SHAPE_CONT)
            mat__cont_free(fill[i].s.cont);
    for (int i = 0; i < nb; i++)
        if (border[i].type == MAT_SHAPE_CONT)
            mat__cont_free(border[i].s.cont);
    if (fill != NULL)
        tov__mem_free(fill, 1, __FILE__, __LINE__);
    if (border != NULL)
        tov__mem_free(border, 1, __FILE__, __LINE__);
    return st;
}

/* Reads the layer and the outline, without which nothing can run, then makes the union and the
   pour that later steps share. It owns both contours and the outline and frees them at the end.
   The exit code is 0 when all went well, 1 for a failure and 3 for a cancelled run. */
int main(int argc, char **argv)
{
    const char *data_dir = argc > 1 ? argv[1] : "data";
    if (argc > 2)
        out_dir = argv[2];
    /* The result is not looked at: a folder that already exists is the usual case, and one that
       cannot be made shows up when the first picture fails to open. */
    mkdir(out_dir, 0755);
    const char *cancel = getenv("CORELUMETH_DEMO_CANCEL");
    /* Only the exact text 1 switches the stop on; an unset variable or any other value leaves it
       off. It has to be known before the progress display is set up just below. */
    cancel_requested = cancel != NULL && strcmp(cancel, "1") == 0;
    /* progress frames: reported after a second, or at once when a stop is
     * to be asked for */
    tov__com_progress_init(host_progress, 0, cancel_requested ? 0 : 1, 1, 1, 1000);

    char path[1024];
    board b;
    snprintf(path, sizeof path, "%s/demo_board.txt", data_dir);
    if (read_layer(path, &b) != 0) {
        printf("cannot read the sample layer %s\n", path);
        return 1;
    }
    snprintf(path, sizeof path, "%s/demo_board_outline.txt", data_dir);
    mat_cont_struc *outline = read_outline(path);
    if (outline == NULL) {
        printf("cannot read the board outline %s\n", path);
        return 1;
    }
    /* The outline's second record holds its limits. They frame the pictures and place the clipping
       window, so this has to come before the steps. */
    b.box = outline[1].e.lim.limits;
    /* Indexed by the feature's kind, which the reader sets to one of the six enum values, so six
       places are enough. */
    int counts[6] = {0};
    for (int i = 0; i < b.n; i++)
        counts[b.f[i].kind]++;
    printf("sample board %s: %.2f x %.2f mm, %d features: %d round pads and vias, %d rectangular pads, %d tracks "
           "(oblong pads among them), %d arc tracks, a ground pour with %d clearance holes\n",
           data_dir, (b.box.x_max - b.box.x_min) / MM, (b.box.y_max - b.box.y_min) / MM, b.n, counts[F_ROUND],
           counts[F_RECT], counts[F_TRACK], counts[F_ARC], counts[F_HOLE]);
    fflush(stdout);

    const double t0 = now_seconds();
    mat_cont_struc *uni = NULL, *pour = NULL;
    int st = step_union(&b, &uni);
    fflush(stdout);
    int cancelled = 0;
    if (st == 0) {
        st = step_clearance(&b, uni, &pour);
        /* A stop asked for by the callback comes back as this status from the clearance step and
           is told apart from a real error, which does not end the run. */
        cancelled = st == MAT_CONT_ERR_STOP;
        if (cancelled)
            printf("cancelled: the clearance union ended with the engine's cancel status %d\n", st);
    }
    /* After a stop all further steps are skipped. After an ordinary failure they go on: each needs
       only the inputs tested in front of it, and the failure is already noted in all_ok. */
    if (!cancelled) {
        if (st == 0)
            step_validate(pour);
        fflush(stdout);
        step_drill(&b, data_dir);
        fflush(stdout);
        step_panel(outline, uni);
        step_families(&b);
        step_barcode();
        step_chains(outline);
        step_strokes(outline);
        step_rout(outline);
        if (uni != NULL)
            step_decompose(uni);
        step_clip(&b);
        step_register(data_dir);
        if (uni != NULL)
            step_slivers(uni);
        step_fill(&b);
        step_contours(outline);
        if (pour != NULL)
            step_pour_fill(pour);
        if (uni != NULL)
            step_decompose_grown(uni);
        if (pour != NULL)
            step_pattern(pour);
    }
    /* This part is reached after a stop too, so the contours, the outline and each track's points
       are released on that path as well. */
    mat__cont_free(uni);
    mat__cont_free(pour);
    mat__poly_free(outline);
    for (int i = 0; i < b.n; i++)
        free(b.f[i].pts);
    free(b.f);
    /* Comes before the summary, since a stopped run is neither done nor failed. */
    if (cancelled)
        return 3;

    char summary[128];
    /* Taken after everything above has been freed, so the figures show what the library still
       holds at the end of the run. */
    mem_log_summary(summary);
    printf("all steps %s in %.2f s", all_ok ? "done" : "FAILED", now_seconds() - t0);
    if (violations > 0)
        printf(" (the validation found %d violations)", violations);
    printf("; memory at the end: %s", summary);
    /* Validation findings are only mentioned in the summary; the exit code rests on the steps and
       pictures alone. */
    return all_ok ? 0 : 1;
}
