/*
 * tov_api.h -- linkage and visibility of the library's exported functions.
 *
 * Every public header wraps its declarations in TOV_BEGIN_DECLS /
 * TOV_END_DECLS so that it can be included from C and C++ alike, and marks
 * each function a host may call with TOV_API.  The library is built with
 * hidden visibility, so anything not marked TOV_API stays internal.
 *
 * Threads.  The library creates no threads, and a host may call it from
 * several.  These calls share state across all threads of the process:
 *   - the settings: the memory manager (replaced before the first
 *     allocation), the log callback and header fields, the debug topics;
 *   - the log: one recursive lock is held for each whole record, the host's
 *     callback included, and around the counted messages;
 *   - the memory manager's tracking table and statistics, under the
 *     allocator's lock;
 *   - the handle registries (hash, index and text tables, 2-D box indexes,
 *     the families' sort tables; with them the string pools that share
 *     their texts), the tracked-stream table and temporary names of the
 *     file layer, the names it keeps once found (user, host, folders, the
 *     shell), the progress frames with their cancel, the language and
 *     string mode, the shared list of the no-allocation split and the
 *     geometry dump file: these are used by one thread at a time.
 * Everything else keeps its work state (work lists and tables, one-entry
 * caches, stopwatches, the extended error text) per thread, so calls on
 * independent data -- records each thread owns -- may run in parallel.
 */
#ifndef TOV_API_H
#define TOV_API_H

#ifdef __cplusplus
#define TOV_BEGIN_DECLS extern "C" {
#define TOV_END_DECLS }
#else
#define TOV_BEGIN_DECLS
#define TOV_END_DECLS
#endif

#define TOV_API __attribute__((visibility("default")))

/* Turns __LINE__ into a string literal for message keys. */
#define TOV_STR_(x) #x
#define TOV_STR(x) TOV_STR_(x)

/*
 * A message key: the English text of a message together with the source
 * module that owns it and its group, cut apart and translated by
 * tov__nls_nlst just before the text is formatted.
 */
#define TOV_MSG(group, text) \
    "@$@#" __FILE__ "@$@#" group "@$@#" TOV_STR(__LINE__) "@$@#" text

#endif
