/*
 * tov_cfg.h -- configuration parameters and files.
 *
 * The host registers named, typed parameters (integer, double, yes/no, text)
 * with a default, bounds and hooks.  Each parameter can hold a text at four
 * levels; its value is parsed from the text of the highest level that holds
 * one -- user over design center over host over system -- else from its
 * default.  Texts reach the levels through tov__cfg_set or from
 * configuration files of "name = value" lines.  The library registers no
 * parameter of its own: a key the host has not registered reads as not
 * found.
 *
 * Levels are bits: 1 user, 2 design center, 4 host, 8 system, and 16, a
 * second user level that shares the user file and the user text but keeps
 * its own bit.  Only the design-center file has a path that can be set
 * (tov__cfg_set_dc_file); the other paths stay empty, so reading those
 * levels finds no file and saving them fails with 172001.
 *
 * Names are compared without regard to ASCII case; lookups are linear.
 *
 * Statuses: 172001 bad argument or a file that cannot be opened, 172002 no
 * memory for the table or a value, 172003 unregistered name (saving), 172004
 * a name registered twice, 172005 bad integer, 172006 bad double, 172007 bad
 * yes/no, 172008 bad text, 172009 level not allowed (saving), 2 a text copy
 * failed.  The value checks (172005-172008) attach a detail text to their
 * status (tov__err_ext_get) instead of an assertion record.
 *
 * The table and the paths are process-wide and unguarded: register, set,
 * read and save from one thread at a time.
 */
#ifndef TOV_CFG_H
#define TOV_CFG_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_CFG_ERR 172001
#define TOV_CFG_ERR_MEM 172002
#define TOV_CFG_ERR_UNKNOWN 172003
#define TOV_CFG_ERR_TWICE 172004
#define TOV_CFG_ERR_INT 172005
#define TOV_CFG_ERR_DOUBLE 172006
#define TOV_CFG_ERR_BOOL 172007
#define TOV_CFG_ERR_TEXT 172008
#define TOV_CFG_ERR_LEVEL 172009

/* Parameter types. */
#define TOV_CFG_TYPE_INT 0
#define TOV_CFG_TYPE_DOUBLE 1
#define TOV_CFG_TYPE_BOOL 2
#define TOV_CFG_TYPE_TEXT 3

/* Levels. */
#define TOV_CFG_USER 1
#define TOV_CFG_DC 2
#define TOV_CFG_HOST 4
#define TOV_CFG_SYS 8
#define TOV_CFG_USER2 16

/* Longest path of a configuration file, in characters. */
#define TOV_CFG_PATH_MAX 512

/* A hook: called with the parameter's name and a text; a non-zero status
 * rejects the text (check_fn), aborts the set (change_fn) or is returned
 * (after_change_fn). */
typedef int (*tov_cfg_fn)(const char *name, const char *text);

/*
 * A parameter.  The host fills the fields up to the reserved byte and
 * passes an array of records to tov__cfg_add_prms; the library keeps copies
 * of its own and never writes to the host's records.
 */
typedef struct tov_cfg_prm {
    int type;                   /* TOV_CFG_TYPE_... */
    const char *name;           /* the key */
    const char *desc;           /* description, or null; copied, not read */
    double min_val;             /* lowest integer or double value accepted */
    double max_val;             /* highest integer or double value accepted */
    const char *legal_chars;    /* characters allowed in a text; null: all */
    int min_len;                /* shortest text accepted, in bytes */
    int max_len;                /* longest text accepted, in bytes */
    tov_cfg_fn check_fn;        /* offered every text that passed the type's checks */
    tov_cfg_fn change_fn;       /* before a set that changes the parameter is stored */
    tov_cfg_fn after_change_fn; /* after registration and after a changing set */
    int loc_mask;               /* levels at which the parameter may be set */
    const char *def_val;        /* the default text; required */
    int reserved1;              /* copied, never read */
    int reserved2;
    char reserved3;
    /* Filled by the library in its own copies. */
    char *user_val;             /* text at the user level (1 and 16), or null */
    char *dc_val;               /* text at the design-center level, or null */
    char *host_val;             /* text at the host level, or null */
    char *sys_val;              /* text at the system level, or null */
    void *val;                  /* the value: int, double, one byte (1 yes) or the text */
    int val_mask;               /* levels that hold a text */
    int reserved4;              /* -1 after registration, never read */
} tov_cfg_prm;

/*
 * Registers each of the num (> 0) records in order: a copy is made, its
 * default parsed into its value and after_change_fn called with the
 * default.  A name already registered (ignoring ASCII case) stops the call
 * with 172004 after the message "Configuration param %s appears twice";
 * records before it stay registered.  A record whose default fails to parse
 * is not registered.  After the last record the table is sorted by name.
 * 0 or the first failure.
 */
TOV_API int tov__cfg_add_prms(const tov_cfg_prm *prms, int num);

/*
 * *found (when found is valid) = 1 when name is registered; the value is
 * then copied into *value by type: an int, a double, one byte (1 yes, 0 no)
 * or a const char * to the library's text (valid until the parameter
 * changes or is freed).  An unregistered name gives found 0, status 0 and
 * leaves *value untouched.  172001 for an invalid name or value address.
 */
TOV_API int tov__cfg_get(const char *name, void *value, int *found);

/*
 * Validates text (null removes the level's text) and stores it at level;
 * the value then follows the effective text.  An unregistered name does
 * nothing and gives 0; a level outside the parameter's loc_mask writes a
 * warning and gives 0 without a change.  A text refused by the type, by
 * check_fn or by change_fn leaves texts and value as they were.  Setting a
 * level below an existing higher text stores it without calling the hooks.
 * Type checks refuse a text holding a line break.
 */
TOV_API int tov__cfg_set(const char *name, const char *text, int level);

/*
 * Reads the files of the levels in mask: with bit 16 only the user file at
 * level 16, otherwise system, host, design center, user in that order.
 * Each line "name = value" (blanks and tabs around both removed, the value
 * may hold further "=") is set at its level; a failed set is traced and
 * reading goes on.  Lines starting with "#" and lines without "=" are
 * skipped; names and values are cut to 199 characters.  A missing file
 * gives 0.  The first failure (172001: a file that cannot be opened).
 */
TOV_API int tov__cfg_read(int mask);

/* Sets the design-center file's path.  A path longer than
 * TOV_CFG_PATH_MAX characters is refused with 172001 and the old path
 * kept. */
TOV_API int tov__cfg_set_dc_file(const char *path);

/*
 * Sets one parameter at one level and rewrites that level's file: the file
 * is read first (so its values are current), the text set, and, when a
 * parameter holds a text at the level or the file exists, the file is
 * copied to "<path>.BAK" and rewritten with one "name=text" line per
 * parameter holding a text at the level, in table order.  172001 for an
 * invalid name, a level that is not a single level, a path whose ".BAK"
 * name would exceed TOV_CFG_PATH_MAX characters, or a file that cannot be
 * written; 172003 for an unregistered name; 172009 for a level outside the
 * parameter's loc_mask.
 */
TOV_API int tov__cfg_save_param(const char *name, const char *text, int level);

/* Frees every parameter's texts and value and the table; returns 0. */
TOV_API int tov__cfg_free(void);

TOV_END_DECLS

#endif
