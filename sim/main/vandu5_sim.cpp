#include <cstdio>

int main() {
  std::fprintf(stderr, "vandu5-sim: not built yet\n");
  return 1;
}
