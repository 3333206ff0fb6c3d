/* Progress frames, steps, reports and cancel, on an injected clock. */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "tov/container_log.h"
#include "tov/tov_com.h"

namespace {

// One report as progress_cb received it. The name and title are held as strings of their own, so a
// test can compare them long after the call has returned. Of the stop pointer only its presence is
// kept, in with_stop, because the byte behind it matters only during the call.
struct Call {
    std::string name;
    int user;
    int finished;
    double value;
    double total;
    std::string title;
    int title_flag, display_flag, f1_flag;
    bool with_stop;
};

// Filled by progress_cb in order of arrival. Tests clear it before a phase whose reports they want
// to count from zero.
std::vector<Call> calls;
// While true, progress_cb answers each report that offers a stop byte with a request to stop.
bool answer_stop = false;
// Time in seconds. It moves only when a test adds to it, so the report intervals can be hit
// exactly and without waiting.
long long fake_now = 1000;

// The stop pointer may be null, as it is for unwind and for a forced report, so it is tested
// before the write.
void progress_cb(const char *name, int user, unsigned char finished, double value, double total,
                 const char *title, unsigned char title_flag, unsigned char display_flag,
                 unsigned char f1_flag, unsigned char *stop)
{
    calls.push_back({name, user, finished, value, total, title, title_flag, display_flag, f1_flag,
                     stop != nullptr});
    if (answer_stop && stop != nullptr)
        *stop = 1;
}

long long fake_clock(void)
{
    return fake_now;
}

/* Statuses of the refused first inits, kept for the test that checks them. */
int refused[3];
// How often each failed check was logged. The counts must be taken inside init_once, because SetUp
// starts a new log right after it and the records would be gone by the time a test looks.
int refused_checks[3];

// The library takes one successful init and refuses any later one, so all tests share this one and
// the static flag skips the repeats. The three bad calls must come first: after a good init they
// would fail for being late, not for their zero total, time interval or size interval.
void init_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    setenv("TOV_COM_TRACE_PROGRESS", "3", 1);
    // Set before the first init, so that no report is ever timed by the real clock.
    tov_com_set_clock(fake_clock);
    log_start();
    refused[0] = tov__com_progress_init(progress_cb, 7, 5, 2, 10, 0);
    refused[1] = tov__com_progress_init(progress_cb, 7, 5, 0, 10, 100);
    refused[2] = tov__com_progress_init(progress_cb, 7, 5, 2, 0, 100);
    refused_checks[0] = checks_logged("total_size > 0");
    refused_checks[1] = checks_logged("rep_time_interval > 0");
    refused_checks[2] = checks_logged("rep_size_interval > 0");
    /* min seconds 5, time interval 2 s, size interval 10, total 100 */
    tov__com_progress_init(progress_cb, 7, 5, 2, 10, 100);
}

// Passed as the caller's file name in each call. It comes back in the trace lines, as in
// "(frames.cpp - 2)".
const char *F = "frames.cpp";

class ProgressTest : public ::testing::Test {
protected:
    // Removes what an earlier test may have left: open frames, a title, a user value changed by
    // unwind. The order matters: unwind itself calls progress_cb, so calls can only be cleared
    // after it, and the log is restarted last so that each test counts its own records from zero.
    void SetUp() override
    {
        init_once();
        tov__com_progress_unwind(7);
        tov__com_progress_title("");
        calls.clear();
        answer_stop = false;
        fake_now = 1000;
        log_start();
    }
    /* Opens the top frame and lets the start delay pass. */
    void open_top(const char *name, int steps)
    {
        // Starts at a value other than 0 to show that the open writes the byte. A failed ASSERT in
        // this helper leaves only the helper, and the calling test goes on.
        unsigned char stop = 9;
        ASSERT_EQ(tov__com_progress_frame_open(name, steps, F, 1, &stop), 0);
        EXPECT_EQ(stop, 0);
        // Equals the minimum of 5 seconds given in init_once, so the next step may report.
        fake_now += 5;
    }
    // Compares the format, not the finished text, which is why callers pass endings with %s and %d
    // still in them. The size is tested before the subtraction, since an unsigned difference would
    // wrap for a format shorter than the ending.
    int records_ending(const char *text)
    {
        int n = 0;
        for (const LoggedRecord &r : logged()) {
            size_t len = strlen(text);
            n += r.type == "INTERNAL" && r.format.size() >= len &&
                 r.format.compare(r.format.size() - len, len, text) == 0;
        }
        return n;
    }
    // Gives -1 when nothing was reported, a value that no expected report has.
    double last_value() { return calls.empty() ? -1 : calls.back().value; }
};

