#include "table.hpp"

#include "checks.hpp"

#include <signal.h>

namespace {

// Each case changes one condition from the plain start: no arguments, a
// minimal environment, standard input empty, standard output a pipe, SIGPIPE
// at its default action. (An interactive terminal is standard input and
// output at once.)
const Case cases[] = {
    // Arguments: accepted, never read.
    {.name = "NoArguments"},
    {.name = "SeveralArguments", .args = {"one", "two", "three", "4", "five six"}},
    {.name = "WildcardPatterns", .args = {"*", "*.*", "?", "[a-z]*", "~/*", "%s", "%n"}},
    {.name = "OptionLikeWords", .args = {"--help", "-", "--", "-h", "--version", "/?"}},
    {.name = "EmptyStrings", .args = {"", "", " "}},
    {.name = "NotUtf8", .args = {"\xff\xfe", "\xc3\x28", "\x80", "\xed\xa0\x80"}},
    {.name = "NearArgumentLimit", .args = NearLimitArgs},

    // Environment: never read.
    {.name = "EmptyEnvironment", .env = {}},
    {.name = "LargeEnvironment", .env = LargeEnv},
    {.name = "LocaleVariables",
     .env = {"PATH=/usr/bin:/bin", "LANG=tr_TR.UTF-8", "LC_ALL=de_DE.UTF-8",
             "LC_NUMERIC=fr_FR.UTF-8", "LC_CTYPE=ja_JP.eucJP", "LANGUAGE=fr"}},
    {.name = "LoaderVariables", .env = LoaderEnv},

    // Standard input: never read, so the program ends at once whatever it is.
    {.name = "StdinClosed", .in = In::Closed},
    {.name = "StdinEndlessData", .in = In::EndlessData},
    {.name = "StdinSilentPipe", .in = In::SilentPipe},
    {.name = "StdinTerminal", .in = In::Terminal},

    // Standard output: the one byte wherever it leads, or a write error.
    {.name = "StdoutFile", .out = Out::File},
    {.name = "StdoutTerminal", .in = In::Terminal, .out = Out::Terminal},
    {.name = "StdoutDevNull", .out = Out::DevNull},
    {.name = "StdoutDevFull", .out = Out::DevFull},
    {.name = "StdoutClosed", .out = Out::Closed},
    {.name = "StdoutReaderGoneSigpipeDefault", .out = Out::ReaderGone},
    {.name = "StdoutReaderGoneSigpipeIgnored", .out = Out::ReaderGone, .sigpipe = Sigpipe::Ignored},
    // A write that the system reports lost only when the file is closed.
    {.name = "StdoutCloseFails", .close = Close::FailsWithEio},
};

// How a run must end.
struct Expected {
    Ending ending;
    std::string out; // where standard output can be read back
    std::string err;
    // The C runtime's words for the cause of a write error are not known in
    // advance: any one-line cause after the program's prefix will do.
    bool any_cause = false;
};

// Standard error is a text stream: on Windows it ends a line with CR LF.
std::string LineEnd(const Target &target)
{
    return target.windows ? "\r\n" : "\n";
}

Expected WriteError(const Target &target, const std::string &cause)
{
    return {Exited(1), "", write_error_prefix + cause + LineEnd(target)};
}

Expected ExpectedFor(const Case &c, const Target &target)
{
    if (c.close == Close::FailsWithEio) {
        // The byte was written before the close failed.
        Expected e = WriteError(target, target.eio_words);
        e.out = "6";
        return e;
    }
    if (c.out.write_fails_with != nullptr) {
        return WriteError(target, c.out.write_fails_with);
    }
    if (c.out.made == Out::Made::PipeReaderGone) {
        if (target.windows) {
            // Windows has no SIGPIPE, so the write fails whatever the case
            // sets. Which error code the C runtime makes of the system's
            // pipe error is its own choice (wine's msvcrt says EINVAL).
            return {Exited(1), "", "", true};
        }
        if (c.sigpipe == Sigpipe::Default) {
            return {KilledBy(SIGPIPE), "", ""};
        }
        return WriteError(target, WRITE_ERROR_READER_GONE);
    }
    return {Exited(0), "6", ""};
}

} // namespace

std::span<const Case> Cases()
{
    return cases;
}

std::string MissingOption(const Case &c, const Target &target)
{
    if (c.close == Close::FailsWithEio && (target.strace.empty() || target.eio_words.empty())) {
        return "--strace PATH and --eio-words TEXT";
    }
    if (c.env.ComputedBy(LoaderEnv) && (target.preload.empty() || target.loader_control.empty())) {
        return "--preload LIBRARY and --loader-control PROGRAM";
    }
    return "";
}

std::vector<std::string> Differences(const Case &c, const Target &target, const Outcome &run)
{
    std::vector<std::string> differences;
    const auto differ = [&](const char *what, const std::string &got, const std::string &wanted,
                            const std::string &detail = "") {
        if (got != wanted) {
            differences.push_back(std::string(what) + ": " + got + detail + ", expected " + wanted);
        }
    };
    const Expected expected = ExpectedFor(c, target);
    if (run.ending.value() != expected.ending) {
        differences.push_back("how it ended: " + Describe(*run.ending) + ", expected " +
                              Describe(expected.ending));
    }
    if (expected.any_cause) {
        if (!IsWriteErrorLine(run.err, LineEnd(target))) {
            differences.push_back("standard error: " + Visible(run.err) + ", expected " +
                                  Visible(write_error_prefix) + ", a cause of one line and " +
                                  Visible(LineEnd(target)));
        }
    } else {
        differ("standard error", Visible(run.err), Visible(expected.err));
    }
    if (c.out.made == Out::Made::Terminal && target.windows) {
        // A Windows console program on a terminal under Wine writes through
        // Wine's console, which adds control sequences of its own (it hides
        // the cursor while it writes): the screen is what must match.
        differ("the terminal's screen", Screen(run.out), Screen(expected.out),
               " (bytes " + Visible(run.out) + ")");
    } else if (c.out.ReadBack()) {
        differ("standard output", Visible(run.out), Visible(expected.out));
    }
    return differences;
}
