#include "service/core/operator.h"

#include <iostream>

namespace pennox::service {

int run_account_command(int, char**) {
  std::cerr << "not yet\n";
  return 2;
}

}  // namespace pennox::service