TEST_F(ProgressTest, InitOnceWithValidSettings)
{
    EXPECT_EQ(refused[0], TOV_COM_ERR);
    EXPECT_EQ(refused[1], TOV_COM_ERR);
    EXPECT_EQ(refused[2], TOV_COM_ERR);
    EXPECT_EQ(refused_checks[0], 1);
    EXPECT_EQ(refused_checks[1], 1);
    EXPECT_EQ(refused_checks[2], 1);
    EXPECT_EQ(tov__com_progress_init(progress_cb, 1, 1, 1, 1, 1), TOV_COM_ERR);
    EXPECT_EQ(checks_logged("!progress.inited"), 1);
}

TEST_F(ProgressTest, UnwindTellsTheCallbackOnce)
{
    ASSERT_EQ(tov__com_progress_unwind(3), 0);
    ASSERT_EQ(calls.size(), 1u);
    const Call &c = calls[0];
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.user, 0);
    EXPECT_EQ(c.finished, 1);
    EXPECT_EQ(c.value, 0.0);
    EXPECT_EQ(c.total, 0.0);
    EXPECT_EQ(c.title, "");
    EXPECT_EQ(c.title_flag + c.display_flag + c.f1_flag, 0);
    EXPECT_FALSE(c.with_stop);
    /* The stored user value goes to later reports. */
    calls.clear();
    // The frame opens and closes without a step, so the final report is the only call and must
    // carry the 3 stored by unwind.
    open_top("Job", 1);
    unsigned char stop = 0;
    ASSERT_EQ(tov__com_progress_frame_close("Job", F, 2, &stop), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user, 3);
}

