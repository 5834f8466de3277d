#pragma once

// The product folder's name belongs to the files layer; update code keeps this spelling.
#include "files/ProductFolder.h"
