#include "app/import_scan_result.h"

#include <QEventLoop>
#include <QFileInfo>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "core/loaded_node_match.h"
#include "core/scan_result_file.h"
#include "presentation/path_dlg.h"
#include "app/scan_drive.h"
#include "presentation/my_list_ctrl.h"

namespace {

// The scan result loaded last. Loading runs on the user-interface thread, MakeReadable on
// the recovery worker or the user-interface thread; the page states keep them apart, the
// mutex makes it plain.
struct LoadedState {
    std::mutex mutex;
    std::unique_ptr<app::LoadedScanResult> result;
    std::unordered_set<const SNAPSHOT_ENTRY*> entries;  // the records the file gave
    VolumeAccess* volume = nullptr;                     // the volume named in the file, open
    // The fresh snapshot's matches; valid while the shared driver still holds that snapshot.
    std::unique_ptr<app::LoadedNodeMatcher> matcher;
    SNAPSHOT_ENTRY* freshRoot = nullptr;

    ~LoadedState() {
        // At the end of the program: the volume is the engine's object, released through it.
        if (const UndeleteApi* api = volume ? GetEngineApi() : nullptr) {
            api->CloseVolume(volume);
            api->DeleteVolume(volume);
        }
    }
};

LoadedState& State() {
    static LoadedState state;
    return state;
}

std::u16string StartFolder(std::u16string volumePath) {
    if (volumePath.empty() || volumePath.back() != u'/') volumePath += u'/';
    return volumePath;
}

void ForgetLocked(LoadedState& s) {
    s.matcher.reset();
    s.freshRoot = nullptr;
    s.entries.clear();
    s.result.reset();
    const UndeleteApi* api = s.volume ? GetEngineApi() : nullptr;
    if (s.volume && api) {
        api->CloseVolume(s.volume);
        api->DeleteVolume(s.volume);
    }
    s.volume = nullptr;
}

}  // namespace

void ForgetLoadedScanResult() {
    LoadedState& s = State();
    std::lock_guard lock(s.mutex);
    ForgetLocked(s);
}

bool IsLoadedNode(const _sFileNodeInfo* node) {
    if (!node || !node->Entry()) return false;
    LoadedState& s = State();
    std::lock_guard lock(s.mutex);
    return s.entries.count(node->Entry()) != 0;
}

std::u16string LoadedVolumePath() {
    LoadedState& s = State();
    std::lock_guard lock(s.mutex);
    return s.result ? s.result->volumePath : std::u16string();
}

