// Private temporary files: the body spool, and the output written beside its
// target and renamed over it only once complete.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// A fresh file in $TMPDIR (else /tmp), created exclusively with mode 0600 and
// unlinked at once, so that it vanishes with the stream whatever happens.
// Opened for writing and reading back. nullptr and errno in error on failure.
std::FILE* OpenAnonymousTempFile(int& error);

// Creates ".<name>.<random>.tmp" in target's directory, exclusively, for
// binary writing, with the permissions a new file would get there.
std::FILE* CreateTempBeside(const std::string& target, std::string& tempPath, int& error);

// Renames tempPath over target (atomic on one file system).
bool ReplaceFile(const std::string& tempPath, const std::string& target, int& error);

// Removes a file, quietly.
void RemoveFile(const std::string& path);

}  // namespace platform
