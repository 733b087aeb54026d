#include "core/word_text.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "engine/little_endian.h"

namespace app {
namespace {

std::string_view LocalName(const char* name) {
    std::string_view n(name);
    size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

void TrimLines(std::string& text) {
    size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos) {
        text.clear();
        return;
    }
    size_t end = text.find_last_not_of(" \r\n");
    text = text.substr(start, end + 1 - start);
}

// Keeps at most kWordTextMaxBytes of `text`, never half a UTF-8 sequence.
void CapText(WordText& result) {
    if (result.text.size() <= kWordTextMaxBytes) return;
    size_t end = kWordTextMaxBytes;
    while (end > 0 && (uint8_t(result.text[end]) & 0xC0) == 0x80) --end;
    result.text.resize(end);
    result.cut = true;
}

std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// A zip package's end-of-central-directory record, each field named with its width; a
// comment of up to 0xFFFF bytes may follow it.
struct zip_end_of_central_directory {
    uint8_t signature[4];  // "PK" 5 6
    uint8_t disk_number[2];
    uint8_t directory_disk[2];
    uint8_t disk_entries[2];   // 0xFFFF: see the zip64 record
    uint8_t total_entries[2];  // 0xFFFF: see the zip64 record
    uint8_t directory_size[4];
    uint8_t directory_offset[4];
    uint8_t comment_length[2];
};
static_assert(sizeof(zip_end_of_central_directory) == 22);

// The most members any end-of-directory record near the end of the package claims
// (libzip picks one of them; each member costs it a directory entry in memory). A record
// that defers to a zip64 one counts as too many: Word documents are never that large.
size_t ClaimedMembers(const uint8_t* data, size_t size) {
    constexpr size_t kRecord = sizeof(zip_end_of_central_directory), kCommentMax = 0xFFFF;
    size_t most = 0;
    if (size < kRecord) return 0;
    size_t first = size - kRecord;
    size_t last = size > kRecord + kCommentMax ? size - kRecord - kCommentMax : 0;
    for (size_t at = first + 1; at-- > last;) {
        const auto& record = *reinterpret_cast<const zip_end_of_central_directory*>(data + at);
        if (std::memcmp(record.signature, "PK\x05\x06", sizeof record.signature) != 0) continue;
        size_t claimed = std::max(LoadLe16(record.disk_entries), LoadLe16(record.total_entries));
        if (claimed == 0xFFFF) return SIZE_MAX;
        most = std::max(most, claimed);
    }
    return most;
}

// One member of the archive, refused when larger than `cap`.
bool ReadMember(zip_t* archive, const char* name, uint64_t cap, std::string& out, std::string& error) {
    zip_int64_t index = zip_name_locate(archive, name, 0);
    if (index < 0) {
        error = std::string("the package has no ") + name;
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = std::string("cannot read ") + name + " of the package";
        return false;
    }
    if (st.size > cap) {
        error = std::string(name) + " is larger than the preview reads (" + MiB(cap) + ")";
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file) {
        error = std::string("cannot open ") + name + " of the package: " + zip_strerror(archive);
        return false;
    }
    // Only the size the directory states is ever read, whatever the compressed data holds.
    out.assign(size_t(st.size), '\0');
    zip_int64_t got = st.size ? zip_fread(file, out.data(), st.size) : 0;
    zip_fclose(file);
    if (got < 0 || zip_uint64_t(got) != st.size) {
        error = std::string("cannot read ") + name + " of the package";
        return false;
    }
    return true;
}

// Tags and attributes the parser would make nodes of: every "<" starts a tag (or text
// between tags), every "=" may be an attribute.
size_t MarkupCount(const std::string& xml) {
    return size_t(std::count(xml.begin(), xml.end(), '<')) + size_t(std::count(xml.begin(), xml.end(), '='));
}

// The main document part named by the package relationships, "word/document.xml" when they
// name none.
std::string MainPartName(zip_t* archive) {
    constexpr uint64_t kRelationshipsMaxBytes = uint64_t(1) << 20;
    std::string rels, ignored;
    if (ReadMember(archive, "_rels/.rels", kRelationshipsMaxBytes, rels, ignored) &&
        MarkupCount(rels) <= kDocxMaxMarkup) {
        pugi::xml_document doc;
        if (doc.load_buffer_inplace(rels.data(), rels.size())) {
            for (pugi::xml_node r : doc.document_element().children()) {
                std::string_view type = r.attribute("Type").value();
                constexpr std::string_view kMain = "/officeDocument";
                if (type.size() < kMain.size() || type.substr(type.size() - kMain.size()) != kMain) continue;
                std::string target = r.attribute("Target").value();
                while (!target.empty() && target.front() == '/') target.erase(0, 1);
                if (!target.empty()) return target;
            }
        }
    }
    return "word/document.xml";
}

// Walks the document without recursion (a hostile part may nest deeply): text runs, tabs
// and breaks add to the current line; the end of each paragraph ends a line. Stops once the
// text passes its cap (one byte over, so the cut is seen) or on cancel.
std::string ParagraphText(const pugi::xml_document& doc, const std::atomic<bool>* cancel) {
    std::string out;
    pugi::xml_node node = doc.first_child();
    size_t steps = 0;
    while (node) {
        if (node.type() == pugi::node_element) {
            std::string_view name = LocalName(node.name());
            if (name == "t") {
                for (pugi::xml_node c : node.children())
                    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
            } else if (name == "tab") {
                out += '\t';
            } else if (name == "br" || name == "cr") {
                out += '\n';
            } else if (name == "noBreakHyphen") {
                out += '-';
            }
        }
        // Into the children of an element other than a text run, else onwards.
        if (node.type() == pugi::node_element && LocalName(node.name()) != "t" && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node) {
            if (node.type() == pugi::node_element && LocalName(node.name()) == "p") out += '\n';
            if (node.next_sibling()) {
                node = node.next_sibling();
                break;
            }
            node = node.parent();
            if (node.type() == pugi::node_document) node = pugi::xml_node();
        }
        if (out.size() > kWordTextMaxBytes) break;
        if (++steps % 4096 == 0 && Cancelled(cancel)) break;
    }
    return out;
}

}  // namespace

WordFormat WordFormatOf(const uint8_t* data, size_t size) {
    static const uint8_t kZip[] = {'P', 'K', 3, 4};
    static const uint8_t kOle[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (data && size >= sizeof kZip && std::memcmp(data, kZip, sizeof kZip) == 0) return WordFormat::Docx;
    if (data && size >= sizeof kOle && std::memcmp(data, kOle, sizeof kOle) == 0) return WordFormat::Doc;
    return WordFormat::Unknown;
}

WordText DocxText(const uint8_t* data, size_t size, const std::atomic<bool>* cancel) {
    WordText result;
    if (!data) size = 0;
    if (size_t members = ClaimedMembers(data, size); members > kDocxMaxMembers) {
        result.error = "the package claims more members than the preview reads (" +
                       std::to_string(kDocxMaxMembers) + ")";
        return result;
    }
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &zerr);
    if (!source) {
        result.error = std::string("cannot read the package: ") + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return result;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zerr);
    if (!archive) {
        result.error = std::string("not a readable zip package: ") + zip_error_strerror(&zerr);
        zip_source_free(source);
        zip_error_fini(&zerr);
        return result;
    }
    zip_error_fini(&zerr);
    std::string xml;
    std::string part = MainPartName(archive);
    bool read = !Cancelled(cancel) && ReadMember(archive, part.c_str(), kDocxPartMaxBytes, xml, result.error);
    zip_discard(archive);  // read only: nothing to write back; frees the source too
    if (!read) {
        if (result.error.empty()) result.error = "cancelled";
        return result;
    }
    if (MarkupCount(xml) > kDocxMaxMarkup) {
        result.error = part + " holds more markup than the preview reads (" + std::to_string(kDocxMaxMarkup) +
                       " tags and attributes)";
        return result;
    }
    if (Cancelled(cancel)) {
        result.error = "cancelled";
        return result;
    }

    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        result.error = part + " is not well-formed: " + parsed.description();
        return result;
    }
    result.text = ParagraphText(doc, cancel);
    if (Cancelled(cancel)) {
        result.text.clear();
        result.error = "cancelled";
        return result;
    }
    CapText(result);
    TrimLines(result.text);
    result.ok = true;
    return result;
}

