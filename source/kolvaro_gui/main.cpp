// Kolvaro's entry point.
#include <cstdlib>
#include <ctime>
#include <iostream>

int main(int, char**) {
  // Danish local time before anything reads the clock.
  ::setenv("TZ", "Europe/Copenhagen", 1);
  ::tzset();
  std::cout << "Kolvaro: hovedvinduet er endnu ikke bygget.\n";
  return 0;
}
