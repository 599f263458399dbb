#include "platform/FileFind.h"

#include <algorithm>
#include <cwctype>

#include "platform/win32/WinPath.h"

namespace movitra {

// <windows.h> names its own FindNextFile.
#undef FindNextFile

namespace platform {

namespace {

using CodePoints = std::u32string;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

CodePoints Decode(const std::wstring& text) {
  CodePoints out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

wchar_t MapCase(wchar_t c, DWORD how) {
  wchar_t mapped = c;
  return LCMapStringEx(LOCALE_NAME_INVARIANT, how, &c, 1, &mapped, 1, nullptr, nullptr, 0) == 1 ? mapped : c;
}

// Letters compare as the file system compares names: ordinal, ignoring case
// (the system's upper-case table, one UTF-16 unit at a time).
bool SameCharacter(char32_t a, char32_t b) {
  if (a == b) return true;
  if (a < 0x80 && b < 0x80) {
    const auto upper = [](char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    return upper(a) == upper(b);
  }
  if (a > 0xFFFF || b > 0xFFFF) return false;
  const wchar_t x = static_cast<wchar_t>(a), y = static_cast<wchar_t>(b);
  return CompareStringOrdinal(&x, 1, &y, 1, TRUE) == CSTR_EQUAL;
}

// c and its other cases, for ranges and classes.
std::u32string Cases(char32_t c) {
  std::u32string cases(1, c);
  if (c <= 0xFFFF) {
    for (const DWORD how : {static_cast<DWORD>(LCMAP_UPPERCASE), static_cast<DWORD>(LCMAP_LOWERCASE)}) {
      const char32_t other = static_cast<char16_t>(MapCase(static_cast<wchar_t>(c), how));
      if (other != c) cases += other;
    }
  }
  return cases;
}

bool InClass(const std::string& name, char32_t c) {
  const std::wctype_t type = std::wctype(name.c_str());
  if (type == 0 || c > 0xFFFF) return false;
  for (const char32_t variant : Cases(c)) {
    if (std::iswctype(static_cast<wint_t>(variant), type)) return true;
  }
  return false;
}

// Just past the bracket expression that opens at pattern[start], or 0 when
// it is not closed (the "[" then stands for itself).
size_t BracketEnd(const CodePoints& pattern, size_t start) {
  size_t i = start + 1;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;  // a leading ']' is a member
  while (i < pattern.size() && pattern[i] != ']') {
    if (pattern[i] == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      const size_t close = pattern.find(U":]", i + 2);
      if (close != CodePoints::npos) {
        i = close + 2;
        continue;
      }
    }
    ++i;
  }
  return i < pattern.size() ? i + 1 : 0;
}

bool BracketMatches(const CodePoints& pattern, size_t start, size_t end, char32_t c) {
  size_t i = start + 1;
  const bool negated = pattern[i] == '!' || pattern[i] == '^';
  if (negated) ++i;
  bool matched = false;
  while (i < end - 1) {
    if (pattern[i] == '[' && pattern[i + 1] == ':') {
      const size_t close = pattern.find(U":]", i + 2);
      if (close != CodePoints::npos && close < end) {
        std::string name;
        for (size_t k = i + 2; k < close; ++k) name += static_cast<char>(pattern[k] < 0x80 ? pattern[k] : '?');
        matched = matched || InClass(name, c);
        i = close + 2;
        continue;
      }
    }
    const char32_t low = pattern[i];
    if (i + 2 < end - 1 && pattern[i + 1] == '-') {
      const char32_t high = pattern[i + 2];
      for (const char32_t variant : Cases(c)) matched = matched || (low <= variant && variant <= high);
      i += 3;
    } else {
      matched = matched || SameCharacter(low, c);
      ++i;
    }
  }
  return matched != negated;
}

// Where the pattern goes on when its element at p ("?", a bracket
// expression, or a character) matches c; npos when it does not.
size_t MatchOne(const CodePoints& pattern, size_t p, char32_t c) {
  if (pattern[p] == '?') return p + 1;
  if (pattern[p] == '[') {
    const size_t end = BracketEnd(pattern, p);
    if (end != 0) return BracketMatches(pattern, p, end, c) ? end : CodePoints::npos;
    return SameCharacter('[', c) ? p + 1 : CodePoints::npos;  // a lone "[" is itself
  }
  return SameCharacter(pattern[p], c) ? p + 1 : CodePoints::npos;
}

// Shell-style matching of one name: "*", "?" and "[...]" ("!" or "^"
// negates, ranges, [:classes:]); a leading dot only matches a dot.
bool Matches(const CodePoints& pattern, const CodePoints& name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  size_t p = 0, n = 0;
  size_t starP = CodePoints::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    const size_t next = p < pattern.size() ? MatchOne(pattern, p, name[n]) : CodePoints::npos;
    if (next != CodePoints::npos) {
      p = next;
      ++n;
      continue;
    }
    if (starP == CodePoints::npos) return false;
    p = starP;
    n = ++starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string AbsolutePath(const std::string& path) { return win32::Utf8(win32::FullPath(win32::Wide(path))); }

void SplitFileSpec(const std::string& fileSpec, std::string& folder, std::string& pattern) {
  // The directory part keeps its last separator ("C:\", "\\server\share\")
  // or is a bare drive ("C:*.gif" searches C:'s current folder).
  size_t cut = fileSpec.size();
  while (cut > 0 && !IsSeparator(fileSpec[cut - 1])) --cut;
  if (cut == 0 && fileSpec.size() >= 2 && fileSpec[1] == ':') cut = 2;
  folder = fileSpec.substr(0, cut);
  pattern = fileSpec.substr(cut);
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  return Matches(Decode(win32::Wide(pattern)), Decode(win32::Wide(name)));
}

std::string FoldedFolder(const std::string& folder) {
  std::string folded = AbsolutePath(folder.empty() ? std::string(".") : folder);
  // A root keeps its separator ("C:\"); no other folder does.
  while (folded.size() > 3 && IsSeparator(folded.back())) folded.pop_back();
  return folded;
}

namespace {

// Every entry of a folder, the search's handle closed whatever happens:
// 0, or the errno of the listing that failed.
template <typename Take>
int EachEntry(const std::string& folder, const Take& take) {
  std::wstring listing = win32::ApiPath(folder.empty() ? "." : folder);
  if (listing.empty() || listing.back() != L'\\') listing += L'\\';
  listing += L'*';
  // The basic level lists long names only: no 8.3 aliases to match.
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileExW(listing.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? 0 : win32::ErrnoFromWin32(code);
  }
  do {
    take(entry);
  } while (FindNextFileW(search, &entry));
  const DWORD code = GetLastError();
  FindClose(search);
  return code == ERROR_NO_MORE_FILES ? 0 : win32::ErrnoFromWin32(code);
}

}  // namespace

bool FileFind::FindFile(const std::string& fileSpec) {
  names_.clear();
  next_ = 0;
  std::string directory, pattern;
  SplitFileSpec(fileSpec, directory, pattern);
  if (pattern.empty()) return false;
  const CodePoints wanted = Decode(win32::Wide(pattern));
  EachEntry(directory, [this, &wanted](const WIN32_FIND_DATAW& entry) {
    const std::wstring name(entry.cFileName);
    if (Matches(wanted, Decode(name))) names_.push_back(win32::Utf8(name));
  });
  std::sort(names_.begin(), names_.end());
  directory_ = directory;
  return !names_.empty();
}

int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  const std::string prefix = folder.empty() || IsSeparator(folder.back()) || folder.back() == ':' ? folder : folder + "\\";
  const int error = EachEntry(folder, [&entries, &prefix](const WIN32_FIND_DATAW& entry) {
    const std::wstring name(entry.cFileName);
    if (name == L"." || name == L"..") return;
    const DWORD attributes = entry.dwFileAttributes;
    EntryKind kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder : EntryKind::kFile;
    // Links and junctions: to a folder told apart, to a file as the file.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      const std::string utf8 = win32::Utf8(name);
      kind = kind == EntryKind::kFolder ? EntryKind::kLinkToFolder
             : KindOf(prefix + utf8) == PathKind::kFile ? EntryKind::kFile
                                                       : EntryKind::kOther;
    }
    entries.push_back({win32::Utf8(name), kind});
  });
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return error;
}

bool FileFind::FindNextFile() {
  if (next_ < names_.size()) currentPath_ = AbsolutePath(directory_ + names_[next_++]);
  return next_ < names_.size();
}

bool FileFind::IsRegularFile() const { return KindOf(currentPath_) == PathKind::kFile; }

namespace {

struct Inspection {
  PathKind kind = PathKind::kNothing;
  uint64_t size = 0;
};

Inspection Inspect(const std::string& path) {
  const std::wstring api = win32::ApiPath(path);
  // Opened for no access at all, which follows links and never conflicts
  // with files others hold open.
  const HANDLE file = CreateFileW(api.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  Inspection result;
  if (file == INVALID_HANDLE_VALUE) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A link that cannot be followed names nothing.
    if (!GetFileAttributesExW(api.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return result;
    }
    result.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kFile;
    if (result.kind == PathKind::kFile) result.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return result;
  }
  result.kind = PathKind::kOther;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info)) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      result.kind = PathKind::kFolder;
    } else {
      result.kind = PathKind::kFile;
      result.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    }
  }
  CloseHandle(file);
  return result;
}

}  // namespace

PathKind KindOf(const std::string& path) { return Inspect(path).kind; }

uint64_t FileSizeOf(const std::string& path) { return Inspect(path).size; }

bool EntryExists(const std::string& path) {
  return GetFileAttributesW(win32::ApiPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int ComparePaths(std::string_view a, std::string_view b) {
  const std::wstring wa = win32::Wide(std::string(a)), wb = win32::Wide(std::string(b));
  // The file system's own rule: ordinal, case folded.
  const int order =
      CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()), TRUE);
  return order == CSTR_LESS_THAN ? -1 : order == CSTR_GREATER_THAN ? 1 : 0;
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace platform

}  // namespace movitra
