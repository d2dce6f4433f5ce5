// The one connection to the X server of $DISPLAY that the screen query, EGL and the window
// share for the life of the process. An X server without -noreset resets whenever its last
// client leaves; a program that closed one connection and opened the next could meet the
// server in the middle of that reset and fail.
#pragma once

#include <X11/Xlib.h>

// Opened on first use and never closed; null when no server answers.
Display* hu_x_display();
