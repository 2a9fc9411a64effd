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

// Runs the program with its arguments, standard input and output in files of folder; with
// workInFolder set the program runs in folder.
ToolResult RunProgram(std::vector<std::string> argvWords, std::string_view input,
                      const std::string& folder, bool workInFolder) {
  const std::string in = folder + "/.tool-in";
  const std::string out = folder + "/.tool-out";
  const std::string err = folder + "/.tool-err";
  WriteFile(in, input);
  std::vector<char*> argv;
  for (std::string& word : argvWords) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    if (!Redirect(0, in, O_RDONLY) || !Redirect(1, out, O_WRONLY | O_CREAT | O_TRUNC) ||
        !Redirect(2, err, O_WRONLY | O_CREAT | O_TRUNC) ||
        (workInFolder && chdir(folder.c_str()) != 0)) {
      _exit(127);
    }
    execv(argv[0], argv.data());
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

}  // namespace

bool ToolRunnable() { return access(ARBEL_TOOL, X_OK) == 0; }

ToolResult RunTool(const std::vector<std::string>& words, std::string_view input,
                   const std::string& folder) {
  std::vector<std::string> argv{ARBEL_TOOL};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunProgram(std::move(argv), input, folder, false);
}

ToolResult RunShell(const std::string& script, std::string_view input, const std::string& folder) {
  const std::string tool = ARBEL_TOOL;
  const std::string path = tool.substr(0, tool.rfind('/')) + ":" + getenv("PATH");
  return RunProgram({"/usr/bin/env", "PATH=" + path, "bash", "-c", script}, input, folder, true);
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
