#pragma once
// Every file the game reads, read one way: opened without blocking, taken only
// when it is a regular file within a size bound, and read whole into raylib's
// allocator. A FIFO, socket, device, directory, unreadable file or broken link
// in an asset's place is then a missing file, not a start-up that hangs.

#include <cstddef>
#include <cstdint>

#include "base/fixed_text.h"
#include "base/message.h"

// Why a file was not read; none when it was.
enum class FileProblem : uint8_t {
    none,
    missing,            // nothing at the path: raylib's to report, as it always was
    dangling_link,      // a symbolic link to nothing
    link_loop,          // symbolic links that never end
    permission_denied,
    directory,
    fifo,
    socket,
    device,
    not_regular,        // any other kind of file
    too_large,
    empty,
    unreadable,         // an error while reading, or it changed size as it was read
    no_memory,
    cannot_open,        // any other reason open() gave; the error number is kept
};

struct FileRead {
    FileProblem problem = FileProblem::none;
    char* data = nullptr;  // from MemAlloc, NUL-terminated; null unless problem is none
    size_t size = 0;       // bytes, the NUL not counted
    int error = 0;         // errno of open() for cannot_open
};

// An image (textures, the cubemap) is decoded after it is read; past this it is not read at all.
inline constexpr size_t max_image_file_bytes = 256 * 1024 * 1024;
// GLSL source the size of the game's shaders is a few kilobytes.
inline constexpr size_t max_shader_file_bytes = 1024 * 1024;

// Reads the whole file; an empty regular file is read, with size 0.
FileRead readWholeFile(const char* path, size_t max_bytes);
// The problem in a few words, such as "a FIFO" or "larger than 1048576 bytes".
void appendFileProblem(base::FixedText& out, const FileRead& read, size_t max_bytes);

// raylib's LoadFileData and LoadFileText read through readWholeFile from here on,
// logging as raylib's own readers do; a file not read gives raylib nothing, so its
// default stands in, and a line on standard error says why (but for a plain missing
// file, which raylib's log reports). Until removeFileReaders.
void installFileReaders();
void removeFileReaders();
bool fileReadersInstalled();

// The next text that raylib reads gets this text (raylib frees it) instead of a
// file, null meaning none; for the one LoadModel call that takes a checked model.
void passNextTextRead(char* text);
// Frees a text passed on that raylib did not take.
void dropPassedText();

// "[WARNING] <what> <path> not loaded (<reason>), <stand_in> stands in!\n", written
// at once; append_reason writes the reason into the line.
template <class AppendReason>
void printNotLoaded(const char* what, const char* path, AppendReason&& append_reason, const char* stand_in) {
    char storage[512];
    base::FixedText line{storage};
    base::appendText(line, "[WARNING] ");
    base::appendText(line, what);
    base::appendText(line, " ");
    base::appendText(line, path);
    base::appendText(line, " not loaded (");
    append_reason(line);
    base::appendText(line, "), ");
    base::appendText(line, stand_in);
    base::appendText(line, " stands in!\n");
    if (line.truncated) storage[sizeof storage - 1] = '\n';
    base::printLine(base::textOf(line));
}
