// The test tools' program: runs the tool that the name it was started under
// selects (build/tools/NAME links to it), or the tool its first argument
// names.

#include "tavik_tool.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace TavikTools {

namespace {

std::map<std::string, Run> &tools() {
  static std::map<std::string, Run> all;
  return all;
}

std::string baseName(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

} // namespace

bool add(const char *name, Run run) {
  tools()[name] = run;
  return true;
}

} // namespace TavikTools

int main(int argc, char **argv) {
  const auto &tools = TavikTools::tools();
  if (argc > 0) {
    const auto found = tools.find(TavikTools::baseName(argv[0]));
    if (found != tools.end())
      return found->second(argc, argv);
  }
  if (argc > 1) {
    const auto found = tools.find(argv[1]);
    if (found != tools.end())
      return found->second(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "usage: tavik_tools TOOL [ARGS...]; the tools:");
  for (const auto &[name, run] : tools)
    std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}
