#pragma once

// Sends the window system what the program asked of it so far. JUCE 7 on
// Linux leaves an unmap in the X output buffer until some later request
// flushes it, so a window hidden from a menu callback stayed on screen.
void flushWindowSystem();

// JUCE installs its forgiving X error handler only inside a JUCE application;
// tests and tools that open windows without one call this, or a late focus
// request on a window being restored (BadMatch) ends the process.
void forgiveWindowSystemErrors();

// When the connection to the X server is lost (the session ended, the server
// crashed), Xlib ends the process with exit() from inside whichever call
// noticed it, while the units' threads are still at work: the program then
// crashed in its static destructors. Handed each connection the program
// opens (none: JUCE's), Xlib only marks it dead instead; JUCE ends its
// message loop and the program shuts down as on "Quit application".
void shutDownWhenDisplayIsLost(void* x11Display = nullptr);
bool wasDisplayLost();
