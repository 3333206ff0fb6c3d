/*
 * tov_txt.cpp -- table-driven keyword text files.
 *
 * The same descriptor table drives the reader and the writer.  The reader
 * reads one block level per call, recursing for the blocks of arrays and
 * nested records; its line and word buffers belong to the read and grow to
 * the longest line.  Numbers are read and written in the "C" conventions
 * whatever the host's locale.
 */
#include "tov/tov_txt.h"

#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"

enum {
    TXT_GROW = 1000,     /* growing arrays grow by this many elements */
    TXT_MAX_DEPTH = 1000 /* block levels one read may nest */
};

static const char *const txt_type_check = "fields->type & 0";

/* The "C" locale for numbers, made once. */
static locale_t txt_c_locale(void)
{
    // The static is initialised on the first call and the language makes that safe between
    // threads. If newlocale fails, the null result is kept as well, so both callers test for it
    // and fall back to the locale in force.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c_locale;
}

/* The member of rec that a descriptor's model addresses point at. */
static inline char *txt_member(const void *rec, const void *field_addr, const void *base_addr)
{
    // The model addresses serve only to compute a distance. With field_addr 8 bytes past
    // base_addr, the member lies at rec + 8 in whatever record is passed, so one table serves each
    // element of an array. The same sum with num_addr finds an element count.
    ptrdiff_t offset = (const char *)field_addr - (const char *)base_addr;
    return (char *)rec + offset;
}

/* Applies the case rule to text in place; 6001 for an unknown rule. */
static int txt_case(char *text, int case_mode)
{
    // The result goes straight back to the reader or writer as its status, so an unknown rule
    // fails the operation as soon as a text or keyword reaches this point.
    switch (case_mode) {
    case 0:
        tov__str_lwr(text);
        return 0;
    case 1:
        tov__str_upr(text);
        return 0;
    case 2:
        return 0;
    default:
        tov__log_assert("case_mode & 0", __FILE__, __LINE__);
        return TOV_TXT_ERR;
    }
}

static int txt_illegal_value(const fields *f, const char *text)
{
    // The fixed error status lets txt_store report and fail in a single return statement.
    tov__log_write("ERROR", TOV_MSG("GENERAL", "Illegal value for field - %s, Value = %s\n"),
                   f->name, text);
    return TOV_TXT_ERR;
}

/* "%d": optional blanks, a sign and digits (saturated to int). */
static bool txt_parse_int(const char *text, int *value)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    // No digits were consumed. Text after the digits is not looked at, so "12abc" gives 12, while
    // "abc" is refused.
    if (end == text)
        return false;
    // Clamping comes before the cast because long may be wider than int: "4294967297" becomes
    // INT_MAX, where a plain cast would typically wrap to 1.
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    *value = (int)v;
    return true;
}

/* "%lf" in the "C" conventions. */
static bool txt_parse_double(const char *text, double *value)
{
    char *end = nullptr;
    locale_t c = txt_c_locale();
    // strtod follows the host's locale. Where the decimal mark is a comma, it would stop at the
    // point and read "1.5" as 1, so the explicit locale is used whenever it exists.
    double v = c != (locale_t)0 ? strtod_l(text, &end, c) : strtod(text, &end);
    if (end == text)
        return false;
    *value = v;
    return true;
}

