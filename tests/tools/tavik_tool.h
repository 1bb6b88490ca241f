#pragma once

// The test tools are one program, tavik_tools: each tool is a function of it,
// registered under its name, and build/tools holds a link of that name to the
// program. Run through a link, the program calls the tool its name selects;
// run as "tavik_tools NAME ARGS...", the tool NAME.
//
// A tool's file puts its code in a namespace of its own name, with
//   int run(int argc, char **argv)
// in place of main, and ends with TAVIK_TOOL(name).

namespace TavikTools {

using Run = int (*)(int argc, char **argv);

// Adds a tool; answers true, for the registering constant to hold.
bool add(const char *name, Run run);

} // namespace TavikTools

#define TAVIK_TOOL(name) [[maybe_unused]] static const bool name##_added = TavikTools::add(#name, &name::run);
