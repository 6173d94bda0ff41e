/*
 * Passes the command line to qr_main, whose result becomes the exit status.
 */
#include "mendrix/mendrix.h"

int main(int argc, char **argv) { return qr_main(argc, argv); }
