# What the program does, written once: the prefix that it writes before
# the cause of a write error, the causes in its C libraries' words, and the
# README's table of its behaviour (behaviour_table). The case table is
# compiled with the prefix and causes and holds the program to them;
# test.cpp writes the prefix itself, and the rows of
# tests/case-table/checks_test.cpp spell it out, as the inputs that they
# are. The faulty builds, the README's table and each archive's README.txt
# take them from here; the archives' "What it reports" sections
# (packaging/README-*.txt.in) say the rest of the behaviour in words of
# their own, to change by hand with a case.

set(write_error_prefix "test: write error: ")

# Standard output full (ENOSPC): glibc's, musl's and Wine's msvcrt.dll's
# words alike.
set(write_error_full "No space left on device")
# Standard output closed (EBADF): the same in all three.
set(write_error_closed "Bad file descriptor")
# A pipe whose reader has gone, SIGPIPE ignored (EPIPE): the Linux C
# libraries' words.
set(write_error_reader_gone "Broken pipe")
# The same on Windows, which has no SIGPIPE: the C runtime picks its own
# error, and the case table takes any. Under Wine, msvcrt.dll gives EINVAL
# (Windows's own may differ), which the Windows README.txt names.
set(write_error_reader_gone_windows "Invalid argument")
# A write reported lost when the file is closed (EIO): musl's words, which
# every Linux download carries, and glibc's, for the builds here that link
# it.
set(write_error_lost_musl "I/O error")
set(write_error_lost_glibc "Input/output error")

# The commands that the Linux README.txt gives to see both ends of a write
# to a pipe whose reader has gone, in any POSIX shell: the reader, true,
# has gone by the time test writes.
set(pipe_ignored_command "(trap '' PIPE; sleep 1; ./test; echo \"status $?\" >&2) | true")
set(pipe_default_command "(sleep 1; ./test; echo \"status $?\" >&2) | true")

# behaviour_table(VARIABLE): the table of what the program does, in Markdown.
function(behaviour_table variable)
  set(prefix "${write_error_prefix}")
  set(table "| condition | standard output | standard error | exit status |\n|---|---|---|---|\n")
  string(APPEND table
    "| any arguments, any environment, standard input anything or closed | `6` | empty | 0 |\n"
    "| standard output a pipe, a file (exactly one byte), a terminal, `/dev/null` | `6` | empty | 0 |\n"
    "| standard output full (`/dev/full`) | nothing | `${prefix}${write_error_full}` | 1 |\n"
    "| standard output closed | nothing | `${prefix}${write_error_closed}` | 1 |\n"
    "| standard output a file whose system reports the write lost only when it is closed"
    " (a network file system, a disk quota) | `6`, not stored | `${prefix}` and the cause"
    " (`${write_error_lost_musl}` from the Linux downloads) | 1 |\n"
    "| a pipe whose reader has gone, SIGPIPE ignored (always, on Windows) | nothing |"
    " `${prefix}` and the cause (`${write_error_reader_gone}` from the Linux downloads) | 1 |\n"
    "| a pipe whose reader has gone, SIGPIPE at its default (Linux) | nothing | empty |"
    " killed by SIGPIPE |\n")
  set(${variable} "${table}" PARENT_SCOPE)
endfunction()
