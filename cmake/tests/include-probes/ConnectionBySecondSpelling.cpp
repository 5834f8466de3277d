// Must not compile: the connection control is spelled "views/connection/..." only, even to the views.
#include "connection/CommunicationMiddleware.h"