/* Stores a value text into the member of a scalar descriptor. */
static int txt_store(const fields *f, void *rec, const char *text, int case_mode)
{
    // The check sees the text before conversion and before the case rule. A rejected value leaves
    // the member as it was, which is its default or the value of an earlier line.
    if (f->check != nullptr && f->check(text) != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Illegal field (%s) value - %s\n"), f->name,
                       text);
        return TOV_TXT_ERR;
    }
    char *member = txt_member(rec, f->field_addr, f->base_addr);
    switch (f->type) {
    case TOV_TXT_INT: {
        int v;
        if (text[0] == '\0' || !txt_parse_int(text, &v))
            return txt_illegal_value(f, text);
        // The member is reached through a char pointer, so its value is copied as bytes instead of
        // being assigned through a cast pointer.
        memcpy(member, &v, sizeof v);
        return 0;
    }
    case TOV_TXT_DOUBLE: {
        double v;
        if (text[0] == '\0' || !txt_parse_double(text, &v))
            return txt_illegal_value(f, text);
        memcpy(member, &v, sizeof v);
        return 0;
    }
    case TOV_TXT_OPTION:
    case TOV_TXT_SELECT:
    case TOV_TXT_CHAR_OPTION:
        TOV_CHECK(TOV_PTR_OK(f->opts) && f->num_opts >= 0,
                  "((unsigned int)(fields->opts) > 1000) && fields->num_opts >= 0", TOV_TXT_ERR);
        // The first keyword equal to the text wins, so several keywords may share one value as
        // aliases, but a keyword listed twice yields the value of its first entry.
        for (int i = 0; i < f->num_opts; i++) {
            if (TOV_PTR_OK(f->opts[i].str) && tov__str_cmp_nc(f->opts[i].str, text) == 0) {
                if (f->type == TOV_TXT_CHAR_OPTION) {
                    *member = (char)f->opts[i].value;
                } else {
                    // Types 2 and 7 store the option's value, not its position in the list. The
                    // writer searches by value to get the keyword back.
                    int v = f->opts[i].value;
                    memcpy(member, &v, sizeof v);
                }
                return 0;
            }
        }
        return txt_illegal_value(f, text);
    case TOV_TXT_STRING: {
        size_t len = strlen(text);
        // The size includes the terminator: a buffer of 8 takes at most 7 bytes. A longer text is
        // an error and is not cut short.
        if (f->size <= 0 || len >= (size_t)f->size)
            return txt_illegal_value(f, text);
        // A bad case rule is reported before the copy, so the member keeps its old contents. In
        // this range txt_case does nothing but log and return the error.
        if (case_mode < 0 || case_mode > 2)
            return txt_case(member, case_mode);
        memcpy(member, text, len + 1);
        return txt_case(member, case_mode);
    }
    // An unknown type ends here, and so does a name=value line whose name belongs to an array or
    // nested record, because txt_find returns those too when it is not looking for a block. The
    // read then fails.
    default:
        tov__log_assert(txt_type_check, __FILE__, __LINE__);
        return TOV_TXT_ERR;
    }
}

/* Sets every member of a table level to its default. */
static int txt_defaults(const fields *table, void *rec, int case_mode, int depth)
{
    // Nested records recurse without reading any input, so a table that contains itself through a
    // record member would never finish. The limit turns that into an error.
    TOV_CHECK(depth < TXT_MAX_DEPTH, "depth < 1000", TOV_TXT_ERR);
    for (const fields *f = table; f->name != nullptr; f++) {
        char *member = txt_member(rec, f->field_addr, f->base_addr);
        switch (f->type) {
        case TOV_TXT_ARRAY: {
            // The pointer must be null before the first element, because txt_read_block hands it
            // to TOV_REALLOC when the count is 0. Whatever it pointed at before is not released.
            void *none = nullptr;
            int zero = 0;
            memcpy(member, &none, sizeof none);
            memcpy(txt_member(rec, f->num_addr, f->base_addr), &zero, sizeof zero);
            break;
        }
        // The elements themselves are not touched here. Each one gets its defaults when its block
        // is read, since txt_read_level starts with this function.
        case TOV_TXT_FIXED_ARRAY: {
            int zero = 0;
            memcpy(txt_member(rec, f->num_addr, f->base_addr), &zero, sizeof zero);
            break;
        }
        // A nested record gets its defaults now, so it is filled in even when the file holds no
        // block for it. If a block does come, the defaults are set again before its lines are
        // read.
        case TOV_TXT_RECORD:
            TOV_CHECK_PTR(f->elem_fields, TOV_TXT_ERR);
            TOV_TRY(txt_defaults(f->elem_fields, member, case_mode, depth + 1));
            break;
        default:
            // A default takes the same path as a value from the file: check function, option
            // lookup, size limit and case rule. A refused default therefore fails the read before
            // the first line of that level. The alternatives of a selector are ordinary
            // descriptors here, and each gets its own default.
            TOV_TRY(txt_store(f, rec, TOV_PTR_OK(f->def_value) ? f->def_value : "", case_mode));
            break;
        }
    }
    return 0;
}

