#include "game/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/scope.h"
#include "raylib.h"

// What open() said, in the words of the kinds above.
static FileProblem openProblem(const char* path, int error) {
    struct stat st{};
    switch (error) {
        case ENOENT:
            // A link whose target is gone is there, but opens as if it were not.
            if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) return FileProblem::dangling_link;
            return FileProblem::missing;
        case ELOOP: return FileProblem::link_loop;
        case EACCES:
        case EPERM: return FileProblem::permission_denied;
        case ENXIO:
            // A socket cannot be opened at all; a device without its driver says the same.
            if (stat(path, &st) == 0 && S_ISSOCK(st.st_mode)) return FileProblem::socket;
            return FileProblem::device;
        default: return FileProblem::cannot_open;
    }
}

static FileProblem kindProblem(mode_t mode) {
    if (S_ISREG(mode)) return FileProblem::none;
    if (S_ISDIR(mode)) return FileProblem::directory;
    if (S_ISFIFO(mode)) return FileProblem::fifo;
    if (S_ISSOCK(mode)) return FileProblem::socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileProblem::device;
    return FileProblem::not_regular;
}

FileRead readWholeFile(const char* path, size_t max_bytes) {
    // Non-blocking, so that a FIFO without a writer cannot hold the start-up; it is
    // refused as soon as fstat tells what it is.
    int fd = -1;
    do fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int error = errno;
        return FileRead{openProblem(path, error), nullptr, 0, error};
    }
    DEFER(close(fd));
    struct stat st{};
    if (fstat(fd, &st) != 0) return FileRead{FileProblem::unreadable};
    if (FileProblem kind = kindProblem(st.st_mode); kind != FileProblem::none) return FileRead{kind};
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > max_bytes) return FileRead{FileProblem::too_large};
    auto capacity = static_cast<size_t>(st.st_size);
    auto* buffer = static_cast<char*>(MemAlloc(static_cast<unsigned int>(capacity + 1)));  // zeroed: ends in NUL
    if (buffer == nullptr) return FileRead{FileProblem::no_memory};
    size_t got = 0;
    bool failed = false;
    while (got < capacity) {
        ssize_t n = read(fd, buffer + got, capacity - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        got += static_cast<size_t>(n);
    }
    char more = 0;
    if (failed || got < capacity || read(fd, &more, 1) != 0) {
        // An error, or shorter or longer than it said: it changed while being read.
        MemFree(buffer);
        return FileRead{FileProblem::unreadable};
    }
    return FileRead{FileProblem::none, buffer, got, 0};
}

void appendFileProblem(base::FixedText& out, const FileRead& read, size_t max_bytes) {
    switch (read.problem) {
        case FileProblem::none: base::appendText(out, "no problem"); return;
        case FileProblem::missing: base::appendText(out, "no such file"); return;
        case FileProblem::dangling_link: base::appendText(out, "a dangling symbolic link"); return;
        case FileProblem::link_loop: base::appendText(out, "a loop of symbolic links"); return;
        case FileProblem::permission_denied: base::appendText(out, "permission denied"); return;
        case FileProblem::directory: base::appendText(out, "a directory"); return;
        case FileProblem::fifo: base::appendText(out, "a FIFO"); return;
        case FileProblem::socket: base::appendText(out, "a socket"); return;
        case FileProblem::device: base::appendText(out, "a device"); return;
        case FileProblem::not_regular: base::appendText(out, "not a regular file"); return;
        case FileProblem::too_large:
            base::appendText(out, "larger than ");
            base::appendUnsigned(out, max_bytes);
            base::appendText(out, " bytes");
            return;
        case FileProblem::empty: base::appendText(out, "empty"); return;
        case FileProblem::unreadable: base::appendText(out, "it could not be read whole"); return;
        case FileProblem::no_memory: base::appendText(out, "no memory to read it"); return;
        case FileProblem::cannot_open:
            base::appendText(out, "it cannot be opened: ");
            base::appendText(out, strerrordesc_np(read.error) != nullptr ? strerrordesc_np(read.error) : "unknown error");
            return;
    }
}

namespace {

// The words of raylib's own readers, for its log.
struct ReaderLog {
    const char* loaded;
    const char* not_opened;
    const char* not_read;
};
constexpr ReaderLog data_log{"FILEIO: [%s] File loaded successfully", "FILEIO: [%s] Failed to open file",
                             "FILEIO: [%s] Failed to read file"};
constexpr ReaderLog text_log{"FILEIO: [%s] Text file loaded successfully", "FILEIO: [%s] Failed to open text file",
                             "FILEIO: [%s] Failed to read text file"};

bool readers_installed = false;
// The text handed to the next LoadFileText, while text_passed is set.
bool text_passed = false;
char* passed_text = nullptr;

// The file read for raylib, which takes nothing from an empty one either; null when it was not read.
FileRead readForRaylib(const char* path, size_t max_bytes, const ReaderLog& log) {
    FileRead read = readWholeFile(path, max_bytes);
    if (read.problem == FileProblem::none && read.size == 0) {
        MemFree(read.data);
        read = FileRead{FileProblem::empty};
    }
    if (read.problem == FileProblem::none) {
        TraceLog(LOG_INFO, log.loaded, path);
        return read;
    }
    TraceLog(LOG_WARNING, read.problem == FileProblem::empty ? log.not_read : log.not_opened, path);
    if (read.problem != FileProblem::missing) {
        printNotLoaded(
            "File", path, [&](base::FixedText& line) { appendFileProblem(line, read, max_bytes); }, "raylib's default");
    }
    return read;
}

unsigned char* loadFileData(const char* path, int* size) {
    *size = 0;
    FileRead read = readForRaylib(path, max_image_file_bytes, data_log);
    if (read.problem != FileProblem::none) return nullptr;
    *size = static_cast<int>(read.size);
    return reinterpret_cast<unsigned char*>(read.data);
}

char* loadFileText(const char* path) {
    if (text_passed) {
        text_passed = false;
        char* text = passed_text;
        passed_text = nullptr;
        return text;
    }
    FileRead read = readForRaylib(path, max_shader_file_bytes, text_log);
    return read.problem == FileProblem::none ? read.data : nullptr;
}

}  // namespace

void installFileReaders() {
    SetLoadFileDataCallback(loadFileData);
    SetLoadFileTextCallback(loadFileText);
    readers_installed = true;
}

void removeFileReaders() {
    SetLoadFileDataCallback(nullptr);
    SetLoadFileTextCallback(nullptr);
    readers_installed = false;
}

bool fileReadersInstalled() { return readers_installed; }

void passNextTextRead(char* text) {
    dropPassedText();
    text_passed = true;
    passed_text = text;
}

void dropPassedText() {
    if (passed_text != nullptr) MemFree(passed_text);
    passed_text = nullptr;
    text_passed = false;
}
