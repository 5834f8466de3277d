// Device parameters into the main view.
// Stand-in bodies until the parameter handling is built.

#include "views/main/KalvostarMainView.h"

bool KalvostarMainView::onDeviceParameterChanged(int, const ParamValue&) { return false; }

void KalvostarMainView::guardGainEcho(const std::string&) {}

void KalvostarMainView::refreshConnectionsOverview(bool, bool, bool, int, bool, int) {}
