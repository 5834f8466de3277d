#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace norvik
{

// Hands the allocator's free pages back to the system. glibc keeps in its
// arenas what the start-up and a window's work freed; a program that waits
// in the tray all day should not hold it. Takes a millisecond or two.
inline void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace norvik
