/*
 * tov_log_c.cpp -- counted messages: a message is logged until it has been
 * seen more often than its limits allow, and a summary names those that went
 * silent.
 *
 * The counts live in the caller's text table: one entry per format and one per
 * formatted text, each holding how often it was seen.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_err.h"
#include "tov/tov_log.h"
#include "tov/tov_nls.h"
#include "tov/tov_sort.h"

enum { LOG_C_TEXT_LEN = 2000 };


/* Adds `step` to the count kept under key and gives the new count. */
static int log_c_count(int table, const char *key, int step, int *count)
{
    int seen = 0;
    unsigned char found = 0;
    TOV_TRY(tov__sort_tfind(table, key, &seen, &found));
    seen += step;
    TOV_TRY(tov__sort_tadd(table, key, seen));
    *count = seen;
    return 0;
}

int tov__log_write_c(tov_log_c_ctl *ctl, const char *format, ...)
{
    TOV_CHECK_PTR(ctl, TOV_LOG_ERR_FORMAT);
    TOV_CHECK_PTR(format, TOV_LOG_ERR_FORMAT);
    /* The counts, the extended text and the record go together. */
    tov_log_guard guard;

    char text[LOG_C_TEXT_LEN];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, tov__nls_nlst(format), ap);
    va_end(ap);

    int format_count = 0;
    TOV_TRY(log_c_count(ctl->table, format, 1, &format_count));
    if (format_count > ctl->limit_format)
        return ctl->status;
    /* A format without placeholders is its own text: count it once. */
    int text_count = 0;
    TOV_TRY(log_c_count(ctl->table, text, strcmp(text, format) != 0 ? 1 : 0, &text_count));
    if (text_count > ctl->limit_text)
        return ctl->status;

    if (TOV_PTR_OK(ctl->file) && ctl->file[0] != '\0')
        tov__err_ext(ctl->status, TOV_MSG("GENERAL", "%s at line %d of file %s"), text, ctl->line,
                     ctl->file);
    else
        tov__err_ext(ctl->status, TOV_MSG("GENERAL", "%s"), text);
    const char *ext = tov__err_ext_get(ctl->status);
    tov__log_write(ctl->status != 0 ? "ERROR" : "WARNING", "%s", ext != nullptr ? ext : text);
    return ctl->status;
}

int tov__log_report_c(tov_log_c_ctl *ctl)
{
    TOV_CHECK_PTR(ctl, TOV_LOG_ERR_FORMAT);
    tov_log_guard guard;
    int pos = 0;
    for (;;) {
        const char *text = nullptr;
        int count = 0;
        TOV_TRY(tov__sort_tnext(ctl->table, &pos, &text, &count));
        if (text == nullptr || pos == -1)
            break;
        if (count > ctl->limit_format)
            tov__log_write("WARNING", TOV_MSG("GENERAL", "Error \"%s\" occurred %d times"), text,
                           count);
    }
    return 0;
}
