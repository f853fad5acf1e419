// Where the login finds its credential table and whether it believes it. The system
// table is /etc/orvane/credentials. A per-user table is read only when the system one
// is absent and /etc/orvane/utility.conf says
//
//     per-user-credentials = yes
//
// (absent file or setting: no). Every file must pass the checks of table_trust.h.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "access/credential_table.h"

namespace orv::utility {

struct CredentialSource {
    std::filesystem::path configFolder;  // holds "credentials" and "utility.conf"
    std::filesystem::path userTable;     // read only where utility.conf allows it
    uid_t systemOwner = 0;               // root; tests name their own account
    uid_t user = 0;                      // the account the program runs as
};

// /etc/orvane, UserCredentialTablePath(), root and the real user.
CredentialSource SystemCredentialSource();

// The table a login would read: the system table, or the per-user one where allowed.
std::filesystem::path LocateCredentialTable(const CredentialSource& source);

// The table of LocateCredentialTable, refused as Untrusted when it, its folders or the
// setting file fail the checks; load.path names the table, problem the setting file if
// that is what was refused.
CredentialTableLoad LoadTrustedCredentialTable(const CredentialSource& source);

// utility.conf: "KEY = VALUE" lines, blank lines and '#' comments; the only key is
// per-user-credentials, yes or no. false with problem ("line N: ...") otherwise.
bool ParseUtilitySettings(std::string_view text, bool& perUserCredentials, std::string& problem);

}  // namespace orv::utility
