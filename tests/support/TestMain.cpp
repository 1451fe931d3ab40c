// The portable suites: the portable units, on host and on Windows.
#include "InHouse/Units.h"
#include "tests/support/UnitsEnvironment.h"

int main(int argc, char** argv) { return RunAllTestsWithUnits<InitializeUnits, FinalizeUnits>(argc, argv); }
