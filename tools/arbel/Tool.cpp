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
  // Only get takes a default, which stands in for a missing file too.
  Session session(call.File, command.Mode,
                  call.Default ? MissingFile::ReadsEmpty : MissingFile::IsAnError, call.Force);
  CommandContext context{session, call, PathOf(call), in, out, err};
  const int status = command.Run(context);
  if (status == ExitOk && command.Mode == Access::Write && !call.DryRun) session.Commit();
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

// The tool's own line before a library's message: what the command was doing, on which key,
// with which value, in which file.
std::string WhatFailed(const Invocation& call) {
  const Command* command = LookUpCommand(call.Command);
  if (!command || command->MaxArguments == 0 || call.Arguments.empty()) {
    const std::string_view path = command && command->MaxArguments > 0 ? "\\" : "";
    if (path.empty()) return Format(messages::CommandFailed, {call.Command, call.File});
    return Format(messages::CommandOnKeyFailed, {call.Command, path, call.File});
  }
  if (call.Command != "set" || call.Arguments.size() < 2) {
    return Format(messages::CommandOnKeyFailed, {call.Command, call.Arguments[0], call.File});
  }
  std::string values;
  for (std::size_t i = 1; i < call.Arguments.size(); ++i) {
    if (i > 1) values += "', '";
    values +=
        call.Arguments[i] == "-" ? std::string(messages::FromStandardInput) : call.Arguments[i];
  }
  return Format(messages::SetFailed, {call.Arguments[0], values, call.File});
}

void ReportFailure(const Invocation& call, std::string_view message, std::ostream& err) {
  if (!call.Command.empty()) err << messages::Prefix << WhatFailed(call) << '\n';
  err << messages::Prefix << message << '\n';
}

}  // namespace

int RunTool(std::span<const std::string_view> words, std::istream& in, std::ostream& out,
            std::ostream& err) {
  // The command's name, for the hint after a usage error, also when the parsing fails.
  const std::string command = words.size() > 1 ? std::string(words[1]) : std::string();
  Invocation call;
  try {
    call = ParseCommandLine(words);
    return Dispatch(call, in, out, err);
  } catch (const UsageError& e) {
    ReportUsage(e, command, err);
    return ExitUsage;
  } catch (const MissingFileError& e) {
    err << messages::Prefix << e.what() << '\n';
    return ExitMissing;
  } catch (const Exception& e) {
    ReportFailure(call, e.Message, err);
    return ExitFailure;
  } catch (const std::exception& e) {
    ReportFailure(call, e.what(), err);
    return ExitFailure;
  }
}

}  // namespace arbel::tool
