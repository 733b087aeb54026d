// Driver of preview_bench.sh: opens the preview dialog (offscreen) on one of the costliest
// inputs the preview's caps allow and reports the time until its pages are filled, the
// longest stall of the user-interface thread meanwhile and the process's peak memory.
// Usage: preview_bench CASE, one of: docx-nodes docx-text text-newlines text-line
// picture-large picture-claims doc
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "core/word_text.h"
#include "presentation/preview_dlg.h"
#include "presentation/preview_picture.h"

namespace {

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::vector<uint8_t> Docx(const std::string& documentXml) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    auto add = [&](const char* name, const std::string& text) {
        auto* copy = static_cast<char*>(std::malloc(text.size()));
        std::memcpy(copy, text.data(), text.size());
        zip_file_add(archive, name, zip_source_buffer(archive, copy, text.size(), 1), ZIP_FL_OVERWRITE);
    };
    add("_rels/.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
    add("word/document.xml", documentXml);
    zip_close(archive);
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    std::vector<uint8_t> bytes(size_t(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

std::vector<uint8_t> Png(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG", 100);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A PNG whose header claims `width` x `height` pixels, with one tiny data chunk.
std::vector<uint8_t> ClaimingPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = Png(1, 1);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    return png;  // the header's checksum no longer matches; readers that check it refuse early
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: preview_bench CASE\n");
        return 2;
    }
    const std::string which = argv[1];
    const long baseline = PeakKiB();
    const std::string open =
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    const std::string close = "</w:body></w:document>";
    std::vector<uint8_t> data;
    QString name;
    if (which == "docx-nodes") {
        // Just under the markup cap: short paragraphs, each a line.
        std::string xml = open;
        const std::string paragraph = "<w:p><w:r><w:t>ab</w:t></w:r></w:p>";  // 5 markup items
        while (xml.size() + paragraph.size() + close.size() < app::kDocxPartMaxBytes &&
               (xml.size() / paragraph.size() + 1) * 5 < app::kDocxMaxMarkup - 10)
            xml += paragraph;
        data = Docx(xml + close);
        name = "nodes.docx";
    } else if (which == "docx-text") {
        // Just under the part size cap, one paragraph of text.
        data = Docx(open + "<w:p><w:r><w:t>" + std::string(app::kDocxPartMaxBytes - 200, 'a') +
                    "</w:t></w:r></w:p>" + close);
        name = "text.docx";
    } else if (which == "text-newlines") {
        data.assign(size_t(64) << 20, '\n');
        name = "newlines.txt";
    } else if (which == "text-line") {
        data.assign(size_t(64) << 20, 'a');
        name = "line.txt";
    } else if (which == "picture-large") {
        data = Png(5792, 5792);  // just under the pixel cap
        name = "large.png";
    } else if (which == "picture-claims") {
        data = ClaimingPng(60000, 60000);
        name = "claims.png";
    } else {
        std::fprintf(stderr, "unknown case %s\n", which.c_str());
        return 2;
    }
    std::printf("%s: input %zu bytes\n", which.c_str(), data.size());
    const long beforeDialog = PeakKiB();

    PreviewInputs inputs;
    inputs.fileName = name;
    inputs.data = data.data();
    inputs.length = data.size();
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longestStall = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    ticker.start(5);
    CPreviewDlg dialog(inputs);
    dialog.show();
    dialog.Tabs()->setCurrentIndex(2);  // the text page lays out what it shows
    QObject::connect(&dialog, &CPreviewDlg::contentsShown, [&] {
        // Let the page lay out and paint what it got, then end.
        QTimer::singleShot(0, [&] {
            dialog.TxtPage()->Edit()->repaint();
            application.quit();
        });
    });
    application.exec();
    const qint64 total = clock.elapsed();
    std::printf(
        "%s: shown after %.2f s, longest user-interface stall %lld ms (dialog set-up included), "
        "peak memory %ld MiB (%ld MiB over the input)\n",
        which.c_str(), double(total) / 1000.0, static_cast<long long>(longestStall), PeakKiB() / 1024,
        (PeakKiB() - beforeDialog) / 1024);
    std::printf("%s: text %lld characters, note \"%s\"; picture %dx%d \"%s\"; baseline %ld MiB\n",
                which.c_str(), static_cast<long long>(dialog.TxtPage()->Edit()->toPlainText().size()),
                qPrintable(dialog.TxtPage()->Note()->text()), dialog.HexPage()->Picture().width(),
                dialog.HexPage()->Picture().height(), qPrintable(dialog.HexPage()->Note()->text()),
                baseline / 1024);
    return 0;
}
