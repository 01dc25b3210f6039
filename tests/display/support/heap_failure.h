#pragma once
// The C++ heap of the test process, made to fail on demand: this executable
// replaces the global operator new, which passes everything to malloc until armed.

// From now on every operator new of the process throws std::bad_alloc (the nothrow
// forms return null). There is no way back: call it in a child process.
void failCppHeap();
