// Writes "6" to standard output and exits 0. If the byte cannot be written,
// prints why on standard error and exits 1.
//
// C headers on purpose: with MinGW, <cstdio> brings in the C++ library's
// configuration, which swaps the C runtime's printf for a replacement; and
// the musl builds have no C++ library headers at all.
#include <errno.h>
#include <stdio.h>
#include <string.h>

int main()
{
    const char *text = "456";
    const char *position = text + 2;

    // ferror below catches a failed write, so printf's count is not needed.
    (void)printf("%s", position);

    // Flush now, not at exit, so that a failed write still sets the exit
    // status. Then close: some file systems (network ones, disk quotas)
    // report a lost write only at close, and a close that fails after a good
    // flush has lost the byte. stdout is the C library's stream, not one the
    // program owns.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    if (fflush(stdout) != 0 || ferror(stdout) != 0 || fclose(stdout) != 0) {
        // If this write fails too, nothing more can be done.
        (void)fprintf(stderr, "test: write error: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
