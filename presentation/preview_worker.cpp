/*
 * Runs one preview on a thread of its own: Start hands the file name and reader to Run, which
 * reads the bytes, calls Decode and emits finished with the result. Decode is static and works
 * only on its arguments. It chooses by file kind between a hex dump, a picture and text, and
 * checks the cancel flag between stages.
 */
#include "presentation/preview_worker.h"

#include <mutex>

#include "core/confined_converter.h"
#include "core/preview_format.h"
#include "core/word_text.h"
#include "presentation/preview_picture.h"

namespace {

QString FromU16(const std::u16string& text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace

PreviewWorker::PreviewWorker(QString fileName, Reader read, QObject* parent)
    : QObject(parent), fileName_(std::move(fileName)), read_(std::move(read)) {
    // Registered so that PreviewContent can travel through queued signals to the dialog's thread.
    qRegisterMetaType<PreviewContent>();
}

void PreviewWorker::Start() {
    // A second Start does nothing while the thread is still joinable.
    if (thread_.joinable()) return;
    // The name and reader move into the thread's arguments, so the thread never touches those
    // members; only cancel_ is shared.
    thread_ = std::thread(&PreviewWorker::Run, this, std::move(fileName_), std::move(read_));
}

PreviewWorker::~PreviewWorker() {
    // Cancels first so a running read or conversion can stop, then waits for the thread.
    Cancel();
    if (thread_.joinable()) thread_.join();
}

void PreviewWorker::Cancel() { cancel_.store(true); }

void PreviewWorker::Run(QString fileName, Reader read) {
    // Copies left for the converter by a run of the program that ended abruptly.
    static std::once_flag staleCopies;
    // call_once makes this cleanup run only on the first preview in the process, whichever worker
    // gets there first.
    std::call_once(staleCopies, [] { app::RemoveStaleConverterCopies(); });
    app::PreviewRead bytes;
    if (read) {
        emit phaseChanged(QStringLiteral("Reading the file…"));
        bytes = read(cancel_);
    }
    PreviewContent content;
    // Without a reader, bytes stays default-constructed and reaches Decode as unread. A cancel
    // during or right after reading skips decoding entirely.
    if (cancel_.load() || bytes.cancelled) {
        content.cancelled = true;
    } else {
        content = Decode(fileName, bytes, cancel_, [this](QString phase) { emit phaseChanged(phase); });
    }
    emit finished(content);
}

PreviewContent PreviewWorker::Decode(const QString& fileName, const app::PreviewRead& bytes,
                                     const std::atomic<bool>& cancel,
                                     const std::function<void(QString)>& phase) {
    PreviewContent content;
    content.read = bytes.ok;
    const uint8_t* data = bytes.ok ? bytes.bytes.data() : nullptr;
    const size_t length = bytes.ok ? bytes.bytes.size() : 0;
    const int kind = app::PreviewKindOf(fileName.toStdU16String());
    if (kind == app::PREVIEW_OTHER) {
        for (const std::string& line : app::HexDumpLines(data, std::min(length, app::kHexDumpBytes)))
            content.hexLines << QString::fromLatin1(line.data(), qsizetype(line.size()));
    } else if (kind == app::PREVIEW_IMAGE && data && length) {
        if (phase) phase(QStringLiteral("Decoding the picture…"));
        // fromRawData wraps the bytes without copying them; bytes outlives raw within this call.
        const QByteArray raw =
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(length));
        content.picture = DecodePreviewPicture(fileName, raw, &content.pictureNote);
    }
    // An unread file or a cancel stops before the text stage, so text and textProblem stay empty
    // for an unread file.
    if (!data || cancel.load()) {
        content.cancelled = cancel.load();
        return content;
    }
    app::ShownText shown;
    if (kind == app::PREVIEW_WORD) {
        if (phase) phase(QStringLiteral("Converting the document…"));
        app::WordText word = app::WordDocumentText(data, length, &cancel);
        if (cancel.load()) {
            content.cancelled = true;
            return content;
        }
        if (!word.ok) {
            content.textProblem = QStringLiteral("The text of this document cannot be shown: %1")
                                      .arg(QString::fromStdString(word.error));
            return content;
        }
        shown = app::CapShownText(
            QString::fromUtf8(word.text.data(), qsizetype(word.text.size())).toStdU16String());
        // A document the converter already cut still gets a cap note, marked as a character cut,
        // when CapShownText itself cut nothing.
        if (word.cut && !shown.charsCut && !shown.linesCut) shown.charsCut = true;
    } else {
        if (phase) phase(QStringLiteral("Decoding the text…"));
        shown = app::ShownTextOfBytes(data, length);
    }
    content.text = FromU16(shown.text);
    content.textNote = QString::fromStdString(app::CapNote(shown));
    return content;
}
