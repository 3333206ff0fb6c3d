/*
 * host_demo.c -- a host program using the library: it installs a log
 * callback, allocates and frees through the library's memory manager, writes
 * a few log records, works on the sample board (placement, point queries,
 * smoothing, closing loose outline chains) and prints the memory summary.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/contour/mat_cont.h"
#include "mat/fill/mat_decompose.h"
#include "mat/shape/mat_poly.h"
#include "mat/path/mat_pline.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_trans.h"
#include "mat/mat_types.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

static int records_seen = 0;

static void host_log(int level, const char *type, const char *format, va_list args)
{
    char text[1024];
    /* Formats arrive untouched: message keys are translated by the host. */
    vsnprintf(text, sizeof text, tov__nls_nlst(format), args);
    records_seen++;
    printf("[host log] level %d type \"%s\": %s", level, type ? type : "(none)", text);
    size_t n = strlen(text);
    if (n == 0 || text[n - 1] != '\n')
        putchar('\n');
}


#define UNITS_PER_MM 400000.0

/* Reads "seg"/"arc"/"pt" lines of a sample file into shapes; returns the count. */
static int read_shapes(const char *path, shape *shapes, int max)
{
    FILE *fp = fopen(path, "r");
    if (fp == NULL) {
        printf("cannot open %s\n", path);
        return 0;
    }
    char line[256];
    int n = 0;
    point first = {0, 0}, prev = {0, 0};
    int have_points = 0;
    while (n < max && fgets(line, sizeof line, fp) != NULL) {
        shape *s = &shapes[n];
        int cw;
        point p;
        memset(s, 0, sizeof *s);
        if (sscanf(line, "seg %d %d %d %d", &s->s.seg.ps.x, &s->s.seg.ps.y, &s->s.seg.pe.x,
                   &s->s.seg.pe.y) == 4) {
            s->type = MAT_SHAPE_SEG;
            n++;
        } else if (sscanf(line, "arc %d %d %d %d %d %d %d", &s->s.curve.ps.x, &s->s.curve.ps.y,
                          &s->s.curve.pe.x, &s->s.curve.pe.y, &s->s.curve.pc.x, &s->s.curve.pc.y,
                          &cw) == 7) {
            s->type = MAT_SHAPE_CURVE;
            MAT_CURVE_SET_CW(s->s.curve.flags, cw);
            n++;
        } else if (sscanf(line, "pt %d %d", &p.x, &p.y) == 2) {
            /* A point list: each point ends the segment from the one before. */
            if (!have_points) {
                first = prev = p;
                have_points = 1;
                continue;
            }
            s->type = MAT_SHAPE_SEG;
            s->s.seg.ps = prev;
            s->s.seg.pe = p;
            prev = p;
            n++;
        }
    }
    fclose(fp);
    if (have_points && n < max) {
        /* The closing chord back to the first point. */
        memset(&shapes[n], 0, sizeof shapes[n]);
        shapes[n].type = MAT_SHAPE_SEG;
        shapes[n].s.seg.ps = prev;
        shapes[n].s.seg.pe = first;
        n++;
    }
    return n;
}

/* Builds and closes a polygon from a sample file; null on failure. */
static mat_cont_struc *load_polygon(const char *dir, const char *name)
{
    char path[1024];
    shape shapes[512];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    int n = read_shapes(path, shapes, 512);
    mat_cont_struc *poly = NULL;
    if (n == 0 || mat__poly_create(n + 2, &poly) != 0)
        return NULL;
    if (mat__poly_add_mat_shapes(&poly, shapes, n) != 0 || mat__poly_close(poly) != 0) {
        mat__poly_free(poly);
        return NULL;
    }
    return poly;
}

static void describe(const char *what, const mat_cont_struc *poly)
{
    int nedges = 0;
    double area = 0;
    limits lim;
    mat__poly_get_nedges(poly, &nedges);
    mat__poly_calc_area(poly, &area);
    mat__poly_get_limits(poly, &lim);
    printf("%-28s %4d edges, area %10.3f mm2, %s, box (%.3f, %.3f)-(%.3f, %.3f) mm\n", what,
           nedges, area / (UNITS_PER_MM * UNITS_PER_MM),
           MAT_POLY_GET_ISLAND(poly) ? "island" : "hole", lim.x_min / UNITS_PER_MM,
           lim.y_min / UNITS_PER_MM, lim.x_max / UNITS_PER_MM, lim.y_max / UNITS_PER_MM);
}

