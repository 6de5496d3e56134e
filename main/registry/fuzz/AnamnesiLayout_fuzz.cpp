// Questionnaire layouts come from the database and from imported files. What the
// reader takes, the writer writes and the reader reads back the same.
#include "AnamnesiLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "LmError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), int(size));
  try {
    const TAnamnesiLayout layout = anamnesis::ReadLayout(text);
    const QByteArray once = anamnesis::WriteLayout(layout);
    if (anamnesis::WriteLayout(anamnesis::ReadLayout(once)) != once) std::abort();
  } catch (const lm::Error&) {
  }
  return 0;
}
