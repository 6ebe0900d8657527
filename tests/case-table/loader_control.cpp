// A program linked dynamically that does nothing: the case table starts it
// with libloud_preload.so in LD_PRELOAD, where the library must announce
// itself, to show that the library loads where the loader's variables reach
// a program.
int main()
{
    return 0;
}
