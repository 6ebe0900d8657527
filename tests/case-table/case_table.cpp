// Runs the program as a child process under controlled conditions (arguments,
// environment, what its standard streams lead to, how SIGPIPE is set) and
// checks the exact bytes on its standard output and standard error and how it
// ended.
//
// usage: case_table [GoogleTest options] --program PATH [--caught-by CASE]
//                     [--windows] [--preload LIBRARY --loader-control PROGRAM]
//                     [--strace PATH]
//                     [--eio-words TEXT] [--skip CASE=REASON]...
//                     [--time-limit SECONDS] [--emulator COMMAND [ARGUMENT]...]
//
//   --program    the executable under test
//   --caught-by  the program is a deliberately faulty build with one fault,
//                which the case CASE must catch: only that case runs, and
//                it must fail the build
//   --windows    the program is a Windows executable: a pipe whose reader has
//                gone is a write error there (Windows has no SIGPIPE), a
//                command line is shorter than on Linux (NearLimitArgs),
//                standard error ends its lines with CR LF, and what reaches
//                a terminal is checked as the screen shows it (see Screen)
//   --preload    a shared library that announces itself when loaded, for the
//                case that hands it to the dynamic loader (LoaderVariables)
//   --loader-control
//                a program linked dynamically that writes nothing, which
//                that case first starts with the library in LD_PRELOAD: the
//                control, which must show the library's announcement
//   --strace     strace, which runs the program for the case whose close of
//                standard output fails (StdoutCloseFails; it injects EIO
//                into close)
//   --eio-words  the program's C library's words for EIO, for that case
//   --skip       skip a case on this target, with the reason; a case that
//                needs --preload and --loader-control, or --strace and
//                --eio-words, must be given them or skipped, and a skip must
//                name a case
//   --time-limit how long the whole table may take: a program still running
//                when it has run out is stopped and its case fails, saying
//                so, and no case starts after it (default: no limit). Each
//                run has a bound of its own too, which grows with the
//                runs that ended before it (CaseBound, case.hpp): a program
//                that does not end fails its case in seconds, and the
//                cases after it run.
//   --emulator   the rest of the command line is a command that the program is
//                run through (qemu, wine, valgrind)
//
// The last line of output is the verdict that counts, since a runner between
// the table and whoever reads it may lose its exit status, never its output:
// "case_table: every case that ran passed" or "case_table: the case CASE
// caught the faulty build". Exit status: 0 after either, 1 otherwise, 2 for
// a usage error.

#include "checks.hpp"
#include "loud_preload.hpp"
#include "table.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

