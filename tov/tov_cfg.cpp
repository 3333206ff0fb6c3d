/*
 * tov_cfg.cpp -- configuration parameters and files.
 *
 * The table holds the library's copies of the registered parameters, each
 * with a hash of its lower-cased name; the hashes are also kept side by
 * side in an array of their own, so that the linear lookup scans 4 bytes
 * per parameter and compares whole names only where the hashes agree.  Values are parsed into a fresh
 * allocation and stored only once every check and hook has passed, so a
 * refused text never disturbs the stored texts or the value.
 */
#include "tov/tov_cfg.h"

#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "tov/tov_assert.h"
#include "tov/tov_err.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

enum {
    CFG_LINE_FIELD = 199, /* longest name or value taken from a file line */
    CFG_GROW_MIN = 20,
    CFG_GROW_MAX = 1000000,
};

namespace {
struct cfg_entry {
    tov_cfg_prm prm;
    unsigned int hash; /* of the name, ASCII letters lower-cased */
};
} // namespace

/* ---- state ---- */
static cfg_entry *cfgs = nullptr;
static unsigned int *cfg_hashes = nullptr; /* cfgs[i].hash, in table order */
static int num_cfgs = 0;
static int alloc_cfgs = 0;

/* Hooks run with the table in use; registering or freeing from inside one
 * would move or free the record being worked on. */
static int cfg_hook_depth = 0;

/* The paths of the four files; only the design-center path can be set. */
static char cfg_user_file[TOV_CFG_PATH_MAX + 1];
static char cfg_dc_file[TOV_CFG_PATH_MAX + 1];
static char cfg_host_file[TOV_CFG_PATH_MAX + 1];
static char cfg_sys_file[TOV_CFG_PATH_MAX + 1];

/* ---- names ---- */
static inline unsigned char cfg_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

static unsigned int cfg_name_hash(const char *name)
{
    unsigned int h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)name; *p != '\0'; p++)
        h = (h ^ cfg_lower(*p)) * 16777619u;
    return h;
}

static bool cfg_name_eq(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (; *p != '\0' && cfg_lower(*p) == cfg_lower(*q); p++, q++) {
    }
    return *p == '\0' && *q == '\0';
}

/* Index of the parameter, or -1. */
static int cfg_find(const char *name)
{
    unsigned int h = cfg_name_hash(name);
    int i = 0;
    for (; i + 8 <= num_cfgs; i += 8) {
        /* Eight hashes at a time, without a branch per hash. */
        unsigned int any = 0;
        for (int k = 0; k < 8; k++)
            any |= (unsigned int)(cfg_hashes[i + k] == h);
        if (!any)
            continue;
        for (int k = 0; k < 8; k++)
            if (cfg_hashes[i + k] == h && cfg_name_eq(cfgs[i + k].prm.name, name))
                return i + k;
    }
    for (; i < num_cfgs; i++)
        if (cfg_hashes[i] == h && cfg_name_eq(cfgs[i].prm.name, name))
            return i;
    return -1;
}

/* ---- levels ---- */

/* The text slot of a level that stores a text, or null. */
static char **cfg_level_slot(tov_cfg_prm *cp, int level)
{
    switch (level) {
    case TOV_CFG_USER:
    case TOV_CFG_USER2:
        return &cp->user_val;
    case TOV_CFG_DC:
        return &cp->dc_val;
    case TOV_CFG_HOST:
        return &cp->host_val;
    case TOV_CFG_SYS:
        return &cp->sys_val;
    default:
        return nullptr;
    }
}

static const char *cfg_level_path(int level)
{
    switch (level) {
    case TOV_CFG_USER:
    case TOV_CFG_USER2:
        return cfg_user_file;
    case TOV_CFG_DC:
        return cfg_dc_file;
    case TOV_CFG_HOST:
        return cfg_host_file;
    default:
        return cfg_sys_file;
    }
}

static bool cfg_single_level(int level)
{
    return level == TOV_CFG_USER || level == TOV_CFG_DC || level == TOV_CFG_HOST ||
           level == TOV_CFG_SYS || level == TOV_CFG_USER2;
}

