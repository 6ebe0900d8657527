// The floor of the start-up benchmark: a static executable that makes the
// write and exit system calls and nothing else. No program that writes the
// byte can start and end faster. x86-64 Linux only.

namespace {
const char digit = '6';
} // namespace

extern "C" [[noreturn]] void _start()
{
    // write(1, &digit, 1) is system call 1, exit(0) is system call 60. A
    // failed write changes nothing here: the floor measures cost only.
    long written = 0;
    asm volatile("syscall"
                 : "=a"(written)
                 : "a"(1L), "D"(1L), "S"(&digit), "d"(1L)
                 : "rcx", "r11", "memory");
    (void)written;
    asm volatile("syscall" : : "a"(60L), "D"(0L) : "rcx", "r11", "memory");
    __builtin_unreachable();
}
