// Must not compile: a library's include root holds no test helper (a test reaches
// another folder's helpers through an INCLUDES of that folder).
#include "views/dialogs/tests/DialogTestSupport.h"
