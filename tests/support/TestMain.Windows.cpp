// The Windows suites: every unit, as Tarvek.exe has them.
#include "InHouse/Units.Windows.h"
#include "tests/support/UnitsEnvironment.h"

int main(int argc, char** argv) {
  return RunAllTestsWithUnits<InitializeWindowsUnits, FinalizeWindowsUnits>(argc, argv);
}
