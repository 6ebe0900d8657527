// Deliberately faulty builds of the program, for the case table's --caught-by.
// Each is built with one of these defined and carries that one fault, which
// the case paired with it (tests/CMakeLists.txt) must catch:
//   FAULT_LINE_END       a line end after the 6
//   FAULT_WRITE_IGNORED  a failed write ignored, as the program was first
//                        written
//   FAULT_CLOSE_IGNORED  the write checked, but a failed close ignored: it
//                        writes the 6 right, and only its status is wrong
//   FAULT_READS_STDIN    it waits for a character on standard input first:
//                        it never ends where nothing comes and nothing ends
//                        the input
// Built beside the program in every build, never shipped. WRITE_ERROR_PREFIX
// is the program's (cmake/behaviour.cmake).
#include <errno.h>
#include <stdio.h>
#include <string.h>

int main()
{
    const char *text = "456";
#ifdef FAULT_READS_STDIN
    (void)getchar();
#endif
#ifdef FAULT_LINE_END
    (void)printf("%s\n", text + 2);
#else
    (void)printf("%s", text + 2);
#endif
#ifdef FAULT_WRITE_IGNORED
    return 0;
#else
    bool failed = fflush(stdout) != 0 || ferror(stdout) != 0;
#ifdef FAULT_CLOSE_IGNORED
    (void)fclose(stdout);
#else
    failed = failed || fclose(stdout) != 0;
#endif
    if (failed) {
        (void)fprintf(stderr, WRITE_ERROR_PREFIX "%s\n", strerror(errno));
        return 1;
    }
    return 0;
#endif
}