TEST_F(ProgressTest, ReportsAtSizeAndTimeIntervals)
{
    unsigned char stop = 0;
    /* Within the start delay nothing is reported. */
    ASSERT_EQ(tov__com_progress_frame_open("Work", 100, F, 1, &stop), 0);
    // With 1 as third argument the step counts as soon as it opens, here from 0 to 30; with 0 it
    // counts when it closes. A close with 1 takes the value back to where the step began.
    ASSERT_EQ(tov__com_progress_step_open("Work", 30, 1, F, 2, &stop), 0);
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(tov__com_progress_step_close("Work", 1, F, 3, &stop), 0); /* back to 0 */
    fake_now += 5;
    std::vector<double> reported;
    // The clock stands still in this loop, so after the first report only size decides. The value
    // 11 is 10 past the reported 1, and so on up to 91; the last value, 100, is only 9 past 91 and
    // is not reported.
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(tov__com_progress_step_open("Work", 1, 0, F, 4, &stop), 0);
        ASSERT_EQ(tov__com_progress_step_close("Work", 0, F, 5, &stop), 0);
    }
    for (const Call &c : calls)
        reported.push_back(c.value);
    /* The first report is due by time (none yet); then every 10 units. */
    EXPECT_EQ(reported, (std::vector<double>{1, 11, 21, 31, 41, 51, 61, 71, 81, 91}));
    for (const Call &c : calls) {
        EXPECT_EQ(c.name, "Work");
        EXPECT_EQ(c.finished, 0);
        EXPECT_EQ(c.total, 100.0);
        EXPECT_TRUE(c.with_stop);
        EXPECT_EQ(c.user, 7);
    }
    /* Back to 99 is no fall below the last report (91): nothing. */
    calls.clear();
    // The last step is already closed at 100, yet closing it again with 1 still returns to its
    // start.
    ASSERT_EQ(tov__com_progress_step_close("Work", 1, F, 6, &stop), 0);
    EXPECT_TRUE(calls.empty());
    /* Two seconds later a small step is reported. */
    fake_now += 2;
    // From 99 to 100 is far below the size interval of 10, so only the 2 seconds make this report
    // due.
    ASSERT_EQ(tov__com_progress_step_open("Work", 1, 1, F, 7, &stop), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(last_value(), 100.0);
    /* A value that goes down is reported at once. */
    ASSERT_EQ(tov__com_progress_step_close("Work", 1, F, 8, &stop), 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(last_value(), 99.0);
    /* The final report is never held back. */
    ASSERT_EQ(tov__com_progress_frame_close("Work", F, 9, &stop), 0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back().finished, 1);
    EXPECT_EQ(calls.back().value, 100.0);
    EXPECT_EQ(calls.back().name, ""); /* no frame left open */
}

TEST_F(ProgressTest, StopByteAndLatch)
{
    unsigned char stop = 5, hit = 9;
    open_top("Cancel me", 10);
    answer_stop = true;
    stop = 5;
    ASSERT_EQ(tov__com_progress_frame_open("Inner", 2, F, 1, &stop), 0);
    EXPECT_EQ(stop, 0); /* an open never reports */
    ASSERT_EQ(tov__com_progress_step_open("Inner", 1, 0, F, 2, &stop), 0);
    EXPECT_EQ(stop, 0);
    // The step moves the value and there is no earlier report to wait for, so progress_cb is
    // called and its answer comes back in stop.
    ASSERT_EQ(tov__com_progress_step_close("Inner", 0, F, 3, &stop), 0);
    EXPECT_NE(stop, 0);
    ASSERT_EQ(tov__com_get_stop_was_hit(&hit), 0);
    EXPECT_EQ(hit, 1);
    // Reading the latch clears it, so one stop is told once.
    ASSERT_EQ(tov__com_get_stop_was_hit(&hit), 0);
    EXPECT_EQ(hit, 0);
    /* No report due: the byte is cleared and nothing is latched. */
    ASSERT_EQ(tov__com_progress_step_open("Inner", 0, 0, F, 4, &stop), 0);
    ASSERT_EQ(tov__com_progress_step_close("Inner", 0, F, 5, &stop), 0);
    EXPECT_EQ(stop, 0);
    ASSERT_EQ(tov__com_get_stop_was_hit(&hit), 0);
    EXPECT_EQ(hit, 0);
    /* Bad pointers. */
    EXPECT_EQ(tov__com_get_stop_was_hit(nullptr), TOV_COM_ERR);
    EXPECT_EQ(checks_logged("((unsigned int)(stop_p) > 1000)"), 1);
    // A pointer with a small numeric value is refused like a bad argument before it is used, for
    // names as well as for the stop byte.
    EXPECT_EQ(tov__com_progress_step_close("Inner", 0, F, 6, (unsigned char *)12), TOV_COM_ERR);
    EXPECT_EQ(tov__com_progress_frame_open(nullptr, 1, F, 7, nullptr), TOV_COM_ERR);
    EXPECT_EQ(tov__com_progress_step_open((const char *)3, 1, 0, F, 8, nullptr), TOV_COM_ERR);
    EXPECT_EQ(tov__com_progress_frame_close((const char *)3, F, 9, nullptr), TOV_COM_ERR);
    EXPECT_EQ(tov__com_progress_title(nullptr), TOV_COM_ERR);
    // Here null is valid for both pointers: without a name the call closes all open frames, and
    // without a stop byte no answer is returned.
    ASSERT_EQ(tov__com_progress_frame_close(nullptr, F, 10, nullptr), 0);
}

TEST_F(ProgressTest, NestedFramesShareTheirParentStep)
{
    unsigned char stop = 0;
    open_top("A", 4);
    ASSERT_EQ(tov__com_progress_step_open("A", 1, 0, F, 1, &stop), 0);
    // A has four steps, so its open step covers 0 to 25 and B divides that range in two. One step
    // of B is therefore 12.5.
    ASSERT_EQ(tov__com_progress_frame_open("B", 2, F, 2, &stop), 0); /* spans 25 */
    ASSERT_EQ(tov__com_progress_step_open("B", 1, 1, F, 3, &stop), 0);
    EXPECT_EQ(last_value(), 12.5);
    /* A step past the frame's end stops at the end of A's step. */
    ASSERT_EQ(tov__com_progress_step_open("B", 5, 1, F, 4, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_open("C", 1, F, 5, &stop), 0);
    ASSERT_EQ(tov__com_progress_step_open("C", 1, 0, F, 6, &stop), 0);
    fake_now += 2;
    ASSERT_EQ(tov__com_progress_step_close("C", 0, F, 7, &stop), 0);
    EXPECT_EQ(last_value(), 25.0);
    EXPECT_EQ(calls.back().name, "C");
    /* Closing an unknown frame is logged and changes nothing. */
    size_t before = calls.size();
    // An unknown name still returns 0. Only the log record tells the caller, so the tests count
    // records instead of checking the status.
    ASSERT_EQ(tov__com_progress_frame_close("Nope", F, 42, &stop), 0);
    EXPECT_EQ(records_ending("progress_frame_close error at file=%s line=%d\n"), 1);
    EXPECT_EQ(calls.size(), before);
    ASSERT_EQ(tov__com_progress_step_open("Nope", 1, 1, F, 43, &stop), 0);
    ASSERT_EQ(tov__com_progress_step_close("Nope", 0, F, 44, &stop), 0);
    EXPECT_EQ(records_ending("progress_step_open error at file=%s line=%d\n"), 1);
    EXPECT_EQ(records_ending("progress_step_close error at file=%s line=%d\n"), 1);
    /* A step of A closes B and C. */
    ASSERT_EQ(tov__com_progress_step_close("A", 0, F, 8, &stop), 0);
    fake_now += 2;
    // A's first step ended at 25, and two more of its four steps add 50.
    ASSERT_EQ(tov__com_progress_step_open("A", 2, 1, F, 9, &stop), 0);
    EXPECT_EQ(last_value(), 75.0);
    EXPECT_EQ(calls.back().name, "A");
    ASSERT_EQ(tov__com_progress_frame_open("D", 0, F, 10, &stop), 0); /* no steps */
    ASSERT_EQ(tov__com_progress_step_open("D", 1, 0, F, 11, &stop), 0);
    ASSERT_EQ(tov__com_progress_step_close("D", 0, F, 12, &stop), 0); /* to the frame's end */
    ASSERT_EQ(tov__com_progress_frame_open("E", 3, F, 13, &stop), 0);
    /* Closing the outer frame closes everything inside: finished. */
    ASSERT_EQ(tov__com_progress_frame_close("A", F, 14, &stop), 0);
    EXPECT_EQ(calls.back().finished, 1);
    EXPECT_EQ(calls.back().value, 100.0);
    /* Frames are gone: a step of E is an error now. */
    ASSERT_EQ(tov__com_progress_step_close("E", 0, F, 15, &stop), 0);
    // One record comes from the close of "Nope" above and one from E, as the log runs through the
    // whole test.
    EXPECT_EQ(records_ending("progress_step_close error at file=%s line=%d\n"), 2);
}

TEST_F(ProgressTest, FiftyFramesAtMost)
{
    unsigned char stop = 0;
    open_top("F1", 1);
    // The frame opened by open_top is the first of the fifty, so the loop starts at 2.
    for (int i = 2; i <= 50; i++) {
        std::string name = "F" + std::to_string(i);
        ASSERT_EQ(tov__com_progress_frame_open(name.c_str(), 1, F, i, &stop), 0);
    }
    EXPECT_EQ(records_ending("progress_open_frame error(1) at file=%s line=%d\n"), 0);
    // A full table is also reported only in the log, with status 0. The frame does not exist
    // afterwards, so the step on F51 fails like one on an unknown name, while F50 remains usable
    // and adds no record.
    ASSERT_EQ(tov__com_progress_frame_open("F51", 1, F, 51, &stop), 0);
    EXPECT_EQ(records_ending("progress_open_frame error(1) at file=%s line=%d\n"), 1);
    ASSERT_EQ(tov__com_progress_step_open("F51", 1, 0, F, 52, &stop), 0);
    EXPECT_EQ(records_ending("progress_step_open error at file=%s line=%d\n"), 1);
    ASSERT_EQ(tov__com_progress_step_open("F50", 1, 0, F, 53, &stop), 0);
    EXPECT_EQ(records_ending("progress_step_open error at file=%s line=%d\n"), 1);
    ASSERT_EQ(tov__com_progress_frame_close(nullptr, F, 54, &stop), 0);
    EXPECT_EQ(calls.back().finished, 1);
}

TEST_F(ProgressTest, FreezeKeepsTheValueButNotTheEnd)
{
    unsigned char stop = 0;
    ASSERT_EQ(tov__com_progress_title("Etching"), 0); /* emptied by the top frame's open */
    open_top("Top", 10);
    ASSERT_EQ(tov__com_progress_title("Milling"), 0);
    ASSERT_EQ(tov__com_progress_step_open("Top", 3, 1, F, 1, &stop), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, 30.0);
    EXPECT_EQ(calls[0].title, "Milling");
    EXPECT_EQ(calls[0].title_flag, 1);
    EXPECT_EQ(calls[0].f1_flag, 1);
    // Freezes are counted: two calls with 1 and one with 0 leave a count of 1, and the value stays
    // held.
    ASSERT_EQ(tov__com_progress_freeze(1, F, 2), 0);
    ASSERT_EQ(tov__com_progress_freeze(1, F, 2), 0);
    ASSERT_EQ(tov__com_progress_freeze(0, F, 3), 0); /* still frozen once */
    // Five more of ten steps would lead from 30 to 80. The clock is then moved so that a report is
    // due and shows the held 30.
    ASSERT_EQ(tov__com_progress_step_open("Top", 5, 0, F, 4, &stop), 0);
    fake_now += 2;
    ASSERT_EQ(tov__com_progress_step_close("Top", 0, F, 5, &stop), 0);
    EXPECT_EQ(last_value(), 30.0);
    // The end is reported even while frozen, with finished set but with 30 in place of 100.
    ASSERT_EQ(tov__com_progress_frame_close("Top", F, 6, &stop), 0);
    EXPECT_EQ(calls.back().finished, 1);
    EXPECT_EQ(calls.back().value, 30.0);
    EXPECT_EQ(calls.back().title, "");
    ASSERT_EQ(tov__com_progress_freeze(0, F, 7), 0);
    // The first of these calls brings the count to 0 and the second leaves it there. The next
    // frame then ends at 100 again.
    ASSERT_EQ(tov__com_progress_freeze(0, F, 7), 0); /* not below 0 */
    open_top("Again", 1);
    ASSERT_EQ(tov__com_progress_frame_close(nullptr, F, 8, &stop), 0);
    EXPECT_EQ(calls.back().value, 100.0);
}

TEST_F(ProgressTest, ForceShowFlagsAndTitle)
{
    ASSERT_EQ(tov__com_progress_force_show(), 0);
    EXPECT_TRUE(calls.empty()); /* idle: nothing to show */
    unsigned char stop = 0;
    ASSERT_EQ(tov__com_progress_frame_open("Shown", 4, F, 1, &stop), 0); /* no delay passed */
    // Only the low byte of the argument counts, so 0x101 switches the flag on, while 0x100
    // switches it off although it is not zero.
    ASSERT_EQ(tov__com_progress_display_enable(0x101), 0);              /* low byte 1 */
    ASSERT_EQ(tov__com_progress_f1_enable(0x100), 0);                   /* low byte 0 */
    std::string long_title(80, 't');
    ASSERT_EQ(tov__com_progress_title(long_title.c_str()), 0);
    ASSERT_EQ(tov__com_progress_force_show(), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].with_stop);
    EXPECT_EQ(calls[0].display_flag, 1);
    EXPECT_EQ(calls[0].f1_flag, 0);
    // Of the 80 characters 49 are kept.
    EXPECT_EQ(calls[0].title, std::string(49, 't'));
    /* The forced report moved the start back: the delay has passed. */
    ASSERT_EQ(tov__com_progress_step_open("Shown", 1, 1, F, 2, &stop), 0);
    EXPECT_EQ(calls.size(), 2u);
    ASSERT_EQ(tov__com_progress_frame_close("Shown", F, 3, &stop), 0);
    ASSERT_EQ(tov__com_progress_display_enable(0), 0);
    ASSERT_EQ(tov__com_progress_unwind(7), 0);
    EXPECT_EQ(calls.back().f1_flag, 0); /* the unwind call passes no flags */
}

TEST_F(ProgressTest, TraceLines)
{
    unsigned char stop = 0;
    open_top("T1", 2);
    ASSERT_EQ(tov__com_progress_step_open("T1", 1, 0, F, 1, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_open("T2", 4, F, 2, &stop), 0);
    ASSERT_EQ(tov__com_progress_step_open("T2", 1, 1, F, 3, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_open("T3", 1, F, 4, &stop), 0);
    // Closing T2's step also closes T3, which gets no FRAME CLOSE line of its own. T3b can then
    // open at depth 3 again.
    ASSERT_EQ(tov__com_progress_step_close("T2", 0, F, 5, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_open("T3b", 1, F, 6, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_close("T3b", F, 7, &stop), 0);
    ASSERT_EQ(tov__com_progress_frame_close("T2", F, 8, &stop), 0); /* depth 2: no line */
    std::vector<std::string> lines;
    for (const LoggedRecord &r : logged())
        if (r.level == 0)
            lines.push_back(r.text);
    // T1 is at depth 1 and leaves no line, neither for its open nor for its step. That step covers
    // 0 to 50 and T2 has four steps, so one step of T2 leads to 12.5, printed as 13.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "0   FRAME OPEN    4 (2.T2) (frames.cpp - 2)\n",
                         "13  STEP  ADVANCE    1 (2.T2)  (frames.cpp - 3)\n",
                         "13  FRAME OPEN    1 (3.T3) (frames.cpp - 4)\n",
                         "13  STEP  CLOSE - (2.T2) (frames.cpp - 5)\n",
                         "13  FRAME OPEN    1 (3.T3b) (frames.cpp - 6)\n",
                         "13  FRAME CLOSE (3.T3b) (frames.cpp - 7)\n",
                     }));
    ASSERT_EQ(tov__com_progress_frame_close(nullptr, F, 9, &stop), 0);
}

// Two starts are followed by two ends. The limits are wide, so the result does not depend on how
// long the calls take.
TEST_F(ProgressTest, Stopwatch)
{
    int elapsed = -1;
    ASSERT_EQ(tov__com_start_time(), 0);
    ASSERT_EQ(tov__com_start_time(), 0);
    ASSERT_EQ(tov__com_end_time(&elapsed), 0);
    EXPECT_GE(elapsed, -1000);
    elapsed = -1;
    ASSERT_EQ(tov__com_end_time(&elapsed), 0);
    EXPECT_LT(elapsed, 10000000);
}

} // namespace
