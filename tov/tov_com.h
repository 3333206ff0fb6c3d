/*
 * tov_com.h -- progress frames with cancel, stopwatches, TCP sockets and
 * shell commands.
 *
 * One process-wide progress value runs from 0 to a total fixed by the host.
 * An operation opens a named frame that covers the current step of its
 * parent (the whole range at the top), divides it into steps, and closes it
 * at the end.  The host's callback is called at most once per time or size
 * interval (and always when the work finishes) and may answer with a stop:
 * it sets the stop byte of the frame-close or step call that made the
 * report, and the operation then cleans up and returns its cancel status.
 *
 * Each thread has its own progress: the frames, steps, value, freeze
 * count and stop latch that frame, step, freeze, force_show, unwind and
 * get_stop_was_hit work on are the calling thread's, so operations on
 * several threads report their own progress without a race.  The settings
 * are the process's: init's callback, delay, intervals, total and trace
 * flags, the user value (init, unwind), the title (emptied when a thread's
 * top frame opens or closes) and the display and F1 flags reach every
 * thread's next progress call.  The callback is called on the thread whose
 * operation reports, so with operations on several threads it may run on
 * several at once.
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

/* ---- TCP sockets and shell commands ----------------------------------------
 *
 * Plain IPv4 TCP.  Nothing needs starting; sockets are the system's
 * descriptors, close-on-exec, and are closed with tov__unix_close_socket.
 * A peer that has gone never kills the host: a send to it gives 5010.
 *
 * The wait of tov__com_full_read is process-wide; everything else belongs to
 * the socket or to the calling thread.
 *
 * These functions authenticate no peer.  The name tov__com_accept hands back
 * is what the system's reverse lookup says of the peer's address: a label,
 * not an identity.  A host that must know who connected has to check it
 * itself.
 *
 * Statuses: 5001 invalid argument, host name not resolvable or own host name
 * not available; 5003 socket not created or keep-alive not set; 5004 no port
 * of the range free; 5005 receive error; 5007 accept error; 5008 send error;
 * 5009 no attempt to connect succeeded; 5010 time-out, peer closed or broken
 * connection; 5011 send would block.
 */
#define TOV_COM_ERR_SOCKET 5003
#define TOV_COM_ERR_NO_PORT 5004
#define TOV_COM_ERR_RECV 5005
#define TOV_COM_ERR_ACCEPT 5007
#define TOV_COM_ERR_SEND 5008
#define TOV_COM_ERR_CONNECT 5009
#define TOV_COM_ERR_CLOSED 5010
#define TOV_COM_ERR_WOULD_BLOCK 5011

/* A listening socket (backlog 5) bound to the own host's address
 * (tov__com_host_addr of the host name, so BRENIC_IP_ADDRESS applies) on the
 * first port from first_port up to end_port - 1 that can be bound; the first
 * port is always tried.  Each port that cannot be bound writes the warning
 * "Port %d is busy".  On a standard Debian install the host name maps to
 * 127.0.1.1, so without BRENIC_IP_ADDRESS the socket listens on loopback only.
 * 0, 5001, 5003 or 5004. */
TOV_API int tov__com_create_socket(int first_port, int end_port, int *port, int *sock);

/* Waits for a connection on the listening socket.  The peer's host name (or
 * "Unknown") is copied into host_name, cut to host_name_len - 1 characters;
 * keep-alive is switched on.  0, 5001, 5003 or 5007. */
TOV_API int tov__com_accept(int sock, int *new_sock, char *host_name, int host_name_len);

/* Up to `attempts` tries, one right after another, to connect to host (a
 * name or a dotted address) and port.  The time-out must not be negative and
 * has no other effect.  0 with *socket set, 5001, 5003, or 5009 (with the
 * record "connect:%s" naming the last error). */
TOV_API int tov__com_connect(int timeout, int attempts, const char *host, int port, int *sock);

/* Probes whether a server answers: *result is not negative when an attempt
 * connected (that socket is closed again at once) and -1 when none did.
 * 0 either way, or 5001/5003 for bad arguments or no socket. */
TOV_API int tov__com_try_connect(int timeout, int attempts, const char *host, int port,
                                 int *result);

/* Receives exactly `length` bytes into buffer, waiting up to the short delay
 * for each piece.  Never asks the socket for more than the bytes still
 * missing, so bytes a peer sends beyond them stay for the next read.  0 (also
 * at once for length 0), 5001 (invalid buffer or negative length), 5005, or
 * 5010 (no data within the delay, or the peer closed). */
TOV_API int tov__com_full_read(int sock, char *buffer, int length);

/* Sends all `length` bytes.  0, 5001 (invalid data or negative length),
 * 5008, 5010 (the peer has gone) or 5011. */
TOV_API int tov__com_write(int sock, const char *data, int length);

/* The dotted IPv4 text of the host: BRENIC_IP_ADDRESS when set (whatever the
 * name; a value of 100 characters or more is refused), else the resolved
 * name.  A 100-byte buffer of the calling thread, overwritten by its next
 * call, or null. */
TOV_API const char *tov__com_host_addr(const char *host_name);

/* The short delay of tov__com_full_read in seconds: 5. */
TOV_API int tov__com_get_short_delay(void);

/*
 * Runs the command line through the product's C shell ("<edir>/nv/bin/csh"
 * "-cf" line) and waits for it.  Leading blanks are skipped and every "\"
 * becomes "/" first -- on this platform that also changes the C shell's own
 * escapes.  Running the line in that shell is the function's job: the
 * caller must not pass text it has not checked.  0; 5001 for an invalid
 * pointer or a line of 2,560 characters or more; 14501 when the shell is
 * missing or the command ends with a non-zero exit code.
 */
TOV_API int tov__com_system(const char *command);

TOV_END_DECLS

#ifdef __cplusplus
/* Internal: the seconds clock the reports read (null restores the calendar
 * clock), so tests can run the report rules without sleeping. */
typedef long long (*tov_com_clock_fn)(void);
void tov_com_set_clock(tov_com_clock_fn clock_fn);
/* Internal, for tests: the wait of tov__com_full_read in milliseconds (0 or
 * less restores 5 seconds); tov__com_get_short_delay still gives 5. */
void tov_com_set_short_delay_ms(int ms);
#endif

#endif
