// A case of the case table: the conditions that the program is started
// under, and how a case is started (launch.cpp). What each case expects is
// in table.cpp, with the cases themselves.
#pragma once

#include "process.hpp"

#include <initializer_list>
#include <iosfwd>
#include <limits>
#include <map>
#include <string>
#include <variant>
#include <vector>

// What the table runs against, from its command line (case_table.cpp).
struct Target {
    std::string program;
    std::vector<std::string> emulator;
    bool windows = false;
    std::string preload;
    std::string loader_control;
    std::string strace;
    std::string eio_words;
    std::map<std::string, std::string> skips; // case name -> reason
    // When the table's time (--time-limit) runs out, in MonotonicSeconds'
    // time: a program still running then is stopped, and no case starts
    // after it.
    double deadline = std::numeric_limits<double>::infinity();
    long time_limit = 0;
};

// What the program's standard input is.
enum class In {
    Empty,       // /dev/null
    Closed,      // no descriptor 0 at all
    EndlessData, // /dev/zero: a read never reaches the end
    SilentPipe,  // a pipe that stays open and never carries a byte
    Terminal,    // a pseudo-terminal
};

// What the program's standard output is. Each kind is a constant below: how
// the child's descriptor 1 is made (Made; MakeStdout in launch.cpp makes
// each), the file it opens, and the cause of the write error when every
// write to it fails. A pipe whose reader has gone has no such cause: what a
// write to it does depends on SIGPIPE and the system (ExpectedFor in
// table.cpp). Output to a pipe, a file or a terminal is read back
// (ReadBack), each by its own code in Launch. A kind made a new way needs a
// Made value and its case in MakeStdout; one that is read back needs its
// reading code in Launch too.
struct Out {
    enum class Made {
        Pipe,
        PipeReaderGone, // a pipe whose read end was closed before the start
        File,           // a file of its own, read back after the run
        Terminal,       // a pseudo-terminal, the same one as standard input's if both are
        Opened,         // the file at path
        Closed,         // no descriptor 1 at all
    };
    Made made;
    const char *path = nullptr;
    const char *write_fails_with = nullptr; // the C library's words

    constexpr bool ReadBack() const
    {
        return made == Made::Pipe || made == Made::File || made == Made::Terminal;
    }

    static const Out Pipe, File, Terminal, DevNull, DevFull, Closed, ReaderGone;
};
inline constexpr Out Out::Pipe{Made::Pipe};
inline constexpr Out Out::File{Made::File};
inline constexpr Out Out::Terminal{Made::Terminal};
inline constexpr Out Out::DevNull{Made::Opened, "/dev/null"};
// The causes are compiled in from cmake/behaviour.cmake, where the README
// and the archives' README.txt take them from too.
inline constexpr Out Out::DevFull{Made::Opened, "/dev/full", WRITE_ERROR_FULL};
inline constexpr Out Out::Closed{Made::Closed, nullptr, WRITE_ERROR_CLOSED};
inline constexpr Out Out::ReaderGone{Made::PipeReaderGone};

enum class Sigpipe { Default, Ignored };

// Whether the program's close of standard output is made to fail (with EIO,
// by strace), as a file system that reports a lost write only at close does.
enum class Close { Works, FailsWithEio };

// An argument list or an environment: written out in the case, or computed
// from the target when the case runs.
struct Strings {
    using Compute = std::vector<std::string> (*)(const Target &);
    std::variant<std::vector<std::string>, Compute> strings;

    Strings() = default;
    Strings(std::initializer_list<std::string> listed) : strings(std::vector<std::string>(listed))
    {
    }
    Strings(Compute compute) : strings(compute) {}
    bool ComputedBy(Compute compute) const
    {
        return std::holds_alternative<Compute>(strings) && std::get<Compute>(strings) == compute;
    }
    std::vector<std::string> For(const Target &target) const
    {
        if (std::holds_alternative<Compute>(strings)) {
            return std::get<Compute>(strings)(target);
        }
        return std::get<std::vector<std::string>>(strings);
    }
};

// The arguments that fill the system's limit on the size of a new program's
// arguments and environment, less a margin for an emulator's words and the
// environment.
std::vector<std::string> NearLimitArgs(const Target &target);
// A large environment (LargeEnv in launch.cpp says how large).
std::vector<std::string> LargeEnv(const Target &target);
// The dynamic loader's variables, with the --preload library where they name
// one.
std::vector<std::string> LoaderEnv(const Target &target);
// The --preload library in LD_PRELOAD alone.
std::vector<std::string> PreloadEnv(const Target &target);

struct Case {
    const char *name;
    In in = In::Empty;
    Out out = Out::Pipe;
    Sigpipe sigpipe = Sigpipe::Default;
    Strings args = {};
    Strings env = {"PATH=/usr/bin:/bin"};
    Close close = Close::Works;
};

// Shows a case by its name in GoogleTest's messages (case_table.cpp).
void PrintTo(const Case &c, std::ostream *os);

// Starts the program (the target's, or another build of it) as the case
// says, through the target's emulator, and collects what it did. A run
// still going at its bound is stopped (CaseBound).
void Launch(const Case &c, const Target &target, const std::string &program, Outcome &run);

// How long the next run may take, in seconds: bound_factor times the
// longest run that ended so far in this table, and at least bound_least;
// bound_before_any while no run has ended. The bound grows with what the
// machine's load makes of the runs that it measured, so a busy machine does
// not make a sound program fail; a program that waits for ever fails in
// seconds. The table's --time-limit stays the bound of the whole.
constexpr double bound_factor = 20;
constexpr double bound_least = 2;
constexpr double bound_before_any = 30;
double CaseBound();
