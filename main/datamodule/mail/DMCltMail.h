#pragma once
// The data module's mailer: a child of the data module named "QuorEmail", made at
// the general settings' load when the program registered TQuorEmail::Factory
// (main/images/email). The data module reaches these through DMCltEmail.h.
class TMailContext;
class TQuorEmail;

// Makes the mailer on the first call (when registered), then reads its settings.
void CreateEmail(const TMailContext& dm);
// Frees it before the data module's datasets (a background send is waited for).
void ReleaseEmail(const TMailContext& dm);
// The data module's mailer, nullptr when none.
TQuorEmail* QuorEmailOf(const TMailContext& dm);
