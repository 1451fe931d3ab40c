#pragma once
// Every suite runs with the units initialised as the program has them.
#include <gtest/gtest.h>

template <void (*Initialize)(), void (*Finalize)()>
int RunAllTestsWithUnits(int argc, char** argv) {
  class Units : public ::testing::Environment {
   public:
    void SetUp() override { Initialize(); }
    void TearDown() override { Finalize(); }
  };
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new Units);
  return RUN_ALL_TESTS();
}
