/*
 * Connects the scan page's preview request to PreviewSelectedFile; with the page as context, the
 * call runs on the page's thread.
 */
#include "app/preview_action.h"

#include "app/scan_drive.h"
#include "app/preview_command.h"

void InstallPreview(CScanDrive& page) {
    QObject::connect(&page, &CScanDrive::previewRequested, &page, [&page] { PreviewSelectedFile(page); });
}
