#include "core/word_text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

extern char** environ;

namespace app {
namespace {

std::string_view LocalName(const char* name) {
    std::string_view n(name);
    size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

void TrimLines(std::string& text) {
    size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos) {
        text.clear();
        return;
    }
    size_t end = text.find_last_not_of(" \r\n");
    text = text.substr(start, end + 1 - start);
}

// One member of the archive, refused when larger than the cap.
bool ReadMember(zip_t* archive, const char* name, std::string& out, std::string& error) {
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
    if (st.size > kWordTextMaxBytes) {
        error = std::string(name) + " is larger than 64 MiB";
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file) {
        error = std::string("cannot open ") + name + " of the package: " + zip_strerror(archive);
        return false;
    }
    out.assign(size_t(st.size), '\0');
    zip_int64_t got = st.size ? zip_fread(file, out.data(), st.size) : 0;
    zip_fclose(file);
    if (got < 0 || zip_uint64_t(got) != st.size) {
        error = std::string("cannot read ") + name + " of the package";
        return false;
    }
    return true;
}

// The main document part named by the package relationships, "word/document.xml" when they
// name none.
std::string MainPartName(zip_t* archive) {
    std::string rels, ignored;
    if (ReadMember(archive, "_rels/.rels", rels, ignored)) {
        pugi::xml_document doc;
        if (doc.load_buffer(rels.data(), rels.size())) {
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
// and breaks add to the current line; the end of each paragraph ends a line.
std::string ParagraphText(const pugi::xml_document& doc) {
    std::string out;
    pugi::xml_node node = doc.first_child();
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

WordText DocxText(const uint8_t* data, size_t size) {
    WordText result;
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
    bool read = ReadMember(archive, part.c_str(), xml, result.error);
    zip_discard(archive);  // read only: nothing to write back; frees the source too
    if (!read) return result;

    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        result.error = part + " is not well-formed: " + parsed.description();
        return result;
    }
    result.text = ParagraphText(doc);
    TrimLines(result.text);
    result.ok = true;
    return result;
}

WordText DocText(const uint8_t* data, size_t size, const std::string& program) {
    WordText result;
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/undelete-preview-XXXXXX";
    int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        result.error = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return result;
    }
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result.error = std::string("cannot write the temporary file: ") + std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return result;
        }
        done += size_t(n);
    }
    ::close(fd);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        result.error = std::string("cannot run ") + program + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return result;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        result.error = std::string("cannot run ") + program + ": " + std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        ::unlink(path.c_str());
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // No line wrapping: one paragraph a line. UTF-8 output whatever the locale.
    std::vector<std::string> args = {program, "-m", "UTF-8.txt", "-w", "0", path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = program.find('/') == std::string::npos
                      ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        result.error = std::string("cannot run ") + program + ": " + std::strerror(spawned);
        ::close(out[0]);
        ::close(err[0]);
        ::unlink(path.c_str());
        return result;
    }

    std::string text, messages;
    bool tooLong = false, timedOut = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAntiwordTimeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        int ready = ::poll(fds, 2, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open;
                continue;
            }
            if (p.fd == out[0]) {
                text.append(buffer, size_t(n));
                if (text.size() > kWordTextMaxBytes) tooLong = true;
            } else if (messages.size() < 4096) {
                messages.append(buffer, size_t(n));
            }
        }
        if (tooLong) break;
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    if (timedOut || tooLong) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::unlink(path.c_str());

    if (timedOut) {
        result.error = program + " took too long";
    } else if (tooLong) {
        result.error = "the text is larger than 64 MiB";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        TrimLines(messages);
        std::string how = WIFSIGNALED(status) ? " (stopped by signal " + std::to_string(WTERMSIG(status)) + ")"
                                              : " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        result.error = program + " could not read the document" + how + (messages.empty() ? "" : ": " + messages);
    } else {
        result.text = std::move(text);
        TrimLines(result.text);
        result.ok = true;
    }
    return result;
}

WordText WordDocumentText(const uint8_t* data, size_t size) {
    switch (WordFormatOf(data, size)) {
        case WordFormat::Docx:
            return DocxText(data, size);
        case WordFormat::Doc:
            return DocText(data, size);
        case WordFormat::Unknown:
            break;
    }
    WordText result;
    result.error = "not a Word document";
    return result;
}

}  // namespace app
