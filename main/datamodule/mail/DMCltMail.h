#pragma once
// The data module's side of the mailer, kept out of DMClt.h: the mailer is a
// child of the data module named "QuorEmail", made at the general settings' load
// when the program registered TQuorEmail::Factory (main/images/email).
class TDMClt;
class TQuorEmail;

// Makes the mailer on the first call (when registered), then reads its settings.
void CreateEmail(TDMClt& dm);
// Frees it before the data module's datasets (a background send is waited for).
void ReleaseEmail(TDMClt& dm);
// The data module's mailer, nullptr when none.
TQuorEmail* QuorEmailOf(const TDMClt& dm);
