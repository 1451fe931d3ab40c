// Every suite runs with the units initialised as the program has them.
#include <gtest/gtest.h>

#include "Units.h"

namespace {
class UnitsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InitializeUnits(); }
  void TearDown() override { FinalizeUnits(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);
  return RUN_ALL_TESTS();
}
