/*
 * Routes a handler's exception to the application, or prints it to stderr when no application
 * exists yet.
 */
#include "platform/gui/Dispatch.h"

#include "platform/gui/Forms.h"

#include <cstdio>

void HandleGuiException(TObject* sender, std::exception_ptr error) noexcept {
  if (Application != nullptr) {
    Application->HandleException(sender, error);
    return;
  }
  // Only before the application object exists (static initialisation).
  try {
    // Rethrowing recovers the message to print.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Exception: %s\n", e.what());
  } catch (...) {
    std::fputs("Exception: Unknown exception\n", stderr);
  }
}
