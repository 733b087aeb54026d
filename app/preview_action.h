// The scan page's Preview (1037) connected to the preview command.
#pragma once

class CScanDrive;

void InstallPreview(CScanDrive& page);
