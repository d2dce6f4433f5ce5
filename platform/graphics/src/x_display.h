// The one connection to the X server of $DISPLAY that the screen query, EGL and the window
// share for the life of the process. An X server without -noreset resets whenever its last
// client leaves; a program that closed one connection and opened the next could meet the
// server in the middle of that reset and fail.
#pragma once

#include <X11/Xlib.h>

// Opened on first use and never closed; null when no server answers. When its server goes
// away the process ends with status 1 and one line on standard error naming the display:
// nothing can be shown any more, and the GL driver would spin on the dead connection.
Display* hu_x_display();

// Notices at once when the server of an opened connection has gone (then the process ends as
// above); never waits for the server.
void hu_x_display_check();
