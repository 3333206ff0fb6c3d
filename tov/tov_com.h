/*
 * tov_com.h -- progress frames with cancel, and stopwatches.
 *
 * One process-wide progress value runs from 0 to a total fixed by the host.
 * An operation opens a named frame that covers the current step of its
 * parent (the whole range at the top), divides it into steps, and closes it
 * at the end.  The host's callback is called at most once per time or size
 * interval (and always when the work finishes) and may answer with a stop:
 * it sets the stop byte of the frame-close or step call that made the
 * report, and the operation then cleans up and returns its cancel status.
 *
 * The progress state is process-wide: frames, steps and reports are made
 * by one thread at a time.
 *
 * Status 5001: an invalid name, title or stop pointer (with the assertion
 * record).  Bookkeeping errors (a frame that is not open, a 51st frame) are
 * logged as INTERNAL records and otherwise ignored, so they never fail an
 * operation.
 */
#ifndef TOV_COM_H
#define TOV_COM_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_COM_ERR 5001
#define TOV_COM_MAX_FRAMES 50

/*
 * Host progress callback: innermost frame name ("" when none), user value,
 * finished, value, total, title, title flag, display flag, F1 flag, and the
 * caller's stop byte (null when the report was not made with one).  Setting
 * *stop non-zero asks for a stop.  Flags are 0 or 1.
 */
typedef void (*tov_progress_cb)(const char *frame_name, int user_value, unsigned char finished,
                                double value, double total, const char *title,
                                unsigned char title_flag, unsigned char display_flag,
                                unsigned char f1_flag, unsigned char *stop);

/* Once per process: stores the callback and the report settings, resets the
 * state and reads TOV_COM_TRACE_PROGRESS (0 to 3). */
TOV_API int tov__com_progress_init(tov_progress_cb cb, int user_value, int min_seconds,
                                   int time_interval, int size_interval, int total);
/* Drops every frame and starts over at value 0; tells the callback. */
TOV_API int tov__com_progress_unwind(int user_value);
/* Sets the translated title (cut to 49 characters); "" clears it. */
TOV_API int tov__com_progress_title(const char *title);
TOV_API int tov__com_progress_display_enable(int flag);
TOV_API int tov__com_progress_f1_enable(int flag);
/* While frozen (nested count) ending frames and steps does not move the
 * value. */
TOV_API int tov__com_progress_freeze(int on, const char *file, int line);
/* Opens a frame of `steps` steps; never reports, so *stop is always 0. */
TOV_API int tov__com_progress_frame_open(const char *name, int steps, const char *file, int line,
                                         unsigned char *stop);
/* Closes the named frame (null: all) and every frame inside it, then
 * reports. */
TOV_API int tov__com_progress_frame_close(const char *name, const char *file, int line,
                                          unsigned char *stop);
/* Starts a step of step_size frame steps; with advance the value moves to
 * the step's end at once and a report may follow. */
TOV_API int tov__com_progress_step_open(const char *frame_name, int step_size, int advance,
                                        const char *file, int line, unsigned char *stop);
/* Ends the current step: the value moves to its end (or back to its start
 * with reset), then reports. */
TOV_API int tov__com_progress_step_close(const char *frame_name, int reset, const char *file,
                                         int line, unsigned char *stop);
/* Reports now, past the delay and intervals (not while idle). */
TOV_API int tov__com_progress_force_show(void);
/* Gives the stop latch (1 when a stop was answered) and clears it. */
TOV_API int tov__com_get_stop_was_hit(unsigned char *stop);

/* Stopwatches: start pushes (30 nested), end pops and gives microseconds. */
TOV_API int tov__com_start_time(void);
TOV_API int tov__com_end_time(int *elapsed);

TOV_END_DECLS

#ifdef __cplusplus
/* Internal: the seconds clock the reports read (null restores the calendar
 * clock), so tests can run the report rules without sleeping. */
typedef long long (*tov_com_clock_fn)(void);
void tov_com_set_clock(tov_com_clock_fn clock_fn);
#endif

#endif