/* The text the value is parsed from: the highest level's, else the default. */
static const char *cfg_effective(const tov_cfg_prm *cp)
{
    if (cp->user_val != nullptr)
        return cp->user_val;
    if (cp->dc_val != nullptr)
        return cp->dc_val;
    if (cp->host_val != nullptr)
        return cp->host_val;
    if (cp->sys_val != nullptr)
        return cp->sys_val;
    return cp->def_val;
}

/* ---- the type table ---- */

static locale_t cfg_c_locale(void)
{
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c_locale;
}

static bool cfg_has_line_break(const char *text)
{
    return strpbrk(text, "\r\n") != nullptr;
}

static void cfg_detail(int status, const char *format, const char *text, const char *name)
{
    tov__err_ext(status, format, text, name);
}

/* Each parse checks the text and, when it passes, hands back a new
 * allocation holding the value. */
static int cfg_parse_int(const tov_cfg_prm *cp, const char *text, void **out)
{
    char *end;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (end == text || cfg_has_line_break(text)) {
        cfg_detail(TOV_CFG_ERR_INT,
                   TOV_MSG("GENERAL", "illegal integer value (%s) for config param %s"), text,
                   cp->name);
        return TOV_CFG_ERR_INT;
    }
    double d = (double)v;
    if (!(d >= cp->min_val && d <= cp->max_val) || v < INT32_MIN || v > INT32_MAX) {
        cfg_detail(TOV_CFG_ERR_INT,
                   TOV_MSG("GENERAL", "out of bounds integer value (%s) for config param %s"),
                   text, cp->name);
        return TOV_CFG_ERR_INT;
    }
    int *value = (int *)TOV_MALLOC(sizeof(int));
    TOV_CHECK(value != nullptr, "(cp->val) != ((void *)0)", TOV_CFG_ERR_MEM);
    *value = (int)v;
    *out = value;
    return 0;
}

static int cfg_parse_double(const tov_cfg_prm *cp, const char *text, void **out)
{
    char *end;
    locale_t c_locale = cfg_c_locale();
    double v = c_locale != (locale_t)0 ? strtod_l(text, &end, c_locale) : strtod(text, &end);
    if (end == text || cfg_has_line_break(text)) {
        cfg_detail(TOV_CFG_ERR_DOUBLE,
                   TOV_MSG("GENERAL", "illegal float value (%s) for config param %s"), text,
                   cp->name);
        return TOV_CFG_ERR_DOUBLE;
    }
    if (!(v >= cp->min_val && v <= cp->max_val)) {
        cfg_detail(TOV_CFG_ERR_DOUBLE,
                   TOV_MSG("GENERAL", "out of bounds float value (%s) for config param %s"), text,
                   cp->name);
        return TOV_CFG_ERR_DOUBLE;
    }
    double *value = (double *)TOV_MALLOC(sizeof(double));
    TOV_CHECK(value != nullptr, "(cp->val) != ((void *)0)", TOV_CFG_ERR_MEM);
    *value = v;
    *out = value;
    return 0;
}

static int cfg_parse_bool(const tov_cfg_prm *cp, const char *text, void **out)
{
    char flag;
    if (cfg_name_eq(text, "yes")) {
        flag = 1;
    } else if (cfg_name_eq(text, "no")) {
        flag = 0;
    } else {
        cfg_detail(TOV_CFG_ERR_BOOL,
                   TOV_MSG("GENERAL", "illegal boolean value (%s) for config param %s"), text,
                   cp->name);
        return TOV_CFG_ERR_BOOL;
    }
    char *value = (char *)TOV_MALLOC(1);
    TOV_CHECK(value != nullptr, "(cp->val) != ((void *)0)", TOV_CFG_ERR_MEM);
    *value = flag;
    *out = value;
    return 0;
}

