// Must not compile: linking the USB driver layer gives none of the backend's headers.
#include "versions/ApiVersions.h"
