// Dispatch: parse the command line, answer --help, check the invocation, run the command on its
// session, commit what a successful write command changed, and turn errors into exit statuses.
#include "Tool.h"

#include <iostream>

#include "Commands.h"
#include "Errors.h"
#include "Help.h"
#include "Messages.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

int Dispatch(const Invocation& call, std::istream& in, std::ostream& out, std::ostream& err) {
  if (call.Version) {
    out << "arbel " << ARBEL_VERSION << '\n';
    return ExitOk;
  }
  if (call.Command.empty()) {
    PrintToolHelp(out);
    return ExitOk;
  }
  const Command& command = FindCommand(call);
  if (call.Help) {
    PrintCommandHelp(command, out);
    return ExitOk;
  }
  CheckInvocation(command, call);
  if (call.File.empty()) throw UsageError(std::string(messages::EmptyFileName));
  Session session(call.File, command.Mode);
  CommandContext context{session, call, PathOf(call), in, out, err};
  const int status = command.Run(context);
  if (status == ExitOk && command.Mode == Access::Write) session.Commit();
  return status;
}

void ReportUsage(const UsageError& e, std::string_view command, std::ostream& err) {
  err << messages::Prefix << e.what() << '\n';
  if (!LookUpCommand(command)) {
    err << messages::TryHelp << '\n';
  } else {
    err << Format(messages::TryCommandHelp, {command}) << '\n';
  }
}

}  // namespace

int RunTool(std::span<const std::string_view> words, std::istream& in, std::ostream& out,
            std::ostream& err) {
  // The command's name, for the hint after a usage error, also when the parsing fails.
  const std::string command = words.size() > 1 ? std::string(words[1]) : std::string();
  try {
    return Dispatch(ParseCommandLine(words), in, out, err);
  } catch (const UsageError& e) {
    ReportUsage(e, command, err);
    return ExitUsage;
  } catch (const MissingFileError& e) {
    err << messages::Prefix << e.what() << '\n';
    return ExitMissing;
  } catch (const Exception& e) {
    err << messages::Prefix << e.Message << '\n';
    return ExitFailure;
  } catch (const std::exception& e) {
    err << messages::Prefix << e.what() << '\n';
    return ExitFailure;
  }
}

}  // namespace arbel::tool
