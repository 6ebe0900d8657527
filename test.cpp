// Writes the digit 6 to standard output, taken from the text "456" two
// characters in, and ends with status 0. If the byte cannot be delivered, it
// says why on standard error and ends with status 1.
//
// The C headers are used on purpose: the C++ library's <cstdio> brings in that
// library's own configuration, which with MinGW swaps the C runtime's printf
// for a replacement, and the musl build has no C++ library headers at all.
#include <errno.h>
#include <stdio.h>
#include <string.h>

int main()
{
    const char *text = "456";
    const char *position = text + 2;

    // A failed write sets the stream's error indicator, which is checked below,
    // so the count that printf returns is not needed.
    (void)printf("%s", position);

    // Deliver the byte now rather than at exit, so that a failed write can
    // still change the exit status. Then close the stream: some file systems
    // (network ones, disk quotas) report that the data could not be stored
    // only when the file is closed. The close comes after a flush that
    // succeeded, so whatever makes it fail has lost the byte. stdout is the
    // C library's own stream, not one the program could mark as an owner.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    if (fflush(stdout) != 0 || ferror(stdout) != 0 || fclose(stdout) != 0) {
        // Nothing more can be done if the message cannot be written either.
        (void)fprintf(stderr, "test: write error: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
