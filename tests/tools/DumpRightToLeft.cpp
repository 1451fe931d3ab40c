// Prints every member of RightToLeftChars, one four-digit hex code unit a
// line, after the units have been initialised as the program does it.
#include <cstdint>
#include <cstdio>

#include "InHouse/Classes/QuorUtil.Classes.h"
#include "InHouse/Units.h"

int main() {
  InitializeUnits();
  for (uint32_t c = 0; c <= 0xFFFF; ++c)
    if (RightToLeftChars->Contains(static_cast<Char>(c))) std::printf("%04X\n", static_cast<unsigned>(c));
  FinalizeUnits();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
