/*
 * tov_com.cpp -- progress frames with cancel, and stopwatches.
 *
 * Each thread keeps its own progress record: the frames, steps and value
 * of the operation it runs, so operations on several threads never share
 * them.  The settings (init's callback, delay, intervals, total and trace
 * flags, the user value, the title and the display and F1 flags) are the
 * process's: one shared record under a lock, of which every thread keeps a
 * copy in its own record, refreshed at its next progress call after a
 * change.  A change is made on the shared record and copied back, so a
 * thread's copy always equals it once refreshed.  Frame and step calls are
 * meant for inner loops: one atomic read to see whether the settings
 * changed, a name lookup over at most 50 frames, a few double operations
 * and, when a report may be due, one clock read; the callback runs only
 * when a report is due.
 */
#include "tov/tov_com.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "tov/tov_assert.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

enum {
    FRAME_NAME_LEN = 128,
    TITLE_LEN = 49,
    TRACE_CLOSE = 1,  /* trace bit: frame closes */
    TRACE_OPEN = 2    /* trace bit: frame opens and steps */
};

typedef struct tov_progress_frame {
    double span;        /* share of the value this frame covers */
    double start;       /* value when it was opened */
    double steps;       /* steps it is divided into, 0 for none */
    double step_size;   /* size of the current step in frame steps */
    double step_start;  /* value when the current step began */
    char name[FRAME_NAME_LEN + 1];
    const char *file;
    int line;
} tov_progress_frame;

typedef struct progress_state {
    bool inited;
    tov_progress_cb callback;
    int user_value;
    int min_seconds;
    int time_interval;
    double size_interval;
    double total;
    long long start_time;
    long long last_report_time;
    int last_reported_value;
    double value;
    int frame_count;
    tov_progress_frame frames[TOV_COM_MAX_FRAMES];
    char title[TITLE_LEN + 1];
    unsigned char title_flag;
    unsigned char display_flag;
    unsigned char f1_flag;
    unsigned char finished;
    unsigned char stop_latch;
    int freeze;
    int trace;
} progress_state;

#define PROGRESS_STATE_INIT {false, nullptr, 0, 10, 2, 10.0, 100.0, 0, 0, 0, 0.0, 0, {}, "", 0, 0, 1, 0, 0, 0, 0}

/* This thread's record, and the process's settings (only the setting
 * fields of `shared` are used). */
static thread_local progress_state progress = PROGRESS_STATE_INIT;
static progress_state shared = PROGRESS_STATE_INIT;
static std::mutex shared_lock;
static std::atomic<unsigned> shared_gen{0}; /* bumped by every change of `shared` */
static thread_local unsigned seen_gen = 0;  /* the generation this thread's copy holds */

static void com_copy_settings(progress_state *to, const progress_state *from)
{
    to->inited = from->inited;
    to->callback = from->callback;
    to->user_value = from->user_value;
    to->min_seconds = from->min_seconds;
    to->time_interval = from->time_interval;
    to->size_interval = from->size_interval;
    to->total = from->total;
    memcpy(to->title, from->title, sizeof to->title);
    to->title_flag = from->title_flag;
    to->display_flag = from->display_flag;
    to->f1_flag = from->f1_flag;
    to->trace = from->trace;
}

/* Refreshes this thread's copy of the settings after a change. */
static void com_sync(void)
{
    if (shared_gen.load(std::memory_order_acquire) == seen_gen)
        return;
    std::lock_guard<std::mutex> guard(shared_lock);
    com_copy_settings(&progress, &shared);
    seen_gen = shared_gen.load(std::memory_order_relaxed);
}

/* Changes the process's settings and takes them into this thread's copy. */
template <class Change>
static void com_change_settings(Change change)
{
    std::lock_guard<std::mutex> guard(shared_lock);
    change(&shared);
    shared_gen.fetch_add(1, std::memory_order_release);
    com_copy_settings(&progress, &shared);
    seen_gen = shared_gen.load(std::memory_order_relaxed);
}

static long long com_calendar_seconds(void)
{
    return (long long)time(nullptr);
}

static tov_com_clock_fn com_clock = com_calendar_seconds;

void tov_com_set_clock(tov_com_clock_fn clock_fn)
{
    com_clock = clock_fn != nullptr ? clock_fn : com_calendar_seconds;
}

static const char *com_text(const char *s)
{
    return TOV_PTR_OK(s) ? s : "";
}

static int com_round(double v)
{
    double r = v + 0.5;
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return (-2147483647 - 1);
    return (int)r;
}

/* Empties the title (a top frame opens or closes); an empty one is left
 * alone, so that operations on other threads need not refresh. */
