/*
 * tov_assert.h -- the argument-check and status-trace frame (internal).
 *
 * A failed check writes one "INTERNAL" record "(%s) at %s %d\n" holding the
 * check's text, the source path and the line, sounds the error sound and
 * makes the function return its module's reason-1 status (or null, or
 * nothing).  A pointer is valid when its value is above 1000.
 *
 *   TOV_CHECK_PTR(p, ret)       pointer check, text "((unsigned int)(p) > 1000)"
 *   TOV_ASSERT(cond, ret)       check whose logged text is the condition itself
 *   TOV_CHECK(cond, text, ret)  check with an explicit logged text
 *   TOV_TRY(expr)               call a callee returning a status; on failure
 *                               trace with status_check and return it unchanged
 *
 * `ret` may be empty in a void function.
 */
#ifndef TOV_ASSERT_H
#define TOV_ASSERT_H

#include <stdint.h>

#include "tov/tov_log.h"

#define TOV_PTR_OK(p) ((uintptr_t)(p) > 1000)

/* Assertion record: INTERNAL record with the check's text, then the sound. */
void tov__log_assert(const char *expr, const char *file, int line);
/* Quiet assertion record: the same record without the sound. */
void tov__log_assert_quiet(const char *expr, const char *file, int line);
/* System-call failure record "System %s call error : %s at %s %d". */
void tov__log_syserr(const char *call, const char *file, int line);
/* The log's recursive lock (skipped while the process has one thread):
 * tov__log_lock answers whether it took the lock, tov__log_unlock is given
 * that answer.  Modules that keep log state of their own (the counted
 * messages) hold it around their work. */
int tov__log_lock(void);
void tov__log_unlock(int taken);
#ifdef __cplusplus
/* Holds the log's lock for the rest of a block. */
struct tov_log_guard {
    int taken = tov__log_lock();
    tov_log_guard() = default;
    tov_log_guard(const tov_log_guard &) = delete;
    tov_log_guard &operator=(const tov_log_guard &) = delete;
    ~tov_log_guard() { tov__log_unlock(taken); }
};
#endif

#define TOV_CHECK(cond, text, ret)                     \
    do {                                               \
        if (!(cond)) {                                 \
            tov__log_assert((text), __FILE__, __LINE__); \
            return ret;                                \
        }                                              \
    } while (0)

#define TOV_ASSERT(cond, ret) TOV_CHECK(cond, #cond, ret)

#define TOV_CHECK_PTR(p, ret) \
    TOV_CHECK(TOV_PTR_OK(p), "((unsigned int)(" #p ") > 1000)", ret)

#define TOV_TRY(expr)                                  \
    do {                                               \
        int tov_try_status_ = (expr);                  \
        if (tov_try_status_ != 0) {                    \
            status_check(__FILE__, __LINE__);          \
            return tov_try_status_;                    \
        }                                              \
    } while (0)

/* Traces a status that is about to be returned (nothing for 0) and gives it
 * back; the status is evaluated once. */
static inline int tov_traced(int status, const char *file, int line)
{
    if (status != 0)
        status_check(file, line);
    return status;
}
#define TOV_TRACED(st) tov_traced((st), __FILE__, __LINE__)

#endif
