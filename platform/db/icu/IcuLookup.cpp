// The Firebird 3 engine finds its ICU library by trying names: libicuuc.so.5_2,
// libicuuc.so.4_19, libicuuc.so.419, ... some 160 of them before the installed
// one, the first time a process attaches a database. The version it looks for
// comes from no setting (fbintl.conf's icu_versions names the collations'
// versions, not this one). Every failed try of a bare name maps and unmaps the
// dynamic linker's cache, and in a process with several threads at work each
// unmapping makes every CPU running them drop its address translations: on a
// busy machine that was half of the main program's start-up.
//
// A program that links this object answers those tries itself: a dlopen() of
// libicuuc.so.X or libicui18n.so.X for an X that no file of the library
// folders carries fails at once, through a path that cannot exist, so that
// dlerror() tells what the engine would have been told. Every other call goes
// on to the system's dlopen unchanged. The engine therefore finds the same
// library it found before, only sooner.
#include "IcuLookup.h"

#include <dirent.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct Versions {
  std::set<std::string> uc, i18n;  // the suffixes after ".so." found on disk
};

void addFolder(std::vector<std::string>& folders, const std::string& f) {
  if (!f.empty() && f[0] == '/') folders.push_back(f);
}

// The folders the dynamic linker searches for a bare name.
std::vector<std::string> libraryFolders() {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("LD_LIBRARY_PATH")) {
    std::string s(env);
    size_t start = 0;
    for (size_t colon; (colon = s.find_first_of(":;", start)) != std::string::npos; start = colon + 1)
      addFolder(folders, s.substr(start, colon - start));
    addFolder(folders, s.substr(start));
  }
  std::vector<std::string> confs{"/etc/ld.so.conf"};
  if (DIR* d = opendir("/etc/ld.so.conf.d")) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".conf") == 0) confs.push_back("/etc/ld.so.conf.d/" + n);
    }
    closedir(d);
  }
  for (const std::string& c : confs) {
    std::ifstream in(c);
    for (std::string line; std::getline(in, line);) {
      const size_t b = line.find_first_not_of(" \t");
      if (b == std::string::npos || line[b] == '#' || line.compare(b, 7, "include") == 0) continue;
      addFolder(folders, line.substr(b, line.find_last_not_of(" \t\r") + 1 - b));
    }
  }
  for (const char* f : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib",
                        "/usr/lib"})
    addFolder(folders, f);
  return folders;
}

const Versions& installed() {
  static const Versions v = [] {
    Versions found;
    for (const std::string& folder : libraryFolders()) {
      DIR* d = opendir(folder.c_str());
      if (!d) continue;
      while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strncmp(n, "libicuuc.so.", 12) == 0) found.uc.insert(n + 12);
        else if (std::strncmp(n, "libicui18n.so.", 14) == 0) found.i18n.insert(n + 14);
      }
      closedir(d);
    }
    return found;
  }();
  return v;
}

std::atomic<int> g_refused{0};

// True for a try of an ICU version no file carries.
bool absentIcu(const char* file) {
  const std::set<std::string>* known = nullptr;
  const char* suffix = nullptr;
  if (std::strncmp(file, "libicuuc.so.", 12) == 0) {
    known = &installed().uc;
    suffix = file + 12;
  } else if (std::strncmp(file, "libicui18n.so.", 14) == 0) {
    known = &installed().i18n;
    suffix = file + 14;
  } else {
    return false;
  }
  // With nothing found the search is the system's own, failures and all.
  return !known->empty() && !known->count(suffix);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  using Fn = void* (*)(const char*, int);
  static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "dlopen"));
  if (file && absentIcu(file)) {
    ++g_refused;
    const std::string nowhere = std::string("/nonexistent/lumetra-icu/") + file;
    return next(nowhere.c_str(), mode);
  }
  return next(file, mode);
}

namespace db {
int icuTriesAnswered() { return g_refused.load(); }
}  // namespace db
