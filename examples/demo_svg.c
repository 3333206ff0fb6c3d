/*
 * demo_svg.c -- the example host's SVG writer (see demo_svg.h).
 */
#include "demo_svg.h"

#include <math.h>
#include <string.h>

/* Kernel units in a millimetre, as a double so that integer coordinates keep their fraction when
   divided: 508000 units give 1.27, not 1. */
#define UNITS_PER_MM 400000.0

static double mm(int v)
{
    return v / UNITS_PER_MM;
}

/* Writes everything up to an open, y-flipped group, so each shape call must come between this and
   svg_close, which writes the closing tags. On -1 the stream is null and there is nothing to
   close. */
int svg_open(svg *s, const char *path, limits box, int px, const char *title)
{
    s->fp = fopen(path, "w");
    if (s->fp == NULL)
        return -1;
    /* The margin on each side is 3 % of the box's width plus 1 mm, for the height too. A 100 x 100
       mm box gets 4 mm a side and a view of 108 x 108 mm. */
    const double margin = 0.03 * (mm(box.x_max) - mm(box.x_min)) + 1.0;
    const double x0 = mm(box.x_min) - margin, y0 = mm(box.y_min) - margin;
    const double w = mm(box.x_max) - mm(box.x_min) + 2 * margin;
    const double h = mm(box.y_max) - mm(box.y_min) + 2 * margin;
    fprintf(s->fp, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    /* The group below negates y, so the range y0 .. y0 + h lands on -(y0 + h) .. -y0 and the
       view's top is -(y0 + h). With y0 = -4 and h = 108 that is -104. The pixel height follows the
       view's proportions. */
    fprintf(s->fp,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"%d\" height=\"%d\" "
            "viewBox=\"%.4f %.4f %.4f %.4f\">\n",
            px, (int)(px * h / w + 0.5), x0, -(y0 + h), w, h);
    fprintf(s->fp, "<title>%s</title>\n", title);
    fprintf(s->fp, "<rect x=\"%.4f\" y=\"%.4f\" width=\"%.4f\" height=\"%.4f\" fill=\"#10141a\"/>\n", x0,
            -(y0 + h), w, h);
    /* y up inside */
    fprintf(s->fp, "<g transform=\"scale(1,-1)\">\n");
    return 0;
}

int svg_close(svg *s)
{
    if (s->fp == NULL)
        return -1;
    fprintf(s->fp, "</g>\n</svg>\n");
    /* The error flag has to be read before fclose, which ends the stream; fclose can itself fail
       while flushing, so both results count. */
    int bad = ferror(s->fp);
    bad |= fclose(s->fp) != 0;
    /* A second close finds the null pointer and returns -1 instead of touching a closed stream. */
    s->fp = NULL;
    return bad ? -1 : 0;
}

static void style(svg *s, const char *fill, const char *stroke, double width_mm)
{
    fprintf(s->fp, " fill=\"%s\" stroke=\"%s\"", fill, stroke);
    if (strcmp(stroke, "none") != 0)
        fprintf(s->fp, " stroke-width=\"%.4f\"", width_mm);
}

/* The arc flags of an arc from ps to pe about pc: with y up inside the
 * transform, SVG's positive-angle sweep is counter-clockwise. */
static void arc_to(svg *s, point ps, point pe, point pc, int cw)
{
    const double r = hypot((double)ps.x - pc.x, (double)ps.y - pc.y);
    double a0 = atan2((double)ps.y - pc.y, (double)ps.x - pc.x);
    double a1 = atan2((double)pe.y - pc.y, (double)pe.x - pc.x);
    /* The angle travelled in the arc's own direction, raised into the range above 0 up to a full
       turn. Counter-clockwise from 170 to -170 degrees gives -340, then 20, so the small arc is
       chosen. */
    double sweep = cw ? a0 - a1 : a1 - a0;
    while (sweep <= 0)
        sweep += 2 * M_PI;
    /* SVG draws nothing for an arc whose two ends coincide, so a full circle cannot be written as
       one command. */
    if (ps.x == pe.x && ps.y == pe.y) {
        /* a full turn: two halves through the opposite point */
        point mid = {2 * pc.x - ps.x, 2 * pc.y - ps.y};
        fprintf(s->fp, " A %.4f %.4f 0 0 %d %.4f %.4f", r / UNITS_PER_MM, r / UNITS_PER_MM, cw ? 0 : 1,
                mm(mid.x), mm(mid.y));
        /* The second half is exactly half a turn, which keeps its large-arc flag at 0. */
        sweep = M_PI;
    }
    fprintf(s->fp, " A %.4f %.4f 0 %d %d %.4f %.4f", r / UNITS_PER_MM, r / UNITS_PER_MM, sweep > M_PI ? 1 : 0,
            cw ? 0 : 1, mm(pe.x), mm(pe.y));
}

/* One polygon whose POLY record is at p. */
static void polygon_path(svg *s, const mat_cont_struc *p)
{
    /* The edge records start two places after the POLY record. Only the first edge writes its
       start; each later one continues from the previous end. The start is read through seg for
       arcs as well, which relies on seg and curve holding ps alike. */
    const int n = p->e.poly.nedge;
    for (int k = 0; k < n; k++) {
        const mat_cont_struc *e = &p[k + 2];
        if (k == 0)
            fprintf(s->fp, " M %.4f %.4f", mm(e->e.seg.ps.x), mm(e->e.seg.ps.y));
        if (MAT_REC_TYPE(e) == MAT_CONT_TYPE_CURVE)
            arc_to(s, e->e.curve.ps, e->e.curve.pe, e->e.curve.pc, MAT_CURVE_GET_CW(e->e.curve.flags));
        else
            fprintf(s->fp, " L %.4f %.4f", mm(e->e.seg.pe.x), mm(e->e.seg.pe.y));
    }
    if (n > 0)
        fprintf(s->fp, " Z");
}

void svg_contour(svg *s, const mat_cont_struc *cont, const char *fill, const char *stroke, double width_mm)
{
    if (cont == NULL)
        return;
    fprintf(s->fp, "<path fill-rule=\"evenodd\"");
    style(s, fill, stroke, width_mm);
    fprintf(s->fp, " d=\"");
    if (MAT_REC_TYPE(cont) == MAT_CONT_TYPE_POLY) {
        polygon_path(s, cont);
    } else {
        /* Index 2 is the first record after the contour's two leading ones. A polygon takes nedge
           + 2 records, so one at 2 with 4 edges puts the next at 8. */
        const int nrec = cont->e.hdr.nrec;
        int i = 2;
        while (i < nrec) {
            if (MAT_REC_TYPE(&cont[i]) == MAT_CONT_TYPE_POLY) {
                polygon_path(s, &cont[i]);
                i += cont[i].e.poly.nedge + 2;
            } else {
                i++; /* a deleted record */
            }
        }
    }
    fprintf(s->fp, "\"/>\n");
}

void svg_circle(svg *s, point c, int r, const char *fill, const char *stroke, double width_mm)
{
    fprintf(s->fp, "<circle cx=\"%.4f\" cy=\"%.4f\" r=\"%.4f\"", mm(c.x), mm(c.y), mm(r));
    style(s, fill, stroke, width_mm);
    fprintf(s->fp, "/>\n");
}

/* ll is the corner with the smallest x and y: SVG extends a rectangle towards larger y, which is
   upwards inside the flipped group. */
void svg_rect(svg *s, point ll, int w, int h, const char *fill, const char *stroke, double width_mm)
{
    fprintf(s->fp, "<rect x=\"%.4f\" y=\"%.4f\" width=\"%.4f\" height=\"%.4f\"", mm(ll.x), mm(ll.y), mm(w),
            mm(h));
    style(s, fill, stroke, width_mm);
    fprintf(s->fp, "/>\n");
}

void svg_polyline(svg *s, const point *p, int n, int closed, const char *stroke, double width_mm)
{
    fprintf(s->fp, "<%s fill=\"none\" stroke=\"%s\" stroke-width=\"%.4f\" stroke-linejoin=\"round\" points=\"",
            closed ? "polygon" : "polyline", stroke, width_mm);
    for (int i = 0; i < n; i++)
        fprintf(s->fp, "%s%.4f,%.4f", i ? " " : "", mm(p[i].x), mm(p[i].y));
    fprintf(s->fp, "\"/>\n");
}

/* Here and in svg_stroke_arc the width is in kernel units, not in millimetres as in the other
   calls. */
void svg_stroke_seg(svg *s, point a, point b, int width, const char *stroke)
{
    fprintf(s->fp,
            "<line x1=\"%.4f\" y1=\"%.4f\" x2=\"%.4f\" y2=\"%.4f\" stroke=\"%s\" stroke-width=\"%.4f\" "
            "stroke-linecap=\"round\"/>\n",
            mm(a.x), mm(a.y), mm(b.x), mm(b.y), stroke, mm(width));
}

void svg_stroke_arc(svg *s, point ps, point pe, point pc, int cw, int width, const char *stroke)
{
    fprintf(s->fp, "<path fill=\"none\" stroke=\"%s\" stroke-width=\"%.4f\" stroke-linecap=\"round\" d=\"M %.4f %.4f",
            stroke, mm(width), mm(ps.x), mm(ps.y));
    arc_to(s, ps, pe, pc, cw);
    fprintf(s->fp, "\"/>\n");
}

void svg_text(svg *s, point p, double size_mm, const char *text)
{
    /* text is drawn upright: undo the inner y turn locally */
    fprintf(s->fp,
            "<text x=\"%.4f\" y=\"%.4f\" transform=\"scale(1,-1)\" font-family=\"monospace\" font-size=\"%.3f\" "
            "fill=\"#e8e8e8\">",
            mm(p.x), -mm(p.y), size_mm);
    /* The three characters that XML would read as markup are written as entities; the rest goes
       out byte by byte. */
    for (const char *c = text; *c; c++) {
        if (*c == '<')
            fputs("&lt;", s->fp);
        else if (*c == '>')
            fputs("&gt;", s->fp);
        else if (*c == '&')
            fputs("&amp;", s->fp);
        else
            fputc(*c, s->fp);
    }
    fprintf(s->fp, "</text>\n");
}
