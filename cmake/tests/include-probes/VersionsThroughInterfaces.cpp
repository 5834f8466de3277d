// Must not compile: linking the device interfaces gives no version headers.
#include "versions/ApiVersions.h"
