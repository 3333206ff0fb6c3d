/*
 * port_sys.h -- the identity of the machine and the user on POSIX: computer
 * name, login name and home folder from the password database, the system
 * identity and the system's temporary folder.
 *
 * Each function writes a NUL-terminated text into the caller's buffer and
 * returns 0, or returns -1 (the buffer then holds the empty text) when the
 * system gives nothing or the text does not fit in `size` bytes; a text is
 * never cut.
 */
#ifndef PORT_SYS_H
#define PORT_SYS_H

#include <stddef.h>

/* The computer's name (gethostname). */
int port_sys_host_name(char *buf, size_t size);
/* The login name of the effective user, from the password database. */
int port_sys_user_name(char *buf, size_t size);
/* The home folder of the effective user, from the password database. */
int port_sys_user_home(char *buf, size_t size);
/* The system's temporary folder: TMPDIR when set and not empty, else the
 * system default. */
int port_sys_temp_dir(char *buf, size_t size);

/* The system identity: name, release, version, machine (uname). */
typedef struct port_sys_identity {
    char sysname[257];
    char release[257];
    char version[257];
    char machine[257];
} port_sys_identity;
int port_sys_identity_get(port_sys_identity *id);

/* The process's file-creation mask, read without changing it (from
 * /proc/self/status; where that is missing, set and restored at once). */
unsigned port_sys_umask(void);

#endif
