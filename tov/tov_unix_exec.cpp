/*
 * tov_unix_exec.cpp -- the product's shells and child programs.
 *
 * A child is always started from an argument vector: no shell ever sees a
 * caller's text, so blanks, quotes, "$(...)" and backquotes inside an
 * argument reach the program as they are.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

#include "port/port_proc.h"
#include "tov/tov_assert.h"
#include "tov/tov_brenic.h"
#include "tov/tov_nls.h"
#include "tov/tov_unix.h"

// Locates shells under an installation folder's nv/bin and runs child programs, optionally waiting
// for their exit code. The two execute calls share exec_common, which builds an argument vector
// from either a caller's vector or a split command line and passes it to tov__unix_run. That in
// turn goes through tov__unix_run_sig, where the child is spawned, waited for and its wait status
// decoded. The csh path is kept in a static buffer once found, so later lookups skip the file
// system.
enum {
    EXEC_LINE_MAX = 1023, /* longest command line */
    EXEC_ARGS_MAX = 513,  /* a 1023-character line splits into at most 512 words */
    EXEC_PATH_BUF = 513,
};

static char csh_path[EXEC_PATH_BUF];
static int csh_found = 0;

// The caller's buffer must hold EXEC_PATH_BUF bytes, since that size is assumed here and not
// passed in.
int tov__unix_get_shell_path(const char *edir, const char *shell, char *path)
{
    TOV_CHECK(TOV_PTR_OK(edir) && TOV_PTR_OK(shell) && TOV_PTR_OK(path),
              "((unsigned int)(edir) > 1000) && ((unsigned int)(shell) > 1000) && "
              "((unsigned int)(path) > 1000)",
              TOV_UNIX_ERR);
    int n = snprintf(path, EXEC_PATH_BUF, "%s/nv/bin/%s", edir, shell);
    // snprintf returns the length it wanted to write, so 513 or more means the path was cut; it is
    // then emptied so that a partial path is not used.
    if (n < 0 || n >= EXEC_PATH_BUF) {
        path[0] = '\0';
        tov__log_assert("n < (sizeof(shell_path))", __FILE__, __LINE__);
        return TOV_UNIX_ERR;
    }
    return 0;
}

// On success the caller gets a pointer to the static buffer, which must not be freed. After a
// failed lookup *path_p is null.
int tov__unix_get_csh_path(char **path_p)
{
    TOV_CHECK_PTR(path_p, TOV_UNIX_ERR);
    if (csh_found) {
        *path_p = csh_path;
        return 0;
    }
    *path_p = nullptr;
    const char *edir_path = tov__brenic_get_epath();
    TOV_CHECK(TOV_PTR_OK(edir_path), "edir_path != ((void *)0)", TOV_UNIX_ERR);
    char candidate[EXEC_PATH_BUF];
    int n = snprintf(candidate, sizeof candidate, "%s/nv/bin/csh", edir_path);
    TOV_CHECK(n >= 0 && n < (int)sizeof candidate, "n < (sizeof(csh_path))", TOV_UNIX_ERR);
    tov__unix_adjust_path(candidate, csh_path, 0);
    if (tov__unix_access(csh_path, 0) != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "%s does not exist"), csh_path);
        return TOV_UNIX_ERR;
    }
    // Set only after the file has been seen to exist, so a failed lookup is tried again on the
    // next call.
    csh_found = 1;
    *path_p = csh_path;
    return 0;
}

void tov__unix_test_forget_csh(void)
{
    csh_found = 0;
    csh_path[0] = '\0';
}

int tov__unix_run(const char *const *argv, const tov_unix_run_opts *opts, int *exit_code_p)
{
    return tov__unix_run_sig(argv, opts, exit_code_p, nullptr);
}

int tov__unix_run_sig(const char *const *argv, const tov_unix_run_opts *opts, int *exit_code_p,
                      int *signal_p)
{
    TOV_CHECK(TOV_PTR_OK(argv) && TOV_PTR_OK(opts),
              "((unsigned int)(argv) > 1000) && ((unsigned int)(opts) > 1000)", TOV_UNIX_ERR);
    // Both outputs are optional and are preset, so a failed spawn or wait leaves -1 and 0 in them.
    if (TOV_PTR_OK(exit_code_p))
        *exit_code_p = -1;
    if (TOV_PTR_OK(signal_p))
        *signal_p = 0;
    port_proc_io io = {opts->fd_in, opts->fd_out, opts->fd_err, opts->own_group};
    pid_t pid = 0;
    int rc = port_proc_spawn(argv, &io, &pid);
    if (rc != 0) {
        errno = rc;
        tov__log_syserr("posix_spawn", __FILE__, __LINE__);
        return TOV_UNIX_ERR;
    }
    // Without waiting there is no status to decode, so the exit code stays at -1 even though the
    // call succeeds.
    if (!opts->wait) {
        port_proc_keep(pid);
        return 0;
    }
    int wait_status = 0, timed_out = 0;
    rc = port_proc_wait(pid, opts->time_limit_ms, opts->own_group, &wait_status, &timed_out);
    if (rc != 0) {
        errno = rc;
        tov__log_syserr("waitpid", __FILE__, __LINE__);
        return TOV_UNIX_ERR;
    }
    // Stored ahead of the checks below, because a child ended by a signal makes this function
    // return an error and the caller still needs the signal number.
    if (TOV_PTR_OK(signal_p) && WIFSIGNALED(wait_status))
        *signal_p = WTERMSIG(wait_status);
    TOV_CHECK(!timed_out, "elapsed < time_limit", TOV_UNIX_ERR);
    TOV_CHECK(WIFEXITED(wait_status), "WIFEXITED(exit_status)", TOV_UNIX_ERR);
    if (TOV_PTR_OK(exit_code_p))
        *exit_code_p = WEXITSTATUS(wait_status);
    return 0;
}