ConverterCommand AntiwordCommand() {
    ConverterCommand command;
    command.program = kAntiwordProgram;
    // No line wrapping: one paragraph a line. UTF-8 output whatever the locale.
    command.arguments = {"-m", "UTF-8.txt", "-w", "0", kDocumentArgument};
    // Its mapping files lie under /usr/share/antiword (bound with /usr); a system-wide
    // configuration, where there is one, is read too.
    command.readOnlyPaths = {"/etc/antiword"};
    command.limits.outputBytes = kWordTextMaxBytes + 1;
    return command;
}

WordText DocText(const uint8_t* data, size_t size, const std::atomic<bool>* cancel,
                 const ConverterCommand& command) {
    WordText result;
    ConverterResult run = RunConfinedConverter(command, data, size, cancel);
    switch (run.outcome) {
        case ConverterOutcome::Done:
        case ConverterOutcome::OutputCut:
            result.text = std::move(run.output);
            result.cut = run.outcome == ConverterOutcome::OutputCut;
            CapText(result);
            TrimLines(result.text);
            result.ok = true;
            return result;
        case ConverterOutcome::NoSandbox:
            result.noSandbox = true;
            break;
        default:
            break;
    }
    result.error = run.error;
    return result;
}

WordText WordDocumentText(const uint8_t* data, size_t size, const std::atomic<bool>* cancel) {
    switch (WordFormatOf(data, size)) {
        case WordFormat::Docx:
            return DocxText(data, size, cancel);
        case WordFormat::Doc:
            return DocText(data, size, cancel);
        case WordFormat::Unknown:
            break;
    }
    WordText result;
    result.error = "not a Word document";
    return result;
}

}  // namespace app