namespace {
/* The state of one read, shared by its block levels. */
struct txt_reader {
    FILE *fp;
    // All block levels share this buffer, so a nested block overwrites the line that opened it. A
    // level must not use its line again after txt_read_block returns.
    char *line;  /* the line buffer of tov__fs_read_line */
    int line_len;
    char *word;  /* the name of a line */
    size_t word_cap;
    tov_txt_line_cb line_cb;
    tov_txt_entry_cb entry_cb;
    int case_mode;
    bool convert; /* values are stored in EUC-JP and read into Shift-JIS */
};
} // namespace

/* Grows the word buffer to hold len bytes and a terminator. */
static int txt_word_room(txt_reader *r, size_t len)
{
    if (len + 1 <= r->word_cap)
        return 0;
    // The result goes to a local first, so r->word keeps its old pointer when growing fails and
    // txt_read_common still has it to release.
    char *grown = (char *)TOV_REALLOC(r->word, len + 1);
    TOV_CHECK(grown != nullptr, "((unsigned int)(name) > 1000)", TOV_TXT_ERR);
    r->word = grown;
    r->word_cap = len + 1;
    return 0;
}

// A fixed set of blank, tab, LF, VT, FF and CR. Unlike isspace it does not depend on the locale,
// and bytes above 127, negative where char is signed, need no special care.
static inline bool txt_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/* A line that scans as a word, white space and "{" opens a block: 1, with
 * the word in r->word; 0 for any other line; minus the status when the
 * word finds no room. */
static int txt_opens_block(txt_reader *r, const char *line)
{
    size_t n = 0;
    while (line[n] != '\0' && !txt_space(line[n]))
        n++;
    if (n == 0)
        return 0;
    size_t at = n;
    while (txt_space(line[at]))
        at++;
    // White space before the brace is required: in "name{" the brace is part of the word and the
    // line opens nothing. Text after the brace is ignored, so "name { x" opens the block "name".
    if (line[at] != '{')
        return 0;
    int status = txt_word_room(r, n);
    if (status != 0)
        return -TOV_TRACED(status);
    memcpy(r->word, line, n);
    r->word[n] = '\0';
    return 1;
}

/* The descriptor of a name: the first whose name is equal ignoring case;
 * with blocks, the first such of type 4, 5 or 6. */
static const fields *txt_find(const fields *table, const char *name, bool block)
{
    for (const fields *f = table; f->name != nullptr; f++) {
        // A null name ends the table, while a name that is not null but fails TOV_PTR_OK is passed
        // over.
        if (!TOV_PTR_OK(f->name) || tov__str_cmp_nc(f->name, name) != 0)
            continue;
        // A scalar with the same name does not hide a block member further on, so a table may use
        // one name for both kinds.
        if (!block || f->type == TOV_TXT_ARRAY || f->type == TOV_TXT_FIXED_ARRAY ||
            f->type == TOV_TXT_RECORD)
            return f;
    }
    return nullptr;
}

static int txt_read_level(txt_reader *r, void *rec, const fields *table, int depth);

/* A block of an array or nested-record member: makes room for the element
 * and reads it. */
