/*
 * mat_debug.cpp -- the text dump of shapes, contours and polygons.
 *
 * Calls may nest (a shape block writes its contour through the contour
 * writer): the stream is opened when the open count goes from 0 to 1 and
 * closed when it comes back to 0, and every writer closes once for each
 * open, whatever it found to write.
 */
#include "mat/shape/mat_debug.h"

#include <fcntl.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/port_dbgfile.h"
#include "tov/tov_assert.h"
#include "tov/tov_unix.h"

#define DEBUG_FILE_NAME "mat_debug.out"
#define DEBUG_DASHES "---------------------------------"

static const double k_units_per_inch = 10160000.0;

static FILE *dbg_fp;     /* the open dump file, or null */
static int dbg_open_count;
static int dbg_level;    /* extra indentation inside a shape block */

/* ------------------------------------------------------------------ */
/* the file                                                             */
/* ------------------------------------------------------------------ */

/*
 * Opens the dump file for appending, or gives null.  This is the one place
 * that reaches the operating system: the name is fixed and the folder is a
 * shared one, so a link planted there must not redirect the dump, and a
 * file someone else owns or that has other names is not ours to write.
 */
static FILE *mat_debug_fopen(void)
{
    const char *dir = tov__unix_getenv("AMBRIX_TMP");
    char path[4096];
    int n = snprintf(path, sizeof path, "%s/%s", dir != NULL ? dir : "/tmp", DEBUG_FILE_NAME);
    if (n < 0 || (size_t)n >= sizeof path)
        return NULL;
    int open_failed = 0;
    FILE *fp = port_dbgfile_open(path, 1, &open_failed);
    if (open_failed)
        tov__log_syserr("open", __FILE__, __LINE__);
    return fp;
}

static int mat_debug_open(void)
{
    if (dbg_open_count > 0) {
        dbg_open_count++;
        return 0;
    }
    FILE *fp = mat_debug_fopen();
    TOV_CHECK(fp != NULL, "FP != ((void *)0)", MAT_DEBUG_ERR);
    dbg_fp = fp;
    dbg_open_count = 1;
    return 0;
}

static int mat_debug_close(void)
{
    TOV_CHECK(dbg_open_count >= 1, "Open_Count >= 1", MAT_DEBUG_ERR);
    if (dbg_open_count > 1) {
        dbg_open_count--;
        return 0;
    }
    /* The stream is given up even when closing fails. */
    int status = fclose(dbg_fp);
    dbg_fp = NULL;
    dbg_open_count = 0;
    TOV_ASSERT(status == 0, MAT_DEBUG_ERR);
    return 0;
}

/* ------------------------------------------------------------------ */
/* lines                                                                */
/* ------------------------------------------------------------------ */

/* The C locale, so that numbers read the same in every process. */
static locale_t mat_debug_c_locale(void)
{
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c_locale;
}

/* One line: `indent` + level spaces (none for a negative indent), the
 * formatted text and a newline. */
