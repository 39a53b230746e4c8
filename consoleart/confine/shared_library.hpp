// A shared library loaded on demand, every reference bound at once, and its functions by name.
#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace consoleart {

// Loads the library by its SONAME with RTLD_NOW, so that a confined child forked afterwards maps
// no code; it stays loaded to the end of the process (what it made is freed by it). problem() is
// empty while the library and every function asked for were found, else the first thing missing,
// in one line that names the library as shown.
class SharedLibrary {
 public:
  SharedLibrary(const char* soname, const std::string& shown) : shown_(shown + " (" + soname + ")") {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = dlerror();
      problem_ = shown_ + " cannot be loaded: " + (why != nullptr ? why : "no reason given");
    }
  }

  // Sets function to the library's function of that name, or to null (and problem() says so).
  template <class Function>
  void find(Function*& function, const char* name) {
    function = handle_ != nullptr ? reinterpret_cast<Function*>(dlsym(handle_, name)) : nullptr;
    if (function == nullptr && problem_.empty()) problem_ = shown_ + " has no " + name;
  }

  const std::string& problem() const { return problem_; }

 private:
  std::string shown_;
  void* handle_ = nullptr;
  std::string problem_;
};

}  // namespace consoleart
