// Must not compile: linking the files layer gives none of the views' headers.
#include "views/MainComponent.h"