static int txt_read_block(txt_reader *r, void *rec, const fields *f, int depth)
{
    char *member = txt_member(rec, f->field_addr, f->base_addr);
    // A nested record has no count in the caller's record. This local one lets it share the checks
    // and the increment below, and a repeated block simply reads into the same member again.
    int own_count = 0;
    int *count = f->type == TOV_TXT_RECORD ? &own_count
                                           : (int *)txt_member(rec, f->num_addr, f->base_addr);
    TOV_CHECK(*count >= 0 && f->size > 0, "*num_array >= 0 && s_field->size > 0", TOV_TXT_ERR);
    TOV_CHECK_PTR(f->elem_fields, TOV_TXT_ERR);
    char *element;
    if (f->type == TOV_TXT_ARRAY) {
        char *array;
        memcpy(&array, member, sizeof array);
        // No capacity is stored: a count that is a multiple of TXT_GROW means that the array is
        // full. Count 0 allocates 1000 elements, counts 1 to 999 use that room, and count 1000
        // grows it to 2000. The count must therefore not be altered by a callback during the read.
        if (*count % TXT_GROW == 0) {
            // The product is formed in long long because it can exceed int: at count 2000000 and
            // size 1200 it is 2401200000 bytes.
            long long bytes = ((long long)*count + TXT_GROW) * f->size;
            char *grown = (char *)TOV_REALLOC(array, bytes);
            TOV_CHECK(grown != nullptr, "((unsigned int)(new_array) > 1000)", TOV_TXT_ERR);
            /* New elements start zeroed: the table may not describe every byte. */
            memset(grown + (size_t)*count * (size_t)f->size, 0, (size_t)TXT_GROW * (size_t)f->size);
            array = grown;
            // Growing may move the array, so the new address is stored at once. An element address
            // that entry_cb received earlier may be stale from here on.
            memcpy(member, &array, sizeof array);
        }
        element = array + (size_t)*count * (size_t)f->size;
    } else if (f->type == TOV_TXT_FIXED_ARRAY) {
        // A fixed array cannot grow, so its room is tested before the element address is formed.
        // With num_opts 3, the fourth block of that name is refused.
        if (*count >= f->num_opts) {
            tov__log_write("ERROR",
                           TOV_MSG("GENERAL", "maximal number of entries was exceeded ;\nfield name - %s"),
                           f->name);
            return TOV_TXT_ERR_FULL;
        }
        element = member + (size_t)*count * (size_t)f->size;
    } else {
        element = member;
    }
    (*count)++;
    // The count already includes this element, so after a failed read the record may hold a partly
    // filled last element.
    TOV_TRY(txt_read_level(r, element, f->elem_fields, depth + 1));
    // The callback runs once the block has been read, nested blocks included. The negative result
    // keeps this early end apart from the positive error codes, and txt_read_level turns it into
    // success.
    if (r->entry_cb != nullptr && r->entry_cb(element) != 0)
        return -1; /* the level ends here, with success */
    return 0;
}

static int txt_read_level(txt_reader *r, void *rec, const fields *table, int depth)
{
    TOV_CHECK(depth < TXT_MAX_DEPTH, "depth < 1000", TOV_TXT_ERR);
    // Defaults come before any line, so a member the block does not mention still has a defined
    // value and later lines override it.
    TOV_TRY(txt_defaults(table, rec, r->case_mode, depth));
    int skip = 0; /* depth inside a block the table does not know */
    for (;;) {
        TOV_TRY(tov__fs_read_line(r->fp, &r->line, &r->line_len));
        char *line = r->line;
        // An empty string can mean the end, a stream error or a line that begins with a NUL byte,
        // so the stream's flags decide which it is.
        if (line[0] == '\0') {
            TOV_CHECK(!ferror(r->fp), "!ferror(fp)", TOV_TXT_ERR);
            if (!feof(r->fp))
                continue; /* a line starting with a NUL byte, not the end */
            return 0;     /* the end of the stream ends every open block */
        }
        // The callback sees the line before trimming, comments and the lines of skipped blocks
        // included. Ending a nested level this way still counts as a complete element for
        // txt_read_block.
        if (r->line_cb != nullptr && r->line_cb(line) != 0)
            return 0;
        tov__str_trim(line);
        size_t len = strlen(line);
        // The length still includes the line end, so "}" with LF has two bytes and passes. A final
        // "}" without a line end has one byte and is dropped, which does no harm because the end
        // of the stream closes the block anyway.
        if (line[0] == '#' || len < 2)
            continue;
        if (line[len - 1] == '\n') {
            line[--len] = '\0';
            if (len > 0 && line[len - 1] == '\r')
                line[--len] = '\0';
        }
        // Blanks in front of the line end were out of reach of the first trim: "x=1 " followed by
        // CR LF loses its trailing blank here.
        tov__str_trim(line);

        // A line starting with "}" is not tested as an opening, or "} {" would open a block named
        // "}".
        int opens = line[0] == '}' ? 0 : txt_opens_block(r, line);
        if (opens < 0)
            return -opens;
        // Inside an unknown block only the nesting matters. Starting at 1, an inner "name {" makes
        // it 2, its "}" brings it back to 1, and the outer "}" gives 0, after which lines count
        // again. Names and values on the way are not checked.
        if (skip > 0) {
            if (line[0] == '}')
                skip--;
            else
                skip += opens;
            continue;
        }
        if (opens) {
            const fields *f = txt_find(table, r->word, true);
            if (f == nullptr) {
                tov__log_write("ERROR", TOV_MSG("GENERAL", "Illegal array name - %s\n"), r->word);
                skip = 1;
                continue;
            }
            // The nested call consumes the lines up to and including the closing brace, so this
            // level goes on with the line after the block.
            int status = txt_read_block(r, rec, f, depth);
            // The entry callback asked to stop, which ends this level as a success.
            if (status < 0)
                return 0;
            TOV_TRY(status);
            continue;
        }
        // At the top level a "}" without a block also ends the read with success, and the lines
        // after it are not read.
        if (line[0] == '}')
            return 0;
        char *eq = strchr(line, '=');
        if (eq == nullptr)
            continue; /* not name=value: skipped */
        *eq = '\0';
        char *name = line;
        char *value = eq + 1;
        tov__str_trim(name);
        tov__str_trim(value);
        const fields *f = txt_find(table, name, false);
        if (f == nullptr) {
            tov__log_write("WARNING", TOV_MSG("GENERAL", "Field not found in table - %s\n"), name);
            continue;
        }
        // Only the value is converted. The name was already looked up as it stands in the file, so
        // table names are compared with the stored bytes.
        if (!r->convert) {
            TOV_TRY(txt_store(f, rec, value, r->case_mode));
            continue;
        }
        char *native = nullptr;
        TOV_TRY(tov__nls_global2native(value, &native));
        // Conversion comes first, so the check function, the size limit and the case rule work on
        // the native text. The status is held back until the converted text has been released.
        int status = txt_store(f, rec, native, r->case_mode);
        TOV_FREE(native);
        TOV_TRY(status);
    }
}

