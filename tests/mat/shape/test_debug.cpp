/* The text dump of geometry records: layout against hand-written texts, the
 * C numeric locale, and the safe opening of the dump file. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "mat/shape/mat_debug.h"
#include "support/log_recorder.h"

namespace {

// Filled in by Env::SetUp before the first test runs and left unchanged after that. The tests
// build their helper paths (link target, locale folder, missing folder) from it, so the one
// removal at the end also takes whatever they leave behind.
std::string g_dir;  /* the temporary folder of this program */
std::string g_path; /* the dump file in it */

// Points the dump at a folder private to this run. The dump takes its folder from AMBRIX_TMP, so
// the variable has to be set before the first dump call, and a test that changes it must put g_dir
// back.
class Env : public ::testing::Environment {
  public:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal. After the call it holds the real folder name, which is then copied to g_dir.
        char tmpl[] = "/tmp/mat_debug_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        g_dir = tmpl;
        g_path = g_dir + "/mat_debug.out";
        setenv("AMBRIX_TMP", g_dir.c_str(), 1);
    }
    void TearDown() override
    {
        // The shell does the recursive removal. The negation before the cast to void uses the
        // result, because a bare cast does not silence the unused-result warning of some
        // compilers.
        std::string cmd = "rm -rf '" + g_dir + "'";
        (void)!system(cmd.c_str());
    }
};
// The variable exists so that its initializer registers the environment during static
// initialization, ahead of the test run. GoogleTest takes ownership of the object and deletes it,
// so it must not be deleted here.
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, so a
// missing dump shows up as a text mismatch in the caller.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* Whether this process holds a descriptor open on `path`. */
bool is_open(const std::string &path)
{
    // Walks the Linux list of this process's descriptors, where each entry is a link to the opened
    // file. The comparison is on text, so `path` must be absolute and free of links. The kernel
    // marks the link of an unlinked file as deleted, so ask before removing the file. Without
    // /proc the answer is false.
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr)
        return false;
    bool found = false;
    while (struct dirent *e = readdir(d)) {
        char link[PATH_MAX + 1];
        std::string fd = std::string("/proc/self/fd/") + e->d_name;
        // readlink adds no terminator and returns the length, so the buffer has one byte more than
        // the limit passed here. The entries "." and ".." are not links; they give -1 and are
        // skipped.
        ssize_t n = readlink(fd.c_str(), link, PATH_MAX);
        if (n > 0) {
            link[n] = '\0';
            // The scan goes on after a match, so the loop has one way out and closedir is reached.
            found = found || path == link;
        }
    }
    closedir(d);
    return found;
}

// Gives each test an empty log and no dump file. Dumps append, so text left by an earlier test
// would otherwise end up in front of the expected text.
class Dump : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        unlink(g_path.c_str());
    }
    // Runs after the test body, whichever way it ended, so an early return from a failed ASSERT is
    // still checked for a leaked descriptor.
    void TearDown() override { EXPECT_FALSE(is_open(g_path)) << "the dump file is left open"; }
};

// A macro and not a constant, so that it joins with neighbouring string literals at compile time.
#define DASHES "---------------------------------\n"

// Zeroes the whole record, including the members of the other shape kinds. The expected texts rely
// on this: a flag that a test does not set prints as FALSE and a number as 0.
shape make_shape(int type)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = type;
    return s;
}

// Base of the record builders below. Fields a test leaves alone stay zero, which is where "ndel =
// 0" and "yff = 0" in the expected texts come from.
mat_cont_struc rec(int type)
{
    mat_cont_struc r;
    memset(&r, 0, sizeof r);
    MAT_REC_SET_TYPE(&r, type);
    return r;
}

mat_cont_struc seg(point ps, point pe)
{
    mat_cont_struc r = rec(MAT_CONT_TYPE_SEG);
    r.e.seg.ps = ps;
    r.e.seg.pe = pe;
    return r;
}

// Leaves xff and yff at zero; a test that wants another value sets it on the finished record.
mat_cont_struc lim(int x0, int y0, int x1, int y1)
{
    mat_cont_struc r = rec(MAT_CONT_TYPE_LIM);
    r.e.lim.limits = {x0, y0, x1, y1};
    return r;
}