static void com_clear_title(void)
{
    if (progress.title[0] != '\0')
        com_change_settings([](progress_state *s) { s->title[0] = '\0'; });
}

/* ---- frames ------------------------------------------------------------- */

/* The translated name, cut to FRAME_NAME_LEN characters; `buf` holds the cut
 * copy when one is needed. */
static const char *com_frame_name(const char *name, char *buf)
{
    const char *t = tov__nls_nlst(name);
    if (!TOV_PTR_OK(t))
        return "";
    if (strnlen(t, FRAME_NAME_LEN + 1) <= FRAME_NAME_LEN)
        return t;
    memcpy(buf, t, FRAME_NAME_LEN);
    buf[FRAME_NAME_LEN] = '\0';
    return buf;
}

/* Index of the innermost open frame of that name, or -1. */
static int com_find_frame(const char *name)
{
    char buf[FRAME_NAME_LEN + 1];
    const char *key = com_frame_name(name, buf);
    for (int i = progress.frame_count - 1; i >= 0; i--) {
        if (tov__str_eq(progress.frames[i].name, key))
            return i;
    }
    return -1;
}

/* The span of a frame's current step (not a number without steps). */
static double com_step_span(const tov_progress_frame *f)
{
    return f->step_size * f->span / f->steps;
}

/* The least of the step's end, the frame's end and the total; a frame with
 * no steps has no step end. */
static double com_step_target(const tov_progress_frame *f)
{
    double target = f->start + f->span;
    if (f->steps > 0) {
        double step_end = f->step_start + com_step_span(f);
        if (step_end < target)
            target = step_end;
    }
    return target < progress.total ? target : progress.total;
}

/* An inner frame never pushes the value past the end of an outer step. */
static void com_hold_at_limit(void)
{
    double limit = 2147483647.0;
    for (int i = 0; i < progress.frame_count; i++) {
        const tov_progress_frame *f = &progress.frames[i];
        if (f->steps > 0) {
            double step_end = f->step_start + com_step_span(f);
            if (step_end < limit)
                limit = step_end;
        }
    }
    if (progress.value > limit)
        progress.value = limit;
}

/* ---- reports -------------------------------------------------------------- */

static void com_report(bool force, unsigned char *stop)
{
    if (stop != nullptr)
        *stop = 0;
    long long now = com_clock();
    if (force)
        progress.start_time = now - progress.min_seconds;
    if (now - progress.start_time < progress.min_seconds)
        return;
    if (!force && !progress.finished) {
        bool gone_down = progress.value < (double)progress.last_reported_value;
        double grown = progress.value - (double)progress.last_reported_value;
        bool grown_enough = (double)(long long)grown >= progress.size_interval;
        bool time_due = now - progress.last_report_time >= progress.time_interval;
        if (!gone_down && !grown_enough && !time_due)
            return;
    }
    progress.last_reported_value = (int)progress.value;
    progress.last_report_time = now;
    if (progress.frame_count == 0 && !progress.finished)
        return;
    if (TOV_PTR_OK(progress.callback)) {
        const char *name = progress.frame_count > 0 ? progress.frames[progress.frame_count - 1].name : "";
        progress.callback(name, progress.user_value, progress.finished, progress.value, progress.total,
                          progress.title, progress.title_flag, progress.display_flag, progress.f1_flag,
                          stop);
    }
    if (stop != nullptr && *stop != 0)
        progress.stop_latch = 1;
}

/* ---- interface ------------------------------------------------------------ */

/* Starts this thread's progress over; the user value and the F1 flag
 * are settings. */
static void com_reset(int user_value)
{
    progress.value = 0.0;
    progress.finished = 0;
    progress.stop_latch = 0;
    progress.last_report_time = 0;
    progress.last_reported_value = 0;
    progress.frame_count = 0;
    memset(progress.frames, 0, sizeof progress.frames);
    progress.freeze = 0;
    com_change_settings([user_value](progress_state *s) {
        s->user_value = user_value;
        s->f1_flag = 1;
    });
}

