/*
 * The line reader on one long line when the host's memory manager moves the
 * block at every realloc.  With the default manager the C library grows a
 * large block in place, so growing by 256 bytes a step stays linear; with a
 * manager that copies, the literal loop copies the whole buffer at every
 * step and turns quadratic, while the library's reader grows the block by
 * doubling (its *len_p still grows by 256) and stays linear.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tov/tov_fs.h"
#include "tov/tov_mem.h"

namespace {

void *host_malloc(int size, int, const char *, int) { return malloc((size_t)size); }
void *host_calloc(int n, int size, int, const char *, int) { return calloc((size_t)n, (size_t)size); }
void *host_realloc(void *old, int size, int, const char *, int)
{
    void *block = malloc((size_t)size);
    if (block != nullptr && old != nullptr) {
        size_t have = malloc_usable_size(old);
        memcpy(block, old, have < (size_t)size ? have : (size_t)size);
        free(old);
    }
    return block;
}
void host_free(void *block, int, const char *, int) { free(block); }
int host_link_add(void *) { return 0; }
int host_link_get(void *, int *count)
{
    *count = 1;
    return 0;
}

std::string line_path;

/* range(0): 1 the library's reader (block doubled), 0 the block grown by
 * 256 bytes a step; range(1): MB. */
void BM_ReadLineCopyingHost(benchmark::State &state)
{
    std::string line((size_t)state.range(1) << 20, 'x');
    FILE *out = fopen(line_path.c_str(), "wb");
    fputs(line.c_str(), out);
    fputc('\n', out);
    fclose(out);
    tov__fs_test_read_line_doubling((int)state.range(0));
    for (auto _ : state) {
        FILE *fp = fopen(line_path.c_str(), "rb");
        char *buf = nullptr;
        int len = 0;
        tov__fs_read_line(fp, &buf, &len);
        tov__mem_free(buf, 1, __FILE__, __LINE__);
        fclose(fp);
    }
    tov__fs_test_read_line_doubling(1);
    state.SetLabel(state.range(0) ? "block doubled" : "block grown by 256");
}
BENCHMARK(BM_ReadLineCopyingHost)
    ->Args({1, 2})->Args({0, 2})->Args({1, 4})->Args({0, 4})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    static const tov_mem_manager host = {host_malloc, host_calloc, host_realloc,
                                         host_free, host_link_add, host_link_get};
    tov__mem_set_external_manager(&host);
    const char *tmp = getenv("TMPDIR");
    line_path = std::string(tmp != nullptr && tmp[0] ? tmp : "/tmp") + "/bench_fs_line." +
                std::to_string(getpid());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(line_path.c_str());
    return 0;
}
