/*
 * port_proc.cpp -- child programs through posix_spawn.
 */
#include "port/port_proc.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Starts child programs, waits for them with or without a time limit, and collects those nobody
// waits for. The pid from a spawn goes either to the wait, which reaps it, or to the keep table.
// That table is polled without blocking at later spawns and keeps, so ended children are collected
// without a signal handler. Failures come back as error numbers, not as -1.
extern char **environ;

enum { PROC_KEPT_MAX = 256 };

/* Children started without waiting; -1 marks a free slot. */
static pid_t proc_kept[PROC_KEPT_MAX];
// Slots in use counted up to the last live one, free slots below it included; not the number of
// living children.
static int proc_kept_num = 0;

int port_proc_spawn(const char *const argv[], const port_proc_io *io, pid_t *pid_p)
{
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0' || pid_p == nullptr)
        return EINVAL;
    port_proc_reap();

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0)
        return rc;
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    const int targets[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    const int sources[3] = {io ? io->fd_in : -1, io ? io->fd_out : -1, io ? io->fd_err : -1};
    // From here each step runs only while rc is 0, so the first error skips the rest, the spawn
    // included, and still reaches both destroy calls.
    for (int i = 0; i < 3 && rc == 0; i++)
        if (sources[i] >= 0)
            rc = posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);
    /* Only the standard streams reach the child, whatever the host left open
     * without close-on-exec. */
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    /* The child starts with the default signal dispositions and mask. */
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // The signal sets take effect only through these flags. Ignored signals and the blocked mask
    // survive an exec, so the host's settings would otherwise reach the child.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (io != nullptr && io->own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 gives the child a group numbered like its own pid, which the kill of -pid in
        // port_proc_wait relies on.
        if (rc == 0)
            rc = posix_spawnattr_setpgroup(&attr, 0);
    }
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attr, flags);
    if (rc == 0)
        rc = posix_spawnp(pid_p, argv[0], &actions, &attr, (char *const *)argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

static void proc_sleep_ms(int ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    // nanosleep writes the unslept time back to ts, so an interrupted sleep resumes instead of
    // starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

static long long proc_now_ms(void)
{
    struct timespec ts;
    // The monotonic clock keeps a deadline in place when the system time is changed.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int port_proc_wait(pid_t pid, int time_limit_ms, int own_group, int *wait_status,
                   int *timed_out)
{
    *timed_out = 0;
    if (time_limit_ms <= 0) {
        for (;;) {
            pid_t r = waitpid(pid, wait_status, 0);
            if (r == pid)
                return 0;
            if (r < 0 && errno != EINTR)
                return errno;
        }
    }
    long long deadline = proc_now_ms() + time_limit_ms;
    int pause_ms = 1;
    for (;;) {
        pid_t r = waitpid(pid, wait_status, WNOHANG);
        if (r == pid)
            return 0;
        if (r < 0 && errno != EINTR)
            return errno;
        long long left = deadline - proc_now_ms();
        if (left <= 0)
            break;
        // Pauses double from 1 ms to 64 ms (32 is still below 50) but never pass the deadline: a
        // 10 ms limit sleeps 1, 2 and 4 ms, then at most the 3 left.
        proc_sleep_ms((int)(left < pause_ms ? left : pause_ms));
        if (pause_ms < 50)
            pause_ms *= 2;
    }
    *timed_out = 1;
    /* A child that leads its group takes its own children down with it. */
    kill(own_group ? -pid : pid, SIGKILL);
    // Reaps the killed child so that no zombie stays. One that ended by itself just before the
    // kill still counts as timed out; wait_status then shows its own ending.
    for (;;) {
        pid_t r = waitpid(pid, wait_status, 0);
        if (r == pid)
            return 0;
        if (r < 0 && errno != EINTR)
            return errno;
    }
}

void port_proc_keep(pid_t pid)
{
    port_proc_reap();
    for (int i = 0; i < proc_kept_num; i++) {
        if (proc_kept[i] == -1) {
            proc_kept[i] = pid;
            return;
        }
    }
    if (proc_kept_num < PROC_KEPT_MAX)
        proc_kept[proc_kept_num++] = pid;
    /* With the table full the child is left to the host, as any child of a
     * process that does not wait. */
}

void port_proc_reap(void)
{
    for (int i = 0; i < proc_kept_num; i++) {
        if (proc_kept[i] == -1)
            continue;
        int st;
        // Asks for each remembered pid, not for any child, so the exit statuses of the host's
        // other children are left alone.
        pid_t r = waitpid(proc_kept[i], &st, WNOHANG);
        // ECHILD means the child was already collected elsewhere; its slot would otherwise never
        // come free. A result of 0, still running, keeps the slot.
        if (r == proc_kept[i] || (r < 0 && errno == ECHILD))
            proc_kept[i] = -1;
    }
    // Only free slots at the end are dropped: -1, 812, -1, -1 shrinks to two slots, and
    // port_proc_keep refills the first.
    while (proc_kept_num > 0 && proc_kept[proc_kept_num - 1] == -1)
        proc_kept_num--;
}
