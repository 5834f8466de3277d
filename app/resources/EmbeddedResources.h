#pragma once

#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

// The program's artwork and fonts, compiled in (namespace BinaryData: one byte
// array and one Size constant per resource, the identifier list and the
// generator's own lookup).

// The bytes and size of the resource with this identifier; null and size 0 for
// a null, empty or unknown identifier. The lookup compares hashes of the
// identifier (h = h * 31 + signed byte), never the text itself. The bytes live
// as long as the program. Stateless and reentrant.
const char* getEmbeddedResource(const char* identifier, int& size);

// The typeface of an embedded font file ("InterRegular_ttf"), one for the
// whole program: made at the first call and shared by every look-and-feel,
// which would otherwise each parse the file and cache its glyphs again. Null
// for an identifier that names no font file.
juce::Typeface::Ptr getEmbeddedTypeface(const char* identifier);

// Lets go of the shared typefaces: for the program's end, before the toolkit
// shuts down (held to static destruction, they outlived the toolkit's own
// bookkeeping of them). A later call makes them again.
void releaseEmbeddedTypefaces();