/*
 * Splits a command line into words in `words` (a copy of the line, at most
 * EXEC_LINE_MAX characters) and the vector `args`: blanks and tabs separate,
 * double quotes group, a backslash before a double quote makes it literal.
 * Returns the number of words.
 */
static int exec_split(const char *line, char *words, const char **args)
{
    int argc = 0;
    const char *p = line;
    char *out = words;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0')
            break;
        // The word is recorded before its characters are read, so a pair of quotes with nothing
        // between them yields an empty argument.
        args[argc++] = out;
        bool quoted = false;
        for (; *p != '\0'; p++) {
            if (*p == '\\' && p[1] == '"') {
                *out++ = '"';
                p++;
            } else if (*p == '"') {
                // Quotes may open and close inside a word: a"b c"d becomes the single word ab cd.
                // An unclosed quote runs to the end of the line.
                quoted = !quoted;
            } else if (!quoted && (*p == ' ' || *p == '\t')) {
                break;
            } else {
                *out++ = *p;
            }
        }
        *out++ = '\0';
    }
    args[argc] = nullptr;
    return argc;
}

static int exec_common(const char *command, int fdin, int fdout, char **argv, int wait,
                       bool code_is_status)
{
    TOV_CHECK_PTR(command, TOV_UNIX_ERR);
    TOV_CHECK((fdin == -1) == (fdout == -1), "fdin == -1 && fdout == -1", TOV_UNIX_ERR);

    const char *args[EXEC_ARGS_MAX + 1];
    char words[EXEC_LINE_MAX + 1];
    char joined[EXEC_LINE_MAX + 1];
    if (TOV_PTR_OK(argv)) {
        /* The length of the line "command argv[1] " argv[2] ..."". */
        size_t line_len = strlen(command);
        // The command takes the place of argv[0], which is not read.
        args[0] = command;
        int argc = 1;
        if (argv[1] != nullptr) {
            line_len += 1 + strlen(argv[1]);
            args[argc++] = argv[1];
        }
        // Everything from argv[2] on becomes one argument, each piece led by a blank: {"x", "-c",
        // "a", "b"} runs x with "-c" and " a b", and line_len counts 1 + 3 + 2 + 4 + 1 = 11.
        if (argv[1] != nullptr && argv[2] != nullptr) {
            size_t joined_len = 0;
            for (int k = 2; argv[k] != nullptr; k++)
                joined_len += 1 + strlen(argv[k]);
            line_len += 2 + joined_len + 1;
            // Must precede the copying, as it is what keeps the pieces within joined.
            TOV_CHECK(line_len <= EXEC_LINE_MAX, "cmd_len <= 1023", TOV_UNIX_ERR);
            char *out = joined;
            for (int k = 2; argv[k] != nullptr; k++) {
                size_t len = strlen(argv[k]);
                *out++ = ' ';
                memcpy(out, argv[k], len);
                out += len;
            }
            *out = '\0';
            args[argc++] = joined;
        }
        TOV_CHECK(line_len <= EXEC_LINE_MAX, "cmd_len <= 1023", TOV_UNIX_ERR);
        args[argc] = nullptr;
    } else {
        TOV_CHECK(strlen(command) <= EXEC_LINE_MAX, "cmd_len <= 1023", TOV_UNIX_ERR);
        // An empty or all-blank line has no program to start and is reported as ENOENT.
        if (exec_split(command, words, args) == 0) {
            errno = ENOENT;
            tov__log_syserr("posix_spawn", __FILE__, __LINE__);
            return TOV_UNIX_ERR;
        }
    }

    tov_unix_run_opts opts = {-1, -1, -1, 0, 0, wait};
    int exit_code = 0;
    int status = tov__unix_run(args, &opts, &exit_code);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        return status;
    }
    // wait is tested first because an unwaited child leaves exit_code at -1, which is no failure.
    if (!wait || exit_code == 0)
        return 0;
    // For a child that exits with 3, tov__unix_execute returns TOV_UNIX_ERR and tov__unix_execute1
    // returns 3.
    return code_is_status ? exit_code : TOV_UNIX_ERR;
}

int tov__unix_execute(const char *command, int fdin, int fdout, char **argv, int wait)
{
    return exec_common(command, fdin, fdout, argv, wait, false);
}

int tov__unix_execute1(const char *command, int fdin, int fdout, char **argv, int wait)
{
    return exec_common(command, fdin, fdout, argv, wait, true);
}
