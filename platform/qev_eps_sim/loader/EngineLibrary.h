#pragma once

#include <string>

// Libraries loaded by file path at run time: the payment engine and the files that replace it.

using LibraryHandle = void*;

// Loads the file with every symbol resolved now; null on failure with the loader's reason in *error.
LibraryHandle LoadLibraryFile(const std::string& path, std::string* error);
// Null when the library has no such name.
void* FindLibraryEntry(LibraryHandle library, const char* name);
// Drops our hold on the library and checks that it left the process: a new file of the same name would
// otherwise resolve to the old code. False, with the reason in *error, when it is still loaded.
bool UnloadLibraryFile(LibraryHandle library, const std::string& path, std::string* error);
bool IsLibraryLoaded(const std::string& path);

// The file of the library (or program) that holds address: absolute, links not resolved; empty if unknown.
std::string LibraryPathOf(const void* address);
// The folder of the path the program was started by, absolute, ending in "/"; empty if unknown.
std::string ProgramFolder();
