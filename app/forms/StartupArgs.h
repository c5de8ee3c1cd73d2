#pragma once
// The program's arguments as the first tick reads them: search roots and
// the resume switch.

#include <string>
#include <vector>

struct TStartupArgs {
  // Existing absolute folders, in their own case, without a trailing "/"
  // ("/" itself stays), in the order given.
  std::vector<std::string> Roots;
  // "/R" (any case) was given.
  bool ResumeRequested = false;
};

// args: the arguments after the program's name. They are read up to the
// first empty one; each is trimmed first. Anything else is ignored.
TStartupArgs ReadStartupArgs(const std::vector<std::string>& args);