static int txt_read_common(const char *path, void *rec, const fields *table,
                           tov_txt_fopen_rtn fopen_rtn, tov_txt_fclose_rtn fclose_rtn,
                           tov_txt_fclose_rtn fclose_err_rtn, tov_txt_line_cb line_cb,
                           tov_txt_entry_cb entry_cb, int case_mode)
{
    TOV_CHECK_PTR(path, TOV_TXT_ERR);
    TOV_CHECK_PTR(rec, TOV_TXT_ERR);
    TOV_CHECK_PTR(table, TOV_TXT_ERR);
    TOV_CHECK_PTR(fopen_rtn, TOV_TXT_ERR);
    TOV_CHECK_PTR(fclose_rtn, TOV_TXT_ERR);
    TOV_CHECK_PTR(fclose_err_rtn, TOV_TXT_ERR);
    // The arguments are checked before the stream is opened, so those early returns leave nothing
    // to close.
    FILE *fp = fopen_rtn(path, "r");
    if (fp == nullptr) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Unable to open file for read - %s\n"), path);
        return TOV_TXT_ERR_OPEN;
    }
    txt_reader r = {fp, nullptr, 0, nullptr, 0, line_cb, entry_cb, case_mode,
                    !tov__nls_native_encoding()};
    int status = txt_read_level(&r, rec, table, 0);
    if (r.line != nullptr)
        TOV_FREE(r.line);
    if (r.word != nullptr)
        TOV_FREE(r.word);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        fclose_err_rtn(fp);
    } else {
        // A failing close also fails the read, although the record has been filled completely by
        // then.
        status = fclose_rtn(fp);
    }
    if (status != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Error during read operation - %s\n"), path);
        return TOV_TXT_ERR;
    }
    return 0;
}

int tov__txt_read(const char *path, void *rec, const fields *fields, tov_txt_fopen_rtn fopen_rtn,
                  tov_txt_fclose_rtn fclose_rtn, tov_txt_fclose_rtn fclose_err_rtn,
                  tov_txt_line_cb line_cb, int case_mode)
{
    return txt_read_common(path, rec, fields, fopen_rtn, fclose_rtn, fclose_err_rtn, line_cb,
                           nullptr, case_mode);
}

int tov__txt_read2(const char *path, void *rec, const fields *fields, tov_txt_fopen_rtn fopen_rtn,
                   tov_txt_fclose_rtn fclose_rtn, tov_txt_fclose_rtn fclose_err_rtn,
                   tov_txt_line_cb line_cb, tov_txt_entry_cb entry_cb, int case_mode)
{
    return txt_read_common(path, rec, fields, fopen_rtn, fclose_rtn, fclose_err_rtn, line_cb,
                           entry_cb, case_mode);
}

