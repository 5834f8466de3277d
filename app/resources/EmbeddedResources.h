#pragma once

#include "BinaryData.h"

// The program's artwork and fonts, compiled in (namespace BinaryData: one byte
// array and one Size constant per resource, the identifier list and the
// generator's own lookup).

// The bytes and size of the resource with this identifier; null and size 0 for
// a null, empty or unknown identifier. The lookup compares hashes of the
// identifier (h = h * 31 + signed byte), never the text itself. The bytes live
// as long as the program. Stateless and reentrant.
const char* getEmbeddedResource(const char* identifier, int& size);
