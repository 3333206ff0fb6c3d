/*
 * port_proc.h -- child programs on POSIX.
 *
 * The library starts every child with an argument vector, never through a
 * shell, so no byte of an argument is ever interpreted.  The child keeps the
 * standard streams (0, 1, 2) -- the process's own or the redirections given
 * here -- and no other descriptor.
 *
 * A child started without waiting is remembered and reaped without blocking
 * at the next start; no signal handler is installed.
 */
#ifndef PORT_PROC_H
#define PORT_PROC_H

#include <sys/types.h>

/* Standard streams of a child: a descriptor to duplicate onto 0, 1 or 2, or
 * -1 to inherit the process's own.  With own_group the child leads a new
 * process group, so that a time limit can stop everything it started. */
typedef struct port_proc_io {
    int fd_in;
    int fd_out;
    int fd_err;
    int own_group;
} port_proc_io;

/* Starts argv[0] (searched on PATH when it holds no "/") with argv.  `io`
 * may be null (inherit everything).  Returns 0 and the child's id, or the
 * error number of the failed start. */
int port_proc_spawn(const char *const argv[], const port_proc_io *io, pid_t *pid_p);

/* Waits for the child.  time_limit_ms <= 0 waits without limit; otherwise a
 * child still running after the limit is killed (with its whole group when
 * it was started with own_group), reaped, and *timed_out set.  *wait_status
 * gets the raw status of waitpid.  Returns 0 or an error number. */
int port_proc_wait(pid_t pid, int time_limit_ms, int own_group, int *wait_status,
                   int *timed_out);

/* Remembers a child that nobody waits for, so that it is reaped later. */
void port_proc_keep(pid_t pid);

/* Reaps every remembered child that has ended, without blocking. */
void port_proc_reap(void);

#endif
