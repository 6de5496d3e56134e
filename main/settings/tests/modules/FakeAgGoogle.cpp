// A calendar connector library for the settings dialog's tests: each entry
// appends "entry:text" (text from UTF-16 to UTF-8) to the file named by
// LM_FAKE_AGGOOGLE_LOG, line ends of the text written as \r and \n.
// "GetManualAuth" is left out on purpose.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
void record(const char* entry, const char16_t* text) {
  const char* path = std::getenv("LM_FAKE_AGGOOGLE_LOG");
  if (!path) return;
  std::string line = entry;
  line += ':';
  for (; text && *text; ++text) {
    const char32_t c = *text;  // the tests send no surrogate pairs
    if (c == '\r' || c == '\n') {
      line += c == '\r' ? "\\r" : "\\n";  // one call, one line
    } else if (c < 0x80) {
      line += char(c);
    } else if (c < 0x800) {
      line += char(0xC0 | (c >> 6));
      line += char(0x80 | (c & 0x3F));
    } else {
      line += char(0xE0 | (c >> 12));
      line += char(0x80 | ((c >> 6) & 0x3F));
      line += char(0x80 | (c & 0x3F));
    }
  }
  line += '\n';
  if (FILE* f = std::fopen(path, "ab")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void GetAuth() { record("GetAuth", nullptr); }
__attribute__((visibility("default"))) void CreaAgende(const char16_t* files) { record("CreaAgende", files); }
__attribute__((visibility("default"))) void SyncContattiConfig(const char16_t* files) {
  record("SyncContattiConfig", files);
}
}
