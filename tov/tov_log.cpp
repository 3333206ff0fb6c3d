/*
 * tov_log.cpp -- status trace, assertion records and the log writers.
 *
 * Every writer funnels into log_record().  With a host callback installed the
 * record goes to it untouched; otherwise it is translated, formatted behind
 * an optional header line into one fixed buffer on the stack and written to
 * the standard error stream.
 *
 * The module's state (callback, header fields, pending line, debug list and
 * the console display's counters) is process-wide and guarded by one
 * recursive lock, which every writer holds from the pending line's flush to
 * the last byte of its record, the callback included: records from several
 * threads never mix inside a line, and a record written from inside the
 * host's callback (or by a check failing under the lock) still goes
 * through.  While the process has a single thread the lock is skipped, as
 * the allocator's is.
 */
#include "tov/tov_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <pthread.h>
#include <sys/single_threaded.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "tov/tov_assert.h"
#include "tov/tov_err.h"
#include "tov/tov_nls.h"
#include "tov/tov_unix.h"

enum {
    LOG_RECORD_BUF = 10000,  /* header, text, newline and terminator */
    LOG_LINE_BUF = 1000,     /* one call of the line-buffered writer */
    LOG_PENDING_BUF = 10000, /* the pending partial line */
    LOG_PROGRESS_WIDTH = 79,
};

/* ---- state ---- */
static tov_log_cb log_cb = nullptr;
static char log_login_name[65];
static char log_process_name[10];
static int log_ver_major, log_ver_minor, log_ver_build;
static char log_date[20], log_time[20], log_patch_id[20];
static char log_osname[80];
static int log_stdout_copy = 1;

static char log_pending[LOG_PENDING_BUF];
static int log_pending_len = 0;
static int log_flushing = 0;

static int debug_read = 0;
static char debug_list[100];

/* The console progress run: its total, first count and start time, and
 * whether it has ended.  Calls of the same total after the end
 * belong to the ended run (a caller that reports every item goes on past
 * the last multiple of the step) and write nothing. */
static int progress_total = -1;
static int progress_start_count = 0;
static double progress_start_time = 0.0;
static int progress_lines = 0;
static bool progress_ended = false;

static pthread_mutex_t log_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

/* ---- the lock ---- */
int tov__log_lock(void)
{
    if (__libc_single_threaded)
        return 0;
    pthread_mutex_lock(&log_lock);
    return 1;
}

void tov__log_unlock(int taken)
{
    if (taken)
        pthread_mutex_unlock(&log_lock);
}


/* ---- type words ---- */
struct log_type_word {
    const char *word;
    int level;
    const char *text;
};

static const log_type_word log_types[] = {
    {"NONE", 1, ""},      {"ACTION", 3, ""},  {"SQL", 3, "SQL"},           {"MEMORY", 3, "MEMORY"},
    {"WARNING", 4, ""},   {"ERROR", 5, ""},   {"INTERNAL", 5, "INTERNAL"},
};

/* Maps a type word to its level and type text; an unknown word is an
 * internal fault and gives level 2. */
static int log_map_type(const char *word, const char **text)
{
    *text = "";
    if (!TOV_PTR_OK(word) || word[0] == '\0')
        return 2;
    for (const log_type_word &t : log_types) {
        if (strcmp(word, t.word) == 0) {
            *text = t.text;
            return t.level;
        }
    }
    tov__log_assert("log_msg_type != log_msg_type", __FILE__, __LINE__);
    return 2;
}

/* ---- header ---- */
static const char *const log_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

static void log_time_stamp(char *buf, size_t size)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t secs = now.tv_sec;
    struct tm local;
    localtime_r(&secs, &local);
    snprintf(buf, size, "%02d%s%d.%02d%02d%02d.%03d", local.tm_mday, log_months[local.tm_mon],
             local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
             (int)(now.tv_usec / 1000));
}

/* Severity word of a header level; null when the level is out of range. */
static const char *log_severity(int level, const char *type_text)
{
    switch (level) {
    case 3:
        return (!TOV_PTR_OK(type_text) || type_text[0] == '\0') ? "NOTICE" : "";
    case 4:
        return "WARNING";
    case 5:
        return "ERROR";
    case 6:
        return "FATAL";
    default:
        return nullptr;
    }
}

