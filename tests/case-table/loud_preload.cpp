// A library that announces itself on both output streams as soon as it is
// loaded. Handed to the program through the dynamic loader's variables, it
// shows whether those variables can add output to the program.
#include <unistd.h>

namespace {

__attribute__((constructor)) void announce()
{
    static const char message[] = "loud_preload loaded\n";
    // A fixture: if a write fails, the missing text shows in the test anyway.
    (void)!write(STDOUT_FILENO, message, sizeof message - 1);
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
}

} // namespace
