// A second start of the program, for the single-instance test: takes the instance folder and the
// command line to hand over. Exit 0: handed over; 3: became the running instance; 4: failed;
// 5: another instance runs and did not take it.
#include <unistd.h>

#include <iostream>

#include "shell/core/single_instance.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pennox::shell::HandOver message{std::vector<std::string>(argv + 2, argv + argc), "/probe/cwd"};
  auto outcome = pennox::shell::SingleInstance::acquire(argv[1], message);
  if (std::holds_alternative<pennox::shell::SingleInstance::HandedOver>(outcome)) return 0;
  if (auto* refused = std::get_if<pennox::shell::SingleInstance::Refused>(&outcome)) {
    std::cerr << refused->why << "\n";
    return 5;
  }
  if (auto* err = std::get_if<std::string>(&outcome)) {
    std::cerr << *err << "\n";
    return 4;
  }
  return 3;
}
