/*
 * Keeps a set of logged paths; a path is logged on its first insert.
 */
#include "app/play/PlayFailureLog.h"

bool TPlayFailureLog::ShouldLog(std::string_view path) { return FLogged.emplace(path).second; }

void TPlayFailureLog::TrackStarted() { FLogged.clear(); }
