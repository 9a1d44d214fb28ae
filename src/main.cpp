// The program's entry point: the window comes with the start-up code.
#include <cstdio>

int main() {
  std::puts("Quillmora 0.5.0");
  return 0;
}
