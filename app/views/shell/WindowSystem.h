#pragma once

// Sends the window system what the program asked of it so far. JUCE 7 on
// Linux leaves an unmap in the X output buffer until some later request
// flushes it, so a window hidden from a menu callback stayed on screen.
void flushWindowSystem();
