// Writing a file whole or not at all, and finding before a run whether its result can be written.
#pragma once

#include <cstddef>
#include <string>

// Writes text to path.tmp-<process id> (the name shortened where it would pass 255 bytes),
// flushes it to the disk, then renames it over path. False with a message naming path when any
// step fails or path is a folder, a device or a pipe; the temporary file is then removed.
bool WriteFileAtomically(const std::string &path, const std::string &text, std::string &error);
// Whether the result can be written to path: what is there is a file or nothing, and a file of
// `bytes` bytes can be written and flushed where path's temporary file would go (it is removed
// again). False with a message naming path.
bool CanCreateResultFile(const std::string &path, size_t bytes, std::string &error);
