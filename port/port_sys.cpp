/*
 * port_sys.cpp -- machine and user identity from the C library.
 */
#include "port/port_sys.h"

#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

/* Copies src whole or not at all. */
static int sys_copy(char *buf, size_t size, const char *src)
{
    // With no room even for the terminator nothing is written; the later failures leave the empty
    // text.
    if (buf == nullptr || size == 0)
        return -1;
    buf[0] = '\0';
    if (src == nullptr)
        return -1;
    size_t len = strlen(src);
    // The terminator needs a byte too: a size of 8 takes at most 7 characters.
    if (len >= size)
        return -1;
    memcpy(buf, src, len + 1);
    return 0;
}

int port_sys_host_name(char *buf, size_t size)
{
    char name[1025];
    // Passing a null source is how the functions here fail: it empties the caller's buffer and
    // gives -1.
    if (gethostname(name, sizeof name) != 0)
        return sys_copy(buf, size, nullptr);
    // A name cut by gethostname may come without a terminator.
    name[sizeof name - 1] = '\0';
    if (name[0] == '\0')
        return sys_copy(buf, size, nullptr);
    return sys_copy(buf, size, name);
}

/* The login name or the home folder of the effective user's entry in the
 * password database. */
static int sys_passwd_field(char *buf, size_t size, int want_home)
{
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, and a positive answer is only a first
    // guess. ERANGE enlarges the buffer fourfold, so from 16384 the four attempts end at 1048576
    // bytes.
    size_t scratch_size = hint > 0 ? (size_t)hint : 16384;
    for (int attempt = 0; attempt < 4; attempt++) {
        char *scratch = (char *)malloc(scratch_size);
        if (scratch == nullptr)
            return sys_copy(buf, size, nullptr);
        struct passwd pw, *found = nullptr;
        int rc = getpwuid_r(geteuid(), &pw, scratch, scratch_size, &found);
        if (rc == ERANGE) {
            free(scratch);
            scratch_size *= 4;
            continue;
        }
        // The strings in pw lie inside scratch, so they are copied out before it is freed. An rc
        // of 0 with found null means the user has no entry.
        int st = sys_copy(buf, size, (rc == 0 && found != nullptr)
                                         ? (want_home ? pw.pw_dir : pw.pw_name)
                                         : nullptr);
        // An entry with an empty field counts as no answer.
        if (st == 0 && buf[0] == '\0')
            st = -1;
        free(scratch);
        return st;
    }
    return sys_copy(buf, size, nullptr);
}

int port_sys_user_name(char *buf, size_t size)
{
    return sys_passwd_field(buf, size, 0);
}

int port_sys_user_home(char *buf, size_t size)
{
    return sys_passwd_field(buf, size, 1);
}

int port_sys_temp_dir(char *buf, size_t size)
{
    const char *env = getenv("TMPDIR");
    // A TMPDIR too long for the buffer fails; it does not fall back to the default.
    if (env != nullptr && env[0] != '\0')
        return sys_copy(buf, size, env);
    return sys_copy(buf, size, P_tmpdir);
}

int port_sys_identity_get(port_sys_identity *id)
{
    struct utsname u;
    if (id == nullptr)
        return -1;
    // Cleared before uname, so that a failure leaves four empty texts.
    memset(id, 0, sizeof *id);
    if (uname(&u) != 0)
        return -1;
    /* Each field of utsname is at most 65 bytes here, well inside 257. */
    snprintf(id->sysname, sizeof id->sysname, "%s", u.sysname);
    snprintf(id->release, sizeof id->release, "%s", u.release);
    snprintf(id->version, sizeof id->version, "%s", u.version);
    snprintf(id->machine, sizeof id->machine, "%s", u.machine);
    return 0;
}

unsigned port_sys_umask(void)
{
    FILE *fp = fopen("/proc/self/status", "re");
    if (fp != nullptr) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        // Lines that do not start with "Umask:" convert nothing and are passed over. The blank in
        // the format also matches a tab, and the value is octal: 0022 reads as 18.
        while (!found && fgets(line, sizeof line, fp) != nullptr)
            found = sscanf(line, "Umask: %o", &mask) == 1;
        fclose(fp);
        if (found)
            return mask & 0777;
    }
    // umask tells the old mask only by installing a new one, so 022 holds for the whole process
    // until the next call restores it.
    mode_t mask = umask(022);
    umask(mask);
    return (unsigned)mask & 0777;
}