/* Writes the header for levels 3 to 6 into buf; returns its length. */
static int log_header(char *buf, size_t size, int level, const char *type_text)
{
    if (level >= 0 && level <= 2)
        return 0;
    const char *severity = log_severity(level, type_text);
    if (severity == nullptr) {
        tov__log_assert("severity != severity", __FILE__, __LINE__);
        return 0;
    }
    char stamp[64];
    log_time_stamp(stamp, sizeof stamp);
    int n = snprintf(buf, size, "*********** %s %s %s %s %d %s %d.%d%s(%d) %s\n", severity,
                     TOV_PTR_OK(type_text) ? type_text : "", stamp, log_process_name,
                     tov__unix_getpid(), log_login_name, log_ver_major, log_ver_minor,
                     log_patch_id, log_ver_build, log_osname);
    if (n < 0)
        return 0;
    return n < (int)size ? n : (int)size - 1;
}

static void log_emit(const char *text, size_t len)
{
    while (len > 0) {
        ssize_t n = write(STDERR_FILENO, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= (size_t)n;
    }
}

static int log_record(int level, const char *type_text, int no_newline, const char *fmt,
                      va_list ap);

static int log_record_f(int level, const char *type_text, int no_newline, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int st = log_record(level, type_text, no_newline, fmt, ap);
    va_end(ap);
    return st;
}

/* Writes the pending partial line as its own level-0 record. */
static void log_flush_pending(void)
{
    if (log_pending_len == 0 || log_flushing)
        return;
    char text[LOG_PENDING_BUF + 1];
    memcpy(text, log_pending, (size_t)log_pending_len);
    text[log_pending_len] = '\0';
    log_pending_len = 0;
    log_flushing = 1;
    log_record_f(0, nullptr, 0, "%s", text);
    log_flushing = 0;
}

/* The core of every writer. */
static int log_record(int level, const char *type_text, int no_newline, const char *fmt,
                      va_list ap)
{
    tov_log_guard guard;
    log_flush_pending();

    if (!TOV_PTR_OK(fmt)) {
        tov__log_assert("((unsigned int)(fmt) > 1000)", __FILE__, __LINE__);
        return TOV_LOG_ERR_FORMAT;
    }
    if (log_cb != nullptr) {
        log_cb(level, type_text, fmt, ap);
        return 0;
    }

    char buf[LOG_RECORD_BUF];
    int len = log_header(buf, sizeof buf, level, type_text);
    /* Room for the text, leaving space for a newline and the terminator. */
    int room = LOG_RECORD_BUF - len - 1;
    int text_start = len;
    int n = vsnprintf(buf + len, (size_t)room, tov__nls_nlst(fmt), ap);
    if (n > 0)
        len += n < room ? n : room - 1;
    buf[len] = '\0';

    if (strstr(buf + text_start, "@$@#") != nullptr)
        tov__log_assert("p == ((void *)0)", __FILE__, __LINE__);
    if (len == 0)
        return 0;
    if (!no_newline && buf[len - 1] != '\n') {
        buf[len++] = '\n';
        buf[len] = '\0';
    }
    log_emit(buf, (size_t)len);
    if (no_newline)
        log_emit("\r", 1);
    return 0;
}

/* ---- the assertion frame ---- */
void tov__log_assert(const char *expr, const char *file, int line)
{
    tov__log_write("INTERNAL", "(%s) at %s %d\n", expr, file, line);
    tov__err_sound();
}

void tov__log_assert_quiet(const char *expr, const char *file, int line)
{
    tov__log_disable_stdout();
    tov__log_write("INTERNAL", "(%s) at %s %d\n", expr, file, line);
    tov__log_enable_stdout();
}

void tov__log_syserr(const char *call, const char *file, int line)
{
    tov__log_write("INTERNAL", "System %s call error : %s at %s %d", call, tov__err_unix(), file,
                   line);
}

int status_check(const char *path, int line)
{
    if (line != 0)
        tov__log_write("NONE", "Status raised : module - %s, line - %d",
                       TOV_PTR_OK(path) ? path : "", line);
    return 0;
}

/* ---- writers ---- */
int tov__log_write(const char *type, const char *format, ...)
{
    const char *type_text;
    int level = log_map_type(type, &type_text);
    va_list ap;
    va_start(ap, format);
    int st = log_record(level, type_text, 0, format, ap);
    va_end(ap);
    return TOV_TRACED(st);
}

int tov__log_write_severity(int level, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int st = log_record(level, nullptr, 0, format, ap);
    va_end(ap);
    return TOV_TRACED(st);
}

int tov__log_write_context(int level, const char *type, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int st = log_record(level, type, 0, format, ap);
    va_end(ap);
    return TOV_TRACED(st);
}

int tov__log_write_args(int level, const char *format, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    int st = log_record(level, nullptr, 0, format, ap);
    va_end(ap);
    return TOV_TRACED(st);
}

int tov__log_write_override(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int st = log_record(1, nullptr, 1, format, ap);
    va_end(ap);
    return TOV_TRACED(st);
}

/* Appends to the pending line; a line that outgrows the buffer is written in
 * pieces rather than overrunning it. */
static void log_pending_append(const char *text, int len)
{
    while (len > 0) {
        int room = LOG_PENDING_BUF - log_pending_len;
        if (room == 0) {
            /* A writer called while the pending line is being flushed cannot
             * flush again: the rest of its text is cut. */
            if (log_flushing)
                return;
            log_flush_pending();
            continue;
        }
        int take = len < room ? len : room;
        memcpy(log_pending + log_pending_len, text, (size_t)take);
        log_pending_len += take;
        text += take;
        len -= take;
    }
}

int tov__log_write_buffer(const char *format, ...)
{
    if (!TOV_PTR_OK(format)) {
        tov__log_assert("((unsigned int)(fmt) > 1000)", __FILE__, __LINE__);
        return 0;
    }
    char text[LOG_LINE_BUF];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, tov__nls_nlst(format), ap);
    va_end(ap);
    if (n < 0)
        return 0;
    int len = n < (int)sizeof text ? n : (int)sizeof text - 1;

    tov_log_guard guard;
    const char *last_nl = (const char *)memrchr(text, '\n', (size_t)len);
    if (last_nl == nullptr) {
        log_pending_append(text, len);
        return 0;
    }
    int head = (int)(last_nl - text) + 1;
    log_pending_append(text, head);
    log_flush_pending();
    log_pending_append(text + head, len - head);
    return 0;
}

