/*
 * tov_cfg.h -- configuration parameters.
 *
 * The library registers no parameter of its own; a key the host has not
 * registered reads as not found.
 */
#ifndef TOV_CFG_H
#define TOV_CFG_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* found = 1 and the value copied when `name` is registered; an unregistered
 * name gives found 0, status 0 and leaves *value untouched.  `found` may be
 * null. */
TOV_API int tov__cfg_get(const char *name, void *value, int *found);

TOV_END_DECLS

#endif
