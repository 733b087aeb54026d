// The program's one scan state.
#include "app/scan_state.h"

ScanControl& TheScanControl() {
  static ScanControl control;
  return control;
}
