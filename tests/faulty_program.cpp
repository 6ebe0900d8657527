// A deliberately faulty build of the program, for the case table's --faulty:
// it ends the byte with a line end and ignores a failed write, as a naive
// version would. Built beside the program in every build, never shipped.
#include <stdio.h>

int main()
{
    const char *text = "456";
    (void)printf("%s\n", text + 2);
    return 0;
}
