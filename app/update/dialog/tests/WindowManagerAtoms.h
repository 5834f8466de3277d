#pragma once

namespace updateroad
{
// Makes the X atoms a window manager would, so that the dialog's windows can
// open on an X server that runs none (CI runs the tests under xvfb-run alone).
void ensureWindowManagerAtoms();
} // namespace updateroad
