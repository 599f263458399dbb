#include "app/BatchRun.h"

int main(int argc, char** argv) { return RunBatch(argc, argv); }