namespace {

Target target;

// Why a run that did not end was stopped: the table's time ran out, or the
// run's own bound (CaseBound).
std::string DidNotEnd(const Outcome &run)
{
    std::ostringstream why;
    if (MonotonicSeconds() >= target.deadline) {
        why << "the program did not end before the table's time limit of " << target.time_limit
            << " s (--time-limit) ran out: stopped";
    } else {
        std::ostringstream bound;
        bound << std::fixed << std::setprecision(1) << run.bound;
        why << "the program did not end within " << bound.str() << " s, " << bound_factor
            << " times the longest run that ended before it (at least " << bound_least << " s; "
            << bound_before_any << " s before any): stopped";
    }
    return why.str();
}

class Program : public testing::TestWithParam<Case> {};

// The control of the case with the loader's variables: the --preload library
// in LD_PRELOAD of a dynamically linked program must announce itself there.
// Without it, a library that never loads (a wrong path, a constructor that
// never runs) would let the case pass whatever the loader does to the
// program.
void ExpectLoaderControlAnnounced()
{
    const Case control{.name = "LoaderControl", .env = PreloadEnv};
    Outcome run;
    ASSERT_NO_FATAL_FAILURE(Launch(control, target, target.loader_control, run));
    ASSERT_TRUE(run.ending) << "the control did not end";
    const std::string announced = loud_preload_message;
    EXPECT_EQ(Describe(*run.ending), Describe(Exited(0))) << "the control";
    EXPECT_EQ(Visible(run.out), Visible(announced)) << "the control's standard output";
    EXPECT_EQ(Visible(run.err), Visible(announced)) << "the control's standard error";
}

TEST_P(Program, BehavesAsDocumented)
{
    const Case &c = GetParam();
    const auto skip = target.skips.find(c.name);
    if (skip != target.skips.end()) {
        GTEST_SKIP() << skip->second;
    }
    if (c.env.ComputedBy(LoaderEnv)) {
        ASSERT_NO_FATAL_FAILURE(ExpectLoaderControlAnnounced());
        ASSERT_FALSE(HasFailure()) << "the control failed, so the case cannot show anything";
    }
    Outcome run;
    ASSERT_NO_FATAL_FAILURE(Launch(c, target, target.program, run));
    ASSERT_TRUE(run.ending) << DidNotEnd(run);
    // An emulator that fails to start the program fails in its own words, on
    // the same standard error: a failed case shows all of it, whole.
    SCOPED_TRACE("the run ended with " + Describe(*run.ending) +
                 "; all of standard error: " + Visible(run.err));
    for (const std::string &difference : Differences(c, target, run)) {
        ADD_FAILURE() << difference;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Program, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// Whether the table has a case of this name.
bool IsCase(const std::string &name)
{
    const auto named = [&name](const Case &c) { return name == c.name; };
    return std::any_of(Cases().begin(), Cases().end(), named);
}

// Runs the program, a faulty build (--caught-by), through the case made to
// catch it, and returns whether the case told it apart from the program.
// First the plain case, as a control: the faulty build must end there with
// status 0 and nothing on standard error, which shows that it ran and not an
// emulator that failed to start it, and gives the bound of the next run
// (CaseBound). The run of the case must then not end within its bound, or
// end as every faulty build does in its case (status 0, nothing on standard
// error) and differ from what the case expects.
bool CaughtByCase(const std::string &name)
{
    const auto named = [&name](const Case &c) { return name == c.name; };
    const auto c = std::find_if(Cases().begin(), Cases().end(), named);
    Outcome control;
    Launch(Cases().front(), target, target.program, control);
    if (testing::Test::HasFailure() || !control.ending || *control.ending != Exited(0) ||
        !control.err.empty()) {
        std::printf("case_table: %s: the faulty build did not end in the plain case %s with "
                    "status 0 and nothing on standard error: it was not what ran\n",
                    c->name, Cases().front().name);
        return false;
    }
    Outcome run;
    Launch(*c, target, target.program, run);
    if (testing::Test::HasFailure()) {
        std::printf("case_table: %s: the run of the faulty build failed (above)\n", c->name);
        return false;
    }
    if (!run.ending) {
        std::printf("case_table: the case %s caught the faulty build (%s)\n", c->name,
                    DidNotEnd(run).c_str());
        return true;
    }
    if (*run.ending != Exited(0) || !run.err.empty()) {
        std::printf("case_table: %s: the faulty build ended with %s and standard error %s, "
                    "not as it ends (exit status 0, nothing): it was not what ran\n",
                    c->name, Describe(*run.ending).c_str(), Visible(run.err).c_str());
        return false;
    }
    const std::vector<std::string> differences = Differences(*c, target, run);
    if (differences.empty()) {
        std::printf("case_table: %s: passed: the case cannot tell the faulty build %s from the "
                    "program\n",
                    c->name, target.program.c_str());
        return false;
    }
    std::string listed;
    for (const std::string &difference : differences) {
        listed += (listed.empty() ? "" : "; ") + difference;
    }
    std::printf("case_table: the case %s caught the faulty build (%s)\n", c->name, listed.c_str());
    return true;
}

// The exit status after the program's cases, each said on the last line: 1
// when none of them ran (a filter that matches none, say) or one failed,
// else 0.
int ExitStatus(int gtest_status)
{
    if (GTEST_FLAG_GET(list_tests)) {
        return gtest_status;
    }
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    if (unit.successful_test_count() + unit.failed_test_count() == 0) {
        std::printf("case_table: none of the program's cases ran\n");
        return 1;
    }
    if (gtest_status != 0) {
        std::printf("case_table: a case failed (above)\n");
        return 1;
    }
    std::printf("case_table: every case that ran passed\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::string caught_by;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--program" && i + 1 < argc) {
            target.program = argv[++i];
        } else if (arg == "--caught-by" && i + 1 < argc) {
            caught_by = argv[++i];
        } else if (arg == "--strace" && i + 1 < argc) {
            target.strace = argv[++i];
        } else if (arg == "--eio-words" && i + 1 < argc) {
            target.eio_words = argv[++i];
        } else if (arg == "--windows") {
            target.windows = true;
        } else if (arg == "--preload" && i + 1 < argc) {
            target.preload = argv[++i];
        } else if (arg == "--loader-control" && i + 1 < argc) {
            target.loader_control = argv[++i];
        } else if (arg == "--skip" && i + 1 < argc) {
            const std::string skip = argv[++i];
            const std::size_t eq = skip.find('=');
            target.skips[skip.substr(0, eq)] = eq == std::string::npos ? "" : skip.substr(eq + 1);
        } else if (arg == "--time-limit" && i + 1 < argc) {
            char *end = nullptr;
            target.time_limit = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || target.time_limit <= 0) {
                std::fprintf(stderr, "case_table: --time-limit takes a number of seconds, not %s\n",
                             argv[i]);
                return 2;
            }
            target.deadline = MonotonicSeconds() + static_cast<double>(target.time_limit);
        } else if (arg == "--emulator" && i + 1 < argc) {
            target.emulator.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr, "case_table: unknown or incomplete option %s\n", arg.c_str());
            return 2;
        }
    }
    if (target.program.empty()) {
        std::fprintf(stderr, "case_table: --program PATH is required\n");
        return 2;
    }
    // A skip that names no case would leave the case it meant running, its
    // reason unread.
    for (const auto &skip : target.skips) {
        if (!IsCase(skip.first)) {
            std::fprintf(stderr, "case_table: --skip %s: no case is named so\n",
                         skip.first.c_str());
            return 2;
        }
    }
    if (!caught_by.empty()) {
        if (!IsCase(caught_by)) {
            std::fprintf(stderr, "case_table: --caught-by %s: no case is named so\n",
                         caught_by.c_str());
            return 2;
        }
        if (target.skips.count(caught_by) != 0) {
            std::fprintf(stderr, "case_table: --caught-by %s: the case is skipped here\n",
                         caught_by.c_str());
            return 2;
        }
    }
    // A case that needs a tool runs unless it is skipped by name: a build
    // that forgot to pass the tool must not lose the case unseen.
    for (const Case &c : Cases()) {
        const std::string option = MissingOption(c, target);
        if (!option.empty() && target.skips.count(c.name) == 0) {
            std::fprintf(stderr, "case_table: the case %s needs %s, or --skip %s=REASON\n", c.name,
                         option.c_str(), c.name);
            return 2;
        }
    }
    // A write to a pipe whose reader has gone must fail here, not end the
    // case table; the children get the default action back where a case
    // wants it.
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        std::perror("case_table: signal");
        return 2;
    }
    if (!caught_by.empty()) {
        return CaughtByCase(caught_by) ? 0 : 1;
    }
    return ExitStatus(RUN_ALL_TESTS());
}
