/*
 * port_dbgfile.h -- opening a debug file at a fixed path in a shared
 * folder.  The name is fixed and the folder is everyone's, so a link planted
 * there must not redirect the output, a FIFO must not stall the writer, and
 * a file someone else owns or that has other names is not ours to write.
 */
#ifndef PORT_DBGFILE_H
#define PORT_DBGFILE_H

#include <stdio.h>

/*
 * Opens `path` for writing without following a symbolic link, creating it
 * with mode 0600, and keeps it only when it is a regular file of the
 * effective user with a single link.  `append` nonzero appends; zero empties
 * the file first.  Returns the stream (the caller closes it with fclose), or
 * null.  *open_failed (when not null) is set to 1 when the open call itself
 * failed, errno then telling why, and to 0 otherwise.
 */
FILE *port_dbgfile_open(const char *path, int append, int *open_failed);

#endif
