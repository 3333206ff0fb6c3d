/*
 * container_log.h -- the container tests' view of the shared log recorder:
 * every record, formatted, so a test can look for exact assertion texts.
 */
#ifndef CONTAINER_LOG_H
#define CONTAINER_LOG_H

#include <vector>

#include "support/log_recorder.h"

using LoggedRecord = log_record_seen;

inline std::vector<LoggedRecord> &logged() { return log_recorder::records(); }

inline void log_start()
{
    log_recorder::install();
    log_recorder::clear();
}

/* Number of assertion records holding exactly this check text. */
inline int checks_logged(const char *check) { return log_recorder::count_check(check); }

inline int internal_records() { return log_recorder::count_type("INTERNAL"); }

#endif