static int cfg_parse_text(const tov_cfg_prm *cp, const char *text, void **out)
{
    long long len = (long long)strlen(text);
    if (len < cp->min_len || len > cp->max_len) {
        cfg_detail(TOV_CFG_ERR_TEXT,
                   TOV_MSG("GENERAL", "text length out of bounds (%s) for config param %s"), text,
                   cp->name);
        return TOV_CFG_ERR_TEXT;
    }
    /* A line break would let a saved value write lines of its own. */
    if (cfg_has_line_break(text) ||
        (cp->legal_chars != nullptr && (long long)tov__str_strspn(text, cp->legal_chars) < len)) {
        cfg_detail(TOV_CFG_ERR_TEXT,
                   TOV_MSG("GENERAL", "text (%s) contains illegal chars for config param %s"),
                   text, cp->name);
        return TOV_CFG_ERR_TEXT;
    }
    char *value = TOV_STR_DUP(text);
    TOV_CHECK(value != nullptr, "(cp->val) != ((void *)0)", 2);
    *out = value;
    return 0;
}

static void cfg_get_int(const tov_cfg_prm *cp, void *dst) { memcpy(dst, cp->val, sizeof(int)); }
static void cfg_get_double(const tov_cfg_prm *cp, void *dst) { memcpy(dst, cp->val, sizeof(double)); }
static void cfg_get_bool(const tov_cfg_prm *cp, void *dst) { memcpy(dst, cp->val, 1); }
static void cfg_get_text(const tov_cfg_prm *cp, void *dst)
{
    const char *text = (const char *)cp->val;
    memcpy(dst, &text, sizeof text);
}

struct cfg_type_ops {
    int (*parse)(const tov_cfg_prm *cp, const char *text, void **out);
    void (*get)(const tov_cfg_prm *cp, void *dst);
};

static const cfg_type_ops cfg_types[] = {
    {cfg_parse_int, cfg_get_int},
    {cfg_parse_double, cfg_get_double},
    {cfg_parse_bool, cfg_get_bool},
    {cfg_parse_text, cfg_get_text},
};
static const int cfg_num_types = (int)(sizeof cfg_types / sizeof cfg_types[0]);

static int cfg_call_hook(tov_cfg_fn fn, const char *name, const char *text)
{
    cfg_hook_depth++;
    int status = fn(name, text);
    cfg_hook_depth--;
    return status;
}

/* Parses text for the parameter (type checks, then check_fn) into a new
 * value the caller owns. */
static int cfg_parse(const tov_cfg_prm *cp, const char *text, void **out)
{
    *out = nullptr;
    TOV_CHECK_PTR(text, TOV_CFG_ERR);
    TOV_CHECK(cp->type >= 0 && cp->type < cfg_num_types, "cp->type >= 0 && cp->type <= 3",
              TOV_CFG_ERR);
    int status = cfg_types[cp->type].parse(cp, text, out);
    if (status != 0)
        return status;
    if (cp->check_fn != nullptr) {
        status = cfg_call_hook(cp->check_fn, cp->name, text);
        if (status != 0) {
            TOV_FREE(*out);
            *out = nullptr;
            return TOV_TRACED(status);
        }
    }
    return 0;
}

/* Replaces the stored value. */
static void cfg_store_value(tov_cfg_prm *cp, void *value)
{
    if (cp->val != nullptr)
        TOV_FREE(cp->val);
    cp->val = value;
}

/* Parses the effective text into the value. */
static int cfg_refresh_value(tov_cfg_prm *cp)
{
    void *value;
    TOV_TRY(cfg_parse(cp, cfg_effective(cp), &value));
    cfg_store_value(cp, value);
    return 0;
}

static void cfg_free_text(const char *text)
{
    if (text != nullptr)
        TOV_FREE((void *)text);
}

static void cfg_release(tov_cfg_prm *cp)
{
    cfg_free_text(cp->name);
    cfg_free_text(cp->desc);
    cfg_free_text(cp->legal_chars);
    cfg_free_text(cp->def_val);
    cfg_free_text(cp->user_val);
    cfg_free_text(cp->dc_val);
    cfg_free_text(cp->host_val);
    cfg_free_text(cp->sys_val);
    if (cp->val != nullptr)
        TOV_FREE(cp->val);
    memset(cp, 0, sizeof *cp);
}