/* The tracked streams, opened and closed in the name of this module. */
static FILE *txt_fopen(const char *path, const char *mode)
{
    return tov__fs_fopen(path, mode, __FILE__, __LINE__);
}

static int txt_fclose(FILE *fp) { return tov__fs_fclose(fp, __FILE__, __LINE__); }

int tov__txt_read_simple(const char *path, void *rec, const fields *fields,
                         tov_txt_line_cb line_cb, int case_mode)
{
    return tov__txt_read(path, rec, fields, txt_fopen, txt_fclose, txt_fclose, line_cb, case_mode);
}

/* ---- writer ------------------------------------------------------------- */

namespace {
struct txt_writer {
    FILE *fp;
    int case_mode;
    bool convert; /* text members go out in EUC-JP */
    // One buffer serves the whole write. Its text is valid until the next txt_shape call, so each
    // text is written out before another one is shaped.
    char *work;   /* a text being shaped */
    size_t work_cap;
};
} // namespace

static int txt_put(txt_writer *w, int indent, const char *name, const char *value)
{
    // An empty string printed with width indent gives that many blanks. A negative width would
    // mean left alignment and still pad, which is one reason tov__txt_write refuses a negative
    // indent.
    int n = fprintf(w->fp, "%*s%s=%s\n", indent, "", name, value);
    TOV_CHECK(n >= 0, "status >= 0", TOV_TXT_ERR);
    return 0;
}

static int txt_put_line(txt_writer *w, int indent, const char *text)
{
    int n = fprintf(w->fp, "%*s%s", indent, "", text);
    TOV_CHECK(n >= 0, "status >= 0", TOV_TXT_ERR);
    return 0;
}

/* Copies len bytes of text into the work buffer and applies the case rule. */
static int txt_shape(txt_writer *w, const char *text, size_t len)
{
    // The text is copied because the case rule works in place and neither the caller's record nor
    // the option table may change. The buffer never shrinks, so it settles at the longest text
    // met.
    if (len + 1 > w->work_cap) {
        char *grown = (char *)TOV_REALLOC(w->work, len + 1);
        TOV_CHECK(grown != nullptr, "((unsigned int)(work) > 1000)", TOV_TXT_ERR);
        w->work = grown;
        w->work_cap = len + 1;
    }
    // The source needs no terminator within len bytes; the line below adds one. That matters for a
    // text member that fills its whole buffer.
    memcpy(w->work, text, len);
    w->work[len] = '\0';
    return txt_case(w->work, w->case_mode);
}

/* The position of the option whose value is v, or -1. */
static int txt_option_of(const fields *f, int v)
{
    if (!TOV_PTR_OK(f->opts))
        return -1;
    // The first option with the value wins. If "on" and "yes" both stand for 1 in that order, the
    // reader accepts either and the writer puts out "on".
    for (int i = 0; i < f->num_opts; i++)
        if (f->opts[i].value == v)
            return i;
    return -1;
}

static int txt_write_level(txt_writer *w, const void *rec, const fields *table, int indent,
                           int depth);

/* Writes one descriptor; *used is the number of descriptors it takes (a
 * selector takes its alternatives too). */
