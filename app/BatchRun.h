// The command line and the batch run over every matching GIF file.
#pragma once

#include <string>
#include <vector>

// Full paths of the listed files, in the order the search reported them.
// Entries are kept whole, so names holding line breaks survive.
using FileList = std::vector<std::string>;

// Entry j of the list, when it names a GIF file (its last three characters
// are "gif" in any case): input receives the path, output the same path with
// those characters replaced by "swf".
bool TakeListEntry(const FileList& list, size_t j, std::string& input, std::string& output);

// Exit codes: 0 done, 1 start-up failed, 2 no arguments, 3 nothing matches,
// 4 bad switch, 5 some output could not be written, 6 some input could not
// be converted (5 wins).
int RunBatch(int argc, char** argv);
