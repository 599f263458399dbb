// movitra._movitra: libmovitra under movitra.convert and convert_file.
// Every argument reaches the library as it was given, and the GIL is
// released for the whole conversion, so that Python threads convert side
// by side as C threads do.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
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
PyObject* errorClass = nullptr;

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

[[noreturn]] void Raise(int code, const char* words) {
  py::object error = py::reinterpret_borrow<py::object>(errorClass)(code, Text(words));
  PyErr_SetObject(errorClass, error.ptr());
  throw py::error_already_set();
}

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

unsigned long long PixelBudget(const char* function, const py::handle& given) {
  if (!PyLong_Check(given.ptr()) || PyBool_Check(given.ptr())) WrongType(function, "max_pixels", "int", given);
  const int negative = PyObject_RichCompareBool(given.ptr(), py::int_(0).ptr(), Py_LT);
  if (negative < 0) throw py::error_already_set();
  if (negative != 0) throw py::value_error(std::string(function) + "() argument 'max_pixels' must not be negative");
  const unsigned long long value = PyLong_AsUnsignedLongLong(given.ptr());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    // Past 64 bits is past the library's bound too: its own verdict follows.
    PyErr_Clear();
    return ULLONG_MAX;
  }
  return value;
}

// Each option by its keyword, as the name of the library's switch it
// stands for; the library gives the flag.
const struct {
  const char* keyword;
  const char* switchName;
} kOptionSwitches[] = {{"trim", "/C"},          {"border", "/B"}, {"background", "/G"},
                       {"place_object2", "/3"}, {"timing", "/T"}, {"loop", "/L"}};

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

py::object Convert(const py::object& data, const py::kwargs& given) {
  const movitra_options options = Options("convert", given);
  const HeldBuffer gif(data);
  HeldMovie made;
  int result = MOVITRA_OK;
  {
    py::gil_scoped_release unlocked;
    result = movitra_convert_opts(gif.Data(), gif.Size(), &options, &made.movie);
  }
  if (result != MOVITRA_OK) Raise(result, movitra_strerror(result));
  py::bytes movie(reinterpret_cast<const char*>(made.movie.data), made.movie.size);
  py::object warning = made.movie.warning != nullptr ? py::object(Text(made.movie.warning)) : py::object(py::none());
  return py::reinterpret_borrow<py::object>(movieClass)(movie, warning);
}

py::object ConvertFile(const py::object& src, const py::object& dst, const py::kwargs& given) {
  const movitra_options options = Options("convert_file", given);
  const std::string input = PathBytes(src);
  const bool named = !dst.is_none();
  const std::string output = named ? PathBytes(dst) : std::string();
  char* words = nullptr;
  int result = MOVITRA_OK;
  {
    py::gil_scoped_release unlocked;
    result = movitra_convert_file_opts(input.c_str(), named ? output.c_str() : nullptr, &options, &words);
  }
  const LibraryText held(words);
  if (result != MOVITRA_OK) Raise(result, words != nullptr ? words : movitra_strerror(result));
  return words != nullptr ? py::object(Text(words)) : py::object(py::none());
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
  errorClass = TypeFrom(types, "Error");

  // movitra.convert and movitra.convert_file, Python functions so that they
  // pickle and show their signatures, pass the options by keyword.
  py::options options;
  options.disable_function_signatures();
  module.def("convert", &Convert, "convert(data, **options) -> Movie");
  module.def("convert_file", &ConvertFile, "convert_file(src, dst, **options) -> str | None");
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
