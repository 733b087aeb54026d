// Scan result files through the real pages: Export writes the results into "scan result"
// under the current folder; loading the file (the drive page's UM_LOAD_SCAN_RESULT) shows
// the same files, whose recovery gives the same bytes as from the scan (non-resident,
// compressed and sparse NTFS files, FAT files) by finding each node again in a fresh
// snapshot; a node that cannot be found again is an error, never written; the saved mark
// survives; a header-only file and a file of a volume that is gone load nothing; a file cut
// short loads the whole records before the cut.
#include <QDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/loaded_node_match.h"
#include "core/scan_result_file.h"
#include "core/scan_result_name.h"
#include "app/export_scan_result.h"
#include "app/import_scan_result.h"
#include "app/preview_command.h"
#include "recover_test_support.h"

using namespace recovertest;

namespace {

// Runs the test in a folder of its own (the scan result folder lies under the current one).
class ScanResultFiles : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(work_.Path());
    }
    void TearDown() override {
        ForgetLoadedScanResult();
        fs::current_path(previous_);
    }

    static void Load(CFileRecoveryToolDlg& window, const QString& path) {
        window.SetBusy(true);
        emit window.DrivePage()->loadScanResult(path);
    }

    TempFolder work_{"scan-result-files"};
    fs::path previous_;
};

TEST_P(ScanResultFiles, ExportLoadAndRecoverGiveTheBytesOfTheScan) {
    const std::string name = std::string(GetParam()) + ".img";
    ASSERT_TRUE(fixtures::Require(name));
    const QString image = QString::fromStdString(fixtures::Path(name).string());
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(Scan(window, image));
    CScanDrive* page = window.ScanPage();
    const int rows = page->PathDlg()->List()->RowCount();

    // Recover the first row straight from the scan: it is marked saved.
    TempFolder direct("direct"), loaded("loaded");
    page->PathDlg()->List()->SetItemChecked(0, 1);
    const QString firstName = page->PathDlg()->List()->Rows()[0].name;
    {
        ModalAnswers answers;
        answers.choose = ModalAnswers::NewLocation(direct.QPath());
        ASSERT_TRUE(Recover(page));
    }
    ASSERT_TRUE(page->PathDlg()->NodeForRow(0)->saved);

    // Export: "scan result/KEY" + time + ".sif", the header and one record per node.
    QTest::mouseClick(Control(page, "1041"), Qt::LeftButton);
    const QStringList exported = QDir("scan result").entryList({"*.sif"}, QDir::Files);
    ASSERT_EQ(exported.size(), 1);
    auto parsed = app::ParseScanResultFileName(exported[0].toStdString());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->key, app::DriveKey(image.toStdString()));
    EXPECT_EQ(window.StatusLabel()->text(), "Scan results exported to scan result/" + exported[0]);
    const QString file = "scan result/" + exported[0];

    // Everything else from the scan, into `direct` as well.
    for (int row = 1; row < rows; ++row) page->PathDlg()->List()->SetItemChecked(row, 1);
    {
        ModalAnswers answers;
        answers.choose = ModalAnswers::NewLocation(direct.QPath());
        ASSERT_TRUE(Recover(page));
    }

    // Back, load the file: the same rows, the first one still saved.
    QTest::mouseClick(Control(page, "1042"), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), 0);
    Load(window, file);
    EXPECT_EQ(window.CurrentPage(), 1);
    EXPECT_FALSE(window.IsBusy());
    EXPECT_TRUE(page->ProgressIdle());
    ASSERT_EQ(page->PathDlg()->List()->RowCount(), rows);
    ASSERT_TRUE(IsLoadedNode(page->PathDlg()->NodeForRow(0)));
    EXPECT_TRUE(page->PathDlg()->NodeForRow(0)->saved);

    // The preview of a loaded file whose data the file does not hold: read from the volume.
    int previewed = 0;
    for (int row = 1; row < rows && !previewed; ++row) {
        const FileListItem& item = page->PathDlg()->List()->Rows()[size_t(row)];
        const fs::path written = direct.Path() / item.name.toStdString();
        if (!app::NeedsVolumeData(page->PathDlg()->NodeForRow(row)->Entry()) || !fs::exists(written))
            continue;
        PreviewInputs inputs;
        QString refusal;
        ASSERT_TRUE(MakePreviewInputs(*page, row, inputs, refusal));
        ASSERT_TRUE(inputs.read) << item.name.toStdString();
        std::atomic<bool> cancel{false};
        const app::PreviewRead read = inputs.read(cancel);
        EXPECT_TRUE(std::string(read.bytes.begin(), read.bytes.end()) == FileBytes(written));
        ++previewed;
    }
    EXPECT_EQ(previewed, 1);

    // Recover all of them from the loaded result: the saved one is skipped, the others
    // come from the volume read again and equal what the scan gave.
    CheckAllRows(page);
    StatusTexts statuses(page);
    {
        ModalAnswers answers;
        answers.choose = ModalAnswers::NewLocation(loaded.QPath());
        ASSERT_TRUE(Recover(page));
        EXPECT_TRUE(answers.texts.empty()) << answers.texts.front().toStdString();
    }
    EXPECT_EQ(
        statuses.Count(QStringLiteral("File %1/%2 has been saved before.").arg(loaded.QPath(), firstName)),
        1u);
    auto want = Contents(direct.Path());
    auto got = Contents(loaded.Path());
    ASSERT_EQ(got.size() + 1, want.size());
    for (const auto& [path, bytes] : got) {
        ASSERT_TRUE(want.count(path)) << path;
        EXPECT_TRUE(want[path] == bytes) << path << " differs";
    }
    if (std::string(GetParam()) == "ntfs_kinds") {
        for (const char* n : {"sparse.bin", "text.txt", "streams.bin:alt"}) EXPECT_TRUE(got.count(n)) << n;
    }
}

