#include "views/shell/KalvostarApplication.h"

START_JUCE_APPLICATION(KalvostarApplication)
