// The recovery worker of the scan page: Recover (1043) totals the checked rows, asks for the
// destination (CSelectDirectoryDlg) and writes the files on a worker thread through the
// application core's recovery job, the same job the command line runs. Each file's outcome
// goes to the status line ("File %s Recovered", "File %s has been saved before." ...), the
// progress bar follows the bytes written, every processed row loses its check mark, Pause
// holds the job and Cancel stops it, and errors are counted into one message box at the
// end. Files of a loaded scan result are first found again on the volume.
#pragma once

#include <QObject>
#include <atomic>
#include <thread>

class CScanDrive;
class CRecoveryWorker;

// Makes the page's recovery worker (a child of the page) and connects Recover to it.
CRecoveryWorker* InstallRecovery(CScanDrive& page);

class CRecoveryWorker : public QObject {
    Q_OBJECT
public:
    explicit CRecoveryWorker(CScanDrive* page);
    ~CRecoveryWorker() override;

    // Recover: starts the worker (nothing when one runs already).
    void Start();
    bool Running() const { return running_.load(); }
    // Waits for the worker (the user-interface thread keeps handling events meanwhile).
    void Wait();

    // The worker's whole run; on the user-interface thread too (tests), where it blocks.
    static void RecoverSelectedFiles(CScanDrive& page);

    // The worker of a page (made by the page's installer).
    static CRecoveryWorker* Of(const CScanDrive* page);

signals:
    void finished();
    // Every text the run shows on the status line, in order (emitted on the worker's thread).
    void statusText(const QString& text);

private:
    void Join();

    CScanDrive* page_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};
