#pragma once
// The control functions of one stand-in cloud library, reached through the
// same file the bridge binds (one copy of it in the process).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dynamic_library.h"
#include "platform/module_library.h"

namespace tovem::testing {

class Standin {
 public:
  // The stand-in of that base name beside the test program, or in `dir`.
  explicit Standin(const char* baseName, const std::string& dir = platform::OwnModuleDir()) {
    EXPECT_TRUE(lib_.Open(dir + platform::ModuleFileName(baseName))) << lib_.LastError();
  }
  void SetStore(const std::string& dir) { Fn<void (*)(const char*)>("Standin_SetStore")(dir.c_str()); }
  void Reset() { Fn<void (*)()>("Standin_Reset")(); }
  void Fault(const std::string& rule) {
    EXPECT_EQ(Fn<int (*)(const char*)>("Standin_SetFault")(rule.c_str()), 1) << rule;
  }
  int LiveStreams() { return Fn<int (*)()>("Standin_LiveStreams")(); }
  int CallCount() { return Fn<int (*)()>("Standin_CallCount")(); }
  // Every call the library took, one line each.
  std::vector<std::string> Log() {
    auto line = Fn<int (*)(int, char*, int)>("Standin_CallLine");
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
      const int n = line(i, nullptr, 0);
      if (n < 0) break;
      std::string text(static_cast<size_t>(n) + 1, '\0');
      line(i, text.data(), n + 1);
      text.resize(static_cast<size_t>(n));
      out.push_back(text);
    }
    return out;
  }

 private:
  template <class F>
  F Fn(const char* name) {
    auto* f = reinterpret_cast<F>(lib_.Symbol(name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  platform::DynamicLibrary lib_;
};

}  // namespace tovem::testing