int tov__com_progress_init(tov_progress_cb cb, int user_value, int min_seconds, int time_interval,
                           int size_interval, int total)
{
    com_sync();
    int total_size = total, rep_time_interval = time_interval, rep_size_interval = size_interval;
    TOV_ASSERT(!progress.inited, TOV_COM_ERR);
    TOV_ASSERT(total_size > 0, TOV_COM_ERR);
    TOV_ASSERT(rep_time_interval > 0, TOV_COM_ERR);
    TOV_ASSERT(rep_size_interval > 0, TOV_COM_ERR);
    const char *trace = tov__unix_getenv("TOV_COM_TRACE_PROGRESS");
    /* Read as a long, so a huge number is out of range rather than wrapped
     * into it. */
    long flags = trace != nullptr ? strtol(trace, nullptr, 10) : 0;
    bool first = false; /* another thread may have come first */
    com_change_settings([&](progress_state *s) {
        if (s->inited)
            return;
        first = true;
        s->callback = cb;
        s->min_seconds = min_seconds;
        s->time_interval = time_interval;
        s->size_interval = (double)size_interval;
        s->total = (double)total;
        s->inited = true;
        s->trace = (flags >= 0 && flags <= 3) ? (int)flags : 0;
    });
    TOV_CHECK(first, "!progress.inited", TOV_COM_ERR);
    com_reset(user_value);
    return 0;
}

int tov__com_progress_unwind(int user_value)
{
    com_sync();
    com_reset(user_value);
    if (progress.inited && TOV_PTR_OK(progress.callback))
        progress.callback("", 0, 1, 0.0, 0.0, "", 0, 0, 0, nullptr);
    return 0;
}

int tov__com_progress_title(const char *title)
{
    TOV_CHECK_PTR(title, TOV_COM_ERR);
    char text[TITLE_LEN + 1] = "";
    if (title[0] != '\0')
        tov__str_ncpy(text, tov__nls_nlst(title), TITLE_LEN);
    com_change_settings([&text](progress_state *s) {
        memcpy(s->title, text, sizeof s->title);
        s->title_flag = 1;
    });
    return 0;
}

int tov__com_progress_display_enable(int flag)
{
    com_change_settings([flag](progress_state *s) { s->display_flag = (unsigned char)flag != 0; });
    return 0;
}

int tov__com_progress_f1_enable(int flag)
{
    com_change_settings([flag](progress_state *s) { s->f1_flag = (unsigned char)flag != 0; });
    return 0;
}

int tov__com_progress_freeze(int on, const char *file, int line)
{
    (void)file;
    (void)line;
    com_sync();
    if ((unsigned char)on != 0)
        progress.freeze++;
    else if (progress.freeze > 0)
        progress.freeze--;
    return 0;
}

#define CHECK_STOP(stop_p) \
    TOV_CHECK((stop_p) == nullptr || TOV_PTR_OK(stop_p), "((unsigned int)(stop_p) > 1000)", TOV_COM_ERR)

int tov__com_progress_frame_open(const char *name, int steps, const char *file, int line,
                                 unsigned char *stop_p)
{
    com_sync();
    TOV_CHECK_PTR(name, TOV_COM_ERR);
    CHECK_STOP(stop_p);
    if (stop_p != nullptr)
        *stop_p = 0;
    if (progress.frame_count >= TOV_COM_MAX_FRAMES) {
        tov__log_write("INTERNAL", TOV_MSG("GENERAL", "progress_open_frame error(1) at file=%s line=%d\n"),
                       com_text(file), line);
        return 0;
    }
    double span = 0.0;
    if (progress.frame_count == 0) {
        span = progress.total;
        progress.start_time = com_clock();
        com_clear_title();
    } else {
        const tov_progress_frame *parent = &progress.frames[progress.frame_count - 1];
        if (parent->steps > 0)
            span = com_step_span(parent);
    }
    if (span < 0) {
        tov__log_write("INTERNAL", TOV_MSG("GENERAL", "progress_open_frame error(2) at file=%s line=%d\n"),
                       com_text(file), line);
        return 0;
    }
    tov_progress_frame *f = &progress.frames[progress.frame_count];
    f->span = span;
    f->start = progress.value;
    f->step_start = progress.value;
    f->steps = steps > 0 ? (double)steps : 0.0;
    f->step_size = 0.0;
    char buf[FRAME_NAME_LEN + 1];
    const char *translated = com_frame_name(name, buf);
    memcpy(f->name, translated, strlen(translated) + 1);
    f->file = file;
    f->line = line;
    progress.frame_count++;
    if ((progress.trace & TRACE_OPEN) && progress.frame_count >= 2)
        tov__log_write_severity(0, "%-3d FRAME OPEN %4d (%d.%s) (%s - %d)\n", com_round(progress.value),
                                steps, progress.frame_count, f->name, com_text(file), line);
    return 0;
}

