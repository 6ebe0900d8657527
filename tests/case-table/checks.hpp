// The case table's checks of what the program wrote, kept apart so that
// checks_test.cpp can show what each accepts and what it refuses.
#pragma once

#include <string>

// Every terminal a case starts has this size, and the screen it is checked on
// too.
constexpr unsigned short terminal_rows = 24;
constexpr unsigned short terminal_columns = 80;

// What the program writes before the cause of a write error
// (cmake/behaviour.cmake).
inline const std::string write_error_prefix = WRITE_ERROR_PREFIX;

// Shows bytes the way a reader can compare them: printable ones as they are,
// the others in hex.
std::string Visible(const std::string &bytes);

// What a person sees on a terminal after it has been sent these bytes: each
// row that holds a visible character, as text from its first column (an empty
// cell as a space), and where the cursor stands. A terminal emulator renders
// it, so control sequences act as a real terminal makes them act.
std::string Screen(const std::string &bytes);

// Whether standard error holds exactly one write-error line: the program's
// prefix, a cause of one line, then the line end (LF, or CR LF from a Windows
// text stream).
bool IsWriteErrorLine(const std::string &err, const std::string &line_end);
