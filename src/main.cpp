/*
 * Hands the process arguments to vf::start and exits with its result.
 */
#include "startup.h"

int main(int argc, char** argv) { return vf::start(argc, argv); }