/* ---- registration ---- */

static int cfg_grow(void)
{
    if (num_cfgs < alloc_cfgs)
        return 0;
    long long step = 2LL * alloc_cfgs;
    step = std::clamp(step, (long long)CFG_GROW_MIN, (long long)CFG_GROW_MAX);
    long long want = alloc_cfgs + step;
    cfg_entry *grown = (cfg_entry *)TOV_REALLOC(cfgs, want * (long long)sizeof(cfg_entry));
    TOV_CHECK(grown != nullptr, "cfgs != ((void *)0)", TOV_CFG_ERR_MEM);
    cfgs = grown;
    unsigned int *hashes =
        (unsigned int *)TOV_REALLOC(cfg_hashes, want * (long long)sizeof(unsigned int));
    TOV_CHECK(hashes != nullptr, "cfgs != ((void *)0)", TOV_CFG_ERR_MEM);
    cfg_hashes = hashes;
    alloc_cfgs = (int)want;
    return 0;
}

/* A copy of an optional text; false when the copy failed. */
static bool cfg_copy_text(const char *src, const char **dst)
{
    *dst = nullptr;
    if (src == nullptr)
        return true;
    *dst = TOV_STR_DUP(src);
    return *dst != nullptr;
}

static int cfg_add_one(const tov_cfg_prm *src)
{
    TOV_CHECK_PTR(src->name, TOV_CFG_ERR);
    if (cfg_find(src->name) >= 0) {
        tov__log_write_severity(5, TOV_MSG("GENERAL", "Configuration param %s appears twice\n"),
                                src->name);
        return TOV_CFG_ERR_TWICE;
    }
    TOV_CHECK(src->type >= 0 && src->type < cfg_num_types, "cp->type >= 0 && cp->type <= 3",
              TOV_CFG_ERR);
    TOV_CHECK(src->desc == nullptr || TOV_PTR_OK(src->desc), "((unsigned int)(cp->desc) > 1000)",
              TOV_CFG_ERR);
    TOV_CHECK(src->legal_chars == nullptr || TOV_PTR_OK(src->legal_chars),
              "((unsigned int)(cp->legal_chars) > 1000)", TOV_CFG_ERR);
    TOV_TRY(cfg_grow());

    int index = num_cfgs;
    cfg_entry *e = &cfgs[index];
    e->prm = *src;
    tov_cfg_prm *dst = &e->prm;
    dst->name = dst->desc = dst->legal_chars = dst->def_val = nullptr;
    dst->user_val = dst->dc_val = dst->host_val = dst->sys_val = nullptr;
    dst->val = nullptr;
    dst->val_mask = 0;
    dst->reserved4 = -1;
    bool copied = cfg_copy_text(src->name, &dst->name) && cfg_copy_text(src->desc, &dst->desc) &&
                  cfg_copy_text(src->legal_chars, &dst->legal_chars) &&
                  (!TOV_PTR_OK(src->def_val) || cfg_copy_text(src->def_val, &dst->def_val));
    if (!copied) {
        cfg_release(dst);
        tov__log_assert("(dst->name) != ((void *)0)", __FILE__, __LINE__);
        return 2;
    }
    e->hash = cfg_name_hash(dst->name);
    cfg_hashes[index] = e->hash;
    num_cfgs++;

    /* A record whose default cannot be parsed has no value: it is taken
     * out again rather than left registered without one. */
    int status = cfg_refresh_value(dst);
    if (status != 0) {
        num_cfgs--;
        cfg_release(&cfgs[index].prm);
        return status;
    }
    if (dst->after_change_fn != nullptr) {
        status = cfg_call_hook(dst->after_change_fn, dst->name, dst->def_val);
        if (status != 0)
            return TOV_TRACED(status);
    }
    if (tov__log_print_debug("tov_cfg")) {
        const tov_cfg_prm *cp = &cfgs[index].prm;
        tov__log_write_severity(0, TOV_MSG("GENERAL", "cfg #%d %s = %s\n"), index, cp->name,
                                cp->def_val);
    }
    return 0;
}

