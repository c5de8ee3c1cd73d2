#pragma once
// A modal notice to the user. The GUI layer installs the real dialog; until
// then (and in programs without windows) the text goes to stderr. Tests
// install their own handler to see what would have been shown.

#include <functional>
#include <string>

using TMessageBoxHandler = std::function<void(const std::string& text, const std::string& caption)>;

void ShowMessageBox(const std::string& text, const std::string& caption);
// An empty handler restores the default.
void SetMessageBoxHandler(TMessageBoxHandler handler);
