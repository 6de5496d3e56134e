/*
 * Checks and reshapes what a practice typed or picked, working on the arguments alone, with no
 * widget and no request. The functions are independent and can be called in any order; the answer
 * is a bool, a cleaned string or the text of the first failed check, and showing it is left to the
 * caller. The one thing kept between calls is the constant table that StudioKeys builds on first
 * use.
 */
#include "WebClientRegistraRules.h"

#include "WebClientUtils.h"

// Lowers the case first, then takes the listed characters out wherever they stand: "My Studio.It"
// becomes "mystudioit". Text made of those characters alone comes back empty.
QString CleanStudioUrl(const QString& typed) {
  QString url = typed.toLower();
  for (const QChar c : QStringLiteral("*#%<> [].@+'")) url.remove(c);
  return url;
}

// The limit itself passes: 204800 bytes is accepted, 204801 is not.
bool LogoSizeAccepted(qint64 bytes) { return bytes <= kLogoMaxBytes; }

// The bounds are excluded, so the smallest accepted picture is 1591 x 671 and the largest 1699 x
// 749.
bool SloganSizeAccepted(const QSize& s) {
  return s.width() > 1590 && s.width() < 1700 && s.height() > 670 && s.height() < 750;
}

// Here the bounds are included, unlike the slogan's. An invalid QSize, which is -1 x -1, fails the
// test.
bool StaffPhotoSizeAccepted(const QSize& s) {
  return s.width() >= 225 && s.width() <= 250 && s.height() >= 150 && s.height() <= 170;
}

// The order of the tests decides which message appears: a short password that also differs from
// its confirmation is reported as short.
QString StudioSignUpError(const TStudioSignUp& s) {
  if (s.user.isEmpty()) return QStringLiteral("Inserire username");
  if (s.pwd.isEmpty()) return QStringLiteral("Inserire password");
  if (s.pwd.size() < 8) return QStringLiteral("Password troppo corta");
  if (s.email.isEmpty()) return QStringLiteral("Inserire email");
  if (!IsValidEmailAddress(s.email)) return QStringLiteral("Email errata");
  if (s.piva.isEmpty()) return QStringLiteral("Inserire Partita Iva o Codice Fiscale");
  // Looks at the length alone, 11 or 16 characters; the content is not examined.
  if (s.piva.size() != 11 && s.piva.size() != 16) return QStringLiteral("Partita Iva o Codice Fiscale errati");
  if (s.nome.isEmpty()) return QStringLiteral("Inserire nome referente");
  if (s.cognome.isEmpty()) return QStringLiteral("Inserire cognome referente");
  if (s.pwd != s.confirm) return QStringLiteral("Password non coincidente");
  return QString();
}

// With stored "111110" and the first and last box ticked, the result is "10001" plus the kept "0",
// so "100010". Stored text of five characters or fewer adds nothing.
QString SincronizzaWithSwitches(const QString& stored, const std::array<bool, 5>& ticked) {
  QString out;
  for (bool on : ticked) out += on ? QLatin1Char('1') : QLatin1Char('0');
  return out + stored.mid(5);
}

const std::vector<TStudioKey>& StudioKeys() {
  using K = TStudioKeyKind;
  // The two names of a row can differ, as with "Edit3" and "piva", and are plain text the compiler
  // cannot check, so renaming a control means changing its row too.
  static const std::vector<TStudioKey> keys = {
      {"Nome", "nome", K::Text},
      {"Cognome", "cognome", K::Text},
      {"Edit3", "piva", K::ReadOnly},
      {"Edit4", "email", K::Text},
      {"Attivita", "attivita", K::Memo},
      {"Intestestazione", "intestazione", K::MemoOrNone},
      {"Edit5", "url_studio", K::ReadOnly},
      {"sito_studio", "sito_studio", K::Text},
      {"titolo_slogan_1", "titolo_slogan_1", K::Text},
      {"titolo_slogan_2", "titolo_slogan_2", K::Text},
      {"titolo_slogan_3", "titolo_slogan_3", K::Text},
      {"testo_slogan_1", "testo_slogan_1", K::Memo},
      {"testo_slogan_2", "testo_slogan_2", K::Memo},
      {"testo_slogan_3", "testo_slogan_3", K::Memo},
      {"area_appuntamenti", "area_appuntamenti", K::Bool},
      {"area_documenti", "area_documenti", K::Bool},
      {"area_cicli_cure", "area_cicli_cure", K::Bool},
      {"area_diario", "area_diario", K::Bool},
      {"area_prestazioni", "area_prestazioni", K::Bool},
      {"area_pagamenti", "area_pagamenti", K::Bool},
      {"area_messaggi", "area_messaggi", K::Bool},
      {"ore_limite_annullamento_appuntamento", "ore_limite_annullamento_appuntamento", K::Text},
      {"ore_limite_conferma_appuntamento", "ore_limite_conferma_appuntamento", K::Text},
      {"gg_cancellazione_documenti", "gg_cancellazione_documenti", K::Text},
      {"gg_cancellazione_appuntamenti", "gg_cancellazione_appuntamenti", K::Text},
      {"gg_cancellazione_messaggi", "gg_cancellazione_messaggi", K::Text},
      {"Email_PayPal", "account_paypal", K::Text},
      {"MemoIBAN", "bonifico", K::Memo},
      {"facebook", "facebook", K::Text},
      {"twitter", "twitter", K::Text},
      {"google", "google", K::Text},
      {"skype", "skype", K::Text},
      {"push_modifica_appuntamento", "push_modifica_appuntamento", K::Bool},
      {"push_nuovo_documento", "push_nuovo_documento", K::Bool},
      {"push_nuovo_appuntamento", "push_nuovo_appuntamento", K::Bool},
      {"push_promozioni", "push_promozioni", K::Bool},
      {"push_notizie", "push_notizie", K::Bool},
      {"push_nuovo_messaggio", "push_nuovo_messaggio", K::Bool},
  };
  return keys;
}
