// Production code that reaches for a fake.
#include "fakes/FakeRadio.h"
