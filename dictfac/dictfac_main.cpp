// dictfac, the dictionary facility: started by the suite's menu program
// with the shared block's address in its first two arguments.
#include "dictfac/fac.h"

int main(int argc, char **argv) { return fac_main(argc, argv); }
