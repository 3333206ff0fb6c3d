/*
 * demo_svg.h -- a small SVG writer for the example host's pictures.
 *
 * Drawing coordinates are the kernel's units (400,000 to the millimetre),
 * y up; the file is in millimetres with y turned down by one transform.
 * Contour arcs are written as SVG arcs, never as chords.  Not part of the
 * library.
 */
#ifndef DEMO_SVG_H
#define DEMO_SVG_H

#include <stdio.h>

#include "mat/mat_types.h"

typedef struct svg {
    FILE *fp;
} svg;

/* Opens `path` for a picture of the box (widened by a margin) `px` pixels
 * wide, with a title; 0 on success, -1 when the file cannot be written. */
int svg_open(svg *s, const char *path, limits box, int px, const char *title);
/* Ends the picture; 0 when every byte reached the file. */
int svg_close(svg *s);

/* Every polygon of a contour (or a free-standing polygon) as one path:
 * fill (or "none"), stroke (or "none"), stroke width in mm, even-odd rule,
 * so holes stay cut. */
void svg_contour(svg *s, const mat_cont_struc *cont, const char *fill, const char *stroke, double width_mm);
/* A circle, rectangle, open polyline, stroked segment and stroked arc. */
void svg_circle(svg *s, point c, int r, const char *fill, const char *stroke, double width_mm);
void svg_rect(svg *s, point ll, int w, int h, const char *fill, const char *stroke, double width_mm);
void svg_polyline(svg *s, const point *p, int n, int closed, const char *stroke, double width_mm);
void svg_stroke_seg(svg *s, point a, point b, int width, const char *stroke);
void svg_stroke_arc(svg *s, point ps, point pe, point pc, int cw, int width, const char *stroke);
/* A one-line text at p (baseline, left), size in mm. */
void svg_text(svg *s, point p, double size_mm, const char *text);

#endif
