// The tool's exit statuses and the exception that carries a usage error to them.
#pragma once

#include <stdexcept>
#include <string>

namespace arbel::tool {

enum ExitStatus : int {
  ExitOk = 0,       // done
  ExitMissing = 1,  // the key or value asked for is not there; nothing on standard output
  ExitUsage = 2,    // a mistake on the command line or in the JSON on standard input
  ExitFailure = 3,  // the library reported an error (a file that cannot be read or written)
};

// A mistake on the command line or in the input: reported on standard error, exit status 2,
// raised before the settings file is opened wherever the mistake can be seen that early.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command that reads was given a FILE that does not exist: reported on standard error, exit
// status 1, as for any other thing asked for that is not there.
class MissingFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace arbel::tool
