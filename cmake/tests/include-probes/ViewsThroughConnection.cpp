// Must not compile: linking the connection control gives none of the views' headers.
#include "views/MainComponent.h"