/* ---- settings ---- */
tov_log_cb tov__log_set_log_cb(tov_log_cb cb)
{
    tov_log_guard guard;
    if (TOV_PTR_OK(cb))
        log_cb = cb;
    return cb;
}

void tov__log_disable_stdout(void)
{
    tov_log_guard guard;
    log_stdout_copy = 0;
}

void tov__log_enable_stdout(void)
{
    tov_log_guard guard;
    log_stdout_copy = 1;
}

/* Copies src into a field of `size` bytes; a longer text is first reported
 * with the field's length condition, then stored cut. */
static void log_store_field(char *field, size_t size, const char *src, const char *condition)
{
    size_t len = strlen(src);
    if (len > size - 1) {
        tov__log_assert(condition, __FILE__, __LINE__);
        len = size - 1;
    }
    memcpy(field, src, len);
    field[len] = '\0';
}

int tov__log_set_version(int major, int minor, int build, const char *date, const char *time,
                         const char *patch_id, const char *os_name)
{
    const char *asc_date = date, *asc_time = time, *asc_patch = patch_id, *asc_osname = os_name;
    TOV_CHECK_PTR(asc_date, 4001);
    TOV_CHECK_PTR(asc_time, 4001);
    TOV_CHECK_PTR(asc_patch, 4001);
    TOV_CHECK_PTR(asc_osname, 4001);
    tov_log_guard guard;
    log_ver_major = major;
    log_ver_minor = minor;
    log_ver_build = build;
    log_store_field(log_date, sizeof log_date, asc_date,
                    "((asc_date)?(int)strlen(asc_date):0) <= (sizeof(global_asc_date)-1)");
    log_store_field(log_time, sizeof log_time, asc_time,
                    "((asc_time)?(int)strlen(asc_time):0) <= (sizeof(global_asc_time)-1)");
    log_store_field(log_patch_id, sizeof log_patch_id, asc_patch,
                    "((asc_patch)?(int)strlen(asc_patch):0) <= (sizeof(global_asc_patch)-1)");
    log_store_field(log_osname, sizeof log_osname, asc_osname,
                    "((asc_osname)?(int)strlen(asc_osname):0) <= (sizeof(global_asc_osname)-1)");
    return 0;
}

