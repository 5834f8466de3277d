// Must not compile: linking the update layer gives none of the update dialog's headers (it belongs to the views).
#include "views/update/FWSWUpdateDlg.h"
