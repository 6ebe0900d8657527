// A library that announces itself on both output streams as soon as it is
// loaded. Handed to the program through the dynamic loader's variables, it
// shows whether those variables can add output to the program.
#include "loud_preload.hpp"

#include <unistd.h>

namespace {

__attribute__((constructor)) void announce()
{
    // A fixture: if a write fails, the missing text shows in the test anyway.
    (void)!write(STDOUT_FILENO, loud_preload_message, sizeof loud_preload_message - 1);
    (void)!write(STDERR_FILENO, loud_preload_message, sizeof loud_preload_message - 1);
}

} // namespace
