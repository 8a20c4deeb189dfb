#include <cstdio>

#include "version.h"

int main(int, char**) {
  std::printf("vellumfield %s\n", vf::Version);
  return 0;
}