TEST_P(ScanResultFiles, ANodeNotFoundAgainIsAnErrorAndNothingIsWritten) {
    const std::string name = std::string(GetParam()) + ".img";
    ASSERT_TRUE(fixtures::Require(name));
    const QString image = QString::fromStdString(fixtures::Path(name).string());
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(Scan(window, image));
    CScanDrive* page = window.ScanPage();
    const QString path = ExportScanResult(*page);
    ASSERT_FALSE(path.isEmpty());
    QTest::mouseClick(Control(page, "1042"), Qt::LeftButton);
    Load(window, path);
    ASSERT_GT(page->PathDlg()->List()->RowCount(), 0);
    // A node whose entry is not on the volume any more (another size).
    int row = -1;
    for (int r = 0; r < page->PathDlg()->List()->RowCount() && row < 0; ++r)
        if (app::NeedsVolumeData(page->PathDlg()->NodeForRow(r)->Entry())) row = r;
    ASSERT_GE(row, 0);
    page->PathDlg()->NodeForRow(row)->Entry()->streams->size += 1;
    page->PathDlg()->List()->SetItemChecked(row, 1);
    TempFolder destination("not-found");
    StatusTexts statuses(page);
    ModalAnswers answers;
    answers.choose = ModalAnswers::NewLocation(destination.QPath());
    ASSERT_TRUE(Recover(page));
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], "There were 1 errors in the recovery process");
    EXPECT_EQ(answers.captions[0], "Errors were found!");
    EXPECT_EQ(statuses.Count(app::kNotFoundAgain), 1u);
    EXPECT_TRUE(Contents(destination.Path()).empty());
    EXPECT_EQ(window.StatusLabel()->text(), "0 files were recovered successfully");
}

TEST_P(ScanResultFiles, HeaderOnlyGoneVolumeAndCutShortFiles) {
    const std::string name = std::string(GetParam()) + ".img";
    ASSERT_TRUE(fixtures::Require(name));
    const QString image = QString::fromStdString(fixtures::Path(name).string());
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(Scan(window, image));
    CScanDrive* page = window.ScanPage();
    std::vector<const app::FileNodeInfo*> nodes;
    for (const auto& n : page->PathDlg()->Nodes()) nodes.push_back(n.get());
    ASSERT_GE(nodes.size(), 3u);
    const std::vector<uint8_t> whole = app::EncodeScanResult(image.toStdU16String(), nodes);
    const std::vector<uint8_t> gone = app::EncodeScanResult(u"/nonexistent/gone.img", nodes);
    // The whole records before a cut in the third one.
    size_t third = app::kScanResultHeaderBytes;
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> one;
        app::AppendScanResultRecord(one, *nodes[size_t(i)]);
        third += one.size();
    }
    QTest::mouseClick(Control(page, "1042"), Qt::LeftButton);
    QDir().mkpath("scan result");
    auto write = [](const char* fileName, const std::vector<uint8_t>& bytes, size_t size) {
        std::ofstream(fs::path("scan result") / fileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
        return QStringLiteral("scan result/") + fileName;
    };
    struct Case {
        const char* what;
        QString path;
        int rows;
    } cases[] = {{"header only", write("h2015-01-01-00-00-00.sif", whole, app::kScanResultHeaderBytes), 0},
                 {"a volume that is gone", write("g2015-01-01-00-00-00.sif", gone, gone.size()), 0},
                 {"cut in the third record", write("c2015-01-01-00-00-00.sif", whole, third + 100), 2},
                 {"a missing file", QStringLiteral("scan result/none.sif"), 0}};
    for (const Case& c : cases) {
        if (window.CurrentPage() == 1) QTest::mouseClick(Control(page, "1042"), Qt::LeftButton);
        Load(window, c.path);
        EXPECT_EQ(page->PathDlg()->List()->RowCount(), c.rows) << c.what;
        EXPECT_EQ(window.CurrentPage(), c.rows ? 1 : 0) << c.what;
        EXPECT_FALSE(window.IsBusy()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ScanResultFiles, ::testing::Values("ntfs_kinds", "fat16"));

}  // namespace
