// Must not compile: linking the option and text tables gives none of the widget kit's headers.
#include "ui/NVButtons.h"
