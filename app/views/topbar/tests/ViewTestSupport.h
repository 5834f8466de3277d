#pragma once

// The settings tests still include the view helpers by their old place.
#include "view-testing/ViewTestSupport.h"
