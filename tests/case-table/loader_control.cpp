// A dynamically linked program that does nothing: the control of the case
// LoaderVariables. Started with libloud_preload.so in LD_PRELOAD, it shows
// that the library does load where the loader's variables reach a program.
int main()
{
    return 0;
}
