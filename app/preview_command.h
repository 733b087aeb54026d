// The scan page's Preview (1037): shows the first selected row's file in CPreviewDlg, whose
// worker reads it whole into memory off the user-interface thread. A file larger than the
// preview's cap (64 MiB) is refused with a message; a file of a loaded scan result is found
// again on its volume first.
#pragma once

#include <cstdint>
#include <vector>

#include "presentation/preview_dlg.h"

class CScanDrive;

// The inputs for row `row` of the page's list; inputs.read reads the file's bytes when
// called (on the dialog's worker). False, with the reason in `refusal`, when the preview
// must not open (no such row, or the file is too large).
bool MakePreviewInputs(CScanDrive& page, int row, PreviewInputs& inputs, QString& refusal);

// The command: message boxes for no selection and refusals, the modal dialog otherwise.
void PreviewSelectedFile(CScanDrive& page);