int LoadScanResult(CScanDrive& page, const QString& path) {
    auto done = [&](int shown) {
        page.RequestBusy(false);
        return shown;
    };
    ForgetLoadedScanResult();

    // Read on a thread of its own (a large or slow file must not hold the window); the
    // busy state keeps the user's input away meanwhile.
    std::string error;
    std::unique_ptr<app::LoadedScanResult> result;
    {
        const std::string file = QFile::encodeName(path).toStdString();
        QEventLoop wait;
        std::thread reader([&] {
            result = app::ReadScanResultFile(file, error);
            QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
        });
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        reader.join();
    }
    if (!result) {
        page.ShowStatus(QStringLiteral("Cannot load %1: %2").arg(path, QString::fromStdString(error)));
        return done(0);
    }
    const UndeleteApi* api = page.Api();
    if (!api) {
        page.ShowStatus(QStringLiteral("Error: undelete lib not initilized"));
        return done(0);
    }
    // A file cut short loads the whole records before the cut, and says so.
    const QString cutNote =
        result->cutShort
            ? QStringLiteral("; the file was cut short: its last record is incomplete and was left out")
            : QString();
    if (result->nodes.empty()) {
        if (result->cutShort)
            page.ShowStatus(QStringLiteral("0 files loaded from %1").arg(QFileInfo(path).fileName()) +
                            cutNote);
        return done(0);
    }

    // Every record needs the volume: when it cannot be opened, all are dropped and the drive
    // page stays in front.
    VolumeAccess* volume = api->CreateVolume();
    if (!volume || !api->OpenVolume(volume, result->volumePath.c_str())) {
        if (volume) api->DeleteVolume(volume);
        page.ShowStatus(QStringLiteral("The volume %1 of this scan result cannot be opened")
                            .arg(QString::fromStdU16String(result->volumePath)));
        return done(0);
    }

    page.ReleaseResults();
    CPathDlg* view = page.PathDlg();
    view->SetVolumePath(result->volumePath);
    view->List()->setUpdatesEnabled(false);
    int shown = 0;
    int32_t number = 0;
    std::unordered_set<const SNAPSHOT_ENTRY*> entries;
    for (const app::FileNodeInfo& loaded : result->nodes) {
        if (!loaded.Entry()) continue;  // a record without an entry has nothing to show
        auto node = std::make_unique<_sFileNodeInfo>(loaded);
        // Numbers are positions in the node array, whatever the file says.
        node->number = ++number;
        node->row = -1;
        entries.insert(loaded.Entry());
        if (view->AddResult(std::move(node), true))
            ++shown;
        else
            --number;
    }
    view->SetNodeCounter(number);
    view->List()->setUpdatesEnabled(true);
    if (shown) page.LeaveScanningState();
    {
        LoadedState& s = State();
        std::lock_guard lock(s.mutex);
        s.result = std::move(result);
        s.entries = std::move(entries);
        s.volume = volume;
    }
    page.ShowStatus(QStringLiteral("%1 files loaded from %2").arg(shown).arg(QFileInfo(path).fileName()) +
                    cutNote);
    return done(shown);
}

ReadableNodes MakeReadable(app::ScanDriver* driver, const std::vector<_sFileNodeInfo*>& nodes,
                           app::ScanObserver* observer) {
    ReadableNodes out;
    out.api = driver ? driver->Api() : nullptr;
    LoadedState& s = State();
    std::lock_guard lock(s.mutex);
    bool anyLoaded = false, needFresh = false;
    for (_sFileNodeInfo* node : nodes) {
        if (!node || !node->Entry() || !s.entries.count(node->Entry())) continue;
        anyLoaded = true;
        if (app::NeedsVolumeData(node->Entry())) needFresh = true;
    }
    if (!anyLoaded) {
        out.volume = driver ? driver->Volume() : nullptr;
        out.nodes = nodes;
        return out;
    }
    if (needFresh && driver && (!s.matcher || driver->Root() != s.freshRoot)) {
        s.matcher.reset();
        s.freshRoot = nullptr;
        if (driver->RunSnapshot(s.result->volumePath, observer) == app::ScanDriver::Outcome::Done) {
            s.freshRoot = driver->Root();
            s.matcher =
                std::make_unique<app::LoadedNodeMatcher>(s.freshRoot, StartFolder(s.result->volumePath));
        } else {
            out.error = "the volume " +
                        std::string(QString::fromStdU16String(s.result->volumePath).toUtf8()) +
                        " could not be read again";
        }
    }
    out.volume = s.matcher ? driver->Volume() : s.volume;
    for (_sFileNodeInfo* node : nodes) {
        if (!node || !node->Entry() || !s.entries.count(node->Entry()) ||
            !app::NeedsVolumeData(node->Entry())) {
            out.nodes.push_back(node);
            continue;
        }
        SNAPSHOT_ENTRY* fresh = s.matcher ? s.matcher->Find(*node) : nullptr;
        if (!fresh) {
            out.nodes.push_back(nullptr);
            continue;
        }
        out.links_.push_back(CHILD_LINK{node->link->name, fresh});
        out.copies_.push_back(*node);
        out.copies_.back().link = &out.links_.back();
        out.nodes.push_back(&out.copies_.back());
    }
    return out;
}