static bool cfg_entry_less(const cfg_entry &a, const cfg_entry &b)
{
    return tov__str_strcmp(a.prm.name, b.prm.name) < 0;
}

int tov__cfg_add_prms(const tov_cfg_prm *prms, int num)
{
    TOV_CHECK(TOV_PTR_OK(prms) && num > 0, "((unsigned int)(prms) > 1000) && num > 0",
              TOV_CFG_ERR);
    TOV_CHECK(cfg_hook_depth == 0, "cfg_hook_depth == 0", TOV_CFG_ERR);
    for (int i = 0; i < num; i++) {
        int status = cfg_add_one(&prms[i]);
        if (status != 0)
            return status;
    }
    /* Names differ byte for byte, so the order is total. */
    std::sort(cfgs, cfgs + num_cfgs, cfg_entry_less);
    for (int i = 0; i < num_cfgs; i++)
        cfg_hashes[i] = cfgs[i].hash;
    return 0;
}

/* ---- get and set ---- */

int tov__cfg_get(const char *name, void *value, int *found)
{
    TOV_CHECK_PTR(name, TOV_CFG_ERR);
    TOV_CHECK_PTR(value, TOV_CFG_ERR);
    int i = cfg_find(name);
    if (tov__log_print_debug("tov_cfg"))
        tov__log_write("NONE", TOV_MSG("GENERAL", "Used configuration parameter #%d %s\n"), i,
                       name);
    if (TOV_PTR_OK(found))
        *found = i >= 0;
    if (i < 0)
        return 0;
    const tov_cfg_prm *cp = &cfgs[i].prm;
    cfg_types[cp->type].get(cp, value);
    return 0;
}

/* Whether a set at level is considered a change at all: a level below an
 * existing higher text never changes the value. */
static bool cfg_level_counts(const tov_cfg_prm *cp, int level)
{
    switch (level) {
    case TOV_CFG_USER:
    case TOV_CFG_USER2:
        return true;
    case TOV_CFG_DC:
        return cp->user_val == nullptr;
    case TOV_CFG_HOST:
        return cp->user_val == nullptr && cp->dc_val == nullptr;
    case TOV_CFG_SYS:
        return cp->user_val == nullptr && cp->dc_val == nullptr && cp->host_val == nullptr;
    default:
        return false;
    }
}

static bool cfg_texts_differ(const char *old_text, const char *new_text)
{
    if (old_text == nullptr || new_text == nullptr)
        return (old_text == nullptr) != (new_text == nullptr);
    return tov__str_strcmp(old_text, new_text) != 0;
}

/* The level bits a stored text sets or clears.  Levels 1 and 16 share one
 * text, so emptying it clears both. */
static void cfg_update_mask(tov_cfg_prm *cp, int level, bool has_text)
{
    if (has_text)
        cp->val_mask |= level;
    else if (level == TOV_CFG_USER || level == TOV_CFG_USER2)
        cp->val_mask &= ~(TOV_CFG_USER | TOV_CFG_USER2);
    else
        cp->val_mask &= ~level;
}

