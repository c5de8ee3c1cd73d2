#pragma once
// The drag cursors the main window loads at its creation into the screen's
// cursor slots 1 to 4, from the program's cursor resources "NOTES",
// "2NOTES", "1CD" and "2CDS": what a drag carries shows under the arrow.

#include "platform/gui/Cursors.h"

inline constexpr TCursor crNotes = 1;  // one track
inline constexpr TCursor cr2Notes = 2; // a saved playlist
inline constexpr TCursor cr1CD = 3;    // an album, or an artist with one
inline constexpr TCursor cr2CDs = 4;   // an artist with several albums

// Puts the four cursors into their slots. Raises EResNotFound when a
// resource is missing (a broken build).
void LoadDragCursors();