static void geometry_demo(const char *data_dir)
{
    printf("== geometry on the sample board (%s)\n", data_dir);
    mat_cont_struc *board = load_polygon(data_dir, "board_outline.txt");
    mat_cont_struc *cutout = load_polygon(data_dir, "cutout_chords.txt");
    if (board == NULL || cutout == NULL) {
        printf("sample data could not be read\n");
        mat__poly_free(board);
        mat__poly_free(cutout);
        return;
    }
    describe("board outline", board);

    /* Place the board turned a quarter clockwise and moved 10 mm right. */
    trans place;
    memset(&place, 0, sizeof place);
    place.angle = 1;
    place.off_x = (int)(10 * UNITS_PER_MM);
    limits lim;
    mat__poly_get_limits(board, &lim);
    mat__trans_limits_local2world(&lim, &place);
    printf("%-28s box (%.3f, %.3f)-(%.3f, %.3f) mm\n", "placed (90 deg, +10 mm x)",
           lim.x_min / UNITS_PER_MM, lim.y_min / UNITS_PER_MM, lim.x_max / UNITS_PER_MM,
           lim.y_max / UNITS_PER_MM);

    /* Which drill positions fall on the board? */
    const double probes[][2] = {{50, 40}, {0.5, 0.5}, {0.0, 40}, {100.5, 40}};
    for (int i = 0; i < 4; i++) {
        point p = {(int)(probes[i][0] * UNITS_PER_MM), (int)(probes[i][1] * UNITS_PER_MM)};
        int in = 0;
        mat__query_point_in_cont_poly(board, &p, &in);
        printf("%-28s (%.1f, %.1f) mm is %s\n", i == 0 ? "point on board?" : "", probes[i][0],
               probes[i][1], in ? "on the board" : "off the board");
    }

    describe("cutout as 64 chords", cutout);
    /* Within 1 mil (10,160 units) the chords are one circle. */
    mat__poly_simplify_and_smoothen(&cutout, 10160, 0, 0, 0);
    describe("cutout smoothed at 1 mil", cutout);
    printf("%-28s %10.3f mm2\n", "exact 10 mm circle", 3.14159265358979 * 100.0);

    mat__poly_free(board);
    mat__poly_free(cutout);
}

/* One chain of the outline's edges whose first edge starts `gap` units
 * past the last point, as loose outline edges reach a CAM host.  The arrays
 * come from the library's memory manager, which frees them with the set. */
static int outline_chain(const mat_cont_struc *board, int gap, pline *pl)
{
    int n = 0;
    mat__poly_get_nedges(board, &n);
    memset(pl, 0, sizeof *pl);
    pl->link1 = pl->link2 = -1;
    mat_cont_struc *edge = (mat_cont_struc *)tov__mem_malloc((n + 1) * (int)sizeof(mat_cont_struc), 1, __FILE__, __LINE__);
    int *ids = (int *)tov__mem_malloc((n + 1) * (int)sizeof(int), 1, __FILE__, __LINE__);
    if (edge == NULL || ids == NULL) {
        if (edge != NULL)
            tov__mem_free(edge, 1, __FILE__, __LINE__);
        if (ids != NULL)
            tov__mem_free(ids, 1, __FILE__, __LINE__);
        return 1;
    }
    memcpy(edge, board + 2, (size_t)n * sizeof(mat_cont_struc));
    for (int i = 0; i <= n; i++)
        ids[i] = i < n ? i : -1;
    /* the outline starts with a segment up the left side */
    edge[0].e.seg.ps.y += gap;
    pl->edge = edge;
    pl->ids = ids;
    pl->n_alloc = pl->id_alloc = n + 1;
    pl->num = pl->id_num = n;
    return 0;
}

static void closing_demo(const char *data_dir)
{
    printf("== closing loose outline chains\n");
    mat_cont_struc *board = load_polygon(data_dir, "board_outline.txt");
    plines set = {NULL, 0, 0};
    set.pline = (pline *)tov__mem_malloc(2 * (int)sizeof(pline), 1, __FILE__, __LINE__);
    if (board == NULL || set.pline == NULL) {
        mat__poly_free(board);
        mat__pline_free_set(&set);
        return;
    }
    set.n_alloc = 2;
    const int gaps[2] = {30, 2000000}; /* 30 units and 5 mm */
    while (set.num < 2 && outline_chain(board, gaps[set.num], &set.pline[set.num]) == 0)
        set.num++;
    mat__poly_free(board);
    if (set.num == 2) {
        mat__pline_close_set(&set, 0, 0); /* tolerance 0 stands for 40 units */
        for (int i = 0; i < 2; i++)
            printf("%-28s gap %7d units: %s, %d edges\n", i == 0 ? "closed within 40 units?" : "", gaps[i],
                   set.pline[i].closed ? "closed" : "left open", set.pline[i].num);
        mat__pline_close_set_by_mode(&set, 1, 40); /* a closing edge where the gap is wider */
        printf("%-28s gap %7d units: %s, %d edges (the last with id %d)\n", "closed by an added edge",
               gaps[1], set.pline[1].closed ? "closed" : "left open", set.pline[1].num,
               set.pline[1].ids[set.pline[1].num - 1]);
        if (mat__pline_close_set(&set, 0, -1) != 0)
            printf("%-28s refused, the set untouched (the record is logged)\n", "tolerance -1");
    }
    mat__pline_free_set(&set);
}

