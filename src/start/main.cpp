#include "start/program.h"

int main(int argc, char** argv) { return tvx::start::Main(argc, argv); }
