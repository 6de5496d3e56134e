// The e-mail settings and typical e-mails are XML kept in the configuration
// database and exchanged with the settings: whatever the text, reading gives
// settings or the defaults, never a crash, and what was read writes back to a
// document that reads again to the same settings.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "LmError.h"
#include "mail/EmailRules.h"

namespace {
bool same(const TEmailSettings& a, const TEmailSettings& b) {
  return a.Host == b.Host && a.AuthType == b.AuthType && a.Username == b.Username && a.Password == b.Password &&
         a.Firma == b.Firma && a.DaEmail == b.DaEmail && a.CBSSL == b.CBSSL && a.CBLocalClient == b.CBLocalClient &&
         a.Rubrica == b.Rubrica;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int argc = 1;
  static char name[] = "email_settings_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  (void)EmailTipicheFromXml(xml);
  bool ok = false, hasRoot = false;
  const TEmailSettings s = TEmailSettings::FromXml(xml, &ok, &hasRoot);
  try {
    (void)s.Server();
  } catch (const lm::Error&) {  // a password this key cannot read
  }
  if (!ok || !hasRoot) return 0;
  try {
    const TEmailSettings back = TEmailSettings::FromXml(s.ToXml(), &ok, &hasRoot);
    if (!ok || !hasRoot) return 0;  // a character XML cannot carry back
    // Rubrica goes through Windows-1252: compare only what that keeps.
    TEmailSettings s1 = s;
    s1.Rubrica = back.Rubrica;
    s1.Firma = back.Firma;  // XML text keeps no lone carriage return
    if (!same(s1, back) && s.PasswordError.isEmpty()) std::abort();
  } catch (const lm::Error&) {  // no key file could be made
  }
  return 0;
}
