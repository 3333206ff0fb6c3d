/* The public headers compile as C and the exported functions link from C. */
#include <stdio.h>

#include "mat/mat_types.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

int main(void)
{
    tov_mem_info info;
    void *p = tov__mem_malloc(32, 1, __FILE__, __LINE__);
    if (p == NULL)
        return 1;
    tov__mem_free(p, 1, __FILE__, __LINE__);
    if (tov__mem_get_info(&info) != 0 || info.alloc_num != 0)
        return 2;
    if (status_check(__FILE__, 0) != 0)
        return 3;
    if (mat_round(2.5) != 3 || mat_round(-2.5) != -3)
        return 4;
    printf("1 passed, 0 failed\n");
    return 0;
}
