/*
 * tov_log.h -- status trace and log records.
 *
 * Every record goes either to the host's log callback (untouched: level,
 * type text, format, argument list) or, when none is installed, to the
 * standard error stream with a header line for levels 3 to 6.
 *
 * Type words of tov__log_write and their levels:
 *   "NONE" 1, "ACTION" 3, "SQL" 3, "MEMORY" 3, "WARNING" 4, "ERROR" 5,
 *   "INTERNAL" 5, null or empty 2, anything else 2 after an internal record.
 *
 * Writers return 0, or 4001 (invalid format pointer) traced with status_check.
 *
 * The log is shared by every thread of the process.  One recursive lock
 * (skipped while the process has a single thread) is held for each whole
 * record, from the flush of the pending line to the callback's return, and
 * for each setting and counted message: records of different threads never
 * mix inside a line.  The host's callback runs under the lock; it may write
 * records itself, but must not wait for another thread that logs.
 */
#ifndef TOV_LOG_H
#define TOV_LOG_H

#include <stdarg.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_LOG_ERR_FORMAT 4001

/* Host log callback; the argument list is valid only during the call. */
typedef void (*tov_log_cb)(int level, const char *type, const char *format, va_list args);

/* Control record of counted messages (tov__log_write_c). */
typedef struct tov_log_c_ctl {
    int limit_text;    /* limit per formatted text */
    int limit_format;  /* limit per format */
    int table;         /* text-table handle holding the counts */
    int status;        /* returned; 0 makes the record a warning */
    int line;          /* line named in the extended text */
    const char *file;  /* source file named in the extended text, or null/"" */
} tov_log_c_ctl;

/* Status trace: with line != 0 writes "Status raised : module - %s, line - %d"
 * at type "NONE"; returns 0. */
TOV_API int status_check(const char *path, int line);

TOV_API int tov__log_write(const char *type, const char *format, ...);
TOV_API int tov__log_write_severity(int level, const char *format, ...);
TOV_API int tov__log_write_context(int level, const char *type, const char *format, ...);
TOV_API int tov__log_write_args(int level, const char *format, va_list args);
/* Level 1, no newline added, a carriage return written after the text. */
TOV_API int tov__log_write_override(const char *format, ...);
/* Line-buffered level-0 writer: whole lines are written, the rest waits. */
TOV_API int tov__log_write_buffer(const char *format, ...);

/* Installs the callback when the pointer is valid; returns the argument. */
TOV_API tov_log_cb tov__log_set_log_cb(tov_log_cb cb);
TOV_API void tov__log_disable_stdout(void);
TOV_API void tov__log_enable_stdout(void);
TOV_API int tov__log_set_version(int major, int minor, int build, const char *date,
                                 const char *time, const char *patch_id, const char *os_name);
TOV_API int tov__log_set_login_name(const char *name);
/* True when the topic occurs in AMBRIX_DEBUG (read once, at the first call). */
TOV_API int tov__log_print_debug(const char *topic);
/* One-line console progress of a counted loop; true when a line was written.
 * A run (one total) ends with one "Processed ... in ... sec." line at the
 * last multiple of the step; later calls with the same total write nothing
 * until a new total, or a count below the run's first count, starts a new
 * run. */
TOV_API int tov__log_show_progress(int count, int step, const char *item_name, int total,
                                   const char *format, ...);
/* Counted message: logged until its limits are exceeded; returns ctl->status,
 * or the text table's status when counting fails. */
TOV_API int tov__log_write_c(tov_log_c_ctl *ctl, const char *format, ...);
/* One warning per counted text whose count exceeds the per-format limit. */
TOV_API int tov__log_report_c(tov_log_c_ctl *ctl);

TOV_END_DECLS

#ifdef __cplusplus
/* Internal: the clock (seconds with microseconds) the console progress
 * display reads; null restores the system clock.  For tests. */
typedef double (*tov_log_clock_fn)(void);
void tov_log_set_progress_clock(tov_log_clock_fn clock_fn);
#endif

#endif
