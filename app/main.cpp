// Entry point of the desktop program undelete-gui.
#include <cstdio>

#include "app/file_recovery_tool_app.h"

// Arguments that EarlyCommand handles return a code of zero or more: its text goes to stdout and
// the program ends before any window.
int main(int argc, char** argv) {
    QString early;
    if (int code = CFileRecoveryToolApp::EarlyCommand(argc, argv, early); code >= 0) {
        std::fputs(early.toLocal8Bit().constData(), stdout);
        return code;
    }
    CFileRecoveryToolApp application(argc, argv);
    return application.InitInstance();
}