static int txt_write_one(txt_writer *w, const void *rec, const fields *f, int indent, int depth,
                         int *used)
{
    *used = 1;
    const char *member = txt_member(rec, f->field_addr, f->base_addr);
    switch (f->type) {
    case TOV_TXT_INT: {
        int v;
        memcpy(&v, member, sizeof v);
        int n = fprintf(w->fp, "%*s%s=%d\n", indent, "", f->name, v);
        TOV_CHECK(n >= 0, "status >= 0", TOV_TXT_ERR);
        return 0;
    }
    case TOV_TXT_DOUBLE: {
        double v;
        memcpy(&v, member, sizeof v);
        char text[64];
        locale_t c = txt_c_locale();
        // snprintf takes no locale argument, so the calling thread is switched to the "C" locale
        // and back. Other threads are not affected. Without this a comma locale would write 1.5 as
        // "1,5", which the reader would take as 1.
        locale_t old = c != (locale_t)0 ? uselocale(c) : (locale_t)0;
        snprintf(text, sizeof text, "%.16lg", v);
        if (old != (locale_t)0)
            uselocale(old);
        return txt_put(w, indent, f->name, text);
    }
    case TOV_TXT_OPTION:
    case TOV_TXT_CHAR_OPTION: {
        int v;
        // The byte is read as signed whatever the platform's char is, so the option values of this
        // type must lie in -128 to 127 to be found again.
        if (f->type == TOV_TXT_CHAR_OPTION)
            v = (signed char)*member;
        else
            memcpy(&v, member, sizeof v);
        int ii = txt_option_of(f, v);
        // A value without an option cannot be spelt as a keyword, so the write fails instead of
        // producing a line the reader would refuse.
        if (ii < 0) {
            tov__log_assert("ii < fields->num_opts", __FILE__, __LINE__);
            tov__log_write("ERROR", TOV_MSG("GENERAL", "Field name = %s, Value = %d"), f->name, v);
            return TOV_TXT_ERR;
        }
        const char *keyword = TOV_PTR_OK(f->opts[ii].str) ? f->opts[ii].str : "";
        TOV_TRY(txt_shape(w, keyword, strlen(keyword)));
        return txt_put(w, indent, f->name, w->work);
    }
    case TOV_TXT_STRING: {
        /* The whole text, and never a byte past its buffer. */
        size_t len = f->size > 0 ? strnlen(member, (size_t)f->size) : 0;
        TOV_TRY(txt_shape(w, member, len));
        // The case rule has been applied to the native text by now; conversion to the stored
        // encoding comes last.
        if (!w->convert)
            return txt_put(w, indent, f->name, w->work);
        char *stored = nullptr;
        TOV_TRY(tov__nls_native2global(w->work, &stored));
        int status = txt_put(w, indent, f->name, stored);
        TOV_FREE(stored);
        return status;
    }
    case TOV_TXT_SELECT: {
        int v;
        memcpy(&v, member, sizeof v);
        int ii = txt_option_of(f, v);
        TOV_CHECK(ii >= 0, "ii < fields->num_opts", TOV_TXT_ERR);
        const char *keyword = TOV_PTR_OK(f->opts[ii].str) ? f->opts[ii].str : "";
        TOV_TRY(txt_shape(w, keyword, strlen(keyword)));
        TOV_TRY(txt_put(w, indent, f->name, w->work));
        /* The alternatives follow, one per option: only the chosen one. */
        const fields *alt = f + 1;
        // The unchosen alternatives are passed over one descriptor each. The name test stops at
        // the end of the table if it holds fewer alternatives than options.
        for (int i = 0; i < ii; i++, alt++)
            TOV_CHECK(alt->name != nullptr, "fields->name != ((void *)0)", TOV_TXT_ERR);
        TOV_CHECK(alt->name != nullptr, "fields->name != ((void *)0)", TOV_TXT_ERR);
        int alt_used = 1;
        // Only this alternative reaches the file. When the file is read back, the others keep
        // their defaults. The chosen one may be a selector itself, and alt_used then covers its
        // own alternatives.
        TOV_TRY(txt_write_one(w, rec, alt, indent, depth, &alt_used));
        alt += alt_used;
        // Steps over the rest, so that the caller goes on behind the last alternative. With 3
        // options and the second chosen, alt moves from f + 1 to f + 2, is written, and ends at f
        // + 4, giving 4 descriptors used.
        for (int i = ii + 1; i < f->num_opts; i++, alt++)
            TOV_CHECK(alt->name != nullptr, "fields->name != ((void *)0)", TOV_TXT_ERR);
        *used = (int)(alt - f);
        return 0;
    }
    case TOV_TXT_ARRAY:
    case TOV_TXT_FIXED_ARRAY:
    case TOV_TXT_RECORD: {
        TOV_CHECK(f->size > 0, "fields->size > 0", TOV_TXT_ERR);
        TOV_CHECK_PTR(f->elem_fields, TOV_TXT_ERR);
        // A nested record is written as an array of one element, so that all three types share the
        // loop below.
        int count = 1;
        const char *base = member;
        if (f->type != TOV_TXT_RECORD) {
            memcpy(&count, txt_member(rec, f->num_addr, f->base_addr), sizeof count);
            TOV_CHECK(count >= 0, "num_array >= 0", TOV_TXT_ERR);
        }
        if (f->type == TOV_TXT_ARRAY) {
            // A growing array holds a pointer to its elements, whereas the other two types have
            // them inside the record at member. A null pointer is accepted when the count is 0,
            // which is how txt_defaults leaves an empty array.
            memcpy(&base, member, sizeof base);
            TOV_CHECK(count == 0 || TOV_PTR_OK(base), "((unsigned int)(array) > 1000)", TOV_TXT_ERR);
        } else if (f->type == TOV_TXT_FIXED_ARRAY) {
            /* The elements lie inside the record: never read past them. */
            TOV_CHECK(count <= f->num_opts, "num_array <= fields->num_opts", TOV_TXT_ERR);
        }
        // The separating line is written even for an array without elements; the reader ignores
        // it.
        TOV_TRY(txt_put_line(w, 0, "\n"));
        for (int i = 0; i < count; i++) {
            const char *element = base + (size_t)i * (size_t)f->size;
            // The blank before the brace is needed: txt_opens_block does not recognise "name{".
            int n = fprintf(w->fp, "%*s%s {\n", indent, "", f->name);
            TOV_CHECK(n >= 0, "status >= 0", TOV_TXT_ERR);
            TOV_TRY(txt_write_level(w, element, f->elem_fields, indent + 4, depth + 1));
            TOV_TRY(txt_put_line(w, indent, "}\n"));
            if (indent == 0)
                TOV_TRY(txt_put_line(w, 0, "\n"));
        }
        return 0;
    }
    default:
        tov__log_assert(txt_type_check, __FILE__, __LINE__);
        return TOV_TXT_ERR;
    }
}

