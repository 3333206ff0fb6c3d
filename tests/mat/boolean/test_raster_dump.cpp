/* The raster's debug dump "/tmp/mat_raster" under the debug topic
 * "mat_raster": its text lines, written from the opening of the raster to
 * its first line request, and a planted link that is never followed. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "mat/boolean/mat_raster.h"
#include "mat/boolean/raster_test_util.h"
#include "support/log_recorder.h"

namespace {

const char *kDump = "/tmp/mat_raster";

std::string read_file(const char *path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int run_raster()
{
    setup_st su = rt::make_setup(0, 0, 10000, 10000, 100, 0);
    int rsd = -1;
    if (mat__raster_get(&su, &rsd) != 0)
        return -1;
    raster_shape sym_shapes[1] = {rt::rect_input(-200, -200, 400, 400, 1)};
    raster_sym def{};
    def.sym = 2;
    def.num = 1;
    def.shapes = sym_shapes;
    def.limits = {-200, -200, 200, 200};
    mat__raster_add_special(rsd, &def);
    raster_shape a = rt::rect_input(100, 200, 3000, 400, 1), b = rt::rect_input(500, 300, 100, 100, 0);
    raster_shape line{};
    line.polarity = 0;
    line.kind = 1;
    line.s.shape.type = MAT_SHAPE_LINE;
    line.s.shape.s.line = {{{0, 0}, {5000, 5000}}, MAT_W_MAKE(300, MAT_CAP_SQUARE)};
    raster_shape inst{};
    inst.polarity = 1;
    inst.kind = 0;
    inst.s.sym = {4000, 4000, 2};
    mat__raster_shape(rsd, &a);
    mat__raster_shape(rsd, &b);
    mat__raster_shape(rsd, &line);
    mat__raster_shape(rsd, &inst);
    raster_line *l = nullptr;
    mat__raster_get_line(rsd, &l);
    return mat__raster_close(rsd);
}

TEST(RasterDump, WritesTheInputsOnce)
{
    log_recorder::install();
    setenv("AMBRIX_DEBUG", "mat_raster", 1);
    unlink(kDump);
    ASSERT_EQ(run_raster(), 0);
    EXPECT_EQ(read_file(kDump), "P\n"
                                "I 2\n"
                                "r -200 -200 400 400\n"
                                "Q\n"
                                "r 100 200 3000 400\n"
                                "N\n"
                                "r 500 300 100 100\n"
                                "l 0 0 5000 5000 300 s\n"
                                "P\n"
                                "S 2 4000 4000\n");
    struct stat st;
    ASSERT_EQ(lstat(kDump, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unlink(kDump);

    /* A link planted at the path is not followed. */
    char target[] = "/tmp/mat_raster_targetXXXXXX";
    int fd = mkstemp(target);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(symlink(target, kDump), 0);
    EXPECT_EQ(run_raster(), 0);
    EXPECT_EQ(read_file(target), "");
    unlink(kDump);
    unlink(target);
}

} // namespace
