#pragma once
// A shared library opened the first time one of its functions is needed, so a
// program that never uses it never maps it, nor the libraries it brings. The
// layers over large libraries that only some commands use (libcurl, Exiv2,
// libxlsxwriter) reach them through this, not through the link.
#include <QByteArray>
#include <QString>
#include <mutex>

namespace loader {

class OnDemandLibrary {
public:
  enum Origin {
    System,  // a system library by its run-time name ("libcurl.so.4"), found as the dynamic linker finds it
    Suite    // a library of the suite, looked for in the folder of the suite's libraries
  };
  OnDemandLibrary(const char* file, Origin origin);
  OnDemandLibrary(const OnDemandLibrary&) = delete;
  OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

  // Opens the library once (any thread); false when it cannot be opened, with
  // error() telling why. A failed opening is not tried again until unload().
  bool load();
  // Closes the library when it is open and forgets a failed opening: the next
  // load() or resolve() opens it again. Addresses taken before are void.
  void unload();
  bool loaded() const;
  // The address of an exported function, or nullptr (error() tells which was
  // missing). Opens the library when that has not been done yet.
  void* resolve(const char* symbol);
  template <class F>
  bool resolve(const char* symbol, F& fn) {
    fn = reinterpret_cast<F>(resolve(symbol));
    return fn != nullptr;
  }
  QString error() const;
  // True when a file whose name starts with file ("libcurl.so.4") is mapped
  // into the process, opened by this class or by anything else (tests: what a
  // program has loaded).
  static bool isMapped(const char* file);
  // The folder of the suite's libraries (the one this code lies in).
  static QString suiteFolder();

private:
  QString path() const;

  QByteArray m_file;
  Origin m_origin;
  bool m_tried = false;
  void* m_handle = nullptr;
  mutable std::mutex m_mutex;
  QString m_error;
};

}  // namespace loader
