// movitra._movitra: libmovitra under movitra.convert, convert_file and
// convert_path.
// Every argument reaches the library as it was given, and the GIL is
// released for the whole conversion, so that Python threads convert side
// by side as C threads do.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "movitra/movitra.h"

namespace py = pybind11;

namespace {

// The classes of movitra._types, never released: a static py::object would
// be destroyed at exit, after the interpreter it belongs to.
PyObject* movieClass = nullptr;
PyObject* fileMovieClass = nullptr;
PyObject* errorClass = nullptr;
PyObject* notAGifClass = nullptr;
PyObject* fileErrorFactory = nullptr;

struct FreeText {
  void operator()(char* text) const { movitra_free(text); }
};
using LibraryText = std::unique_ptr<char, FreeText>;

// The library's text is UTF-8; a file name that is not comes back as the
// surrogates Python's own file functions use for such names.
py::str Text(const char* text) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "surrogateescape");
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

// The failure as Python's idiom has it: a file the system failed on is an
// OSError of its errno (FileNotFoundError, PermissionError, ...), a non-GIF
// a ValueError; each also a movitra.Error with the library's code.
[[noreturn]] void Raise(int code, const char* words, int osError = 0, const std::string& filename = "") {
  py::object error;
  if (code == MOVITRA_ENOTGIF) {
    error = py::reinterpret_borrow<py::object>(notAGifClass)(code, Text(words));
  } else if ((code == MOVITRA_EREAD || code == MOVITRA_EWRITE) && osError != 0) {
    error = py::reinterpret_borrow<py::object>(fileErrorFactory)(code, Text(words), osError, Text(filename.c_str()));
  } else {
    error = py::reinterpret_borrow<py::object>(errorClass)(code, Text(words));
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

py::object FactOrNone(long value, long none) { return value == none ? py::object(py::none()) : py::object(py::int_(value)); }

// A path as the library takes it: UTF-8 bytes, from str, bytes or any
// os.PathLike, refused as Python's own file functions refuse it.
std::string PathBytes(const py::handle& path) {
  const py::object given = py::reinterpret_steal<py::object>(PyOS_FSPath(path.ptr()));
  if (!given) throw py::error_already_set();
  py::bytes bytes;
  if (PyUnicode_Check(given.ptr())) {
    PyObject* encoded = PyUnicode_AsEncodedString(given.ptr(), "utf-8", "surrogateescape");
    if (encoded == nullptr) throw py::error_already_set();
    bytes = py::reinterpret_steal<py::bytes>(encoded);
  } else {
    bytes = py::reinterpret_borrow<py::bytes>(given);
  }
  std::string text = bytes;
  if (text.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return text;
}

// Arguments are checked as Python checks those of its own functions, and
// named in the same words.
[[noreturn]] void WrongType(const char* function, const char* argument, const char* wanted, const py::handle& given) {
  throw py::type_error(std::string(function) + "() argument '" + argument + "' must be " + wanted + ", not " +
                       Py_TYPE(given.ptr())->tp_name);
}

bool Flag(const char* function, const char* argument, const py::handle& given) {
  if (!PyBool_Check(given.ptr())) WrongType(function, argument, "bool", given);
  return given.ptr() == Py_True;
}

// The library's bound on max_pixels, which it refuses past with
// MOVITRA_EINVAL alone; here the refusal says which argument and why.
constexpr unsigned long long kMostPixels = 1ULL << 34;

unsigned long long PixelBudget(const char* function, const py::handle& given) {
  if (!PyLong_Check(given.ptr()) || PyBool_Check(given.ptr())) WrongType(function, "max_pixels", "int", given);
  const int negative = PyObject_RichCompareBool(given.ptr(), py::int_(0).ptr(), Py_LT);
  if (negative < 0) throw py::error_already_set();
  if (negative != 0) throw py::value_error(std::string(function) + "() argument 'max_pixels' must not be negative");
  const int tooMany = PyObject_RichCompareBool(given.ptr(), py::int_(kMostPixels).ptr(), Py_GT);
  if (tooMany < 0) throw py::error_already_set();
  if (tooMany != 0) {
    const std::string words = std::string(function) + "() argument 'max_pixels' must be at most 2**34, not " +
                              std::string(py::str(given));
    Raise(MOVITRA_EINVAL, words.c_str());
  }
  return PyLong_AsUnsignedLongLong(given.ptr());
}

// Each option by its keyword, as the name of the library's switch it
// stands for; the library gives the flag.
const struct {
  const char* keyword;
  const char* switchName;
} kOptionSwitches[] = {{"trim", "/C"},          {"border", "/B"}, {"background", "/G"},
                       {"place_object2", "/3"}, {"timing", "/T"}, {"loop", "/L"},
                       {"smallest", "/Z"}};

unsigned SwitchFlag(const char* switchName) {
  unsigned flag = 0;
  if (movitra_parse_switches(switchName, &flag) != MOVITRA_OK) throw std::logic_error(switchName);
  return flag;
}

// The options passed by keyword (any left out are off, max_pixels 0).
movitra_options Options(const char* function, const py::kwargs& given) {
  movitra_options options{sizeof(movitra_options), 0, 0};
  for (const auto& [key, value] : given) {
    const std::string keyword = py::str(key);
    if (keyword == "max_pixels") {
      options.max_pixels = PixelBudget(function, value);
      continue;
    }
    const auto* option = std::find_if(std::begin(kOptionSwitches), std::end(kOptionSwitches),
                                      [&keyword](const auto& o) { return keyword == o.keyword; });
    if (option == std::end(kOptionSwitches)) {
      throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" + keyword + "'");
    }
    if (Flag(function, option->keyword, value)) options.flags |= SwitchFlag(option->switchName);
  }
  return options;
}

// The caller's bytes, held (and a bytearray kept from resizing) while the
// library reads them without the GIL.
class HeldBuffer {
 public:
  explicit HeldBuffer(const py::handle& data) {
    if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~HeldBuffer() { PyBuffer_Release(&view_); }
  HeldBuffer(const HeldBuffer&) = delete;
  HeldBuffer& operator=(const HeldBuffer&) = delete;
  const void* Data() const { return view_.buf; }
  size_t Size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

struct HeldMovie {
  movitra_movie movie{nullptr, 0, nullptr};
  HeldMovie() = default;
  HeldMovie(const HeldMovie&) = delete;
  HeldMovie& operator=(const HeldMovie&) = delete;
  ~HeldMovie() { movitra_movie_free(&movie); }
};

// The facts as keyword arguments of Movie and FileMovie.
py::dict FactsOf(const movitra_facts& facts) {
  py::dict given;
  given["width"] = facts.width;
  given["height"] = facts.height;
  given["frames"] = facts.frames;
  given["rate"] = facts.rate;
  given["loops"] = FactOrNone(facts.loops, -1);
  given["images"] = facts.images;
  given["bytes"] = facts.bytes;
  return given;
}

py::object Convert(const py::object& data, const py::kwargs& given) {
  const movitra_options options = Options("convert", given);
  const HeldBuffer gif(data);
  HeldMovie made;
  movitra_facts facts{sizeof(movitra_facts), 0, 0, 0, 0, 0.0, 0, 0, 0};
  int result = MOVITRA_OK;
  {
    py::gil_scoped_release unlocked;
    result = movitra_convert_facts(gif.Data(), gif.Size(), &options, &made.movie, &facts);
  }
  if (result != MOVITRA_OK) Raise(result, movitra_strerror(result));
  py::bytes movie(reinterpret_cast<const char*>(made.movie.data), made.movie.size);
  py::object warning = made.movie.warning != nullptr ? py::object(Text(made.movie.warning)) : py::object(py::none());
  return py::reinterpret_borrow<py::object>(movieClass)(movie, warning, **FactsOf(facts));
}

// A file's conversion: the warning (or None), the output's path and the
// movie's facts.
struct FileOutcome {
  py::object warning;
  std::string output;
  movitra_facts facts{sizeof(movitra_facts), 0, 0, 0, 0, 0.0, 0, 0, 0};
};

bool EndsInGif(const std::string& name) {
  const size_t n = name.size();
  return n >= 3 && (name[n - 3] | 0x20) == 'g' && (name[n - 2] | 0x20) == 'i' && (name[n - 1] | 0x20) == 'f';
}

FileOutcome ConvertOneFile(const char* function, const py::object& src, const py::object& dst,
                           const py::kwargs& given) {
  const movitra_options options = Options(function, given);
  const std::string input = PathBytes(src);
  FileOutcome outcome;
  if (dst.is_none() && !EndsInGif(input)) {
    Raise(MOVITRA_EINVAL, (std::string(function) + "() needs dst, since src does not end in gif: " + input).c_str());
  }
  outcome.output = dst.is_none() ? input.substr(0, input.size() - 3) + "swf" : PathBytes(dst);
  char* words = nullptr;
  int result = MOVITRA_OK;
  {
    py::gil_scoped_release unlocked;
    result = movitra_convert_file_facts(input.c_str(), outcome.output.c_str(), &options, &words, &outcome.facts);
  }
  const LibraryText held(words);
  if (result != MOVITRA_OK) {
    Raise(result, words != nullptr ? words : movitra_strerror(result), outcome.facts.os_error,
          result == MOVITRA_EREAD ? input : outcome.output);
  }
  outcome.warning = words != nullptr ? py::object(Text(words)) : py::object(py::none());
  return outcome;
}

py::object ConvertFile(const py::object& src, const py::object& dst, const py::kwargs& given) {
  return ConvertOneFile("convert_file", src, dst, given).warning;
}

py::object ConvertPath(const py::object& src, const py::object& dst, const py::kwargs& given) {
  const FileOutcome outcome = ConvertOneFile("convert_path", src, dst, given);
  return py::reinterpret_borrow<py::object>(fileMovieClass)(Text(outcome.output.c_str()), outcome.warning,
                                                             **FactsOf(outcome.facts));
}

PyObject* TypeFrom(const py::module_& types, const char* name) {
  py::object found = types.attr(name);
  return found.release().ptr();
}

}  // namespace

PYBIND11_MODULE(_movitra, module) {
  module.doc() = "The C library libmovitra, as movitra's functions use it; import movitra instead.";
  const py::module_ types = py::module_::import("movitra._types");
  movieClass = TypeFrom(types, "Movie");
  fileMovieClass = TypeFrom(types, "FileMovie");
  errorClass = TypeFrom(types, "Error");
  notAGifClass = TypeFrom(types, "NotAGifError");
  fileErrorFactory = TypeFrom(types, "file_error");

  // movitra.convert and movitra.convert_file, Python functions so that they
  // pickle and show their signatures, pass the options by keyword.
  py::options options;
  options.disable_function_signatures();
  module.def("convert", &Convert, "convert(data, **options) -> Movie");
  module.def("convert_file", &ConvertFile, "convert_file(src, dst, **options) -> str | None");
  module.def("convert_path", &ConvertPath, "convert_path(src, dst, **options) -> FileMovie");
  // The keywords the options take, for movitra's functions to pass on.
  py::tuple keywords(std::size(kOptionSwitches));
  for (size_t i = 0; i < std::size(kOptionSwitches); ++i) keywords[i] = kOptionSwitches[i].keyword;
  module.attr("OPTIONS") = keywords;
  module.def("version", &movitra_version, "The library's version, as movitrax --version says it.");

  module.attr("ENOTGIF") = static_cast<int>(MOVITRA_ENOTGIF);
  module.attr("EREAD") = static_cast<int>(MOVITRA_EREAD);
  module.attr("EWRITE") = static_cast<int>(MOVITRA_EWRITE);
  module.attr("EINVAL") = static_cast<int>(MOVITRA_EINVAL);
  module.attr("ENOMEM") = static_cast<int>(MOVITRA_ENOMEM);
  module.attr("ETOOLARGE") = static_cast<int>(MOVITRA_ETOOLARGE);
}
