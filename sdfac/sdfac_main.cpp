// sdfac, the screen data facility: started by the suite's menu program with
// the shared block's address in its first two arguments.
#include "sdfac/sdf.h"

int main(int argc, char **argv) { return sdf_main(argc, argv); }