static void dbg_line(int indent, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void dbg_line(int indent, const char *format, ...)
{
    if (indent >= 0)
        fprintf(dbg_fp, "%*s", indent + dbg_level, "");
    locale_t c_locale = mat_debug_c_locale();
    locale_t old = c_locale != (locale_t)0 ? uselocale(c_locale) : (locale_t)0;
    va_list args;
    va_start(args, format);
    vfprintf(dbg_fp, format, args);
    va_end(args);
    if (old != (locale_t)0)
        uselocale(old);
    fputc('\n', dbg_fp);
}

static inline double inches(int v) { return v / k_units_per_inch; }

/* `div` is 1, or 4 for the quarter scale of the integer columns. */
static void dbg_point(int indent, const char *name, point p, int div)
{
    dbg_line(indent, "%s = (%d, %d) (%f\", %f\")", name, p.x / div, p.y / div, inches(p.x), inches(p.y));
}

static void dbg_length(int indent, const char *name, int v, int div)
{
    dbg_line(indent, "%s = %d (%f\")", name, v / div, inches(v));
}

static void dbg_int(int indent, const char *name, int v)
{
    dbg_line(indent, "%s = %d", name, v);
}

static void dbg_flag(int indent, const char *name, int v)
{
    dbg_line(indent, "%s = %s", name, v ? "TRUE " : "FALSE");
}

static void dbg_cap(int indent, const char *name, int cap)
{
    dbg_line(indent, "%s = %s", name, cap ? "SQUARE" : "ROUND ");
}

/* ------------------------------------------------------------------ */
/* names                                                                */
/* ------------------------------------------------------------------ */

typedef struct dbg_name {
    int code;
    const char *name;
} dbg_name;

static const dbg_name k_record_names[] = {
    {MAT_CONT_TYPE_HDR, "MAT_CONT_TYPE_HDR"},   {MAT_CONT_TYPE_POLY, "MAT_CONT_TYPE_POLY"},
    {MAT_CONT_TYPE_LIM, "MAT_CONT_TYPE_LIM"},   {MAT_CONT_TYPE_SEG, "MAT_CONT_TYPE_SEG"},
    {MAT_CONT_TYPE_CURVE, "MAT_CONT_TYPE_CURVE"}, {MAT_CONT_TYPE_DEL, "MAT_CONT_TYPE_DEL"},
    {MAT_CONT_TYPE_NULL, "MAT_CONT_TYPE_NULL"},
};

static const dbg_name k_shape_names[] = {
    {MAT_SHAPE_POINT, "MAT_SHAPE_POINT"},   {MAT_SHAPE_SEG, "MAT_SHAPE_SEG"},
    {MAT_SHAPE_CURVE, "MAT_SHAPE_CURVE"},   {MAT_SHAPE_LINE, "MAT_SHAPE_LINE"},
    {MAT_SHAPE_CIRCLE, "MAT_SHAPE_CIRCLE"}, {MAT_SHAPE_SQUARE, "MAT_SHAPE_SQUARE"},
    {MAT_SHAPE_RECT, "MAT_SHAPE_RECT"},     {MAT_SHAPE_ARC, "MAT_SHAPE_ARC"},
    {MAT_SHAPE_POLY, "MAT_SHAPE_POLY"},     {MAT_SHAPE_CONT, "MAT_SHAPE_CONT"},
    {MAT_SHAPE_NULL, "MAT_SHAPE_NULL"},
};

static const char *dbg_lookup(const dbg_name *table, size_t n, int code, const char *unknown)
{
    for (size_t i = 0; i < n; i++)
        if (table[i].code == code)
            return table[i].name;
    return unknown;
}

#define RECORD_UNKNOWN "Unknown contour record type"
#define SHAPE_UNKNOWN "Unknown shape type"

/* ------------------------------------------------------------------ */
/* blocks                                                               */
/* ------------------------------------------------------------------ */

/* The fields of one contour record, indented by 6. */
static void dbg_record_fields(const mat_cont_struc *rec, int type, int div)
{
    switch (type) {
    case MAT_CONT_TYPE_HDR:
        dbg_int(6, "nrec", rec->e.hdr.nrec);
        dbg_int(6, "nalloc", rec->e.hdr.nalloc);
        dbg_int(6, "h_ind_id", rec->e.hdr.h_ind_id);
        dbg_flag(6, "is_inh", rec->e.hdr.flags & MAT_HDR_IS_INH);
        dbg_int(6, "ndel", rec->e.hdr.ndel);
        break;
    case MAT_CONT_TYPE_POLY:
        dbg_int(6, "nedge", rec->e.poly.nedge);
        dbg_int(6, "nalloc", rec->e.poly.nalloc);
        dbg_int(6, "ntop", rec->e.poly.ntop);
        dbg_int(6, "ytop", rec->e.poly.ytop);
        dbg_int(6, "next_isl", rec->e.poly.next_isl);
        dbg_flag(6, "is_island", rec->e.poly.flags & MAT_POLY_IS_ISLAND);
        dbg_flag(6, "is_checked", rec->e.poly.flags & MAT_POLY_IS_CHECKED);
        break;
    case MAT_CONT_TYPE_LIM:
        dbg_length(6, "xff", rec->e.lim.xff, div);
        dbg_length(6, "yff", rec->e.lim.yff, div);
        dbg_length(6, "x_min", rec->e.lim.limits.x_min, div);
        dbg_length(6, "y_min", rec->e.lim.limits.y_min, div);
        dbg_length(6, "x_max", rec->e.lim.limits.x_max, div);
        dbg_length(6, "y_max", rec->e.lim.limits.y_max, div);
        break;
    case MAT_CONT_TYPE_SEG:
        dbg_point(6, "ps", rec->e.seg.ps, div);
        dbg_point(6, "pe", rec->e.seg.pe, div);
        break;
    case MAT_CONT_TYPE_CURVE:
        dbg_point(6, "ps", rec->e.curve.ps, div);
        dbg_point(6, "pe", rec->e.curve.pe, div);
        dbg_point(6, "pc", rec->e.curve.pc, div);
        dbg_flag(6, "cw", MAT_CURVE_GET_CW(rec->e.curve.flags));
        dbg_flag(6, "convexity", MAT_CURVE_GET_CONVEXITY(rec->e.curve.flags));
        break;
    case MAT_CONT_TYPE_DEL:
        break;
    default:
        dbg_line(3, "%s = %d", RECORD_UNKNOWN, type);
        break;
    }
}

/*
 * The records of a contour or polygon.  The count comes from record 0
 * (nrec of a header, nedge + 2 of a polygon) and never passes the block's
 * allocated count, so a damaged count cannot lead the walk out of the
 * block.
 */
static void dbg_records(const mat_cont_struc *cont, int quarter)
{
    const int div = quarter ? 4 : 1;
    const int type0 = MAT_REC_TYPE(cont);
    long long bound = 1;
    if (type0 == MAT_CONT_TYPE_HDR)
        bound = cont->e.hdr.nalloc;
    else if (type0 == MAT_CONT_TYPE_POLY)
        bound = cont->e.poly.nalloc;
    if (bound < 1)
        bound = 1;

    long long count = 1;
    for (long long i = 0; i < count && i < bound; i++) {
        const mat_cont_struc *rec = cont + i;
        const int type = MAT_REC_TYPE(rec);
        const char *name = dbg_lookup(k_record_names, sizeof k_record_names / sizeof *k_record_names, type,
                                      RECORD_UNKNOWN);
        if (quarter)
            dbg_line(3, "%s", name);
        else
            dbg_line(3, "%s = %d%s", "#", (int)i, name);
        dbg_record_fields(rec, type, div);
        if (type == MAT_CONT_TYPE_HDR)
            count = rec->e.hdr.nrec;
        else if (type == MAT_CONT_TYPE_POLY && i == 0)
            count = (long long)rec->e.poly.nedge + 2;
    }
}

/* A MAT_SHAPE_CONT block; the stream is open. */
static void mat_debug_write_cont(const mat_cont_struc *cont, int quarter)
{
    if (dbg_level == 0) {
        dbg_line(-1, DEBUG_DASHES);
        dbg_line(-1, "MAT_SHAPE_CONT");
    }
    if (!TOV_PTR_OK(cont)) {
        dbg_line(-1, "NULL POINTER");
        return;
    }
    dbg_records(cont, quarter);
    if (dbg_level == 0)
        dbg_line(-1, DEBUG_DASHES);
}

/* The fields of a shape, indented by 6. */
static void dbg_shape_fields(const shape *shp)
{
    switch (shp->type) {
    case MAT_SHAPE_POINT:
        dbg_point(6, "point", shp->s.point, 1);
        break;
    case MAT_SHAPE_SEG:
        dbg_point(6, "ps", shp->s.seg.ps, 1);
        dbg_point(6, "pe", shp->s.seg.pe, 1);
        break;
    case MAT_SHAPE_CURVE:
        dbg_point(6, "ps", shp->s.curve.ps, 1);
        dbg_point(6, "pe", shp->s.curve.pe, 1);
        dbg_point(6, "pc", shp->s.curve.pc, 1);
        dbg_flag(6, "cw", MAT_CURVE_GET_CW(shp->s.curve.flags));
        dbg_flag(6, "convexity", MAT_CURVE_GET_CONVEXITY(shp->s.curve.flags));
        break;
    case MAT_SHAPE_LINE:
        dbg_point(6, "ps", shp->s.line.seg.ps, 1);
        dbg_point(6, "pe", shp->s.line.seg.pe, 1);
        dbg_cap(6, "cap", MAT_W_GET_CAP(shp->s.line.w));
        dbg_length(6, "radius", MAT_W_GET_R(shp->s.line.w), 1);
        break;
    case MAT_SHAPE_CIRCLE:
        dbg_point(6, "pc", shp->s.circle.pc, 1);
        dbg_length(6, "radius", shp->s.circle.r, 1);
        break;
    case MAT_SHAPE_SQUARE:
        dbg_point(6, "pc", shp->s.square.pc, 1);
        dbg_length(6, "radius", shp->s.square.r, 1);
        break;
    case MAT_SHAPE_RECT:
        dbg_point(6, "ll_corner", shp->s.rect.pll, 1);
        dbg_length(6, "width", shp->s.rect.w, 1);
        dbg_length(6, "height", shp->s.rect.h, 1);
        break;
    case MAT_SHAPE_ARC:
        dbg_point(6, "ps", shp->s.arc.ps, 1);
        dbg_point(6, "pe", shp->s.arc.pe, 1);
        dbg_point(6, "pc", shp->s.arc.pc, 1);
        dbg_flag(6, "cw", MAT_CURVE_GET_CW(shp->s.arc.flags));
        dbg_flag(6, "convexity", MAT_CURVE_GET_CONVEXITY(shp->s.arc.flags));
        dbg_cap(6, "cap", MAT_W_GET_CAP(shp->s.arc.w));
        dbg_length(6, "radius", MAT_W_GET_R(shp->s.arc.w), 1);
        break;
    case MAT_SHAPE_POLY:
        dbg_line(6, " -- unimplemented");
        break;
    case MAT_SHAPE_CONT:
        dbg_level += 3;
        mat_debug_write_cont(shp->s.cont, 0);
        dbg_level -= 3;
        break;
    default:
        dbg_line(-1, "%s = %d", SHAPE_UNKNOWN, shp->type);
        break;
    }
}

/* ------------------------------------------------------------------ */
/* entry points                                                         */
/* ------------------------------------------------------------------ */

int mat__debug_write_shape(const shape *shp)
{
    TOV_TRY(mat_debug_open());
    if (!TOV_PTR_OK(shp)) {
        dbg_line(-1, "NULL POINTER");
    } else {
        if (dbg_level == 0) {
            dbg_line(-1, DEBUG_DASHES);
            dbg_line(-1, "MAT_SHAPE");
        }
        dbg_line(3, "%s",
                 dbg_lookup(k_shape_names, sizeof k_shape_names / sizeof *k_shape_names, shp->type, SHAPE_UNKNOWN));
        dbg_shape_fields(shp);
        if (dbg_level == 0)
            dbg_line(-1, DEBUG_DASHES);
    }
    TOV_TRY(mat_debug_close());
    return 0;
}

int mat__debug_write_cont_mm(const mat_cont_struc *cont)
{
    TOV_TRY(mat_debug_open());
    mat_debug_write_cont(cont, 1);
    TOV_TRY(mat_debug_close());
    return 0;
}

int mat__debug_write_memo(const char *memo)
{
    TOV_CHECK_PTR(memo, MAT_DEBUG_ERR);
    TOV_TRY(mat_debug_open());
    dbg_line(-1, "MEMO - %s", memo);
    TOV_TRY(mat_debug_close());
    return 0;
}
