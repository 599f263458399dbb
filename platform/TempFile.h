// Private temporary files: the body spool, and the output written beside its
// target (in a folder made for it, where asked) and renamed over it only
// once complete. Each call answers 0, or the errno of its failure.
#pragma once

#include <cstdio>
#include <string>

namespace movitra {

namespace platform {

// A fresh file in $TMPDIR (else /tmp) with mode 0600 that vanishes with the
// stream whatever happens: on Linux one without a name (O_TMPFILE), elsewhere
// created exclusively and unlinked at once (on Windows: in the folder
// GetTempPathW names, deleted by the system on close).
// Opened for writing and reading back.
int OpenAnonymousTempFile(std::FILE*& file);

// Creates ".<name>.<random>.tmp" in target's directory, exclusively, for
// binary writing, with the permissions a new file would get there.
int CreateTempBeside(const std::string& target, std::string& tempPath, std::FILE*& file);

// Renames tempPath over target (atomic on one file system), replacing it.
int ReplaceFile(const std::string& tempPath, const std::string& target);

// Creates or truncates path for writing in binary, with the permissions a
// new file gets there (the report's file).
int CreateOutputFile(const std::string& path, std::FILE*& file);

// Removes a file, quietly.
void RemoveFile(const std::string& path);

// Makes the folder that path lies in, with its missing parents (each with
// the permissions a new folder gets there), unless an entry of that name
// is there already, of any kind. 0, or the errno of the folder that could
// not be made.
int MakeFoldersFor(const std::string& path);

}  // namespace platform

}  // namespace movitra