int tov__cfg_set(const char *name, const char *text, int level)
{
    TOV_CHECK_PTR(name, TOV_CFG_ERR);
    TOV_CHECK(text == nullptr || TOV_PTR_OK(text), "((unsigned int)(text) > 1000)", TOV_CFG_ERR);
    int i = cfg_find(name);
    if (tov__log_print_debug("tov_cfg"))
        tov__log_write("NONE", TOV_MSG("GENERAL", "Set %sconfiguration parameter #%d %s to %s\n"),
                       i < 0 ? "unrecognized" : "", i, name, text != nullptr ? text : "(null)");
    if (i < 0)
        return 0;
    tov_cfg_prm *cp = &cfgs[i].prm;
    if (level != 0 && (level & cp->loc_mask) == 0) {
        tov__log_write("WARNING", TOV_MSG("GENERAL", "Illegal mode for parameter %s, ignored\n"),
                       name);
        return 0;
    }

    /* The text must parse before anything is stored. */
    void *trial;
    TOV_TRY(cfg_parse(cp, text != nullptr ? text : cfg_effective(cp), &trial));
    TOV_FREE(trial);

    char **slot = cfg_level_slot(cp, level);
    bool changes = cfg_level_counts(cp, level) && slot != nullptr && cfg_texts_differ(*slot, text);
    if (changes && cp->change_fn != nullptr) {
        int status = cfg_call_hook(cp->change_fn, cp->name, text);
        if (status != 0)
            return TOV_TRACED(status);
        cp = &cfgs[i].prm;
        slot = cfg_level_slot(cp, level);
    }

    if (slot != nullptr) {
        char *copy = nullptr;
        if (text != nullptr) {
            copy = TOV_STR_DUP(text);
            TOV_CHECK(copy != nullptr, "(cp->user_val) != ((void *)0)", 2);
        }
        cfg_free_text(*slot);
        *slot = copy;
        cfg_update_mask(cp, level, text != nullptr);
    }

    TOV_TRY(cfg_refresh_value(cp));

    if (changes && cp->after_change_fn != nullptr) {
        int status = cfg_call_hook(cp->after_change_fn, cp->name, text);
        if (status != 0)
            return TOV_TRACED(status);
    }
    return 0;
}

/* ---- files ---- */

static bool cfg_file_exists(const char *path)
{
    int flag = 0;
    return path[0] != '\0' && tov__unix_check_existance(path, &flag) == 0 && flag;
}

/* Copies at most CFG_LINE_FIELD bytes of text (whole characters) into
 * field, after the assertion record when it is longer, and trims it. */
static void cfg_take_field(char *field, const char *text, const char *condition)
{
    if ((long long)strlen(text) > CFG_LINE_FIELD)
        tov__log_assert(condition, __FILE__, __LINE__);
    tov__str_ncpy(field, text, CFG_LINE_FIELD);
    tov__str_trim(field);
}

/* Whether a failed set means the value could not be held (rather than
 * that the text was refused). */
static bool cfg_not_held(int status)
{
    return status == 2 || status == TOV_CFG_ERR_MEM || status == TOV_CFG_ERR;
}

/* One line of a configuration file, already read whole.  The status of its
 * set is traced and returned. */
static int cfg_read_line(char *line, int level)
{
    tov__str_trim(line);
    tov__str_rmnl(line);
    if (line[0] == '\0' || line[0] == '#')
        return 0;
    char *p = tov__str_strchr(line, '=');
    if (p == nullptr)
        return 0;
    *p = '\0';
    char name[CFG_LINE_FIELD + 1];
    char val[CFG_LINE_FIELD + 1];
    cfg_take_field(name, line, "((line)?(int)strlen(line):0) <= (sizeof(name)-1)");
    cfg_take_field(val, p + 1, "((p+1)?(int)strlen(p+1):0) <= (sizeof(val)-1)");
    return TOV_TRACED(tov__cfg_set(name, val, level));
}

/* Reads the file of one level.  A failed set is traced and reading goes
 * on; with strict set, a value that could not be held ends the reading
 * with its status, so that a save never rewrites a file it has not read
 * whole. */
static int cfg_read_level(int level, bool strict = false)
{
    TOV_CHECK(cfg_single_level(level), "mode & 0", TOV_CFG_ERR);
    const char *path = cfg_level_path(level);
    if (!cfg_file_exists(path))
        return 0;
    FILE *fp = tov__fs_fopen(path, "r", __FILE__, __LINE__);
    TOV_CHECK(fp != nullptr, "fp != ((void *)0)", TOV_CFG_ERR);
    char *line = nullptr;
    int len = 0;
    int status = 0;
    for (;;) {
        status = tov__fs_read_line(fp, &line, &len);
        if (status != 0 || line[0] == '\0')
            break;
        int set_status = cfg_read_line(line, level);
        if (strict && cfg_not_held(set_status)) {
            status = set_status;
            break;
        }
    }
    if (line != nullptr)
        TOV_FREE(line);
    tov__fs_fclose(fp, __FILE__, __LINE__);
    return TOV_TRACED(status);
}

