#pragma once
// Rules of the practice's management window and its small dialogs, apart from
// the widgets: the practice page's key table, the picture windows, the public
// address cleaning, the sign-up checks and the send switches.
#include <QSize>
#include <QString>
#include <array>
#include <vector>

// The public address as the cloud takes it: lower case, without
// "*#%<> [].@+'".
QString CleanStudioUrl(const QString& typed);

// Pictures the practice sends: the logo by its size in bytes, the slogans and
// the staff photos by their size in pixels.
constexpr qint64 kLogoMaxBytes = 204800;
bool LogoSizeAccepted(qint64 bytes);
bool SloganSizeAccepted(const QSize& size);     // 1590 < w < 1700, 670 < h < 750
bool StaffPhotoSizeAccepted(const QSize& size); // 225..250 x 150..170

// What the practice types to sign up; the first check that fails gives its
// text, empty when all pass.
struct TStudioSignUp {
  QString user, pwd, email, piva, nome, cognome, confirm;
};
QString StudioSignUpError(const TStudioSignUp& s);

// The send switches after a click on one of the five boxes of the options
// window: five new characters, and whatever the stored text holds beyond them
// (the recalls switch the settings page keeps) stays as stored.
QString SincronizzaWithSwitches(const QString& stored, const std::array<bool, 5>& ticked);

// The practice page's controls and their keys on the cloud.
enum class TStudioKeyKind {
  Text,        // text as typed
  Memo,        // "<br>" in the reply, lines joined with "<br>" when sent
  MemoOrNone,  // as Memo, but an empty memo leaves the key out
  Bool,
  ReadOnly     // shown, never sent by the save
};
struct TStudioKey {
  const char* control;  // the control's objectName
  const char* key;      // the JSON key
  TStudioKeyKind kind;
};
const std::vector<TStudioKey>& StudioKeys();
