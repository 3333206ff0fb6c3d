/*
 * port_dbgfile.cpp -- safe opening of fixed-path debug files.
 */
#include "port/port_dbgfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *port_dbgfile_open(const char *path, int append, int *open_failed)
{
    if (open_failed != NULL)
        *open_failed = 0;
    /* Non-blocking, so that a FIFO planted at the path cannot stall us. */
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : 0);
    int fd = open(path, flags, 0600);
    if (fd < 0) {
        if (open_failed != NULL)
            *open_failed = 1;
        return NULL;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        (!append && ftruncate(fd, 0) != 0)) {
        close(fd);
        return NULL;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl != -1)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE *fp = fdopen(fd, append ? "a" : "w");
    if (fp == NULL)
        close(fd);
    return fp;
}
