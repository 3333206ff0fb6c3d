/*
 * tov_cfg.cpp -- configuration parameters.
 *
 * No parameter can be registered yet, so every key reads as not found.
 */
#include "tov/tov_cfg.h"

int tov__cfg_get(const char *name, void *value, int *found)
{
    (void)name;
    (void)value;
    if ((unsigned long)found > 1000)
        *found = 0;
    return 0;
}