/* Writes the pieces as an SVG picture (millimetres, y up), one outline per
 * piece through its vertices. */
static void write_pieces_svg(const char *path, const poly_list *list, const limits *box)
{
    FILE *fp = fopen(path, "w");
    if (fp == NULL)
        return;
    const double w = (box->x_max - box->x_min) / UNITS_PER_MM, h = (box->y_max - box->y_min) / UNITS_PER_MM;
    fprintf(fp, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"%.3f %.3f %.3f %.3f\">\n",
            box->x_min / UNITS_PER_MM - 1, -box->y_max / UNITS_PER_MM - 1, w + 2, h + 2);
    for (int i = 0; i < list->num; i++) {
        const mat_cont_struc *p = list->polys[i];
        fprintf(fp, "<polygon fill=\"hsl(%d,60%%,70%%)\" stroke=\"black\" stroke-width=\"0.05\" points=\"",
                (i * 47) % 360);
        for (int k = 0; k < p[0].e.poly.nedge; k++)
            fprintf(fp, "%.3f,%.3f ", p[k + 2].e.seg.ps.x / UNITS_PER_MM, -p[k + 2].e.seg.ps.y / UNITS_PER_MM);
        fprintf(fp, "\"/>\n");
    }
    fprintf(fp, "</svg>\n");
    fclose(fp);
}

/* The board less its cutout, cut into y-monotone pieces of at most 8 edges
 * (pictured in host_demo_decompose.svg). */
static void decompose_demo(const char *data_dir)
{
    printf("== decomposition of the board into simple pieces\n");
    mat_cont_struc *board = load_polygon(data_dir, "board_outline.txt");
    mat_cont_struc *cutout = load_polygon(data_dir, "cutout_chords.txt");
    mat_cont_struc *region = NULL;
    if (board == NULL || cutout == NULL || mat__cop_diff(board, cutout, &region, NULL) != 0 || region == NULL) {
        printf("sample data could not be read\n");
        mat__poly_free(board);
        mat__poly_free(cutout);
        return;
    }
    poly_list list;
    memset(&list, 0, sizeof list);
    const int status = mat__decompose_convex(region, 8, 3, &list);
    double area = 0, pieces_area = 0;
    mat__cont_calc_area(region, &area);
    int most = 0;
    for (int i = 0; i < list.num; i++) {
        double a = 0;
        mat__poly_calc_area(list.polys[i], &a);
        pieces_area += a;
        if (list.polys[i][0].e.poly.nedge > most)
            most = list.polys[i][0].e.poly.nedge;
    }
    printf("%-28s status %d, %d pieces of at most %d edges\n", "board less cutout", status, list.num, most);
    printf("%-28s %10.3f mm2 (region %10.3f mm2)\n", "area of the pieces", pieces_area / (UNITS_PER_MM * UNITS_PER_MM),
           area / (UNITS_PER_MM * UNITS_PER_MM));
    limits box;
    mat__cont_get_cont_limits(region, &box);
    write_pieces_svg("host_demo_decompose.svg", &list, &box);
    mat__poly_list_free(&list, 1);
    mat__cont_free(region);
    mat__poly_free(board);
    mat__poly_free(cutout);
}

int main(int argc, char **argv)
{
    const char *data_dir = argc > 1 ? argv[1] : "data";
    char summary[128];

    printf("== records to the standard error stream (no callback yet)\n");
    fflush(stdout);
    tov__log_set_version(1, 0, 1, "2026-12-14", "12:00:00", "a", "Linux");
    tov__log_write("WARNING", "a warning before the host installs its callback");

    tov__log_set_log_cb(host_log);
    printf("== records through the host's callback\n");
    tov__log_write("ACTION", "host demo started");

    void *blocks[10];
    for (int i = 0; i < 10; i++)
        blocks[i] = tov__mem_malloc(100 * (i + 1), 1, __FILE__, __LINE__);
    mem_log_summary(summary);
    printf("after 10 allocations: %s", summary);

    tov__mem_link_add(blocks[0]);
    int holders = 0;
    tov__mem_link_get(blocks[0], &holders);
    printf("block 0 is shared by %d holders\n", holders);

    for (int i = 0; i < 10; i++)
        tov__mem_free(blocks[i], 1, __FILE__, __LINE__);
    tov__mem_free(blocks[0], 1, __FILE__, __LINE__);

    tov__mem_free(NULL, 1, __FILE__, __LINE__); /* a host mistake: logged, harmless */
    status_check(__FILE__, __LINE__);

    geometry_demo(data_dir);
    decompose_demo(data_dir);
    closing_demo(data_dir);

    mem_log_summary(summary);
    printf("at the end (work tables the modules keep for the process): %s", summary);
    printf("log records received: %d\n", records_seen);
    return 0;
}