/* A free-standing polygon of 4 edges: the square of one inch. */
std::vector<mat_cont_struc> inch_square()
{
    // Units per inch: the dump prints 10160000 as 1.000000". The seven records match nalloc = 7:
    // the polygon, its limits, four edges and a spare. Edge 1, counted from 0, runs along y =
    // ytop, which agrees with ntop.
    const int in = 10160000;
    mat_cont_struc p = rec(MAT_CONT_TYPE_POLY);
    p.e.poly.nedge = 4;
    p.e.poly.nalloc = 7;
    p.e.poly.ntop = 1;
    p.e.poly.ytop = in;
    p.e.poly.next_isl = -1;
    p.e.poly.flags = MAT_POLY_IS_ISLAND | MAT_POLY_IS_CHECKED;
    return {p,
            lim(in, 0, 2 * in, in),
            seg({in, 0}, {in, in}),
            seg({in, in}, {2 * in, in}),
            seg({2 * in, in}, {2 * in, 0}),
            seg({2 * in, 0}, {in, 0}),
            seg({-1, -1}, {-1, -1}) /* spare record, not in use */};
}

TEST_F(Dump, CircleInSixLines)
{
    shape c = make_shape(MAT_SHAPE_CIRCLE);
    c.s.circle.pc = {10160000, 0};
    c.s.circle.r = 5080000;
    ASSERT_EQ(mat__debug_write_shape(&c), 0);
    const char *want = DASHES
        "MAT_SHAPE\n"
        "   MAT_SHAPE_CIRCLE\n"
        "      pc = (10160000, 0) (1.000000\", 0.000000\")\n"
        "      radius = 5080000 (0.500000\")\n"
        DASHES;
    EXPECT_EQ(read_file(g_path), want);

    /* the file is appended to, call after call, and was made private */
    ASSERT_EQ(mat__debug_write_shape(&c), 0);
    // Two equal blocks one after the other show that the second call neither truncated the file
    // nor left out its own dashes.
    EXPECT_EQ(read_file(g_path), std::string(want) + want);
    struct stat st;
    ASSERT_EQ(stat(g_path.c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Dump, EveryShapeKind)
{
    shape line = make_shape(MAT_SHAPE_LINE);
    line.s.line.seg.ps = {0, 0};
    line.s.line.seg.pe = {1016, -2032};
    // The raw width holds both cap and radius: 101 is printed as cap SQUARE and radius 50. The arc
    // below builds its width with MAT_W_MAKE and gets back ROUND and 254000.
    line.s.line.w = 101;
    shape arc = make_shape(MAT_SHAPE_ARC);
    arc.s.arc.ps = {-10160000, 0};
    arc.s.arc.pe = {10160000, 0};
    arc.s.arc.pc = {0, 0};
    arc.s.arc.flags = MAT_CURVE_CW_BIT;
    arc.s.arc.w = MAT_W_MAKE(254000, MAT_CAP_ROUND);
    shape curve = make_shape(MAT_SHAPE_CURVE);
    curve.s.curve.ps = {1, 2};
    curve.s.curve.pe = {3, 4};
    // These small values sit on both sides of the rounding step at six decimals: 5 / 10160000 is
    // about 0.00000049 and prints 0.000000, while 6 gives about 0.00000059 and prints 0.000001.
    curve.s.curve.pc = {5, 6};
    curve.s.curve.flags = MAT_CURVE_CONVEXITY_BIT;
    shape pt = make_shape(MAT_SHAPE_POINT);
    pt.s.point = {-5080000, 2540000};
    shape sg = make_shape(MAT_SHAPE_SEG);
    sg.s.seg.ps = {7, 8};
    sg.s.seg.pe = {9, 10};
    shape sq = make_shape(MAT_SHAPE_SQUARE);
    sq.s.square.pc = {0, -10160000};
    sq.s.square.r = 100;
    shape rect = make_shape(MAT_SHAPE_RECT);
    rect.s.rect.pll = {20320000, 0};
    rect.s.rect.w = 10160000;
    rect.s.rect.h = 1016000;
    shape poly = make_shape(MAT_SHAPE_POLY);
    shape odd = make_shape(77);
    // This kind has a name, so its title line is printed, yet it has no fields to write and ends
    // in the same "Unknown shape type" line as the code 77, here with its own code 999.
    shape null_kind = make_shape(MAT_SHAPE_NULL);

    struct Case {
        const shape *s;
        const char *body; /* between "MAT_SHAPE" and the closing dashes */
    } cases[] = {
        {&line, "   MAT_SHAPE_LINE\n"
                "      ps = (0, 0) (0.000000\", 0.000000\")\n"
                "      pe = (1016, -2032) (0.000100\", -0.000200\")\n"
                "      cap = SQUARE\n"
                "      radius = 50 (0.000005\")\n"},
        {&arc, "   MAT_SHAPE_ARC\n"
               "      ps = (-10160000, 0) (-1.000000\", 0.000000\")\n"
               "      pe = (10160000, 0) (1.000000\", 0.000000\")\n"
               "      pc = (0, 0) (0.000000\", 0.000000\")\n"
               "      cw = TRUE \n"
               "      convexity = FALSE\n"
               "      cap = ROUND \n"
               "      radius = 254000 (0.025000\")\n"},
        {&curve, "   MAT_SHAPE_CURVE\n"
                 "      ps = (1, 2) (0.000000\", 0.000000\")\n"
                 "      pe = (3, 4) (0.000000\", 0.000000\")\n"
                 "      pc = (5, 6) (0.000000\", 0.000001\")\n"
                 "      cw = FALSE\n"
                 "      convexity = TRUE \n"},
        {&pt, "   MAT_SHAPE_POINT\n"
              "      point = (-5080000, 2540000) (-0.500000\", 0.250000\")\n"},
        {&sg, "   MAT_SHAPE_SEG\n"
              "      ps = (7, 8) (0.000001\", 0.000001\")\n"
              "      pe = (9, 10) (0.000001\", 0.000001\")\n"},
        {&sq, "   MAT_SHAPE_SQUARE\n"
              "      pc = (0, -10160000) (0.000000\", -1.000000\")\n"
              "      radius = 100 (0.000010\")\n"},
        {&rect, "   MAT_SHAPE_RECT\n"
                "      ll_corner = (20320000, 0) (2.000000\", 0.000000\")\n"
                "      width = 10160000 (1.000000\")\n"
                "      height = 1016000 (0.100000\")\n"},
        {&poly, "   MAT_SHAPE_POLY\n"
                "       -- unimplemented\n"},
        {&odd, "   Unknown shape type\n"
               "Unknown shape type = 77\n"},
        {&null_kind, "   MAT_SHAPE_NULL\n"
                     "Unknown shape type = 999\n"},
    };
    for (const Case &c : cases) {
        // Removing the file between cases lets the comparison cover the whole text. It also
        // requires the dump to open the path afresh on each call.
        unlink(g_path.c_str());
        ASSERT_EQ(mat__debug_write_shape(c.s), 0);
        EXPECT_EQ(read_file(g_path), std::string(DASHES "MAT_SHAPE\n") + c.body + DASHES);
    }
}

TEST_F(Dump, ContourInsideAShape)
{
    const int in = 10160000;
    mat_cont_struc hdr = rec(MAT_CONT_TYPE_HDR);
    // Seven of the nine records are in use, so indexes 0 to 6 are written. Records 7 and 8 carry
    // an unknown type on purpose: if they were read, their text would show in the dump.
    hdr.e.hdr.nrec = 7;
    hdr.e.hdr.nalloc = 9;
    hdr.e.hdr.h_ind_id = -1;
    hdr.e.hdr.flags = MAT_HDR_IS_INH;
    mat_cont_struc poly = rec(MAT_CONT_TYPE_POLY);
    poly.e.poly.nedge = 2;
    poly.e.poly.nalloc = 4;
    poly.e.poly.ntop = 1;
    poly.e.poly.ytop = in / 2;
    poly.e.poly.next_isl = -1;
    poly.e.poly.flags = MAT_POLY_IS_CHECKED;
    mat_cont_struc arc = rec(MAT_CONT_TYPE_CURVE);
    arc.e.curve.ps = {in, 0};
    arc.e.curve.pe = {0, 0};
    arc.e.curve.pc = {in / 2, 0};
    arc.e.curve.flags = MAT_CURVE_CW_BIT;
    mat_cont_struc recs[9] = {hdr,
                              lim(0, 0, in, in / 2),
                              poly,
                              lim(0, 0, in, in / 2),
                              seg({0, 0}, {in, 0}),
                              arc,
                              rec(MAT_CONT_TYPE_DEL),
                              rec(7), /* beyond nrec: not written */
                              rec(7)};
    // Three units are far below the printed precision, so the raw number reads 3 while the inch
    // value stays 0.000000.
    recs[1].e.lim.xff = 3;
    shape s = make_shape(MAT_SHAPE_CONT);
    s.s.cont = recs;
    ASSERT_EQ(mat__debug_write_shape(&s), 0);
    // The record number and the type name share a line with no space between them; that is the
    // expected layout. ytop is printed as a raw number without inches, unlike the limits.
    const char *want = DASHES
        "MAT_SHAPE\n"
        "   MAT_SHAPE_CONT\n"
        "      # = 0MAT_CONT_TYPE_HDR\n"
        "         nrec = 7\n"
        "         nalloc = 9\n"
        "         h_ind_id = -1\n"
        "         is_inh = TRUE \n"
        "         ndel = 0\n"
        "      # = 1MAT_CONT_TYPE_LIM\n"
        "         xff = 3 (0.000000\")\n"
        "         yff = 0 (0.000000\")\n"
        "         x_min = 0 (0.000000\")\n"
        "         y_min = 0 (0.000000\")\n"
        "         x_max = 10160000 (1.000000\")\n"
        "         y_max = 5080000 (0.500000\")\n"
        "      # = 2MAT_CONT_TYPE_POLY\n"
        "         nedge = 2\n"
        "         nalloc = 4\n"
        "         ntop = 1\n"
        "         ytop = 5080000\n"
        "         next_isl = -1\n"
        "         is_island = FALSE\n"
        "         is_checked = TRUE \n"
        "      # = 3MAT_CONT_TYPE_LIM\n"
        "         xff = 0 (0.000000\")\n"
        "         yff = 0 (0.000000\")\n"
        "         x_min = 0 (0.000000\")\n"
        "         y_min = 0 (0.000000\")\n"
        "         x_max = 10160000 (1.000000\")\n"
        "         y_max = 5080000 (0.500000\")\n"
        "      # = 4MAT_CONT_TYPE_SEG\n"
        "         ps = (0, 0) (0.000000\", 0.000000\")\n"
        "         pe = (10160000, 0) (1.000000\", 0.000000\")\n"
        "      # = 5MAT_CONT_TYPE_CURVE\n"
        "         ps = (10160000, 0) (1.000000\", 0.000000\")\n"
        "         pe = (0, 0) (0.000000\", 0.000000\")\n"
        "         pc = (5080000, 0) (0.500000\", 0.000000\")\n"
        "         cw = TRUE \n"
        "         convexity = FALSE\n"
        "      # = 6MAT_CONT_TYPE_DEL\n"
        DASHES;
    EXPECT_EQ(read_file(g_path), want);

    /* a damaged count is held to the allocated records */
    unlink(g_path.c_str());
    // With nalloc = 9 the dump must stop after index 8. The array has exactly nine records, so one
    // step further would read outside it.
    recs[0].e.hdr.nrec = 1000000;
    ASSERT_EQ(mat__debug_write_shape(&s), 0);
    std::string text = read_file(g_path);
    EXPECT_NE(text.find("      # = 8Unknown contour record type\n"
                        "      Unknown contour record type = 7\n" DASHES),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("# = 9"), std::string::npos);

    /* a CONT shape without a contour */
    unlink(g_path.c_str());
    // The null line replaces the records and stands unindented, but the closing dashes are still
    // written.
    s.s.cont = nullptr;
    ASSERT_EQ(mat__debug_write_shape(&s), 0);
    EXPECT_EQ(read_file(g_path), DASHES "MAT_SHAPE\n"
                                        "   MAT_SHAPE_CONT\n"
                                        "NULL POINTER\n" DASHES);
}

TEST_F(Dump, QuarterScalePolygon)
{
    std::vector<mat_cont_struc> sq = inch_square();
    // Coordinates are printed as a quarter of the stored value, 10160000 / 4 = 2540000, while the
    // inches still describe the stored value, 1.000000". ytop is not scaled. With nedge = 4 six
    // records are written, so the spare one stays out.
    ASSERT_EQ(mat__debug_write_cont_mm(sq.data()), 0);
    const char *want = DASHES
        "MAT_SHAPE_CONT\n"
        "   MAT_CONT_TYPE_POLY\n"
        "      nedge = 4\n"
        "      nalloc = 7\n"
        "      ntop = 1\n"
        "      ytop = 10160000\n"
        "      next_isl = -1\n"
        "      is_island = TRUE \n"
        "      is_checked = TRUE \n"
        "   MAT_CONT_TYPE_LIM\n"
        "      xff = 0 (0.000000\")\n"
        "      yff = 0 (0.000000\")\n"
        "      x_min = 2540000 (1.000000\")\n"
        "      y_min = 0 (0.000000\")\n"
        "      x_max = 5080000 (2.000000\")\n"
        "      y_max = 2540000 (1.000000\")\n"
        "   MAT_CONT_TYPE_SEG\n"
        "      ps = (2540000, 0) (1.000000\", 0.000000\")\n"
        "      pe = (2540000, 2540000) (1.000000\", 1.000000\")\n"
        "   MAT_CONT_TYPE_SEG\n"
        "      ps = (2540000, 2540000) (1.000000\", 1.000000\")\n"
        "      pe = (5080000, 2540000) (2.000000\", 1.000000\")\n"
        "   MAT_CONT_TYPE_SEG\n"
        "      ps = (5080000, 2540000) (2.000000\", 1.000000\")\n"
        "      pe = (5080000, 0) (2.000000\", 0.000000\")\n"
        "   MAT_CONT_TYPE_SEG\n"
        "      ps = (5080000, 0) (2.000000\", 0.000000\")\n"
        "      pe = (2540000, 0) (1.000000\", 0.000000\")\n"
        DASHES;
    EXPECT_EQ(read_file(g_path), want);

    /* quarters truncate toward zero; an unknown record names its code */
    unlink(g_path.c_str());
    // One edge makes sq[2] the last record written, so the closing dashes follow it directly in
    // the searched text.
    sq[0].e.poly.nedge = 1;
    // -7 / 4 gives -1 and -3 / 4 gives 0. The inches come from the unscaled value: -7 / 10160000
    // rounds to -0.000001, where the quartered -1 at 2540000 per inch would have rounded to
    // -0.000000. The sign of -3 survives as -0.000000.
    sq[2] = seg({-7, 7}, {-3, 3});
    ASSERT_EQ(mat__debug_write_cont_mm(sq.data()), 0);
    std::string text = read_file(g_path);
    EXPECT_NE(text.find("   MAT_CONT_TYPE_SEG\n"
                        "      ps = (-1, 1) (-0.000001\", 0.000001\")\n"
                        "      pe = (0, 0) (-0.000000\", 0.000000\")\n" DASHES),
              std::string::npos)
        << text;
    unlink(g_path.c_str());
    MAT_REC_SET_TYPE(&sq[2], 9);
    ASSERT_EQ(mat__debug_write_cont_mm(sq.data()), 0);
    EXPECT_NE(read_file(g_path).find("   Unknown contour record type\n"
                                     "   Unknown contour record type = 9\n" DASHES),
              std::string::npos);

    /* the allocated count bounds a damaged edge count */
    unlink(g_path.c_str());
    sq[0].e.poly.nedge = 1000;
    ASSERT_EQ(mat__debug_write_cont_mm(sq.data()), 0);
    text = read_file(g_path);
    size_t records = 0;
    // Counts record headings. The leading newline ties a match to the start of a line, and the
    // trailing one keeps the second line of an unknown record, "... type = 9", from counting
    // again. Here sq[2] still has type 9, so six named headings and one unknown make 7, the value
    // of nalloc.
    for (const char *head : {"\n   MAT_CONT_TYPE_", "\n   Unknown contour record type\n"})
        for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
            records++;
    EXPECT_EQ(records, 7u) << text;
}

TEST_F(Dump, NullPointersAndMemos)
{
    ASSERT_EQ(mat__debug_write_shape(nullptr), 0);
    // Asked after each null call on its own, because the early way out must close the file too.
    EXPECT_FALSE(is_open(g_path));
    ASSERT_EQ(mat__debug_write_cont_mm(nullptr), 0);
    EXPECT_FALSE(is_open(g_path));
    ASSERT_EQ(mat__debug_write_memo("board 7, layer top"), 0);
    // The three calls leave different frames: a null shape writes the bare null line, a null
    // contour writes dashes and title first but no closing dashes, and a memo is a single line.
    EXPECT_EQ(read_file(g_path), "NULL POINTER\n" DASHES "MAT_SHAPE_CONT\nNULL POINTER\nMEMO - board 7, layer top\n");
    EXPECT_EQ(log_recorder::records().size(), 0u);

    // Unlike a null shape or contour, a null memo is an error: it returns 28001 and logs its
    // check.
    EXPECT_EQ(mat__debug_write_memo(nullptr), 28001);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(memo) > 1000)"), 1);
}

TEST_F(Dump, CommaLocaleStillWritesPoints)
{
    /* a locale whose decimal point is a comma: an installed one, or one
     * built for this test */
    const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    const char *found = nullptr;
    // A failed setlocale changes nothing, so trying names in turn does no harm. The first that
    // succeeds stays in force for the dumps below.
    for (const char *n : names)
        if (setlocale(LC_NUMERIC, n) != nullptr) {
            found = n;
            break;
        }
    if (found == nullptr) {
        // The locale is compiled into the temporary folder, and LOCPATH makes the C library look
        // there. The folder's last part must equal the name later given to setlocale.
        std::string locdir = g_dir + "/locales";
        std::string cmd = "localedef -i de_DE -f ISO-8859-1 '" + locdir + "/de_DE.ISO-8859-1' >/dev/null 2>&1";
        mkdir(locdir.c_str(), 0700);
        if (system(cmd.c_str()) == 0) {
            setenv("LOCPATH", locdir.c_str(), 1);
            if (setlocale(LC_NUMERIC, "de_DE.ISO-8859-1") != nullptr)
                found = "de_DE.ISO-8859-1";
        }
    }
    if (found == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma can be had here";
    char probe[32];
    snprintf(probe, sizeof probe, "%f", 0.5);
    // Proves that printf really writes a comma now; without that, dumps with decimal points would
    // show nothing.
    ASSERT_STREQ(probe, "0,500000") << found;

    shape c = make_shape(MAT_SHAPE_CIRCLE);
    c.s.circle.pc = {10160000, 0};
    c.s.circle.r = 5080000;
    // The results are kept and asserted after the locale is back to "C". An ASSERT here would
    // leave the function at once, with the comma locale still set for later tests.
    int st = mat__debug_write_shape(&c);
    std::vector<mat_cont_struc> sq = inch_square();
    int st_mm = mat__debug_write_cont_mm(sq.data());
    // Formatted after both dumps but before the reset, so it shows the locale as the dumps left
    // it.
    snprintf(probe, sizeof probe, "%f", 0.5);
    setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(st_mm, 0);
    EXPECT_STREQ(probe, "0,500000") << "the process locale is left as it was";
    std::string text = read_file(g_path);
    // Both dumps are in one file. The dashes that close the first are followed by those that open
    // the second, so searching for dashes plus the second title finds the exact boundary.
    EXPECT_EQ(text.substr(0, text.find(DASHES "MAT_SHAPE_CONT")), DASHES
              "MAT_SHAPE\n"
              "   MAT_SHAPE_CIRCLE\n"
              "      pc = (10160000, 0) (1.000000\", 0.000000\")\n"
              "      radius = 5080000 (0.500000\")\n" DASHES);
    EXPECT_EQ(text.find(','), text.find(", ")) << "no decimal comma anywhere";
    EXPECT_NE(text.find("      x_min = 2540000 (1.000000\")\n"), std::string::npos);
}

TEST_F(Dump, UnsafeDumpPathsAreRefused)
{
    shape c = make_shape(MAT_SHAPE_CIRCLE);
    const std::string target = g_dir + "/target";
    // Tries the path through two entry points, a shape and a memo. Clearing the log first makes
    // the count exact: one failed check per call, 2 in all. The caller sets up the path beforehand
    // and removes it afterwards.
    auto expect_refused = [&](const char *what) {
        log_recorder::clear();
        EXPECT_EQ(mat__debug_write_shape(&c), 28001) << what;
        EXPECT_EQ(mat__debug_write_memo("x"), 28001) << what;
        EXPECT_EQ(log_recorder::count_check("FP != ((void *)0)"), 2) << what;
        EXPECT_FALSE(is_open(g_path)) << what;
    };

    /* a symbolic link planted at the dump path is not followed */
    {
        // The temporary stream is destroyed at the end of the statement, so the text is on file
        // before the dump runs.
        std::ofstream(target) << "keep";
        ASSERT_EQ(symlink(target.c_str(), g_path.c_str()), 0);
        expect_refused("symlink");
        EXPECT_EQ(read_file(target), "keep");
        unlink(g_path.c_str());
        /* a dangling one creates nothing either */
        unlink(target.c_str());
        ASSERT_EQ(symlink(target.c_str(), g_path.c_str()), 0);
        expect_refused("dangling symlink");
        // An open that creates files would follow the link and make the target, so its absence has
        // to be checked as well as the return code.
        EXPECT_NE(access(target.c_str(), F_OK), 0);
        unlink(g_path.c_str());
    }
    /* a second name for some other file */
    {
        std::ofstream(target) << "keep";
        // A hard link is a regular file in its own right, so refusing symbolic links does not
        // cover it.
        ASSERT_EQ(link(target.c_str(), g_path.c_str()), 0);
        expect_refused("hard link");
        EXPECT_EQ(read_file(target), "keep");
        unlink(g_path.c_str());
        unlink(target.c_str());
    }
    /* a FIFO does not stall the dump, a folder is no file */
    {
        // Opening a FIFO for writing normally waits for a reader. There is none here, so a
        // blocking open would hang the test instead of failing it.
        ASSERT_EQ(mkfifo(g_path.c_str(), 0600), 0);
        expect_refused("fifo");
        unlink(g_path.c_str());
        ASSERT_EQ(mkdir(g_path.c_str(), 0700), 0);
        expect_refused("folder");
        rmdir(g_path.c_str());
    }
    /* a file of another user */
    if (geteuid() == 0) {
        std::ofstream(g_path) << "theirs";
        ASSERT_EQ(chown(g_path.c_str(), 4242, 4242), 0);
        expect_refused("foreign owner");
        EXPECT_EQ(read_file(g_path), "theirs");
        unlink(g_path.c_str());
    }
    /* a folder that does not exist: the next call tries again */
    setenv("AMBRIX_TMP", (g_dir + "/missing").c_str(), 1);
    expect_refused("missing folder");
    // Restored before the last memo and for the tests that follow. The memo succeeds only if the
    // folder is looked up again after the failure, and its line stands alone because the blocks
    // above removed what they put at the path.
    setenv("AMBRIX_TMP", g_dir.c_str(), 1);
    ASSERT_EQ(mat__debug_write_memo("again"), 0);
    EXPECT_EQ(read_file(g_path), "MEMO - again\n");
}

} // namespace
