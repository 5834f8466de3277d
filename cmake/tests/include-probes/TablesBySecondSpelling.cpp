// Must not compile: the tables are spelled "ui/tables/..." only, even to the views.
#include "tables/CodeTexts.h"
