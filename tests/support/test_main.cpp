// Every test binary runs in Danish local time, set before anything reads the
// clock, so results do not depend on the machine's zone.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::setenv("TZ", "Europe/Copenhagen", 1);
  ::tzset();
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests fork; "threadsafe" re-runs the binary, which is safe with the
  // threads that GUI and logging tests start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
