// The operator's account command: `ostrane-service account --data DIR VERB ...` (create an
// account, enrol two-factor verification and print its secret, set the fields no endpoint
// sets, revoke sign-ins). Answers the process's exit status.
#pragma once

namespace pennox::service {

int run_account_command(int argc, char** argv);

}  // namespace pennox::service
