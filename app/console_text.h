// Text for the standard streams of a program without a console of its own, and the UTF-8 it takes.
#pragma once

#include <string>

enum class StandardStream { Output, Error };

// Writes UTF-8 text to the stream the program was started with (a pipe, a file, or Wine's
// terminal); without one, to the console of the process that started it, if it has one.
void WriteStandardStream(StandardStream stream, const std::string &utf8);

// A wide (UTF-16) text as UTF-8; empty for an empty or unconvertible one.
std::string Utf8(const wchar_t *wide);
// A text in the system's code page (what the ANSI functions of the system hand out) as UTF-8.
std::string Utf8FromSystemCodePage(const char *text);