int tov__com_progress_frame_close(const char *name, const char *file, int line, unsigned char *stop_p)
{
    com_sync();
    TOV_CHECK(name == nullptr || TOV_PTR_OK(name), "((unsigned int)(name) > 1000)", TOV_COM_ERR);
    CHECK_STOP(stop_p);
    if (stop_p != nullptr)
        *stop_p = 0;
    int idx = 0;
    if (name != nullptr) {
        idx = com_find_frame(name);
        if (idx < 0) {
            tov__log_write("INTERNAL", TOV_MSG("GENERAL", "progress_frame_close error at file=%s line=%d\n"),
                           com_text(file), line);
            return 0;
        }
    }
    double frame_end = idx < progress.frame_count
                           ? progress.frames[idx].start + progress.frames[idx].span : progress.total;
    char closed_name[FRAME_NAME_LEN + 1] = "";
    if (idx < progress.frame_count)
        memcpy(closed_name, progress.frames[idx].name, sizeof closed_name);
    progress.frame_count = idx;
    if (idx > 0) {
        if (progress.freeze == 0)
            progress.value = frame_end < progress.total ? frame_end : progress.total;
    } else {
        if (progress.freeze == 0)
            progress.value = progress.total;
        com_clear_title();
        progress.finished = 1;
    }
    com_hold_at_limit();
    if ((progress.trace & TRACE_CLOSE) && name != nullptr && idx + 1 >= 3)
        tov__log_write_severity(0, "%-3d FRAME CLOSE (%d.%s) (%s - %d)\n", com_round(progress.value),
                                idx + 1, closed_name, com_text(file), line);
    com_report(false, stop_p);
    return 0;
}

int tov__com_progress_step_open(const char *frame_name, int step_size, int advance, const char *file,
                                int line, unsigned char *stop_p)
{
    com_sync();
    TOV_CHECK_PTR(frame_name, TOV_COM_ERR);
    CHECK_STOP(stop_p);
    if (stop_p != nullptr)
        *stop_p = 0;
    int idx = com_find_frame(frame_name);
    if (idx < 0) {
        tov__log_write("INTERNAL", TOV_MSG("GENERAL", "progress_step_open error at file=%s line=%d\n"),
                       com_text(file), line);
        return 0;
    }
    progress.frame_count = idx + 1;
    tov_progress_frame *f = &progress.frames[idx];
    f->step_start = progress.value;
    f->step_size = step_size > 0 ? (double)step_size : 0.0;
    bool advancing = (unsigned char)advance != 0;
    if (advancing) {
        if (progress.freeze == 0)
            progress.value = com_step_target(f);
        com_hold_at_limit();
    }
    if (advancing)
        com_report(false, stop_p);
    if ((progress.trace & TRACE_OPEN) && idx + 1 >= 2 && com_step_span(f) > 0)
        tov__log_write_severity(0, "%-3d STEP  %s %4d (%d.%s)  (%s - %d)\n", com_round(progress.value),
                                advancing ? "ADVANCE" : "OPEN", step_size, idx + 1, f->name,
                                com_text(file), line);
    return 0;
}

int tov__com_progress_step_close(const char *frame_name, int reset, const char *file, int line,
                                 unsigned char *stop_p)
{
    com_sync();
    TOV_CHECK_PTR(frame_name, TOV_COM_ERR);
    CHECK_STOP(stop_p);
    if (stop_p != nullptr)
        *stop_p = 0;
    int idx = com_find_frame(frame_name);
    if (idx < 0) {
        tov__log_write("INTERNAL", TOV_MSG("GENERAL", "progress_step_close error at file=%s line=%d\n"),
                       com_text(file), line);
        return 0;
    }
    progress.frame_count = idx + 1;
    tov_progress_frame *f = &progress.frames[idx];
    bool resetting = (unsigned char)reset != 0;
    if (progress.freeze == 0)
        progress.value = resetting ? f->step_start : com_step_target(f);
    com_hold_at_limit();
    com_report(false, stop_p);
    if ((progress.trace & TRACE_OPEN) && idx + 1 >= 2 && com_step_span(f) > 0)
        tov__log_write_severity(0, "%-3d STEP  %s - (%d.%s) (%s - %d)\n", com_round(progress.value),
                                resetting ? "RESET" : "CLOSE", idx + 1, f->name, com_text(file), line);
    return 0;
}

int tov__com_progress_force_show(void)
{
    com_sync();
    com_report(true, nullptr);
    return 0;
}

int tov__com_get_stop_was_hit(unsigned char *stop_p)
{
    TOV_CHECK_PTR(stop_p, TOV_COM_ERR);
    *stop_p = progress.stop_latch;
    progress.stop_latch = 0;
    return 0;
}

int tov__com_start_time(void)
{
    TOV_TRY(tov__unix_start_time());
    return 0;
}

int tov__com_end_time(int *elapsed)
{
    TOV_TRY(tov__unix_end_time(elapsed));
    return 0;
}
