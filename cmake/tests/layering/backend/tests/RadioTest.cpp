// Tests may use the fakes.
#include "fakes/FakeRadio.h"
