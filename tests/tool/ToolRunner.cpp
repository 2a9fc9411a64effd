// The tool runs in a forked child whose standard streams are files; the parent waits for it and
// reads the files back. Files rather than pipes: nothing can block however much is written.
#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace arbel::test {

namespace {

// Redirects fd to the file; false when it cannot be opened.
bool Redirect(int fd, const std::string& file, int flags) {
  const int opened = open(file.c_str(), flags, 0666);
  if (opened < 0) return false;
  const bool done = dup2(opened, fd) >= 0;
  close(opened);
  return done;
}

}  // namespace

bool ToolRunnable() { return access(ARBEL_TOOL, X_OK) == 0; }

ToolResult RunTool(const std::vector<std::string>& words, std::string_view input,
                   const std::string& folder) {
  const std::string in = folder + "/.tool-in";
  const std::string out = folder + "/.tool-out";
  const std::string err = folder + "/.tool-err";
  WriteFile(in, input);
  std::vector<char*> argv;
  std::string program = ARBEL_TOOL;
  argv.push_back(program.data());
  std::vector<std::string> copies(words);
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    if (!Redirect(0, in, O_RDONLY) || !Redirect(1, out, O_WRONLY | O_CREAT | O_TRUNC) ||
        !Redirect(2, err, O_WRONLY | O_CREAT | O_TRUNC)) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ToolResult result;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.Status = WEXITSTATUS(status);
  }
  result.Out = ReadFile(out);
  result.Err = ReadFile(err);
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  return result;
}

std::string CommandLine(const std::vector<std::string>& words) {
  std::string line = "arbel";
  for (const std::string& word : words) {
    line += " '";
    line += word;
    line += "'";
  }
  return line;
}

}  // namespace arbel::test
