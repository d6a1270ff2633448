#include "start/program.h"
#include "start/wiring.h"

int main(int argc, char** argv) {
  tvx::start::WireProgram();
  return tvx::start::Main(argc, argv);
}
