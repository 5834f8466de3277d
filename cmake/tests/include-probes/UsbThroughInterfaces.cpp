// Must not compile: linking the device interfaces gives no USB headers.
#include "usb/UsbApi.h"
