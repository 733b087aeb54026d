// CFileRecoveryToolApp: the desktop program's application object. It reads the command
// line (`undelete-gui [VOLUME]...`, --version, --help), sets the program's names, icon and
// fonts, runs the main window and ends when that window closes.
#pragma once

#include <QApplication>
#include <QStringList>

class CFileRecoveryToolApp : public QApplication {
    Q_OBJECT
public:
    CFileRecoveryToolApp(int& argc, char** argv);

    // Runs the program; returns its exit code.
    int InitInstance();

    // What the command line asks for before any window exists: --version or --help print
    // their text to `out` and give the exit code; otherwise -1.
    static int EarlyCommand(int argc, char** argv, QString& out);
    static QString HelpText();
};
