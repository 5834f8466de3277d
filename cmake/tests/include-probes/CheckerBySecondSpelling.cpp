// Must not compile: the update checker is spelled "update/checker/..." only, even to the views.
#include "checker/UpdatesChecker.h"