int tov__cfg_read(int mask)
{
    if (mask & TOV_CFG_USER2)
        return TOV_TRACED(cfg_read_level(TOV_CFG_USER2));
    static const int order[] = {TOV_CFG_SYS, TOV_CFG_HOST, TOV_CFG_DC, TOV_CFG_USER};
    for (int level : order)
        if (mask & level)
            TOV_TRY(cfg_read_level(level));
    return 0;
}

int tov__cfg_set_dc_file(const char *path)
{
    TOV_CHECK_PTR(path, TOV_CFG_ERR);
    TOV_CHECK(strlen(path) <= TOV_CFG_PATH_MAX,
              "((path)?(int)strlen(path):0) <= (sizeof(cfg_dc_file)-1)", TOV_CFG_ERR);
    memcpy(cfg_dc_file, path, strlen(path) + 1);
    return 0;
}

/* Rewrites the level's file from the texts held at the level. */
static int cfg_write_level(int level)
{
    const char *path = cfg_level_path(level);
    bool any = false;
    for (int i = 0; i < num_cfgs && !any; i++)
        any = (cfgs[i].prm.val_mask & level) != 0;
    bool exists = cfg_file_exists(path);
    /* An existing file is rewritten even when nothing is left to write, so
     * a removed value does not come back from it. */
    if (!any && !exists)
        return 0;
    if (exists) {
        char bakfile[TOV_CFG_PATH_MAX + 1];
        TOV_CHECK(strlen(path) + 4 <= TOV_CFG_PATH_MAX,
                  "((file)?(int)strlen(file):0) <= (sizeof(bakfile)-1)", TOV_CFG_ERR);
        snprintf(bakfile, sizeof bakfile, "%s.BAK", path);
        TOV_TRY(tov__fs_copy_file(path, bakfile));
    }
    FILE *fp = tov__fs_fopen(path, "w", __FILE__, __LINE__);
    TOV_CHECK(fp != nullptr, "fp != ((void *)0)", TOV_CFG_ERR);
    bool write_failed = false;
    for (int i = 0; i < num_cfgs; i++) {
        tov_cfg_prm *cp = &cfgs[i].prm;
        if ((cp->val_mask & level) == 0)
            continue;
        if ((level & cp->loc_mask) == 0) {
            tov__log_assert("mode & cp->loc_mask", __FILE__, __LINE__);
            continue;
        }
        const char *text = *cfg_level_slot(cp, level);
        if (text != nullptr && fprintf(fp, "%s=%s\n", cp->name, text) < 0)
            write_failed = true;
    }
    write_failed = write_failed || ferror(fp);
    TOV_TRY(tov__fs_fclose(fp, __FILE__, __LINE__));
    TOV_CHECK(!write_failed, "ferror(fp) == 0", TOV_CFG_ERR);
    return 0;
}

int tov__cfg_save_param(const char *name, const char *text, int level)
{
    TOV_CHECK_PTR(name, TOV_CFG_ERR);
    int i = cfg_find(name);
    if (i < 0)
        return TOV_CFG_ERR_UNKNOWN;
    if ((level & ~cfgs[i].prm.loc_mask) != 0)
        return TOV_CFG_ERR_LEVEL;
    TOV_TRY(cfg_read_level(level, true));
    TOV_TRY(tov__cfg_set(name, text, level));
    TOV_TRY(cfg_write_level(level));
    return 0;
}

int tov__cfg_free(void)
{
    TOV_CHECK(cfg_hook_depth == 0, "cfg_hook_depth == 0", TOV_CFG_ERR);
    for (int i = 0; i < num_cfgs; i++)
        cfg_release(&cfgs[i].prm);
    if (cfgs != nullptr)
        TOV_FREE(cfgs);
    if (cfg_hashes != nullptr)
        TOV_FREE(cfg_hashes);
    cfgs = nullptr;
    cfg_hashes = nullptr;
    num_cfgs = alloc_cfgs = 0;
    return 0;
}