static int txt_write_level(txt_writer *w, const void *rec, const fields *table, int indent,
                           int depth)
{
    // Stops a table that leads back to itself through nested records, and keeps the writer to the
    // same nesting limit as the reader.
    TOV_CHECK(depth < TXT_MAX_DEPTH, "depth < 1000", TOV_TXT_ERR);
    for (const fields *f = table; f->name != nullptr;) {
        // A selector consumes its alternatives too, so the step comes from txt_write_one; a plain
        // f++ would write the unchosen alternatives as members of their own.
        int used = 1;
        TOV_TRY(txt_write_one(w, rec, f, indent, depth, &used));
        f += used;
    }
    return 0;
}

int tov__txt_write(const char *path, const void *rec, const fields *fields,
                   tov_txt_fopen_rtn fopen_rtn, tov_txt_fclose_rtn fclose_rtn,
                   tov_txt_fclose_rtn fclose_err_rtn, int indent, int case_mode)
{
    TOV_CHECK_PTR(path, TOV_TXT_ERR);
    TOV_CHECK_PTR(rec, TOV_TXT_ERR);
    TOV_CHECK_PTR(fields, TOV_TXT_ERR);
    TOV_CHECK_PTR(fopen_rtn, TOV_TXT_ERR);
    TOV_CHECK_PTR(fclose_rtn, TOV_TXT_ERR);
    TOV_CHECK_PTR(fclose_err_rtn, TOV_TXT_ERR);
    TOV_CHECK(indent >= 0, "indent >= 0", TOV_TXT_ERR);
    FILE *fp = fopen_rtn(path, "w");
    if (fp == nullptr) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Unable to open file for write - %s\n"), path);
        return TOV_TXT_ERR_OPEN;
    }
    txt_writer w = {fp, case_mode, !tov__nls_native_encoding(), nullptr, 0};
    int status = txt_write_level(&w, rec, fields, indent, 0);
    if (w.work != nullptr)
        TOV_FREE(w.work);
    // Lines already written are not taken back here. Any clean-up of the partial file is left to
    // fclose_err_rtn, and the writer's own status is returned whatever that close gives.
    if (status != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Error during write operation - %s\n"), path);
        fclose_err_rtn(fp);
        return TOV_TRACED(status);
    }
    // Stream output is buffered, so a write error such as a full disk may show up first at the
    // close. Its result therefore decides whether the write succeeded.
    status = fclose_rtn(fp);
    if (status != 0)
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Error during write operation - %s\n"), path);
    return status;
}

int tov__txt_write_simple(const char *path, const void *rec, const fields *fields, int case_mode)
{
    return tov__txt_write(path, rec, fields, txt_fopen, txt_fclose, txt_fclose, 0, case_mode);
}
