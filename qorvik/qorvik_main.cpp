/*
 * Hands over to launch_main at once; its result is the exit code.
 */
#include "qorvik/launch.h"

int main() { return launch_main(); }