int tov__log_set_login_name(const char *name)
{
    TOV_CHECK_PTR(name, 4001);
    tov_log_guard guard;
    log_store_field(log_login_name, sizeof log_login_name, name,
                    "((name)?(int)strlen(name):0) <= (sizeof(global_login_name)-1)");
    return 0;
}

int tov__log_print_debug(const char *topic)
{
    tov_log_guard guard;
    if (!debug_read) {
        debug_read = 1;
        const char *env = tov__unix_getenv("AMBRIX_DEBUG");
        if (env != nullptr)
            log_store_field(debug_list, sizeof debug_list, env,
                            "((env)?(int)strlen(env):0) <= (sizeof(debug_list)-1)");
    }
    if (!TOV_PTR_OK(topic) || topic[0] == '\0' || debug_list[0] == '\0')
        return 0;
    return strstr(debug_list, topic) != nullptr;
}

/* ---- console progress ---- */
static double log_clock_seconds(void)
{
    unix_timeval tv;
    tov__unix_get_time(&tv);
    return (double)tv.tv_sec + (double)tv.tv_usec * 1e-6;
}

static tov_log_clock_fn log_now_seconds = log_clock_seconds;

void tov_log_set_progress_clock(tov_log_clock_fn clock_fn)
{
    log_now_seconds = clock_fn != nullptr ? clock_fn : log_clock_seconds;
}

/* Pads `buf` (capacity `size`) with blanks up to `width` characters. */
static void log_pad(char *buf, size_t size, int width)
{
    int len = (int)strlen(buf);
    if (width > (int)size - 1)
        width = (int)size - 1;
    while (len < width)
        buf[len++] = ' ';
    buf[len] = '\0';
}

int tov__log_show_progress(int count, int step, const char *item_name, int total,
                           const char *format, ...)
{
    const char *item = TOV_PTR_OK(item_name) ? item_name : "";
    double time_left = 0.0;
    if ((long long)total < -(long long)step)
        return 0;
    tov_log_guard guard;
    double now = log_now_seconds();

    if (step > 0) {
        /* A new total, or a count below the ended run's start, begins a run;
         * any other call after the end is the ended run's tail. */
        if (total != progress_total || (progress_ended && count < progress_start_count)) {
            progress_total = total;
            progress_start_count = count;
            progress_start_time = now;
            progress_lines = 0;
            progress_ended = false;
        } else if (progress_ended) {
            return 0;
        }
        long long last_multiple = (long long)step * (total / step);
        if (count > 0 && count >= last_multiple) {
            double elapsed = now - progress_start_time;
            if (elapsed == 0.0)
                elapsed = 1e-6;
            char line[256];
            snprintf(line, sizeof line, "Processed %5d %s in %.1f sec. (%.1f a sec.)", count, item,
                     elapsed, count / elapsed);
            log_pad(line, sizeof line, LOG_PROGRESS_WIDTH);
            if ((long long)count == (long long)total - 1 && elapsed > 2.0)
                tov__log_write(nullptr, "%s", line);
            else
                tov__log_write_override("%s", line);
            progress_ended = true;
            return 1;
        }
    }
    if (step != 0) {
        if ((long long)count % (long long)step != 0)
            return 0;
        if (step > 0 && count > progress_start_count)
            time_left = (now - progress_start_time) * ((double)total - count) /
                        ((double)count - progress_start_count);
    }

    char trailing[512] = "";
    if (TOV_PTR_OK(format)) {
        va_list ap;
        va_start(ap, format);
        vsnprintf(trailing, 256, tov__nls_nlst(format), ap);
        va_end(ap);
    }
    progress_lines++;
    if (progress_lines % 10 == 1) {
        int width = 32 - (int)strlen(item) - (int)strlen(trailing);
        if (width > (int)strlen(trailing))
            log_pad(trailing, sizeof trailing, width);
    }
    tov__log_write_override("Processed %5d %s of %d (%4.2f%%, T%+.1f) %s ", count, item, total,
                            count * 100.0 / total, -time_left, trailing);
    return 1;
}
