// The operator's commands: `ostrane-service account --data DIR VERB ...` (create an account,
// enrol two-factor verification and print its secret, set the fields no endpoint sets, change an
// address, revoke sign-ins) and `ostrane-service backup --data DIR --to DEST`. Both refuse to run
// as anyone but the data folder's owner. Each answers the process's exit status.
#pragma once

namespace pennox::service {

int run_account_command(int argc, char** argv);
int run_backup_command(int argc, char** argv);

}  // namespace pennox::service
